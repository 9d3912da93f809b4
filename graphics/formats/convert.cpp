// Row converters from stored B, G, R (or B, G, R, x) pixels into the display's formats. The
// 24-bit ones take eight pixels (24 bytes) at a time with byte shuffles where the processor has
// them (SSSE3, checked once at run time), else four pixels as three little-endian words.
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "graphics/formats/formats.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QIRN_SHUFFLE_ROWS 1
#endif

namespace {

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

#ifdef QIRN_SHUFFLE_ROWS
// Eight pixels come from two 16-byte loads at byte 0 and byte 8 of their 24 bytes, so nothing
// past the row is read. Pixels 0-4 are taken from the first load, pixels 5-7 from the second.
#define Z -1
__attribute__((target("ssse3"))) int Bgr24To16Shuffled(uint16_t* d, const uint8_t* s, int n, bool layout565) {
  // 16-bit lanes B | G << 8 and R << 8.
  const __m128i bgA = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 12, 13, Z, Z, Z, Z, Z, Z);
  const __m128i bgB = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 7, 8, 10, 11, 13, 14);
  const __m128i rA = _mm_setr_epi8(Z, 2, Z, 5, Z, 8, Z, 11, Z, 14, Z, Z, Z, Z, Z, Z);
  const __m128i rB = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 9, Z, 12, Z, 15);
  const __m128i blue = _mm_set1_epi16(0x001F);
  const __m128i green = _mm_set1_epi16(layout565 ? 0x07E0 : 0x03E0);
  const __m128i red = _mm_set1_epi16(layout565 ? static_cast<short>(0xF800) : 0x7C00);
  int i = 0;
  for (; i + 8 <= n; i += 8, s += 24) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
    __m128i bg = _mm_or_si128(_mm_shuffle_epi8(a, bgA), _mm_shuffle_epi8(b, bgB));
    __m128i r = _mm_or_si128(_mm_shuffle_epi8(a, rA), _mm_shuffle_epi8(b, rB));
    __m128i px;
    if (layout565)  // b >> 3, (g >> 2) << 5, (r >> 3) << 11
      px = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi16(bg, 3), blue), _mm_and_si128(_mm_srli_epi16(bg, 5), green)),
                        _mm_and_si128(r, red));
    else  // b >> 3, (g >> 3) << 5, (r >> 3) << 10
      px = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi16(bg, 3), blue), _mm_and_si128(_mm_srli_epi16(bg, 6), green)),
                        _mm_and_si128(_mm_srli_epi16(r, 1), red));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), px);
  }
  return i;
}

__attribute__((target("ssse3"))) int Bgr24To32Shuffled(uint8_t* d, const uint8_t* s, int n, uint8_t fourth) {
  const __m128i lo = _mm_setr_epi8(0, 1, 2, Z, 3, 4, 5, Z, 6, 7, 8, Z, 9, 10, 11, Z);
  const __m128i hi = _mm_setr_epi8(4, 5, 6, Z, 7, 8, 9, Z, 10, 11, 12, Z, 13, 14, 15, Z);
  const __m128i x = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(fourth) << 24));
  int i = 0;
  for (; i + 8 <= n; i += 8, s += 24) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_or_si128(_mm_shuffle_epi8(a, lo), x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i + 16), _mm_or_si128(_mm_shuffle_epi8(b, hi), x));
  }
  return i;
}
#undef Z

bool HasShuffle() {
  __builtin_cpu_init();  // may run before the run-time library's own constructors
  return __builtin_cpu_supports("ssse3");
}
const bool kHasShuffle = HasShuffle();

// With AVX-512 byte permutes (VBMI) a whole row goes 32 (16 bits) or 16 (32 bits) pixels a step,
// its last step through masked loads and stores, so nothing past the row is read or written.
bool HasBytePermutes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}
const bool kHasBytePermutes = HasBytePermutes();
bool RowConvertMayUseAvx512 = true;

