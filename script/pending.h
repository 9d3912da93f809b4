// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once

// Curtains: 1 while one runs; the bits of the running curtain (-1 at start-up).
int IsCurtainRunning();
int GetCurtainMask();
