// Do-nothing builtins: animation, sample, film, cd and volume builtins.
#include "builtins/pending.h"

void CmdStartSampleByVar(int32_t, const char*) {}
void CmdStopSampleByVar(int32_t, const char*) {}
void CmdPlayCdTrack(int32_t) {}
void CmdStopCd() {}
void CmdPauseCd() {}
void CmdResumeCd() {}
void CmdPlayAnimation(Process*, const char*) {}
void CmdPlaySample(Process*, const char*) {}
void CmdPlayFilm(Process*, const char*, const char*, const char*) {}
void CmdStopFilm() {}
void CmdSetSampleVolume(int32_t, int32_t, int32_t) {}
void CmdWalkGridTest(Process*) {}
void CmdAddToSoundGroup(int32_t, const char*) {}
void CmdClearSoundGroup(int32_t) {}
void CmdSetWalkSound(ScreenObject*, int32_t, int32_t, int32_t) {}
void CmdShowAnimationByVar(int32_t, const char*) {}
void CmdStopAnimationByVar(int32_t, const char*) {}
void CmdHaltAnimationByVar(int32_t, const char*, int32_t) {}
int32_t CmdGetSampleVolume(int32_t) { return 0; }
void CmdStepAnimationByVar(int32_t, const char*) {}
void CmdSetStepVolume(int32_t) {}
