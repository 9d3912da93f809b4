// Do-nothing builtins: font, effect, curtain and dialog builtins.
#include "builtins/pending.h"

// Accepts the calls for fonts, weather, light, filters and curtains and drops their arguments,
// leaving process and screen as they were.
void CmdPrintTextOnObject(const char*, const char*, int32_t) {}
void CmdAddRain(Process*, const char*) {}
void CmdSetFog(const char*, int32_t, int32_t) {}
void CmdSetRainDensity(int32_t, int32_t) {}
void CmdCreateFont(Process*, int32_t, const char*) {}
void CmdSetObjectLight(Process*, int32_t, int32_t) {}
void CmdSetSceneFilter(const char*, int32_t) {}
void CmdFadeCurtains(Process*, int32_t, int32_t, int32_t) {}
void CmdCreateShadowBox(Process*, const char*) {}
// Returns at once with 0, whatever names are given.
int32_t CmdRunDialog(Process*, const char*, const char*, const char*) { return 0; }
