// Do-nothing builtins: the animation builtins.
#include "builtins/pending.h"

void CmdPlayAnimation(Process*, const char*) {}
void CmdWalkGridTest(Process*) {}
void CmdShowAnimationByVar(int32_t, const char*) {}
void CmdStopAnimationByVar(int32_t, const char*) {}
void CmdHaltAnimationByVar(int32_t, const char*, int32_t) {}
void CmdStepAnimationByVar(int32_t, const char*) {}
