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

