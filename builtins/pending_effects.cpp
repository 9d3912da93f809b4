// Do-nothing builtins: the savegame date on an object.
#include "builtins/pending.h"

void CmdShowSaveSlotDate(ScreenObject*, int32_t, int32_t) {}
