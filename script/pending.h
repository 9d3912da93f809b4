// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once
#include <cstdint>

struct Screen;

// Curtains: 1 while one runs; the bits of the running curtain (-1 at start-up).
int IsCurtainRunning();
int GetCurtainMask();
// One step of the running curtain (first in every interpreter tick).
void StepCurtain();
// Dialog runner: one step.
void StepDialog();

// Curtains: turns the remembered curtain round for the new screen.
void ReverseCurtain();


#include "script/process.h"
// Curtains: a waiter whose index is this waits for the player character's walk off the screen.
constexpr int CURTAIN_LEAVE_WAITER = -2;
// Starts a curtain (amounts act by their sign); the waiter is woken when it ends.
void StartCurtain(ProcessHandle waiter, int screenAmount, int soundAmount, int musicAmount, int remember);
// Replaces the waiter of the running curtain.
void SetCurtainProcess(ProcessHandle waiter);