// Where each output byte comes from in the 96 (16 bits) or 48 (32 bits) input bytes.
struct PermuteIndices {
  uint8_t blueGreen[64], red[64], bgrx[64];
  PermuteIndices() {
    for (int j = 0; j < 64; j++) {
      blueGreen[j] = static_cast<uint8_t>(3 * (j / 2) + j % 2);  // words B | G << 8
      red[j] = static_cast<uint8_t>(3 * (j / 2) + 2);             // words R << 8 (odd bytes kept)
      bgrx[j] = static_cast<uint8_t>(j % 4 == 3 ? 0 : 3 * (j / 4) + j % 4);
    }
  }
};
const PermuteIndices kPermute;

// Source rows are read straight from files mapped into memory, whose next page the processor
// does not fetch ahead by itself: the bytes a few steps on are asked for early (past a row's
// end these are the next row's, and a request for an address outside memory is dropped).
constexpr int PREFETCH_AHEAD = 2048;
inline void Prefetch(const uint8_t* s) {
  _mm_prefetch(reinterpret_cast<const char*>(s + PREFETCH_AHEAD), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(s + PREFETCH_AHEAD + 64), _MM_HINT_T0);
}

inline uint64_t LowBits64(int n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << (n < 0 ? 0 : n)) - 1; }

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Bgr24To16Permuted(uint16_t* d, const uint8_t* s, int n,
                                                                                bool layout565) {
  const __m512i bgIndex = _mm512_loadu_si512(kPermute.blueGreen), rIndex = _mm512_loadu_si512(kPermute.red);
  const __m512i blue = _mm512_set1_epi16(0x001F);
  const __m512i green = _mm512_set1_epi16(layout565 ? 0x07E0 : 0x03E0);
  const __m512i red = _mm512_set1_epi16(layout565 ? static_cast<short>(0xF800) : 0x7C00);
  for (int i = 0; i < n; i += 32, s += 96) {
    const int count = n - i < 32 ? n - i : 32;
    Prefetch(s);
    const bool full = count == 32;  // masked loads and stores only for a row's last pixels
    const __m512i a = full ? _mm512_loadu_si512(s) : _mm512_maskz_loadu_epi8(LowBits64(3 * count), s);
    const __m512i b = full ? _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 64)))
                           : _mm512_maskz_loadu_epi8(LowBits64(3 * count - 64), s + 64);
    const __m512i bg = _mm512_permutex2var_epi8(a, bgIndex, b);
    const __m512i r = _mm512_maskz_permutex2var_epi8(0xAAAAAAAAAAAAAAAAull, a, rIndex, b);
    __m512i px;
    if (layout565)  // b >> 3, (g >> 2) << 5, (r >> 3) << 11
      px = _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srli_epi16(bg, 3), blue),
                                           _mm512_and_si512(_mm512_srli_epi16(bg, 5), green)),
                           _mm512_and_si512(r, red));
    else  // b >> 3, (g >> 3) << 5, (r >> 3) << 10
      px = _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srli_epi16(bg, 3), blue),
                                           _mm512_and_si512(_mm512_srli_epi16(bg, 6), green)),
                           _mm512_and_si512(_mm512_srli_epi16(r, 1), red));
    if (full) _mm512_storeu_si512(d + i, px);
    else _mm512_mask_storeu_epi16(d + i, static_cast<__mmask32>(LowBits64(count)), px);
  }
}

