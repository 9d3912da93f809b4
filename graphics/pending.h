// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once
#include <cstdint>

// Built modules that callers of this header used to reach through it.
#include "graphics/colour_adjust.h"
#include "graphics/crop.h"
#include "graphics/fonts.h"
#include "graphics/grab.h"
#include "graphics/loading.h"
#include "graphics/pixels.h"
#include "graphics/resources.h"

