// 24-bit three-plane PCX pictures, converted to the display's depth while read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics.h"
#include "data/groupfile.h"
#include "graphics/formats/formats.h"

namespace {

constexpr size_t PCX_BLOCK_SIZE = 4096;

void ConvertPcxLine(uint8_t* dst, const uint8_t* line, int width, int bytesPerLine, int bpp, bool layout565) {
  const uint8_t* r = line;
  const uint8_t* g = line + bytesPerLine;
  const uint8_t* b = line + 2 * bytesPerLine;
  if (bpp == 2) {
    uint16_t* d = reinterpret_cast<uint16_t*>(dst);
    for (int x = 0; x < width; x++) d[x] = PackBgr16(b[x], g[x], r[x], layout565);
  } else {
    for (int x = 0; x < width; x++) {
      dst[4 * x] = b[x];
      dst[4 * x + 1] = g[x];
      dst[4 * x + 2] = r[x];
      dst[4 * x + 3] = 0;
    }
  }
}

}  // namespace

int LoadPcx(Picture* picture, FILE* file, int /*headerOnly*/) {
  picture->pixels = LoadArea;
  uint8_t h[PCX_HEADER_SIZE];
  if (ReadDataFile(h, 1, sizeof h, file) != sizeof h) return 1;
  if (h[0] != 10 || h[1] != 5 || h[65] != 3) return 1;
  int width = GetU16(h + 8) - GetU16(h + 4) + 1;
  int height = GetU16(h + 10) - GetU16(h + 6) + 1;
  int bytesPerLine = GetU16(h + 66);
  DescribeLoadedPicture(picture, width, height, GetScreenBits());
  if (!FitsLoadArea(width, height)) return 1;
  // The reader has no 8-bit output, and a plane line must hold a whole row.
  if (GetBytesPerPixel() == 1 || bytesPerLine < width) {
    Log(LOG_ERROR, "PCX not loaded: %dx%d, %d bytes per line, depth %d\n", width, height, bytesPerLine, GetScreenBits());
    return 1;
  }
  bool rle = h[2] == 1;
  size_t lineBytes = static_cast<size_t>(bytesPerLine) * 3;
  std::vector<uint8_t> line(lineBytes);
  uint8_t block[PCX_BLOCK_SIZE];
  size_t at = 0;
  int row = 0;
  int bpp = GetBytesPerPixel();
  bool layout565 = DisplayUses565();
  size_t outRow = static_cast<size_t>(width) * bpp;
  bool runPending = false;  // a count byte whose value byte may lie in the next block
  int runCount = 0;
  auto put = [&](uint8_t value, int count) {
    // A run that does not fit the rest of a line continues at the start of the next one.
    while (count > 0 && row < height) {
      size_t n = std::min(static_cast<size_t>(count), lineBytes - at);
      std::memset(line.data() + at, value, n);
      at += n;
      count -= static_cast<int>(n);
      if (at == lineBytes) {
        ConvertPcxLine(picture->pixels + row * outRow, line.data(), width, bytesPerLine, bpp, layout565);
        row++;
        at = 0;
      }
    }
  };
  while (row < height) {
    size_t got = ReadDataFile(block, 1, sizeof block, file);
    if (got == 0) break;
    for (size_t i = 0; i < got && row < height; i++) {
      uint8_t v = block[i];
      if (runPending) {
        put(v, runCount);
        runPending = false;
      } else if (rle && v >= 192) {
        runPending = true;
        runCount = v & 63;
      } else {
        put(v, 1);
      }
    }
  }
  if (row < height) {
    Log(LOG_ERROR, "PCX data ends at row %d of %d\n", row, height);
    return 1;
  }
  return 0;
}
