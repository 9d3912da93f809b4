// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once


struct Screen;
struct ScreenObject;

// Savegames: 1 when the game was loaded.
int LoadGame(int slot);

struct Character;
Screen* LoadOldScreen(const char* fileName);
int IsTextBeingTold();
void ReadSaveSlotNames();
void WriteSaveSlotNames();
void FreeSaveThumbnail();
// Object labels: shows the hovered object's label at the given offset.
void ShowObjectLabel(int x, int y);

// Object labels: the switch of CmdObjTextOff / CmdObjTextOn (1 at start); takes the
// hovered object's label down so that it is built anew.
void SetObjectLabelSwitch(int on);
void HideObjectLabel(Screen* screen);
