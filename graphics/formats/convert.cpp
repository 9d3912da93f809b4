// Row converters from stored B, G, R (or B, G, R, x) pixels into the display's formats. The
// 24-bit ones take four pixels (twelve bytes) as three little-endian words at a time.
#include <cstdlib>
#include <cstring>

#include "graphics/formats/formats.h"

namespace {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Four pixels B | G << 8 | R << 16 from twelve bytes.
inline void Unpack4(const uint8_t* s, uint32_t* p) {
  uint32_t w0 = Load32(s), w1 = Load32(s + 4), w2 = Load32(s + 8);
  p[0] = w0 & 0xFFFFFF;
  p[1] = (w0 >> 24) | ((w1 & 0xFFFF) << 8);
  p[2] = (w1 >> 16) | ((w2 & 0xFF) << 16);
  p[3] = w2 >> 8;
}

inline uint16_t To565(uint32_t p) { return static_cast<uint16_t>(((p >> 3) & 0x1F) | ((p >> 5) & 0x7E0) | ((p >> 8) & 0xF800)); }
inline uint16_t To555(uint32_t p) { return static_cast<uint16_t>(((p >> 3) & 0x1F) | ((p >> 6) & 0x3E0) | ((p >> 9) & 0x7C00)); }
inline uint32_t Pixel24(const uint8_t* s) { return s[0] | (s[1] << 8) | (s[2] << 16); }

// Per-channel tables of both layouts: a pixel is three loads and two ORs.
struct Pack16Tables {
  uint16_t b[256], g565[256], r565[256], g555[256], r555[256];
  Pack16Tables() {
    for (int v = 0; v < 256; v++) {
      b[v] = static_cast<uint16_t>(v >> 3);
      g565[v] = static_cast<uint16_t>((v >> 2) << 5);
      r565[v] = static_cast<uint16_t>((v >> 3) << 11);
      g555[v] = static_cast<uint16_t>((v >> 3) << 5);
      r555[v] = static_cast<uint16_t>((v >> 3) << 10);
    }
  }
};
const Pack16Tables kPack16;

void Bgr24To16(uint16_t* __restrict d, const uint8_t* __restrict s, int n, const uint16_t* __restrict tg,
               const uint16_t* __restrict tr) {
  const uint16_t* __restrict tb = kPack16.b;
  int i = 0;
  uint32_t p[4];
  for (; i + 4 <= n; i += 4, s += 12) {
    Unpack4(s, p);
    for (int k = 0; k < 4; k++)
      d[i + k] = static_cast<uint16_t>(tb[p[k] & 0xFF] | tg[(p[k] >> 8) & 0xFF] | tr[p[k] >> 16]);
  }
  for (; i < n; i++, s += 3) d[i] = static_cast<uint16_t>(tb[s[0]] | tg[s[1]] | tr[s[2]]);
}

}  // namespace

void ConvertBgr24RowTo16(uint16_t* d, const uint8_t* s, int n, bool layout565) {
  if (layout565)
    Bgr24To16(d, s, n, kPack16.g565, kPack16.r565);
  else
    Bgr24To16(d, s, n, kPack16.g555, kPack16.r555);
}

void ConvertBgr24RowTo32(uint8_t* d, const uint8_t* s, int n, uint8_t fourth) {
  uint32_t x = static_cast<uint32_t>(fourth) << 24;
  int i = 0;
  uint32_t p[4];
  for (; i + 4 <= n; i += 4, s += 12) {
    Unpack4(s, p);
    for (int k = 0; k < 4; k++) p[k] |= x;
    std::memcpy(d + 4 * i, p, 16);
  }
  for (; i < n; i++, s += 3) {
    uint32_t v = Pixel24(s) | x;
    std::memcpy(d + 4 * i, &v, 4);
  }
}

void ConvertBgrxRowTo16(uint16_t* d, const uint8_t* s, int n, bool layout565) {
  if (layout565)
    for (int i = 0; i < n; i++) d[i] = To565(Load32(s + 4 * i));
  else
    for (int i = 0; i < n; i++) d[i] = To555(Load32(s + 4 * i));
}

uint8_t* GetDecoderScratch(size_t bytes) {
  static uint8_t* buffer = nullptr;
  static size_t size = 0;
  if (bytes > size) {
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(buffer, bytes));
    if (!grown) return nullptr;
    buffer = grown;
    size = bytes;
  }
  return buffer;
}
