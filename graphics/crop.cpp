// Opaque boxes and crops of pictures in every depth.
#include "graphics/crop.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace {

// Entries are three bytes, the first one lowest, which is the order ColourKey32 is compared in.
// The palette is read at each call, so the box of an 8-bit picture can change with the current
// palette.
uint32_t PaletteColour(uint8_t index) {
  const uint8_t* c = CurrentPalette + index * 3;
  return c[0] | (c[1] << 8) | (c[2] << 16);
}
bool Opaque8(uint8_t p) { return p != ColourKey8; }
bool Opaque8Pal(uint8_t p) { return PaletteColour(p) != ColourKey32; }
bool Solid8Pal(uint8_t p) {
  uint32_t c = PaletteColour(p);
  return c != ColourKey32 && !IsShadowColour32(c);
}
bool Opaque16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v != ColourKey16;
}
// Byte 0 goes to the highest place and byte 2 to the lowest, the reverse of PaletteColour, to meet
// the same key; the fourth byte does not count.
bool Opaque32(const uint8_t* p) { return (p[2] | (p[1] << 8) | (p[0] << 16)) != static_cast<int>(ColourKey32); }

using RowTest = bool (*)(const uint8_t*, int);
using ColumnTest = bool (*)(const uint8_t*, int, int);

// Moves each edge inwards until its test finds a pixel. Rows must lie exactly w pixels apart. The
// box is half-open: with the outermost hits in columns 2 and 6, left is 2 and right is 7.
void Search(const uint8_t* px, int w, int h, int bpp, RowTest row, ColumnTest col, OpaqueBox* box) {
  size_t pitch = static_cast<size_t>(w) * bpp;
  int top = 0;
  while (top < h && !row(px + top * pitch, w)) top++;
  // The search stops at top, which is already known to have a hit. Without any hit top is h and
  // left is w, so the box comes out empty at (w, h).
  int bottom = h - 1;
  while (bottom > top && !row(px + bottom * pitch, w)) bottom--;
  int left = 0;
  while (left < w && !col(px + static_cast<size_t>(left) * bpp, w, h)) left++;
  int right = w - 1;
  while (right > left && !col(px + static_cast<size_t>(right) * bpp, w, h)) right--;
  box->top = top;
  box->bottom = bottom + 1;
  box->left = left;
  box->right = right + 1;
  if (top >= h) box->bottom = h;
  if (left >= w) box->right = w;
}

void WholePicture(int w, int h, OpaqueBox* box) {
  box->top = 0;
  box->bottom = h;
  box->left = 0;
  box->right = w;
}

void BoxToPicture(Picture* p, const OpaqueBox& b) {
  p->x = b.left;
  p->y = b.top;
  p->width = b.right - b.left;
  p->height = b.bottom - b.top;
  p->kind = PK_NORMAL;
}

}  // namespace

bool HasOpaquePixelInRow8(const uint8_t* r, int w) {
  for (int i = 0; i < w; i++) if (Opaque8(r[i])) return true;
  return false;
}
// c is the column's top pixel; each step of w pixels goes one row down.
bool HasOpaquePixelInColumn8(const uint8_t* c, int w, int h) {
  for (int i = 0; i < h; i++) if (Opaque8(c[static_cast<size_t>(i) * w])) return true;
  return false;
}
bool HasOpaquePixelInRow8Pal(const uint8_t* r, int w) {
  for (int i = 0; i < w; i++) if (Opaque8Pal(r[i])) return true;
  return false;
}
bool HasOpaquePixelInColumn8Pal(const uint8_t* c, int w, int h) {
  for (int i = 0; i < h; i++) if (Opaque8Pal(c[static_cast<size_t>(i) * w])) return true;
  return false;
}
bool HasSolidPixelInRow8Pal(const uint8_t* r, int w) {
  for (int i = 0; i < w; i++) if (Solid8Pal(r[i])) return true;
  return false;
}
bool HasSolidPixelInColumn8Pal(const uint8_t* c, int w, int h) {
  for (int i = 0; i < h; i++) if (Solid8Pal(c[static_cast<size_t>(i) * w])) return true;
  return false;
}
bool HasOpaquePixelInRow16(const uint8_t* r, int w) {
  for (int i = 0; i < w; i++) if (Opaque16(r + 2 * i)) return true;
  return false;
}
bool HasOpaquePixelInColumn16(const uint8_t* c, int w, int h) {
  for (int i = 0; i < h; i++) if (Opaque16(c + static_cast<size_t>(i) * w * 2)) return true;
  return false;
}
bool HasOpaquePixelInRow32(const uint8_t* r, int w) {
  for (int i = 0; i < w; i++) if (Opaque32(r + 4 * i)) return true;
  return false;
}
bool HasOpaquePixelInColumn32(const uint8_t* c, int w, int h) {
  for (int i = 0; i < h; i++) if (Opaque32(c + static_cast<size_t>(i) * w * 4)) return true;
  return false;
}

