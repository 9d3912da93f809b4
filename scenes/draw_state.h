// State of the screen drawing (one place, reset by ResetDrawState).
#pragma once
#include <cstdint>

struct DrawState {
  int32_t paletteChanged = 0;
  int32_t anchorX = 0, anchorY = 0;  // zoom anchor of the scaled sprite
  int32_t rainForced = -1;           // force-all remembered at a rain item, -1 none
};
extern DrawState Draw;
void ResetDrawState();
