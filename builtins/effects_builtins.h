// Font, effect, curtain and dialog builtins: fonts from pictures, texts printed on objects,
// rain areas and shadow boxes, fog and filter pictures, object lights, curtains and dialogs.
#pragma once
#include <cstdint>

struct Process;

void CmdCreateFont(Process* process, int32_t font, const char* name);
void CmdPrintTextOnObject(const char* object, const char* text, int32_t mode);
void CmdAddRain(Process* process, const char* name);
void CmdSetRainDensity(int32_t density, int32_t change);
void CmdCreateShadowBox(Process* process, const char* name);
void CmdSetFog(const char* name, int32_t first, int32_t second);
void CmdSetSceneFilter(const char* name, int32_t value);
void CmdSetObjectLight(Process* process, int32_t colour, int32_t radius);
void CmdFadeCurtains(Process* process, int32_t screen, int32_t sound, int32_t music);
// 1 when the dialog object must be added to the screen (the interpreter asks the process
// runner for it, the process waiting), else 0.
int32_t CmdRunDialog(Process* process, const char* object, const char* script, const char* definition);
