// The sample, sound-group, walk-sound, CD and volume builtins.
#pragma once
#include <cstdint>

struct Process;
struct ScreenObject;

constexpr int CHARACTER_ANIMATION_SETS = 80;

// The preloading check before an animation or a sample starts (kind "animation" or "sample"):
// 1 when it may start (the attributes of a preloaded one are cleared of cycles, pauses and
// delay), 0 when a preloaded one has no phase variable.
int CheckPreloadAttrs(Process* process, const char* name, const char* kind);

void CmdPlaySample(Process* process, const char* name);
void CmdStartSampleByVar(int32_t var, const char* name);
void CmdStopSampleByVar(int32_t var, const char* name);
void CmdSetSampleVolume(int32_t var, int32_t volume, int32_t pan);
int32_t CmdGetSampleVolume(int32_t var);
void CmdSetStepVolume(int32_t volume);
void CmdAddToSoundGroup(int32_t group, const char* name);
void CmdClearSoundGroup(int32_t group);
// object nullptr: the character's own frames (opcode 219), else the object's walk list (220).
void CmdSetWalkSound(ScreenObject* object, int32_t animation, int32_t frame, int32_t group);
void CmdPlayCdTrack(int32_t track);
void CmdStopCd();
void CmdPauseCd();
void CmdResumeCd();
// A test of the path finder: plans a walk to (107, 483) from every point of 800 x 510.
void CmdWalkGridTest(Process* process);

// The animation builtins that start an animation or drive one through its phase variable.
void CmdPlayAnimation(Process* process, const char* name);
void CmdShowAnimationByVar(int32_t var, const char* name);
void CmdStepAnimationByVar(int32_t var, const char* name);
void CmdStopAnimationByVar(int32_t var, const char* name);
void CmdHaltAnimationByVar(int32_t var, const char* name, int32_t mode);
