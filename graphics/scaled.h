// Nearest-neighbour scaled blits through index maps; scales in 1/10000 (10000: natural size).
#pragma once
#include <cstdint>

// Draws the source rectangle (rows of sourceWidth pixels) scaled by scale / 10000 so that the
// anchor, a point of the picture, lands on (x + anchorX * scale / 10000, y + anchorY * scale /
// 10000); bounded by clipWidth on the right and the screen height at the bottom. keyed: leave
// out the colour key. palette: none, or 256 entries B, G, R, x for an 8-bit source.
void BlitZoomed(uint8_t* destination, int x, int y, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, uint8_t* source, int clipWidth, int scale, int pitch, int keyed,
                const uint8_t* palette, int anchorX, int anchorY);

// Draws the source scaled down from its top-left corner with one map for both axes.
void BlitShrunk(uint8_t* destination, int x, int y, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, uint8_t* source, int clipWidth, int clipHeight, int scale, int pitch,
                int keyed);

// The largest map the scaled blits keep on the stack: one entry per drawn column or row.
constexpr int ZOOM_MAP_SIZE = 4096;
