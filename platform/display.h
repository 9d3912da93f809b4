// The display device: set-up, the work surface, presenting frames, palette and gamma.
#pragma once
#include <cstdint>

struct DisplayState {
  int32_t WideWorkSurface = 0;
  uint32_t GreenMask = 0;  // of the primary image; 0x7E0 marks a 5-6-5 display
  int32_t GammaSupported = 0;
  int32_t CurrentGammaLevel = 0;
  int32_t LockState = -1;
};
extern DisplayState Display;

// In 8-bit modes: the 256 display colours (768 bytes R, G, B).
void SetDisplayPalette(const uint8_t* rgb);
