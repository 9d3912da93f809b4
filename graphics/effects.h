// Colour effects and fills that change the pixels of a rectangle in place. Rectangles are x, y,
// width, height in pixels; a pitch counts bytes per row, a stride pixels per row.
#pragma once
#include <cstdint>

// Checkerboard: the pixels whose column plus row is even. Colour 1 is light grey in 16 and 32
// bits, any other colour the dark pixel value 1; in 8 bits the colour byte itself.
void DitherRect(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, int width, int height,
                uint32_t colour, int pitch);
// Every byte of the clipped rectangle becomes value.
void FillRectBytes(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, int width, int height,
                   uint8_t value, int pitch);
// Greys an 8-bit rectangle through the grey ramp by CurrentPalette's luminance (percent 0..100).
void GreyArea8(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, int width, int height,
               int percent, int pitch);
// Darkens (1..100) or brightens (negative, down to -500) a 16- or 32-bit rectangle, leaving
// key pixels alone. Does not clip: the rectangle must lie inside the buffer.
void DarkenRect(uint8_t* destination, int x, int y, int width, int height, int stride, int bytesPerPixel,
                int percent);
// 32-bit modes only: moves bytes 0..2 of every pixel that is neither the key nor a shadow pixel
// toward the bytes of colour (a 32-bit pixel) by strength percent.
void TintArea32(uint8_t* destination, int stride, int x, int y, int width, int height, uint32_t colour,
                int strength);
// colourBytes: bytes 0, 1, 2 of a 32-bit pixel.
void SetTintTables(const uint8_t* colourBytes, int strength);
// Mixes a source rectangle into a 16- or 32-bit destination; weight is the destination's share
// in 1/10000. Pixels whose source place lies outside the source (sourceStride x sourceHeight)
// are left as they are.
void BlendArea(uint8_t* destination, int stride, int x, int y, int width, int height, const uint8_t* source,
               int sourceX, int sourceY, int sourceStride, int sourceHeight, int weight);
void RemapBytes(uint8_t* bytes, const uint8_t* map, int count);
void FillAlternate8(uint8_t* start, uint8_t value, int count);
void FillAlternate16(uint16_t* start, uint16_t value, int count);
void FillAlternate32(uint32_t* start, uint32_t value, int count);
// One frame of a 32-bit screen transition of the kind the option fade_type names; running 0
// resets it. Returns 1 while it runs.
int ApplyScreenTransition(uint8_t* buffer, int width, int height, int pitch, int percent, int running);

// The 32 palette indices of the grey ramp, entry 0 first.
extern const uint8_t GreyRamp[32];

void ResetEffects();
