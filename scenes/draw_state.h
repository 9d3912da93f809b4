// State of the screen drawing (one place, reset by ResetDrawState).
#pragma once
#include <cstdint>
#include <vector>

struct DrawState {
  int32_t paletteChanged = 0;
  int32_t anchorX = 0, anchorY = 0;  // zoom anchor of the scaled sprite
  int32_t rainForced = -1;           // force-all remembered at a rain item, -1 none
  // Where the rain was last drawn, so that its undo puts pixels back at that place.
  struct RainPlace {
    int32_t valid = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;      // the area in screen coordinates
    int32_t clipX = 0, clipY = 0, clipW = 0, clipH = 0;  // its part on the screen
    int32_t originX = 0, originY = 0, wide = 0;
  } rain;
  std::vector<uint8_t> rainScratch;
};
extern DrawState Draw;
void ResetDrawState();
