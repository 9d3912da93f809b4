#include "graphics/pending.h"

void RequestPaletteRefresh() {}
