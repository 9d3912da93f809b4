/*
 * Runs the script commands for samples, sound groups, footsteps, CD audio and animations. Starting
 * a sample or animation turns the script's name into a file name, checks the process's preload
 * attributes and then hands the file to the current screen with the process's handle. Later
 * commands find the running item again through its phase variable, a global variable that also
 * carries requests and the animation's frame number back and forth.
 */
#include "builtins/media_builtins.h"

#include "builtins/file_names.h"
#include "characters/character.h"
#include "characters/movement.h"
#include "core/diagnostics.h"
#include "media/cd_audio.h"
#include "media/mixer.h"
#include "media/screen_sounds.h"
#include "media/sound_groups.h"
#include "scenes/dirty_rects.h"
#include "scenes/screen.h"
#include "script/globals.h"
#include "script/process.h"

namespace {

constexpr int32_t LOW_BYTE = 0xFF;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The sample of the current screen bound to the variable; reports when there is none.
SoundItem* BoundSample(int32_t var, const char* name) {
  SoundItem* item = FindSoundByVariable(CurrentScreen(), var);
  if (!item) ReportError("Cannot find sample associated with phase_var %s.\n", name ? name : "");
  return item;
}

// Sets bits into the low byte of the variable, keeping the rest.
void SetRequestBits(int32_t var, const char* name, int32_t bits) {
  // A negative variable is ignored without a report, while one with no sample bound to it is
  // reported and left unchanged.
  if (var < 0 || !BoundSample(var, name)) return;
  int32_t v = GetGlobalVariable(var);
  // With v = 0x0301 and bits = 0x02 the result is 0x0303. Bits above the low byte are masked off,
  // so they cannot disturb the upper part.
  SetGlobalVariable(var, static_cast<int32_t>((static_cast<uint32_t>(v) & ~static_cast<uint32_t>(LOW_BYTE)) |
                                              ((static_cast<uint32_t>(v) | bits) & LOW_BYTE)));
}

int GroupInRange(int32_t group) { return group >= 0 && group < SOUND_GROUP_COUNT; }

}  // namespace

// Works on the process's own attributes, so what it clears stays cleared after the call. Without
// preload it changes nothing and returns 1.
int CheckPreloadAttrs(Process* p, const char* name, const char* kind) {
  ProcessAttributes& a = p->attr;
  if (!a.preload) return 1;
  if (a.phaseVar < 0) {
    ReportError("Preloaded %s %s without phase_var.\n", kind, name);
    return 0;
  }
  if (a.periodic) ReportError("Warning: Preloaded %s %s with periodic.\n", kind, name);
  if (a.cycles != 1) ReportError("Warning: Preloaded %s %s with cycles.\n", kind, name);
  if (a.random) ReportError("Warning: Preloaded %s %s with random.\n", kind, name);
  if (a.delay > 0) ReportError("Warning: Preloaded %s %s with delay.\n", kind, name);
  // Cycles goes to 0 even when it was 1, the one value that brings no warning.
  a.cycles = a.random = a.periodic = a.delay = 0;
  return 1;
}

void CmdPlaySample(Process* p, const char* name) {
  if (!p || !name) return;
  char file[FILE_NAME_VALUE_SIZE];
  if (!LookUpFileName(name, file)) {
    ReportError("Cannot find sample name %s.\n", name);
    return;
  }
  // This has to come before the load, which receives the process handle and so should find the
  // attributes already corrected.
  if (!CheckPreloadAttrs(p, name, "sample")) return;
  LoadObjectSound(CurrentScreen(), file, GetProcessHandle(p), SAMPLE_SOUND, name);
}

void CmdStartSampleByVar(int32_t var, const char* name) { SetRequestBits(var, name, SOUND_VAR_START); }
void CmdStopSampleByVar(int32_t var, const char* name) { SetRequestBits(var, name, SOUND_VAR_STOP); }

void CmdSetSampleVolume(int32_t var, int32_t volume, int32_t pan) {
  if (var < 0) return;
  SoundItem* item = FindSoundByVariable(CurrentScreen(), var);
  if (!item) {
    ReportError("Cannot set volume\n");
    return;
  }
  int32_t left, right;
  // Out-of-range values are clamped, not refused: volume 130 with pan -150 is treated as 100 and
  // -100.
  PanVolumes(Clamp(volume, 0, 100), Clamp(pan, -100, 100), &left, &right);
  SetSampleVolumes(&item->sample, left, right);
}

