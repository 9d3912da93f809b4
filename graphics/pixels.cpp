#include "graphics/pixels.h"

uint8_t ColourKey8 = 0;
uint16_t ColourKey16 = 0;
uint32_t ColourKey32 = 0;
