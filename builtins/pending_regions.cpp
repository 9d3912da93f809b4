// Do-nothing builtins: region, patch and screen builtins.
#include "builtins/pending.h"

// Answers the region and screen calls without looking at any screen: additions and removals leave
// no trace, and the questions that follow them still get 0.
void CmdSetTrapRegion(ScreenObject*, const char*) {}
void CmdSetObjectTextPatched(const char*, const char*) {}
void CmdSetObjectRegionPatched(const char*, const char*) {}
void CmdSetScreenRegionPatched(Process*, const char*, const char*) {}
int32_t CmdAddObjectToScreen(Process*, const char*, const char*) { return 0; }
void CmdRemoveObjectFromScreen(Process*, const char*, const char*) {}
// 0 even right after CmdAddObjectToScreen with the same names.
int32_t CmdIsObjectInScreen(Process*, const char*, const char*) { return 0; }
int32_t CmdGetRegionX(const char*) { return 0; }
int32_t CmdGetRegionY(const char*) { return 0; }
int32_t CmdIsCurrentScreen(const char*) { return 0; }
