// The 1-bit overlay: lines and text set as bits, and bitmaps painted over a buffer in one
// colour. A bitmap of width W (a multiple of 8) has rows of W / 8 bytes, most significant
// bit leftmost.
#pragma once
#include <cstdint>

// 256 glyphs of 16 rows, indexed by the character's byte value.
extern const uint8_t BuiltinFont8x16[256 * 16];

// Sets the bits of a line; the start point is set, the right (or lower) end point is not.
// Pixels outside the bitmap's bytesPerRow * 8 columns and height rows are left out.
// The rows of the BWWorkArea that the drawers below have set bits in since the screen drawing
// last cleared them (top > bottom: none), so that the drawing clears only those rows.
struct OverlayRows {
  int32_t top = 1 << 30;
  int32_t bottom = -1;
};
extern OverlayRows OverlayTouched;
void MarkOverlayRows(const uint8_t* bitmap, int top, int bottom);

void DrawBWLine(uint8_t* bitmap, int x1, int y1, int x2, int y2, int bytesPerRow, int height);
// Moves each end point into the bitmap first, bending a line that crosses the edge onto it.
void DrawBWLineClamped(uint8_t* bitmap, int x1, int y1, int x2, int y2, int width, int height);
void DrawBWDiamond(uint8_t* bitmap, int cx, int cy, int r, int width, int height);
// A NUL-terminated text in the built-in font, top-left at (x, y); 8 pixels per character.
void DrawBWText(uint8_t* bitmap, int x, int y, const char* text, int width, int height);

// Paints the set bits of the width x height rectangle at (sourceX, sourceY) of the bitmap at
// (x, y) of a destination of the display's depth. Colour 1 is light grey in 16 and 32 bits;
// other colours are written as the pixel value; in 8 bits the colour is the palette index and
// the rectangle is painted in whole bytes of the bitmap.
void BlitBWArea(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, const uint8_t* bitmap,
                int sourceX, int sourceY, int bitmapWidth, int bitmapHeight, int width, int height,
                uint32_t colour, int pitch);

// Row expanders: colour into the destination pixels whose bits are set.
void ExpandBWRow8(uint8_t* destination, const uint8_t* bits, int byteCount, uint8_t colour);
void ExpandBWRow16(uint16_t* destination, const uint8_t* bits, int count, uint16_t colour, int startBit);
void ExpandBWRow32(uint32_t* destination, const uint8_t* bits, int count, uint32_t colour, int startBit);
