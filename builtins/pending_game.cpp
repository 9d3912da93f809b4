// Do-nothing builtins: game builtins.
#include "builtins/pending.h"

// Swallows the calls for saving, quitting and starting anew; not even the given object is read or
// changed.
void CmdSaveGame(int32_t) {}
void CmdQuit() {}
void StartNewGame() {}
void CmdShowSaveName(ScreenObject*, int32_t) {}
void CmdEditSaveName(ScreenObject*, int32_t, Process*, int32_t) {}
void CmdGrabSaveThumbnail(ScreenObject*, int32_t, int32_t) {}
void CmdShowSavePicture(ScreenObject*, int32_t) {}
