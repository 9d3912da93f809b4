// Pixel formats, colour keys and video modes.
#pragma once
#include <cstdint>

// The colour key in each depth; the "transparency" option sets them, the display set-up
// rebuilds the 16-bit one for the display's layout.
extern uint8_t ColourKey8;
extern uint16_t ColourKey16;
extern uint32_t ColourKey32;
