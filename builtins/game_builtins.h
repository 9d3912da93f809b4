// The game builtins: saving, the save names and thumbnails, typing a save name, quitting,
// starting a new game, and a slot's save date on an object.
#pragma once
#include <cstdint>

#include "core/input.h"
#include "script/process.h"

struct ScreenObject;

constexpr int SAVE_NAME_BITMAP_WIDTH = 400;
constexpr int SAVE_NAME_BITMAP_HEIGHT = 16;
constexpr const char* SAVE_NAME_ITEM = "Showtext bwarea";
constexpr const char* NEW_GAME_SCREEN_NAME = "new_game_tmp_screen";

// The save name being typed (at most one at a time).
struct SaveNameEdit {
  int32_t active = 0;
  int32_t slot = -1;
  int32_t maxWidth = 0;
  char objectName[32] = {};       // the edited object, found again by name on its screen
  uint32_t screenGeneration = 0;  // the screen it was on
  ProcessHandle process;
  Tool savedTool{};
};
struct GameBuiltinsState {
  SaveNameEdit edit;
};
extern GameBuiltinsState GameBuiltins;
// Forgets an edit under way (the saved input context is not put back), as at program start.
void ResetGameBuiltins();

void CmdSaveGame(int32_t slot);
void CmdQuit();
void StartNewGame();
void CmdShowSaveName(ScreenObject* object, int32_t slot);
// `maxWidth` limits the typed text in pixels when the name is drawn in a font.
void CmdEditSaveName(ScreenObject* object, int32_t slot, Process* process, int32_t maxWidth);
// Posts the start of the text input again for an edit that was begun but has not started: a
// screen load empties the event ring after the screen's code ran.
void RepostSaveNameEditStart();
void CmdGrabSaveThumbnail(ScreenObject* object, int32_t width, int32_t height);
void CmdShowSavePicture(ScreenObject* object, int32_t slot);
void CmdShowSaveSlotDate(ScreenObject* object, int32_t slot, int32_t unused);
