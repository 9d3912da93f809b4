// Keyed and opaque rectangle copies into a buffer of the display's depth.
#pragma once
#include <cstdint>

// One 8-bit channel after darkening by a percent; rebuilt only when another non-zero
// percent is asked for.
struct DarkenTableState {
  uint8_t table[256] = {};
  int32_t percent = 0;
};
extern DarkenTableState DarkenTable;
// Percents are clamped to -500..100 first; 0 changes nothing.
void SetDarkenTable(int percent);
void ResetDarkenTable();

// Copies the width x height rectangle at (sourceX, sourceY) of the source to (x, y) of the
// destination, clipped to clipWidth x clipHeight and to the source (sourceStride pixels per
// row, sourceHeight rows). Pixels of the colour key are left out; with shadow, shadow pixels
// darken the destination by the shadow percent and become the key in their source (or are
// skipped when percent darkens the copy). palette: none, or 256 entries B, G, R, x for an
// 8-bit source. percent: darkening of the copied pixels, 0 for none.
void BlitKeyed(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, uint8_t* source,
               int sourceX, int sourceY, int sourceStride, int sourceHeight, int width, int height,
               int pitch, const uint8_t* palette, int shadow, int percent);

// The same without key and shadow.
void BlitOpaque(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, const uint8_t* source,
                int sourceX, int sourceY, int sourceStride, int sourceHeight, int width, int height,
                int pitch, const uint8_t* palette, int percent);

// Whether the copiers may use AVX2 on processors that have it (true at start); tests turn it
// off to run the SSE2 paths on any machine.
void AllowBlitAvx2(bool allow);
// Likewise for AVX-512 with byte permutes (the palette, darkening and 16-bit shadow copiers);
// it is used only where AVX2 is allowed too.
void AllowBlitAvx512(bool allow);

// A 256-entry palette B, G, R, x packed to 16 bits in the given layout.
void PackPalette16(uint16_t* packed, const uint8_t* palette, bool layout565);
