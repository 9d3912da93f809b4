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
// User actions and the input gate.
int CanStartUserAction();
void SetLimitedMode(int on);
int GetLimitedMode();
