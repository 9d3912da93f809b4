// Do-nothing builtins: the animation and film builtins.
#include "builtins/pending.h"

void CmdPlayAnimation(Process*, const char*) {}
void CmdPlayFilm(Process*, const char*, const char*, const char*) {}
void CmdStopFilm() {}
void CmdWalkGridTest(Process*) {}
void CmdShowAnimationByVar(int32_t, const char*) {}
void CmdStopAnimationByVar(int32_t, const char*) {}
void CmdHaltAnimationByVar(int32_t, const char*, int32_t) {}
void CmdStepAnimationByVar(int32_t, const char*) {}
