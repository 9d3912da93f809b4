/*
 * Packs 8-bit pictures by storing the lengths of their zero runs and copying the bytes between
 * them, and draws the packed form without unpacking it first. EncodeZeroRuns writes pairs of
 * counts through WriteCount, PackZeroRuns keeps the result only if it is small enough, and BlitRll
 * reads the same counts back through ReadCount. The packed data carry no length of their own, so
 * the drawing relies on the picture's size to know where rows and buffer end.
 */
#include "graphics/rll.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"

int CountZeroBytes(const uint8_t* start, const uint8_t* end) {
  const uint8_t* p = start;
  while (p < end && *p == 0) p++;
  return static_cast<int>(p - start);
}

int CountNonZeroBytes(const uint8_t* start, const uint8_t* end) {
  const uint8_t* p = start;
  while (p < end && *p != 0) p++;
  return static_cast<int>(p - start);
}

namespace {

// The largest count the two-byte form can hold.
constexpr int kMaxRun = 65535;

// Counts from 1 to 254 take one byte. Others take a 0 and two bytes, low byte first: 300 becomes
// 0, 44, 1, and a count of zero becomes 0, 0, 0.
uint8_t* WriteCount(uint8_t* out, int count) {
  if (count >= 1 && count <= 254) {
    *out++ = static_cast<uint8_t>(count);
  } else {
    *out++ = 0;
    *out++ = static_cast<uint8_t>(count & 0xFF);
    *out++ = static_cast<uint8_t>(count >> 8);
  }
  return out;
}

// Reads one count; false when the data end first.
bool ReadCount(const uint8_t* data, size_t length, size_t& pos, int& count) {
  if (pos >= length) return false;
  if (data[pos] != 0) {
    count = data[pos++];
    return true;
  }
  // A cut-off long count leaves pos and count unchanged.
  if (pos + 3 > length) return false;
  count = data[pos + 1] | (data[pos + 2] << 8);
  pos += 3;
  return true;
}

}  // namespace

size_t EncodeZeroRuns(const uint8_t* pixels, size_t n, uint8_t* out) {
  const uint8_t* p = pixels;
  const uint8_t* end = p + n;
  uint8_t* start = out;
  while (p < end) {
    // A run longer than kMaxRun is split: 70000 zeros become a skip of 65535, a copy of 0 and a
    // skip of 4465.
    int skip = CountZeroBytes(p, p + std::min<size_t>(kMaxRun, static_cast<size_t>(end - p)));
    out = WriteCount(out, skip);
    p += skip;
    int copy = CountNonZeroBytes(p, p + std::min<size_t>(kMaxRun, static_cast<size_t>(end - p)));
    out = WriteCount(out, copy);
    std::memcpy(out, p, static_cast<size_t>(copy));
    out += copy;
    p += copy;
  }
  return static_cast<size_t>(out - start);
}

void PackZeroRuns(Picture* picture) {
  if (picture == nullptr || picture->pixels == nullptr || picture->bits != 8) return;
  if (picture->width < 1 || picture->height < 1) return;
  const size_t n = static_cast<size_t>(picture->width) * picture->height;
  // The second size matters for tiny pictures: the four pixels 5 0 5 0 pack into 12 bytes, while 2
  // * n is just 8.
  size_t scratchSize = std::max(2 * n, 3 * n / 2 + 6);
  uint8_t* scratch = static_cast<uint8_t*>(std::malloc(scratchSize));
  if (scratch == nullptr) return;
  size_t packedLength = EncodeZeroRuns(picture->pixels, n, scratch);
  // For 300 pixels, 199 packed bytes pass and 200 do not.
  if (packedLength * 3 / 2 < n) {
    std::memset(picture->pixels, 0, n);
    std::memcpy(picture->pixels, scratch, packedLength);
    picture->kind = PK_RLL;
  }
  std::free(scratch);
}

void BlitRll(uint8_t* destination, int x, int y, int destinationWidth, int destinationHeight, const uint8_t* packed,
             int sourceX, int sourceY, int width, int height, int pictureWidth, int pictureHeight, int pitch) {
  (void)height;
  if (sourceX != 0 || sourceY != 0 || width != pictureWidth) {
    Log(LOG_ERROR, "invalid rll copy call\n");
    return;
  }
  if (destination == nullptr || packed == nullptr || pictureWidth < 1 || pictureHeight < 1) return;
  const size_t length = static_cast<size_t>(pictureWidth) * pictureHeight;
  // Decoding stops after the last visible row.
  const int64_t lastRow = std::min<int64_t>(pictureHeight, int64_t{destinationHeight} - y);
  const int64_t w = pictureWidth;
  int64_t place = 0;  // row * width + column of the next pixel
  size_t pos = 0;
  // place may stand still when both counts are 0, but pos still advances, so the loop ends with
  // the data at the latest.
  while (place / w < lastRow) {
    int skip = 0, copy = 0;
    if (!ReadCount(packed, length, pos, skip)) break;
    place += skip;
    if (place / w >= lastRow) break;
    if (!ReadCount(packed, length, pos, copy)) break;
    // Damaged data: a copy that runs past the buffer is cut to it.
    size_t available = length - pos;
    if (static_cast<size_t>(copy) > available) copy = static_cast<int>(available);
    const uint8_t* bytes = packed + pos;
    pos += static_cast<size_t>(copy);
    while (copy > 0 && place / w < lastRow) {
      int64_t row = place / w;
      int column = static_cast<int>(place % w);
      // A copy run may cross row ends, so it is drawn in pieces: with width 10, five bytes from
      // column 8 become two on this row and three on the next.
      int piece = static_cast<int>(std::min<int64_t>(copy, w - column));
      int64_t dy = y + row;
      // Rows above the destination still have to be decoded, since the stream gives no way to jump
      // to a row.
      if (dy >= 0 && dy < destinationHeight) {
        // With x = -3, column 0 and a piece of 5, left is 0 and right is 2, and the copy starts at
        // the fourth byte.
        int left = std::max(x + column, 0);
        int right = std::min(x + column + piece, destinationWidth);
        if (left < right)
          std::memcpy(destination + dy * pitch + left, bytes + (left - x - column), static_cast<size_t>(right - left));
      }
      bytes += piece;
      copy -= piece;
      place += piece;
    }
  }
}
