/*
 * Sets lines, diamonds and text as bits in a 1-bit bitmap, and paints such bitmaps in one colour
 * over a buffer of the display's depth. The drawers only add bits, so shapes may overlap, and
 * clearing is left to the caller. When the bitmap is the BWWorkArea they also widen
 * OverlayTouched, the shared record of rows in use. BlitBWArea clips its rectangle and then passes
 * it row by row to the expander for the depth, which leaves pixels under clear bits as they were.
 */
#include "graphics/overlay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/clip.h"
#include "graphics/pixels.h"

namespace {

// Entry n has the leftmost n + 1 bits set: a run ending at bit 2 of its byte takes 0xE0, pixels 0
// to 2.
constexpr uint8_t kEndMask[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

struct BitTarget {
  uint8_t* bitmap;
  int bytesPerRow;
  int height;
  void Set(int x, int y) const {
    if (x < 0 || y < 0 || x >= bytesPerRow * 8 || y >= height) return;
    // Pixel 0 of a byte is its top bit, so x = 10 lands in byte 1 with mask 0x80 >> 2 = 0x20.
    bitmap[static_cast<size_t>(y) * bytesPerRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
};

// Both ends are included and may come in either order. A run from 3 to 12 sets 0x1F in byte 0 and
// 0xF8 in byte 1; whole bytes between the ends are filled at once.
void DrawHorizontal(const BitTarget& t, int xa, int xb, int y) {
  if (y < 0 || y >= t.height) return;
  int left = std::max(std::min(xa, xb), 0);
  int right = std::min(std::max(xa, xb), t.bytesPerRow * 8 - 1);
  if (left > right) return;
  uint8_t* row = t.bitmap + static_cast<size_t>(y) * t.bytesPerRow;
  int first = left / 8, last = right / 8;
  uint8_t startMask = static_cast<uint8_t>(0xFF >> (left & 7));
  uint8_t endMask = kEndMask[right & 7];
  if (first == last) {
    // With both ends in one byte the masks must be intersected: 2 to 5 gives 0x3F & 0xFC = 0x3C.
    // Setting them one after the other would fill the whole byte.
    row[first] |= startMask & endMask;
    return;
  }
  row[first] |= startMask;
  for (int i = first + 1; i < last; i++) row[i] = 0xFF;
  row[last] |= endMask;
}

}  // namespace

OverlayRows OverlayTouched;

// The range is not cut to the bitmap: DrawBWLine passes its end points before clipping, so top may
// be negative and bottom may lie past the last row.
void MarkOverlayRows(const uint8_t* bitmap, int top, int bottom) {
  if (bitmap == nullptr || bitmap != BWWorkArea) return;
  OverlayTouched.top = std::min(OverlayTouched.top, top);
  OverlayTouched.bottom = std::max(OverlayTouched.bottom, bottom);
}

void DrawBWLine(uint8_t* bitmap, int x1, int y1, int x2, int y2, int bytesPerRow, int height) {
  if (bitmap == nullptr || bytesPerRow <= 0) return;
  MarkOverlayRows(bitmap, std::min(y1, y2), std::max(y1, y2));
  BitTarget t{bitmap, bytesPerRow, height};
  if (y1 == y2) {
    // Unlike the other directions, a horizontal line includes both end points. One of zero length
    // draws nothing.
    if (x1 != x2) DrawHorizontal(t, x1, x2, y1);
    return;
  }
  if (x1 == x2) {
    for (int y = std::min(y1, y2); y < std::max(y1, y2); y++) t.Set(x1, y);
    return;
  }
  // After the swap x only grows and step carries the direction of y. The left point is therefore
  // the one that is set, whichever end the caller named first.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  int dx = x2 - x1;
  int dy = std::abs(y2 - y1);
  int step = y2 > y1 ? 1 : -1;
  int x = x1, y = y1;
  if (dy < dx) {
    // Starting at half of dx centres the steps in y. From (0,0) to (4,2) this sets (0,0), (1,1),
    // (2,1) and (3,2); the end point is left out.
    int error = dx / 2;
    for (int i = 0; i < dx; i++) {
      t.Set(x, y);
      error += dy;
      if (error >= dx) {
        error -= dx;
        y += step;
      }
      x++;
    }
  } else {
    // Steep lines and exact diagonals advance y on each pass and x when the error reaches dy, so
    // no row is skipped.
    int error = dy / 2;
    for (int i = 0; i < dy; i++) {
      t.Set(x, y);
      error += dx;
      if (error >= dy) {
        error -= dy;
        x++;
      }
      y += step;
    }
  }
}

void DrawBWLineClamped(uint8_t* bitmap, int x1, int y1, int x2, int y2, int width, int height) {
  if (width < 1 || height < 1) return;
  x1 = std::clamp(x1, 0, width - 1);
  x2 = std::clamp(x2, 0, width - 1);
  y1 = std::clamp(y1, 0, height - 1);
  y2 = std::clamp(y2, 0, height - 1);
  DrawBWLine(bitmap, x1, y1, x2, y2, width / 8, height);
}

// The four corners are joined in a ring, each clamped into the bitmap separately. With r = 0 all
// four sides have zero length and nothing is drawn.
void DrawBWDiamond(uint8_t* bitmap, int cx, int cy, int r, int width, int height) {
  DrawBWLineClamped(bitmap, cx - r, cy, cx, cy - r, width, height);
  DrawBWLineClamped(bitmap, cx, cy - r, cx + r, cy, width, height);
  DrawBWLineClamped(bitmap, cx + r, cy, cx, cy + r, width, height);
  DrawBWLineClamped(bitmap, cx, cy + r, cx - r, cy, width, height);
}

void DrawBWText(uint8_t* bitmap, int x, int y, const char* text, int width, int height) {
  if (bitmap == nullptr || text == nullptr) return;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // Text whose 16 rows do not all fit is left out entirely, while text too long for the width is
  // cut at the right edge.
  if (y + 16 > height) return;
  MarkOverlayRows(bitmap, y, y + 15);
  const int bytesPerRow = width / 8;
  const int shift = x % 8;
  for (int n = 0; text[n] != 0; n++) {
    int column = x / 8 + n;
    if (column >= bytesPerRow) break;
    const uint8_t* glyph = BuiltinFont8x16 + static_cast<uint8_t>(text[n]) * 16;
    for (int r = 0; r < 16; r++) {
      uint8_t* row = bitmap + static_cast<size_t>(y + r) * bytesPerRow;
      row[column] |= static_cast<uint8_t>(glyph[r] >> shift);
      // A glyph off a byte boundary spans two bytes. At x = 11 the shift is 3: its left five
      // pixels go into byte 1 and the other three to the top of byte 2.
      if (shift != 0 && column + 1 < bytesPerRow) row[column + 1] |= static_cast<uint8_t>(glyph[r] << (8 - shift));
    }
  }
}

void ExpandBWRow8(uint8_t* destination, const uint8_t* bits, int byteCount, uint8_t colour) {
  for (int i = 0; i < byteCount; i++) {
    // Runs of blank bytes are passed four at a time.
    if (i + 4 <= byteCount) {
      uint32_t four;
      std::memcpy(&four, bits + i, 4);
      if (four == 0) {
        // Three are added here and the fourth by the loop's own increment.
        i += 3;
        continue;
      }
    }
    uint8_t b = bits[i];
    uint8_t* d = destination + i * 8;
    for (int k = 0; b != 0; k++, b = static_cast<uint8_t>(b << 1))
      if (b & 0x80) d[k] = colour;
  }
}

namespace {
// startBit skips leading bits of the first byte only. With startBit 3 and count 10, the first byte
// supplies 5 pixels and the second the other 5.
template <typename T>
void ExpandRow(T* destination, const uint8_t* bits, int count, T colour, int startBit) {
  int i = 0;  // destination pixel
  int bit = startBit;
  const uint8_t* p = bits;
  while (i < count) {
    // The four-byte look needs a byte boundary and at least 32 pixels to go, so it does not read
    // past the bits that count covers.
    if (bit == 0 && count - i >= 32) {
      uint32_t four;
      std::memcpy(&four, p, 4);
      if (four == 0) {
        p += 4;
        i += 32;
        continue;
      }
    }
    uint8_t b = static_cast<uint8_t>(*p << bit);
    int inByte = std::min(8 - bit, count - i);
    for (int k = 0; k < inByte && b != 0; k++, b = static_cast<uint8_t>(b << 1))
      if (b & 0x80) destination[i + k] = colour;
    i += inByte;
    bit = 0;
    p++;
  }
}
}  // namespace

void ExpandBWRow16(uint16_t* destination, const uint8_t* bits, int count, uint16_t colour, int startBit) {
  ExpandRow<uint16_t>(destination, bits, count, colour, startBit);
}

void ExpandBWRow32(uint32_t* destination, const uint8_t* bits, int count, uint32_t colour, int startBit) {
  ExpandRow<uint32_t>(destination, bits, count, colour, startBit);
}

void BlitBWArea(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, const uint8_t* bitmap,
                int sourceX, int sourceY, int bitmapWidth, int bitmapHeight, int width, int height,
                uint32_t colour, int pitch) {
  if (destination == nullptr || bitmap == nullptr) return;
  // Clipping must come before the addresses below: they cast x, y and the source row to size_t,
  // where a negative value would become a huge offset.
  if (!ClipCopyRect(x, y, sourceX, sourceY, width, height, clipWidth, clipHeight, bitmapWidth, bitmapHeight))
    return;
  const int bitmapPitch = bitmapWidth / 8;
  // This finds the byte; the bit within it goes to the 16 and 32-bit expanders as sourceX % 8. For
  // a bitmap 3840 wide, source (19, 2) is byte 960 + 2 = 962, bit 3.
  const uint8_t* src = bitmap + static_cast<size_t>(bitmapWidth) * sourceY / 8 + sourceX / 8;
  int bits = GetScreenBits();
  uint8_t* d = destination + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * (bits / 8);
  for (int r = 0; r < height; r++, d += pitch, src += bitmapPitch) {
    if (bits == 8) {
      ExpandBWRow8(d, src, width / 8, static_cast<uint8_t>(colour));
    } else if (bits == 16) {
      uint16_t c = colour == 1 ? LightGrey16(DisplayUses565()) : static_cast<uint16_t>(colour);
      ExpandBWRow16(reinterpret_cast<uint16_t*>(d), src, width, c, sourceX % 8);
    } else if (bits == 32) {
      uint32_t c = colour == 1 ? LIGHT_GREY_32 : colour;
      ExpandBWRow32(reinterpret_cast<uint32_t*>(d), src, width, c, sourceX % 8);
    }
  }
}
