// Sprite cropping: the box of a picture's opaque pixels, the crop in place, the box setters
// and the copy of a box out of a decoded frame.
#pragma once
#include <cstdint>

#include "graphics/pixels.h"

// top and left: the first row / column with an opaque pixel; bottom and right: one past the last.
struct OpaqueBox {
  int32_t top = 0, bottom = 0, left = 0, right = 0;
};

void FindOpaqueBounds(const uint8_t* pixels, int width, int height, OpaqueBox* box, int bits);
// Shadow colours count as transparent too (8-bit pictures on 16/32-bit displays only).
void FindOpaqueBoundsShadow(const uint8_t* pixels, int width, int height, OpaqueBox* box, int bits);
void CropPictureInPlace(Picture* picture);
void SetPictureBoxFrom(Picture* box, const Picture* source);
void SetPictureBoxFromShadow(Picture* box, const Picture* source);
// destination's x, y, width, height name a box inside the frame; its caller-allocated pixels
// receive the box's rows; then its x and y become 0.
void CopyFrameToPicture(Picture* destination, const Picture* frame);

bool HasOpaquePixelInRow8(const uint8_t* row, int width);
bool HasOpaquePixelInColumn8(const uint8_t* column, int width, int height);
bool HasOpaquePixelInRow8Pal(const uint8_t* row, int width);
bool HasOpaquePixelInColumn8Pal(const uint8_t* column, int width, int height);
bool HasOpaquePixelInRow16(const uint8_t* row, int width);
bool HasOpaquePixelInColumn16(const uint8_t* column, int width, int height);
bool HasOpaquePixelInRow32(const uint8_t* row, int width);
bool HasOpaquePixelInColumn32(const uint8_t* column, int width, int height);
bool HasSolidPixelInRow8Pal(const uint8_t* row, int width);
bool HasSolidPixelInColumn8Pal(const uint8_t* column, int width, int height);
