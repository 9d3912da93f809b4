// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending*.cpp.
#pragma once

#include <cstdint>

// Built modules that callers of this header used to reach through it.
#include "builtins/effects_builtins.h"
#include "builtins/tell.h"

struct Process;
struct ScreenObject;


// Film builtins and the path finder's grid test (builtins/pending_media.cpp).
void CmdPlayFilm(Process* process, const char* film, const char* sound, const char* text);
void CmdStopFilm();
void CmdWalkGridTest(Process* process);

// Game builtins (builtins/pending_game.cpp).
void CmdSaveGame(int32_t slot);
void CmdQuit();
void StartNewGame();
void CmdShowSaveName(ScreenObject* object, int32_t slot);
void CmdEditSaveName(ScreenObject* object, int32_t slot, Process* process, int32_t second);
void CmdGrabSaveThumbnail(ScreenObject* object, int32_t width, int32_t height);
void CmdShowSavePicture(ScreenObject* object, int32_t slot);

// Savegame date on an object (builtins/pending_effects.cpp).
void CmdShowSaveSlotDate(ScreenObject* object, int32_t slot, int32_t mode);
