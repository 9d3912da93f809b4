// 24-bit three-plane PCX pictures, converted to the display's depth while read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/diagnostics.h"
#include "data/groupfile.h"
#include "graphics/formats/formats.h"

namespace {

// A plane line is read this far past its pixels by the converters' last group.
constexpr size_t PCX_LINE_SLACK = 16;

// Pixels x0..width-1 of a line, one by one.
void ConvertPcxPixels(uint8_t* dst, const uint8_t* r, const uint8_t* g, const uint8_t* b, int x0, int width, int bpp,
                      bool layout565) {
  if (bpp == 2) {
    uint16_t* d = reinterpret_cast<uint16_t*>(dst);
    for (int x = x0; x < width; x++) d[x] = PackBgr16(b[x], g[x], r[x], layout565);
  } else {
    for (int x = x0; x < width; x++) {
      dst[4 * x] = b[x];
      dst[4 * x + 1] = g[x];
      dst[4 * x + 2] = r[x];
      dst[4 * x + 3] = 0;
    }
  }
}

void ConvertPcxLine(uint8_t* dst, const uint8_t* line, int width, int bytesPerLine, int bpp, bool layout565) {
  const uint8_t* r = line;
  const uint8_t* g = line + bytesPerLine;
  const uint8_t* b = line + 2 * bytesPerLine;
  int x = 0;
#if defined(__SSE2__)
  // Sixteen pixels a step: the planes' bytes interleaved (32 bits) or packed (16 bits).
  const __m128i zero = _mm_setzero_si128();
  if (bpp == 4) {
    for (; x + 16 <= width; x += 16) {
      __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
      __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
      __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
      __m128i bgLow = _mm_unpacklo_epi8(vb, vg), bgHigh = _mm_unpackhi_epi8(vb, vg);
      __m128i rLow = _mm_unpacklo_epi8(vr, zero), rHigh = _mm_unpackhi_epi8(vr, zero);
      __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * x);
      _mm_storeu_si128(d, _mm_unpacklo_epi16(bgLow, rLow));
      _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(bgLow, rLow));
      _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(bgHigh, rHigh));
      _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(bgHigh, rHigh));
    }
  } else {
    // b >> 3, then green and red cut to the layout's bits and moved to their fields.
    const __m128i greenCut = _mm_set1_epi16(layout565 ? 0xFC : 0xF8), redCut = _mm_set1_epi16(0xF8);
    const int greenShift = layout565 ? 3 : 2, redShift = layout565 ? 8 : 7;
    auto pack = [&](__m128i vb, __m128i vg, __m128i vr) {
      __m128i p = _mm_srli_epi16(vb, 3);
      p = _mm_or_si128(p, _mm_sll_epi16(_mm_and_si128(vg, greenCut), _mm_cvtsi32_si128(greenShift)));
      return _mm_or_si128(p, _mm_sll_epi16(_mm_and_si128(vr, redCut), _mm_cvtsi32_si128(redShift)));
    };
    for (; x + 16 <= width; x += 16) {
      __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
      __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
      __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
      __m128i* d = reinterpret_cast<__m128i*>(dst + 2 * x);
      _mm_storeu_si128(d, pack(_mm_unpacklo_epi8(vb, zero), _mm_unpacklo_epi8(vg, zero), _mm_unpacklo_epi8(vr, zero)));
      _mm_storeu_si128(d + 1, pack(_mm_unpackhi_epi8(vb, zero), _mm_unpackhi_epi8(vg, zero), _mm_unpackhi_epi8(vr, zero)));
    }
  }
#endif
  ConvertPcxPixels(dst, r, g, b, x, width, bpp, layout565);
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
  const bool rle = h[2] == 1;
  const size_t lineBytes = static_cast<size_t>(bytesPerLine) * 3;
  std::vector<uint8_t> line(lineBytes + PCX_LINE_SLACK);
  // The data in one read: no picture takes more than two bytes for each of its bytes (a byte
  // of 192 or more written as a run of one), so more is never needed.
  const int64_t left = GetDataFileLength(file) - TellDataFile(file);
  const int64_t wanted = std::min<int64_t>(left, static_cast<int64_t>(lineBytes) * height * 2 + 2);
  uint8_t* data = wanted > 0 ? GetDecoderScratch(static_cast<size_t>(wanted)) : nullptr;
  const size_t got = data ? ReadDataFile(data, 1, static_cast<size_t>(wanted), file) : 0;
  const int bpp = GetBytesPerPixel();
  const bool layout565 = DisplayUses565();
  const size_t outRow = static_cast<size_t>(width) * bpp;
  size_t at = 0;
  int row = 0;
  auto lineDone = [&]() {
    ConvertPcxLine(picture->pixels + row * outRow, line.data(), width, bytesPerLine, bpp, layout565);
    row++;
    at = 0;
  };
  // A run that does not fit the rest of a line continues at the start of the next one.
  auto put = [&](uint8_t value, int count) {
    while (count > 0 && row < height) {
      size_t n = std::min(static_cast<size_t>(count), lineBytes - at);
      std::memset(line.data() + at, value, n);
      at += n;
      count -= static_cast<int>(n);
      if (at == lineBytes) lineDone();
    }
  };
  const uint8_t* p = data;
  const uint8_t* end = data + got;
  // While two bytes are left: a count byte and its value are taken without a branch on which it
  // is (the bytes of pictures are mostly single), and runs of one go straight into the line.
  while (row < height && end - p >= 2) {
    const uint8_t v = p[0];
    const bool counted = rle && v >= 192;
    const uint8_t value = counted ? p[1] : v;
    const int count = counted ? v & 63 : 1;
    p += counted ? 2 : 1;
    if (count == 1) {
      line[at++] = value;
      if (at == lineBytes) lineDone();
    } else {
      put(value, count);
    }
  }
  // The last byte: a value, or a count whose value is missing.
  if (row < height && p < end && !(rle && *p >= 192)) put(*p, 1);
  if (row < height) {
    Log(LOG_ERROR, "PCX data ends at row %d of %d\n", row, height);
    return 1;
  }
  return 0;
}
