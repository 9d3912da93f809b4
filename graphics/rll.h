// Zero-run packed 8-bit pictures: runs of (skip count, copy count, copied bytes) over the
// whole picture in reading order; index 0 is transparent.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/pixels.h"

// Packs an 8-bit picture in place when that saves at least a third of its bytes, and marks it
// PK_RLL; otherwise (or without scratch memory) leaves it as it is.
void PackZeroRuns(Picture* picture);
// Writes the packed form of n pixels to out (room for 3 * n / 2 + 6 bytes); returns its length.
size_t EncodeZeroRuns(const uint8_t* pixels, size_t n, uint8_t* out);
int CountZeroBytes(const uint8_t* start, const uint8_t* end);
int CountNonZeroBytes(const uint8_t* start, const uint8_t* end);

// Draws a whole packed picture (its buffer of pictureWidth x pictureHeight bytes) at (x, y) of
// an 8-bit destination, clipped to destinationWidth x destinationHeight. sourceX and sourceY
// must be 0 and width must be the picture's width ("invalid rll copy call" otherwise). Never
// reads past the picture's buffer.
void BlitRll(uint8_t* destination, int x, int y, int destinationWidth, int destinationHeight, const uint8_t* packed,
             int sourceX, int sourceY, int width, int height, int pictureWidth, int pictureHeight, int pitch);
