#include "scenes/pending.h"



void RemoveCursorItem(Screen*) {}
void UpdateCursorPosition(int) {}
int CursorShowsObject(const ScreenObject*) { return 0; }
void InsertInventoryItemByName(const char*) {}
int LoadGame(int) { return 0; }

Screen* GetInventoryScreen() { return nullptr; }
Screen* LoadOldScreen(const char*) { return nullptr; }
void InitCursorObject() {}
void FreeDefaultCursorPicture() {}
void UpdateCursorForHover(Screen*, ScreenObject*) {}
int IsTextBeingTold() { return 0; }
int IsInventoryShown() { return 0; }
void ToggleInventory() {}
void ClickInventory(int, int) {}
void ResetInventory(int) {}
void ReadSaveSlotNames() {}
void WriteSaveSlotNames() {}
void FreeSaveThumbnail() {}
void DrawInventoryCounts() {}
void ShowObjectLabel(int, int) {}
int IsHeldObject(const ScreenObject*) { return 0; }
void SetDefaultCursor(const char*) {}
void ShowDefaultCursor() {}

const char* GetDefaultCursorName() { return ""; }
void SetDefaultCursor(Screen*, const char*) {}
void ShowDefaultCursor(Screen*) {}
int IsDefaultCursor() { return 1; }
int IsGameCursorHidden() { return 0; }
ScreenObject* GetHeldObject() { return nullptr; }
void HoldObjectOnCursor(Screen*, ScreenObject*, int) {}
void PutHeldObjectIntoInventory(ScreenObject*) {}
void TakeItemFromInventoryToMouse(Screen*, const char*) {}
int FindInventoryItem(const char*) { return -1; }
void SetObjectLabelSwitch(int) {}
void HideObjectLabel(Screen*) {}
ScreenObject* FindInventoryObjectAt(int, int) { return nullptr; }
void CompactInventorySlots(int) {}
int GetInventoryEnabled() { return 1; }
