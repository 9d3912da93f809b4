#include "scenes/pending.h"


void LoadInventoryRegion(const char*) {}

void RemoveCursorItem(Screen*) {}
void UpdateCursorPosition(int) {}
int CursorShowsObject(const ScreenObject*) { return 0; }
void InsertInventoryItemByName(const char*) {}
void SetMouseAreaState(int, int) {}
int LoadGame(int) { return 0; }

Screen* GetInventoryScreen() { return nullptr; }
Screen* LoadOldScreen(const char*) { return nullptr; }
ScreenObject* FindObjectAt(int, int, Screen*, int) { return nullptr; }
void InitCursorObject() {}
void FreeDefaultCursorPicture() {}
void UpdateCursorForHover(Screen*, ScreenObject*) {}
int DoInfoAction(ScreenObject*, int, int) { return 0; }
int DoUseAction(ScreenObject*, int, int) { return 0; }
void DoMoveAction(ScreenObject*, Character*, int, int) {}
void DoThrowAction(int, int) {}
void DoKeyAction(int, int, int) {}
void DoDoubleInfoAction(ScreenObject*, int, int) {}
void DoDoubleUseAction(ScreenObject*, int, int) {}
void DoDoubleMoveAction(ScreenObject*, int, int) {}
int IsTextBeingTold() { return 0; }
void RegisterUserBindings() {}
int GetMoveActionSetting() { return 3; }
void InitMouseAreas() {}
void FreeMouseAreas() {}
void UpdateMouseAreas(int, int, Screen*) {}
void UpdateInventoryHover(int, int, Screen*) {}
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
void CloseAllMouseAreas() {}
void CloseInventoryHover() {}
void SetObjectLabelSwitch(int) {}
void HideObjectLabel(Screen*) {}
