// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending*.cpp.
#pragma once

// Forgets the text being told (a new screen starts with none).
void ClearTellState();
struct Screen;
// The tell state seen from the input: a click or key ends the text being told (1), or 0
// when none is told; once a frame the pointer's hit test ends a text whose time or speech
// ran out and moves a choice list's highlight (1 while a text stays shown).
int EndShownText();
int UpdateShownText(int x, int y, Screen* screen);
#include <cstdint>

struct Process;
struct ScreenObject;

// Telling texts and choices (builtins/pending_tell.cpp).
int32_t CmdTell(Process* process, const char* region, const char* text, int32_t mask, int32_t select, const char* sound);
void CmdMarkNpcTell();
void CmdSetNpcTalkVar(int32_t var);
void CmdSetCharTalkVars(int32_t first, int32_t second);

// Font, effect, curtain and dialog builtins (builtins/pending_effects.cpp).
void CmdPrintTextOnObject(const char* object, const char* text, int32_t mode);
void CmdAddRain(Process* process, const char* name);
void CmdSetFog(const char* name, int32_t nearDepth, int32_t farDepth);
void CmdSetRainDensity(int32_t density, int32_t speed);
void CmdCreateFont(Process* process, int32_t font, const char* name);
void CmdSetObjectLight(Process* process, int32_t colour, int32_t radius);
void CmdSetSceneFilter(const char* name, int32_t strength);
void CmdFadeCurtains(Process* process, int32_t screen, int32_t sound, int32_t music);
void CmdCreateShadowBox(Process* process, const char* name);
int32_t CmdRunDialog(Process* process, const char* object, const char* script, const char* definition);
