// Curtains: 20-frame fades of the screen's fade level, the sound and the music, closing to
// dark and silence or opening back to the levels saved when they closed.
#pragma once
#include <cstdint>

#include "script/process.h"

// The bits of a curtain's mask.
enum CurtainBits : int32_t {
  CURTAIN_CLOSE_SCREEN = 1,
  CURTAIN_CLOSE_SOUND = 2,
  CURTAIN_CLOSE_MUSIC = 4,
  CURTAIN_OPEN_SCREEN = 8,
  CURTAIN_OPEN_SOUND = 16,
  CURTAIN_OPEN_MUSIC = 32,
};
constexpr int CURTAIN_STEP = 5;            // percent per frame: 20 frames
constexpr int CURTAIN_LEAVE_LIMIT = 250;   // frames a curtain waits for a walk off the screen

// Who a curtain wakes at its end: a process (index 0 or more), or one of these indices.
constexpr int CURTAIN_REVERSAL_WAITER = -1;  // no process: a screen load's reversal
constexpr int CURTAIN_LEAVE_WAITER = -2;     // the player character's walk off the screen

struct CurtainState {
  int32_t mask = -1;
  int32_t progress = -1;
  int32_t hasWaiter = 0;
  ProcessHandle waiter;
  int32_t leaveCounter = 0;
};
extern CurtainState Curtain;

// Back to the state at program start.
void ResetCurtainState();

// Amounts act by their sign (close above 0, open below); remember stores their sizes as the
// screen, sound and music curtains.
void StartCurtain(ProcessHandle waiter, int32_t screen, int32_t sound, int32_t music, int remember);
void StepCurtain();
int IsCurtainRunning();
int GetCurtainMask();
// Replaces the waiter of the running curtain (nothing without one).
void SetCurtainProcess(ProcessHandle waiter);
void ReverseCurtain();
void FinishCurtain();
void RepeatCurtain();
