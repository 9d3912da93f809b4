// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending*.cpp.
#pragma once

#include <cstdint>

// Built modules that callers of this header used to reach through it.
#include "builtins/effects_builtins.h"
#include "builtins/tell.h"

struct Process;
struct ScreenObject;