void FindOpaqueBounds(const uint8_t* px, int w, int h, OpaqueBox* box, int bits) {
  if (w <= 0 || h <= 0 || !px) {
    WholePicture(w, h, box);
    return;
  }
  switch (bits) {
    case 8:
      // On an 8-bit screen the index itself is compared with the key; on others its palette colour
      // is, so several indices may count as transparent.
      if (GetScreenBits() == 8)
        Search(px, w, h, 1, HasOpaquePixelInRow8, HasOpaquePixelInColumn8, box);
      else
        Search(px, w, h, 1, HasOpaquePixelInRow8Pal, HasOpaquePixelInColumn8Pal, box);
      return;
    case 16: Search(px, w, h, 2, HasOpaquePixelInRow16, HasOpaquePixelInColumn16, box); return;
    case 32: Search(px, w, h, 4, HasOpaquePixelInRow32, HasOpaquePixelInColumn32, box); return;
    default: WholePicture(w, h, box);
  }
}

// Shadow pixels are left out only for 8-bit pictures on deeper screens; 16-bit and 32-bit pictures
// get their whole area.
void FindOpaqueBoundsShadow(const uint8_t* px, int w, int h, OpaqueBox* box, int bits) {
  if (bits == 8 && GetScreenBits() == 8) {
    *box = OpaqueBox{};
    return;
  }
  if (bits == 8 && w > 0 && h > 0 && px) {
    Search(px, w, h, 1, HasSolidPixelInRow8Pal, HasSolidPixelInColumn8Pal, box);
    return;
  }
  WholePicture(w, h, box);
}

void CropPictureInPlace(Picture* p) {
  OpaqueBox b;
  FindOpaqueBounds(p->pixels, p->width, p->height, &b, p->bits);
  int bpp = p->bits / 8;
  // A cut at the bottom alone moves nothing, since the rows that stay are already packed.
  if (bpp >= 1 && (b.left != 0 || b.top != 0 || b.right != p->width)) {
    size_t rowBytes = static_cast<size_t>(b.right - b.left) * bpp;
    // Rising order matters: each row lands at or before its old place, so no row still to be read
    // is overwritten. Cropping a 4-wide 8-bit picture to columns 1 and 2 from row 1 moves bytes
    // 5-6 to 0-1, then 9-10 to 2-3.
    for (int i = 0; i < b.bottom - b.top; i++)
      std::memmove(p->pixels + i * rowBytes,
                   p->pixels + (static_cast<size_t>(b.top + i) * p->width + b.left) * bpp, rowBytes);
  }
  // The position moves with the cut, so the pixels that remain keep their place; a fully
  // transparent picture ends with width and height 0.
  p->x += b.left;
  p->y += b.top;
  p->width = b.right - b.left;
  p->height = b.bottom - b.top;
}

void SetPictureBoxFrom(Picture* box, const Picture* source) {
  OpaqueBox b;
  FindOpaqueBounds(source->pixels, source->width, source->height, &b, source->bits);
  BoxToPicture(box, b);
}

void SetPictureBoxFromShadow(Picture* box, const Picture* source) {
  OpaqueBox b;
  FindOpaqueBoundsShadow(source->pixels, source->width, source->height, &b, source->bits);
  BoxToPicture(box, b);
}

// On entry d holds the box to cut out of the frame, and its pixels need room for width x height
// packed pixels. On return its position is 0, 0, even if the depths differed or the box left the
// frame and nothing was copied.
void CopyFrameToPicture(Picture* d, const Picture* frame) {
  d->bits = GetScreenBits();
  if (frame->bits == 8 && GetScreenBits() != 8) d->bits = 8;
  if (d->bits == frame->bits && d->pixels && frame->pixels && d->x >= 0 && d->y >= 0 &&
      d->x + d->width <= frame->width && d->y + d->height <= frame->height) {
    int bpp = d->bits / 8;
    size_t rowBytes = static_cast<size_t>(d->width) * bpp;
    const uint8_t* from = frame->pixels + (static_cast<size_t>(d->y) * frame->width + d->x) * bpp;
    const size_t fromPitch = static_cast<size_t>(frame->width) * bpp;
#if defined(__SSE2__)
    // The boxes of sprite frames are narrow: rows of a few 16-byte groups are copied in place
    // (the last group placed at the row's end), which costs less than a call for each row.
    if (rowBytes >= 16 && rowBytes <= 256) {
      for (int i = 0; i < d->height; i++) {
        uint8_t* to = d->pixels + i * rowBytes;
        const uint8_t* row = from + i * fromPitch;
        for (size_t k = 0;; k += 16) {
          // For 40-byte rows the groups start at 0, 16 and 24: the third steps back from 32 and
          // writes bytes 24-31 again with the same values.
          if (k + 16 > rowBytes) k = rowBytes - 16;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k)));
          if (k + 16 == rowBytes) break;
        }
      }
    } else
#endif
    for (int i = 0; i < d->height; i++) std::memcpy(d->pixels + i * rowBytes, from + i * fromPitch, rowBytes);
  }
  d->x = 0;
  d->y = 0;
}