// Sixteen pixels B, G, R, x a step, packed as To565 and To555 do.
template <bool Layout565>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void BgrxTo16Wide(uint16_t* d, const uint8_t* s, int n) {
  const __m512i blue = _mm512_set1_epi32(0x1F);
  const __m512i green = _mm512_set1_epi32(Layout565 ? 0x7E0 : 0x3E0);
  const __m512i red = _mm512_set1_epi32(Layout565 ? 0xF800 : 0x7C00);
  constexpr unsigned greenShift = Layout565 ? 5 : 6, redShift = Layout565 ? 8 : 9;
  for (int i = 0; i < n; i += 16) {
    const int count = n - i < 16 ? n - i : 16;
    const __mmask16 in = static_cast<__mmask16>(LowBits64(count));
    // Masked loads and stores only for a row's last pixels: they cost more than plain ones.
    const __m512i p = count == 16 ? _mm512_loadu_si512(s + 4 * i) : _mm512_maskz_loadu_epi32(in, s + 4 * i);
    // (The zero-masking shifts: GCC 12 warns about the undefined lanes of the plain ones.)
    __m512i px = _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, p, 3), blue);
    px = _mm512_or_si512(px, _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, p, greenShift), green));
    px = _mm512_or_si512(px, _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, p, redShift), red));
    const __m256i out = _mm512_maskz_cvtepi32_epi16(0xFFFF, px);
    if (count == 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    else _mm512_mask_storeu_epi16(d + i, in, _mm512_castsi256_si512(out));
  }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void Bgr24To32Permuted(uint8_t* d, const uint8_t* s, int n,
                                                                                uint8_t fourth) {
  const __m512i index = _mm512_loadu_si512(kPermute.bgrx);
  const __m512i x = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(fourth) << 24));
  for (int i = 0; i < n; i += 16, s += 48) {
    const int count = n - i < 16 ? n - i : 16;
    Prefetch(s);
    // A plain load where 64 bytes are left in the row; masked ones only at its end.
    const __m512i a = 3 * (n - i) >= 64 ? _mm512_loadu_si512(s) : _mm512_maskz_loadu_epi8(LowBits64(3 * count), s);
    const __m512i px = _mm512_or_si512(_mm512_maskz_permutexvar_epi8(0x7777777777777777ull, index, a), x);
    if (count == 16) _mm512_storeu_si512(d + 4 * i, px);
    else _mm512_mask_storeu_epi32(d + 4 * i, static_cast<__mmask16>(LowBits64(count)), px);
  }
}
#endif

}  // namespace

void AllowRowConvertAvx512(bool allow) {
#ifdef QIRN_SHUFFLE_ROWS
  RowConvertMayUseAvx512 = allow;
#else
  (void)allow;
#endif
}

void ConvertBgr24RowTo16(uint16_t* d, const uint8_t* s, int n, bool layout565) {
#ifdef QIRN_SHUFFLE_ROWS
  if (kHasBytePermutes && RowConvertMayUseAvx512) {
    Bgr24To16Permuted(d, s, n, layout565);
    return;
  }
  if (kHasShuffle && n >= 8) {
    int done = Bgr24To16Shuffled(d, s, n, layout565);
    d += done, s += 3 * done, n -= done;
  }
#endif
  if (layout565)
    Bgr24To16(d, s, n, kPack16.g565, kPack16.r565);
  else
    Bgr24To16(d, s, n, kPack16.g555, kPack16.r555);
}

void ConvertBgr24RowTo32(uint8_t* d, const uint8_t* s, int n, uint8_t fourth) {
  uint32_t x = static_cast<uint32_t>(fourth) << 24;
  int i = 0;
#ifdef QIRN_SHUFFLE_ROWS
  if (kHasBytePermutes && RowConvertMayUseAvx512) {
    Bgr24To32Permuted(d, s, n, fourth);
    return;
  }
  if (kHasShuffle && n >= 8) {
    i = Bgr24To32Shuffled(d, s, n, fourth);
    s += 3 * i;
  }
#endif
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
#ifdef QIRN_SHUFFLE_ROWS
  if (kHasBytePermutes && RowConvertMayUseAvx512) {
    if (layout565) BgrxTo16Wide<true>(d, s, n);
    else BgrxTo16Wide<false>(d, s, n);
    return;
  }
#endif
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