int32_t CmdGetSampleVolume(int32_t var) {
  if (var < 0) return -1;
  SoundItem* item = FindSoundByVariable(CurrentScreen(), var);
  if (!item) {
    ReportError("Cannot get sample volume\n");
    return -1;
  }
  // Only the left channel is reported, so for a panned sample this need not equal the volume that
  // was set.
  return item->sample.leftVolume;
}

void CmdSetStepVolume(int32_t volume) {
  if (volume < 0 || volume > 100) {
    ReportError("Step volume (%d) out of range (0,100)\n", volume);
    return;
  }
  Characters.stepVolume = volume;
}

void CmdAddToSoundGroup(int32_t group, const char* name) {
  if (!GroupInRange(group)) {
    ReportError("Sound group ID out of range\n");
    return;
  }
  // Checked before the file is looked up and loaded, so a full group costs no disk access.
  if (GetSoundGroupCount(group) >= SOUND_GROUP_SIZE) {
    ReportError("Sound group ID(%d) is full. Cannot add %s\n", group, name ? name : "");
    return;
  }
  char file[FILE_NAME_VALUE_SIZE];
  if (!name || !LookUpFileName(name, file)) {
    ReportError("Cannot find sample name %s for sound group.\n", name ? name : "");
    return;
  }
  Sample s{};
  int result = LoadWavSample(&s, file, SAMPLE_SOUND);
  Log(result ? LOG_ERROR : LOG_INFO, "Loading sample %s :%i\n", file, result);
  // The local sample is freed here if loading failed or the group refused it; once it is accepted,
  // the group is responsible for it.
  if (result != 0 || !AddToSoundGroup(group, &s)) FreeSample(&s);
}

void CmdClearSoundGroup(int32_t group) {
  if (!GroupInRange(group)) {
    ReportError("Sound group ID out of range\n");
    return;
  }
  ClearSoundGroup(group);
}

void CmdSetWalkSound(ScreenObject* object, int32_t animation, int32_t frame, int32_t group) {
  if (animation < 0 || animation >= CHARACTER_ANIMATION_SETS) {
    ReportError("Animation number %d out of range (0,%d)\n", animation, CHARACTER_ANIMATION_SETS - 1);
    return;
  }
  Character* c = GetPlayerCharacter();
  if (!c || !c->loaded) {
    ReportError("Cannot set walk sound. Character not loaded.");
    return;
  }
  AnimSet* set = GetSet(c, animation);
  // A missing set counts as 0 frames, so the range check below rejects every frame before
  // set->frames is touched.
  int frames = set ? set->frameCount : 0;
  if (frame < 0 || frame >= frames) {
    ReportError("Frame number %d out of range (0,%d)\n", frame, frames - 1);
    return;
  }
  // Group -1 is accepted as "no group": without an object it is stored in the frame, and with one
  // it removes the object's walk list entry.
  if (group < -1 || group >= SOUND_GROUP_COUNT) {
    ReportError("Sound group ID out of range\n");
    return;
  }
  if (!object)
    set->frames[frame].footstepGroup = group;
  else if (group == -1)
    RemoveWalkListEntry(object, animation, frame);
  else
    SetWalkListEntry(object, animation, frame, group);
}

void CmdPlayCdTrack(int32_t track) { PlayCdTrack(track); }
void CmdStopCd() { StopCdAudio(); }
void CmdPauseCd() { PauseCdAudio(); }
void CmdResumeCd() { ResumeCdAudio(); }

namespace {

// Values of the phase variable below the frame numbers, which start at 0: -1 says the animation
// has ended, -2 asks for it to stop.
constexpr int32_t ANIM_VAR_ENDED = -1;
constexpr int32_t ANIM_VAR_STOP = -2;
constexpr int32_t HALT_HIDE = 1;
constexpr int32_t HALT_REWIND = 2;

AnimItem* BoundAnimation(int32_t var, const char* name) {
  AnimItem* a = FindAnimationByVariable(CurrentScreen(), var);
  if (!a) ReportError("Cannot find animation associated with phase_var %s.\n", name ? name : "");
  return a;
}

}  // namespace

