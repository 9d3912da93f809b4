// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once

// Mouse areas: frees the inventory hover region and reads the one of that name.
void LoadInventoryRegion(const char* name);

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
// Mouse areas.
void SetMouseAreaState(int area, int state);
// Savegames: 1 when the game was loaded.
int LoadGame(int slot);

struct Character;
Screen* GetInventoryScreen();
Screen* LoadOldScreen(const char* fileName);
ScreenObject* FindObjectAt(int x, int y, Screen* screen, int flags);
void InitCursorObject();
void FreeDefaultCursorPicture();
void UpdateCursorForHover(Screen* screen, ScreenObject* hovered);
int DoInfoAction(ScreenObject* hovered, int x, int y);
int DoUseAction(ScreenObject* hovered, int x, int y);
void DoMoveAction(ScreenObject* hovered, Character* character, int x, int y);
void DoThrowAction(int x, int y);
void DoKeyAction(int x, int y, int key);
void DoDoubleInfoAction(ScreenObject* hovered, int x, int y);
void DoDoubleUseAction(ScreenObject* hovered, int x, int y);
void DoDoubleMoveAction(ScreenObject* hovered, int x, int y);
int IsTextBeingTold();
void RegisterUserBindings();
int GetMoveActionSetting();  // the "moveaction" keyword: 3 info click (default), 4 use click
void InitMouseAreas();
void FreeMouseAreas();
void UpdateMouseAreas(int x, int y, Screen* screen);
void UpdateInventoryHover(int x, int y, Screen* screen);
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
// Mouse areas.
void CloseAllMouseAreas();
void CloseInventoryHover();
// Object labels: the switch of CmdObjTextOff / CmdObjTextOn (1 at start); takes the
// hovered object's label down so that it is built anew.
void SetObjectLabelSwitch(int on);
void HideObjectLabel(Screen* screen);
