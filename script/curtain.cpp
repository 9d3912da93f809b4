/*
 * Runs one curtain at a time by moving the screen fade and the two volumes a step per call.
 * StartCurtain saves the levels, records who waits and disables the user; StepCurtain counts
 * progress from 100 down to 0, and a later step ends the curtain, enables the user and wakes the
 * waiter. The saved levels in SysVar outlive a closing curtain, which is how the opening one finds
 * its way back.
 */
#include "script/curtain.h"

#include <cstdint>
#include <cstdlib>

#include "builtins/sysvars.h"
#include "characters/character.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "platform/display.h"
#include "scenes/dirty_rects.h"
#include "scenes/input_gate.h"
#include "scenes/screen.h"
#include "script/interpreter.h"

CurtainState Curtain;

namespace {

constexpr int kCloseMask = 8;  // masks below this only close
// Above CURTAIN_LEAVE_LIMIT, so setting the counter to this makes the next step take the emergency
// break.
constexpr int kLeaveGiveUp = 500;

void SetScreenFade(int fade) {
  Screen* s = CurrentScreen();
  if (!s || s->fade == fade) return;
  s->fade = fade;
  // Without gamma support a new fade level shows only when everything is redrawn.
  if (!Display.GammaSupported) DirtyRects.forceAll = 1;
}

int ScreenFade() {
  Screen* s = CurrentScreen();
  return s ? s->fade : 0;
}

// Wakes the waiting process (only the one the handle still names) and forgets the waiter.
void ReleaseWaiter() {
  // Negative indices are markers, not processes, so there is nobody to wake.
  if (Curtain.hasWaiter && Curtain.waiter.index >= 0) WakeProcessHandle(Curtain.waiter);
  Curtain.hasWaiter = 0;
  Curtain.waiter = ProcessHandle{};
}

}  // namespace

void ResetCurtainState() { Curtain = CurtainState{}; }

// Progress 0 still counts as running: the levels are final, but the waiter has not been released
// yet.
int IsCurtainRunning() { return Curtain.progress >= 0 ? 1 : 0; }

int GetCurtainMask() { return Curtain.mask; }

void StartCurtain(ProcessHandle waiter, int32_t s, int32_t n, int32_t m, int remember) {
  if (remember) {
    SysVar.screen_curtain = s < 0 ? -s : s;
    SysVar.sound_curtain = n < 0 ? -n : n;
    SysVar.music_curtain = m < 0 ? -m : m;
  }
  // Amounts 100, 0 and -50 close the screen and open the music: 1 + 32 = 33.
  int mask = (s > 0 ? CURTAIN_CLOSE_SCREEN : 0) | (n > 0 ? CURTAIN_CLOSE_SOUND : 0) |
             (m > 0 ? CURTAIN_CLOSE_MUSIC : 0) | (s < 0 ? CURTAIN_OPEN_SCREEN : 0) |
             (n < 0 ? CURTAIN_OPEN_SOUND : 0) | (m < 0 ? CURTAIN_OPEN_MUSIC : 0);
  // With all amounts 0 the sizes may have been remembered, but nobody is made to wait.
  if (mask == 0) return;
  if (IsCurtainRunning()) {
    // The running curtain ends abruptly; its waiter is handed over woken, not lost.
    EnableSystemUser();
    // Back to the saved levels, so the new curtain starts from them and not from a half-faded
    // state.
    SetScreenFade(SysVar.old_screen_fade);
    SysVar.music_volume = SysVar.old_music_volume;
    SysVar.sound_volume = SysVar.old_sound_volume;
    ReleaseWaiter();
  } else if (mask < kCloseMask || Curtain.mask == -1) {
    // Saved only by a purely closing curtain or the first one after a reset. An opening curtain
    // must not save, or it would take the dark and silent levels as its target.
    SysVar.old_screen_fade = ScreenFade();
    SysVar.old_music_volume = SysVar.music_volume;
    SysVar.old_sound_volume = SysVar.sound_volume;
  }
  Curtain.mask = mask;
  Curtain.progress = 100;
  Curtain.waiter = waiter;
  Curtain.hasWaiter = 1;
  if (waiter.index >= 0) SetProcessPassive(waiter);
  DisableSystemUser();
  // The first step is taken at once, so progress is already 95 on return.
  StepCurtain();
}