void CmdPlayAnimation(Process* p, const char* name) {
  if (!p || !name) return;
  char file[FILE_NAME_VALUE_SIZE];
  if (!LookUpFileName(name, file)) {
    ReportError("Cannot find animation name %s.\n", name);
    return;
  }
  if (!CheckPreloadAttrs(p, name, "animation")) return;
  LoadAnimationItem(CurrentScreen(), file, p->attr.z, GetProcessHandle(p));
}

// Shows the current frame and lets a halted animation go on. When no animation is bound, the
// variable is set to -1, so the script sees it as ended.
void CmdShowAnimationByVar(int32_t var, const char* name) {
  if (var < 0) return;
  Screen* s = CurrentScreen();
  AnimItem* a = BoundAnimation(var, name);
  if (!a) {
    SetGlobalVariable(var, ANIM_VAR_ENDED);
    return;
  }
  // Rewinds only after a normal end; a halted animation resumes at the frame it stopped on. The
  // test must come before stopped is cleared below.
  if (GetGlobalVariable(var) == ANIM_VAR_ENDED && !a->stopped) RewindAnimationItem(s, a);
  ShowAnimationItemFrame(s, a);
  SetGlobalVariable(var, a->animation.currentFrame);
  a->stopped = 0;
  a->tick = 0;
}

void CmdStepAnimationByVar(int32_t var, const char* name) {
  if (var < 0) return;
  AnimItem* a = BoundAnimation(var, name);
  if (!a) return;
  int32_t v = GetGlobalVariable(var);
  // Values below -1, such as a pending stop request, are left as they are, so a step cannot
  // overwrite them.
  if (v < ANIM_VAR_ENDED) return;
  // With 10 frames, a step at frame 8 moves on to the next one, while a step at frame 9 sets the
  // variable to -1 and keeps the picture. Another step then finds -1 and calls StepAnimationFrame
  // again.
  if (a->animation.currentFrame >= a->animation.frameCount - 1 && v != ANIM_VAR_ENDED) {
    SetGlobalVariable(var, ANIM_VAR_ENDED);
  } else {
    StepAnimationFrame(CurrentScreen(), a);
    SetGlobalVariable(var, a->animation.currentFrame);
  }
  a->tick = 0;
}

// Only posts the request in the variable; nothing is removed here.
void CmdStopAnimationByVar(int32_t var, const char* name) {
  if (var < 0 || !BoundAnimation(var, name)) return;
  SetGlobalVariable(var, ANIM_VAR_STOP);
}

// Stops at once, unlike the stop request. Mode 1 also takes the shown frame off the scene, mode 2
// does that and rewinds with the variable at 0, and other modes leave the frame visible.
void CmdHaltAnimationByVar(int32_t var, const char* name, int32_t mode) {
  if (var < 0) return;
  Screen* s = CurrentScreen();
  AnimItem* a = BoundAnimation(var, name);
  if (!a) return;
  a->stopped = 1;
  if ((mode == HALT_HIDE || mode == HALT_REWIND) && a->shownItem) RemoveSceneItem(s, &a->shownItem);
  if (mode == HALT_REWIND) {
    RewindAnimationItem(s, a);
    SetGlobalVariable(var, 0);
  }
  a->tick = 0;
}

void CmdWalkGridTest(Process*) {
  // A test of the path finder: a planned walk (drawn only) to one point from every place.
  constexpr int GRID_WIDTH = 800, GRID_TOP = 45, GRID_BOTTOM = 554, TARGET_X = 107, TARGET_Y = 483;
  Character* c = GetPlayerCharacter();
  if (!c) return;
  for (int x = 0; x < GRID_WIDTH; ++x)
    for (int y = GRID_TOP; y <= GRID_BOTTOM; ++y) {
      // Each step places the character anew, so a plan does not start where the one before left
      // off. The loops cover 800 columns by 510 rows, 408,000 plans in all.
      SetCharacterPosition(c, x, y, c->direction);
      MoveCharacter(c, TARGET_X, TARGET_Y, 1, c->direction, 0, MOVE_WALK);
      // Drops the queued rectangles at each step so that they do not pile up over the whole run.
      ClearDirtyRects(CurrentScreen());
    }
}
