// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once


struct Screen;
struct ScreenObject;

// Cursor: takes the cursor's scene item off a screen; moves it to the pointer (force: also
// when the pointer did not move).
void RemoveCursorItem(Screen* screen);
void UpdateCursorPosition(int force);
// 1 when the object is the held object or the cursor shows the object's own cursor image.
int CursorShowsObject(const ScreenObject* object);
// Inventory.
void InsertInventoryItemByName(const char* name);
// Savegames: 1 when the game was loaded.
int LoadGame(int slot);

struct Character;
Screen* GetInventoryScreen();
Screen* LoadOldScreen(const char* fileName);
void InitCursorObject();
void FreeDefaultCursorPicture();
void UpdateCursorForHover(Screen* screen, ScreenObject* hovered);
int IsTextBeingTold();
int IsInventoryShown();
void ToggleInventory();
void ClickInventory(int x, int y);
void ResetInventory(int mode);
void ReadSaveSlotNames();
void WriteSaveSlotNames();
void FreeSaveThumbnail();
// Inventory: the counts of its slots into the overlay while it is shown.
void DrawInventoryCounts();
// Object labels: shows the hovered object's label at the given offset.
void ShowObjectLabel(int x, int y);
// Cursor: 1 when the object is held on the cursor; the screen's default cursor.
int IsHeldObject(const ScreenObject* object);
void SetDefaultCursor(const char* name);
void ShowDefaultCursor();

// Cursor.
const char* GetDefaultCursorName();
void SetDefaultCursor(Screen* screen, const char* fileName);
void ShowDefaultCursor(Screen* screen);
int IsDefaultCursor();  // no object held and no cursor picture set
int IsGameCursorHidden();
ScreenObject* GetHeldObject();
void HoldObjectOnCursor(Screen* screen, ScreenObject* object, int how);
// Inventory.
void PutHeldObjectIntoInventory(ScreenObject* caller);
void TakeItemFromInventoryToMouse(Screen* screen, const char* name);
int FindInventoryItem(const char* name);  // the slot, or -1
// Object labels: the switch of CmdObjTextOff / CmdObjTextOn (1 at start); takes the
// hovered object's label down so that it is built anew.
void SetObjectLabelSwitch(int on);
void HideObjectLabel(Screen* screen);
// Inventory: the object of the shown inventory at a scene position; moves the items to the
// first slots; the inventory_enabled counter (1 at start).
ScreenObject* FindInventoryObjectAt(int x, int y);
void CompactInventorySlots(int mode);
int GetInventoryEnabled();