void StepCurtain() {
  if (IsInterpreterStopped()) {
    Curtain.hasWaiter = 0;
    Curtain.waiter = ProcessHandle{};
    Curtain.progress = 0;
    SetScreenFade(0);
    return;
  }
  if (!Curtain.hasWaiter) return;
  if (Curtain.progress > 0) {
    Curtain.leaveCounter = 0;
    Curtain.progress -= CURTAIN_STEP;
    // The saved levels are system variables (a script or a savegame may hold any value):
    // products in 64 bits, whose quotients always fit back.
    const int64_t p = Curtain.progress;
    const int mask = Curtain.mask;
    const int64_t old = SysVar.old_screen_fade, oldSound = SysVar.old_sound_volume, oldMusic = SysVar.old_music_volume;
    // With a saved fade of 20, closing gives 20 + 5 * 80 / 100 = 24 at progress 95 and 100 at
    // progress 0.
    if (mask & CURTAIN_CLOSE_SCREEN) SetScreenFade(static_cast<int>(old + (100 - p) * (100 - old) / 100));
    if (mask & CURTAIN_CLOSE_SOUND) SysVar.sound_volume = static_cast<int32_t>(p * oldSound / 100);
    if (mask & CURTAIN_CLOSE_MUSIC) SysVar.music_volume = static_cast<int32_t>(p * oldMusic / 100);
    // The same range backwards: a saved fade of 20 gives 96 at progress 95 and 20 at progress 0.
    if (mask & CURTAIN_OPEN_SCREEN) SetScreenFade(static_cast<int>(old + (100 - old) * p / 100));
    if (mask & CURTAIN_OPEN_SOUND) SysVar.sound_volume = static_cast<int32_t>((100 - p) * oldSound / 100);
    if (mask & CURTAIN_OPEN_MUSIC) SysVar.music_volume = static_cast<int32_t>((100 - p) * oldMusic / 100);
  } else if (Curtain.waiter.index == CURTAIN_LEAVE_WAITER && Curtain.leaveCounter <= CURTAIN_LEAVE_LIMIT) {
    // The fade is done but the character is still walking off; the curtain stays closed and counts
    // frames until SetCurtainProcess names another waiter or the limit is passed.
    ++Curtain.leaveCounter;
    Log(LOG_ALWAYS, "Hiding process waiting for leave\n");
    Character* c = GetPlayerCharacter();
    // A missing or standing character will not finish the walk, so waiting is cut short.
    if (!c || GetCharacterMoveState(c) == MS_STAND) Curtain.leaveCounter = kLeaveGiveUp;
  } else {
    if (Curtain.leaveCounter > CURTAIN_LEAVE_LIMIT) {
      ReportError("Hiding process - emergency break (%d)\n", Curtain.leaveCounter);
      Curtain.leaveCounter = 0;
      // Progress is still 0, so StartCurtain treats this as an interruption. It also takes the new
      // curtain's first step, hence the return.
      ReverseCurtain();
      return;
    }
    EnableSystemUser();
    Curtain.progress = -1;
    Curtain.leaveCounter = 0;
  }
  if (Curtain.progress < 0) {
    ReleaseWaiter();
    // Zero and not -1, so that a following opening curtain keeps the saved levels.
    Curtain.mask = 0;
  }
}

void SetCurtainProcess(ProcessHandle waiter) {
  // Without a running curtain there is nothing to wait for (a leave whose amounts are all 0).
  if (!IsCurtainRunning()) return;
  Curtain.waiter = waiter;
  Curtain.hasWaiter = 1;
}

// The remembered sizes are negated to open what was closed, and are not stored again.
void ReverseCurtain() {
  StartCurtain(ProcessHandle{CURTAIN_REVERSAL_WAITER, 0}, -SysVar.screen_curtain, -SysVar.sound_curtain,
               -SysVar.music_curtain, 0);
}

void FinishCurtain() {
  if (!IsCurtainRunning()) return;
  // One step from the end: the first call sets the final levels, the second releases the waiter
  // unless a leave is still awaited.
  Curtain.progress = CURTAIN_STEP;
  StepCurtain();
  StepCurtain();
}

void RepeatCurtain() {
  StartCurtain(ProcessHandle{CURTAIN_REVERSAL_WAITER, 0}, SysVar.screen_curtain, SysVar.sound_curtain,
               SysVar.music_curtain, 1);
}
