#include "graphics/blit.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QIRN_AVX2_ROWS 1
#endif

#include "core/bytes.h"
#include "core/options.h"
#include "graphics/clip.h"
#include "graphics/pixels.h"

DarkenTableState DarkenTable;

void SetDarkenTable(int percent) {
  percent = std::clamp(percent, -500, 100);
  if (percent == 0 || percent == DarkenTable.percent) return;
  DarkenTable.percent = percent;
  int f = 100 - percent;
  if (f <= 100) {
    for (int i = 0; i < 256; i++) DarkenTable.table[i] = static_cast<uint8_t>(i * f / 100);
  } else {
    for (int i = 0; i < 255; i++) DarkenTable.table[i] = static_cast<uint8_t>(std::min(255, i * f / 100));
    DarkenTable.table[255] = 255;
  }
}

void ResetDarkenTable() { DarkenTable = DarkenTableState{}; }

// PackRgb16's rule on each entry read as B | G << 8 | R << 16: every field cut where the layout
// keeps it, in a loop the compiler takes several entries at a time (it runs once per blit).
void PackPalette16(uint16_t* packed, const uint8_t* palette, bool layout565) {
  if (layout565) {
    for (int i = 0; i < 256; i++) {
      const uint32_t e = Load32(palette + i * 4);
      packed[i] = static_cast<uint16_t>(((e >> 3) & 0x1F) | ((e >> 5) & 0x7E0) | ((e >> 8) & 0xF800));
    }
  } else {
    for (int i = 0; i < 256; i++) {
      const uint32_t e = Load32(palette + i * 4);
      packed[i] = static_cast<uint16_t>(((e >> 3) & 0x1F) | ((e >> 6) & 0x3E0) | ((e >> 9) & 0x7C00));
    }
  }
}

namespace {

// What the row copiers of one call share; filled once per call.
struct RowContext {
  bool layout565 = false;
  uint16_t key16 = 0;
  uint32_t key32 = 0;  // the key as the low three bytes of a 32-bit pixel
  const uint8_t* darken = nullptr;
  const uint8_t* palette = nullptr;
  // Two spare entries: a vector gather reads four bytes at the last one.
  uint16_t packed[256 + 2];
  // A palette index whose colour is the key, written into a shadow source byte once it has
  // darkened the destination (-1 when the palette holds no such colour).
  int keyIndex = -1;
  // The 16-bit layout's fields: channel = (p & mask) >> shift (blue: (p & 0x1F) << 3).
  uint32_t rMask = 0x7C00, gMask = 0x3E0;
  int rShift = 7, gShift = 2;
  // Shadow boxes as low bound and span per channel R, G, B (a channel v is inside when
  // v - low, taken unsigned, is at most the span); false when a box is empty.
  uint32_t low16[3] = {}, span16[3] = {}, low32[3] = {}, span32[3] = {};
  bool shadow16Possible = true, shadow32Possible = true;
  // The 16-bit box for testing several pixels at once, as bounds of the fields in place: red
  // and blue (the high and the low byte of p & (rMask | 0x1F)) as byte bounds, green as a low
  // bound and a span.
  uint16_t rbLow16 = 0, rbHigh16 = 0, greenLow16 = 0, greenSpan16 = 0;
  // The 32-bit box as bytes B, G, R, x; the fourth byte always passes.
  uint32_t boxLow32 = 0, boxHigh32 = 0;
  // Whether a shadow pixel darkens the destination and marks its source (ShadowPercent not 0).
  bool shadowMarks = false;
  // The shadow percent's darkening as a multiplier: a channel v becomes (v * factor) >> 16,
  // which is v * (100 - percent) / 100 exactly for percents 1..100 (see MulHigh16); above 100
  // the percent counts as 100. -1 for percents below 0, which brighten up to 255: DarkenColour32
  // and DarkenPixel16 are then asked pixel by pixel, and so is DarkenPixel16 when Table16To32
  // does not match the layout (darken16ByFactor false).
  int32_t shadowFactor = -1;
  bool darken16ByFactor = false;
  // The copy's own darkening (DarkenTable's percent) as such a multiplier; -1 when its percent
  // brightens, which goes through the table.
  int32_t copyFactor = -1;
  // The key a shadow source pixel becomes in 32 bits (B, G, R, 0).
  uint32_t markKey32 = 0;
  // Whether the processor runs AVX2 (the shadow copiers then take 32 bytes at a time).
  bool avx2 = false;
};

// AllowBlitAvx2's and AllowBlitAvx512's switches.
bool BlitMayUseAvx2 = true;
bool BlitMayUseAvx512 = true;

#if defined(QIRN_AVX2_ROWS)
bool HasAvx2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
}
#endif

using RowCopier = void (*)(uint8_t* d, uint8_t* s, int count, RowContext& c);

// A 16-bit pixel's channels as 8-bit values, the same as its Table16To32 entry.
inline uint32_t Red16(uint32_t p, const RowContext& c) { return (p & c.rMask) >> c.rShift; }
inline uint32_t Green16(uint32_t p, const RowContext& c) { return (p & c.gMask) >> c.gShift; }
inline uint32_t Blue16(uint32_t p) { return (p & 0x1F) << 3; }

inline uint16_t Darken16(uint16_t p, const RowContext& c) {
  uint32_t r = c.darken[Red16(p, c)];
  uint32_t g = c.darken[Green16(p, c)];
  uint32_t b = c.darken[Blue16(p)];
  return static_cast<uint16_t>((b >> 3) | ((g << c.gShift) & c.gMask) | ((r << c.rShift) & c.rMask));
}

inline uint32_t Darken32(uint32_t p, const RowContext& c) {
  return c.darken[p & 0xFF] | (c.darken[(p >> 8) & 0xFF] << 8) | (c.darken[(p >> 16) & 0xFF] << 16);
}

// A colour value inside a box of colours (both bounds included), one byte per channel.
inline bool InBox(uint32_t colour, const uint8_t* lo, const uint8_t* hi) {
  uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return r >= lo[0] && r <= hi[0] && g >= lo[1] && g <= hi[1] && b >= lo[2] && b <= hi[2];
}
inline bool IsShadowColour(uint32_t colour) { return InBox(colour, Options.shadow_min, Options.shadow_max); }
inline bool IsShadow16(uint16_t p) { return InBox(Table16To32[p], Shadow.min16, Shadow.max16); }

// The same tests without tables, so that a row can be scanned for shadow pixels quickly.
inline bool InSpan(uint32_t v, uint32_t low, uint32_t span) { return v - low <= span; }
inline bool FastShadow16(uint32_t p, const RowContext& c) {
  return InSpan(Red16(p, c), c.low16[0], c.span16[0]) & InSpan(Green16(p, c), c.low16[1], c.span16[1]) &
         InSpan(Blue16(p), c.low16[2], c.span16[2]);
}
inline bool FastShadow32(uint32_t p, const RowContext& c) {
  return InSpan((p >> 16) & 0xFF, c.low32[0], c.span32[0]) & InSpan((p >> 8) & 0xFF, c.low32[1], c.span32[1]) &
         InSpan(p & 0xFF, c.low32[2], c.span32[2]);
}

void CopyRowKeyed8(uint8_t* d, uint8_t* s, int count, RowContext&) {
  const uint8_t key = ColourKey8;
  for (int i = 0; i < count; i++) d[i] = s[i] == key ? d[i] : s[i];
}

void CopyRowKeyed16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(s8);
  const uint16_t key = c.key16;
  for (int i = 0; i < count; i++) d[i] = s[i] == key ? d[i] : s[i];
}

void CopyRowKeyed32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  const uint32_t* s = reinterpret_cast<const uint32_t*>(s8);
  const uint32_t key = c.key32;
  for (int i = 0; i < count; i++) d[i] = (s[i] & 0xFFFFFF) == key ? d[i] : s[i];
}

// The shadow percent's darkening of a channel v placed anywhere in a 16-bit word w at bit b
// or above: the top bits of (w * factor) >> 16, from bit b on, are those of v * factor >> 16,
// shifted by b (the bits that fall below b are a fraction of the result, never a carry into it).
// v * factor >> 16 is v * (100 - percent) / 100 rounded down: factor is (100 - percent) * 65536
// / 100 rounded up, so v * factor / 65536 exceeds v * (100 - percent) / 100 by less than
// 255 / 65536, while the fractional part of the latter, in hundredths, is at most 0.99.
// So a field darkens in place: with w the pixel masked to the field (the channel v at bit b),
// the bits of the darkened channel that the layout keeps land where the field lies.
inline uint32_t MulHigh16(uint32_t w, int32_t factor) { return (w * static_cast<uint32_t>(factor)) >> 16; }

inline uint16_t DarkenByFactor16(uint16_t p, const RowContext& c, int32_t factor) {
  uint32_t r = MulHigh16(p & c.rMask, factor) & c.rMask;
  uint32_t g = MulHigh16(p & c.gMask, factor) & c.gMask;
  uint32_t b = MulHigh16((p & 0x1Fu) << 11, factor) >> 11;
  return static_cast<uint16_t>(r | g | b);
}
inline uint16_t DarkenByFactor16(uint16_t p, const RowContext& c) { return DarkenByFactor16(p, c, c.shadowFactor); }

// The fourth byte is kept.
inline uint32_t DarkenByFactor32(uint32_t p, int32_t factor) {
  uint32_t low = MulHigh16(p & 0xFF, factor) | (MulHigh16((p >> 16) & 0xFF, factor) << 16);
  uint32_t green = MulHigh16(p & 0xFF00, factor) & 0xFF00;
  return low | green | (p & 0xFF000000u);
}
inline uint32_t DarkenByFactor32(uint32_t p, const RowContext& c) { return DarkenByFactor32(p, c.shadowFactor); }

// A shadow pixel's darkening of one destination pixel and the key it leaves in its source,
// for each depth the shadow copier runs in.
template <class Pixel>
struct ShadowDepth;

template <>
struct ShadowDepth<uint16_t> {
  static bool Possible(const RowContext& c) { return c.shadow16Possible; }
  static bool IsKey(uint16_t p, const RowContext& c) { return p == c.key16; }
  static bool IsShadow(uint16_t p, const RowContext& c) { return FastShadow16(p, c); }
  static uint16_t Key(const RowContext& c) { return c.key16; }
  static uint16_t Mark(const RowContext& c) { return c.key16; }
  static uint16_t Darken(uint16_t p, const RowContext& c) {
    if (c.darken16ByFactor) return DarkenByFactor16(p, c);
    uint16_t unused;
    return DarkenPixel16(p, &unused);
  }
  static uint16_t DarkenCopy(uint16_t p, const RowContext& c) { return DarkenByFactor16(p, c, c.copyFactor); }
};

template <>
struct ShadowDepth<uint32_t> {
  static bool Possible(const RowContext& c) { return c.shadow32Possible; }
  static bool IsKey(uint32_t p, const RowContext& c) { return (p & 0xFFFFFF) == c.key32; }
  static bool IsShadow(uint32_t p, const RowContext& c) { return FastShadow32(p, c); }
  static uint32_t Key(const RowContext& c) { return c.key32; }
  static uint32_t Mark(const RowContext& c) { return c.markKey32; }
  static uint32_t Darken(uint32_t p, const RowContext& c) {
    if (c.shadowFactor >= 0) return DarkenByFactor32(p, c);
    uint32_t unused;
    return DarkenColour32(p, &unused);
  }
  // A darkened copy writes 0 into the fourth byte.
  static uint32_t DarkenCopy(uint32_t p, const RowContext& c) { return DarkenByFactor32(p, c.copyFactor) & 0xFFFFFF; }
};

// The rows of a rectangle: count pixels a row, rows of pitch and sourcePitch bytes.
struct ShadowRect {
  uint8_t* d;
  uint8_t* s;
  int count, rows, pitch, sourcePitch;
};

// The shadow copiers' groups of pixels, once for SSE2 and once for AVX2: each namespace gives
// the vector type V and its operations, then takes the groups from blit_groups.inc. The
// operations both widths have are named after their intrinsics: P is _mm or _mm256, B the
// width in bits.
#define QIRN_VECTOR_OPERATIONS(P, B)                                                              \
  inline V Load(const void* p) { return P##_loadu_si##B(static_cast<const V*>(p)); }               \
  inline void Store(void* p, V v) { P##_storeu_si##B(static_cast<V*>(p), v); }                     \
  inline V Set16(uint32_t v) { return P##_set1_epi16(static_cast<int16_t>(v)); }                   \
  inline V Set32(uint32_t v) { return P##_set1_epi32(static_cast<int>(v)); }                       \
  inline V Zero() { return P##_setzero_si##B(); }                                                  \
  inline V And(V a, V b) { return P##_and_si##B(a, b); }                                           \
  inline V Or(V a, V b) { return P##_or_si##B(a, b); }                                             \
  inline V AndNot(V a, V b) { return P##_andnot_si##B(a, b); }                                     \
  inline V Set8(uint32_t v) { return P##_set1_epi8(static_cast<char>(v)); }                       \
  inline V Equal8(V a, V b) { return P##_cmpeq_epi8(a, b); }                                       \
  inline V Equal16(V a, V b) { return P##_cmpeq_epi16(a, b); }                                     \
  inline V Equal32(V a, V b) { return P##_cmpeq_epi32(a, b); }                                     \
  inline V Sub16(V a, V b) { return P##_sub_epi16(a, b); }                                         \
  inline V SubSaturate16(V a, V b) { return P##_subs_epu16(a, b); }                                \
  inline V SubSaturate8(V a, V b) { return P##_subs_epu8(a, b); }                                  \
  inline V MulHigh16(V a, V b) { return P##_mulhi_epu16(a, b); }                                   \
  inline V ShiftLeft16(V a, int n) { return P##_slli_epi16(a, n); }                                \
  inline V ShiftRight16(V a, int n) { return P##_srli_epi16(a, n); }                               \
  inline uint32_t ByteSigns(V a) { return static_cast<uint32_t>(P##_movemask_epi8(a)); }

#if defined(__SSE2__)
namespace sse2 {
using V = __m128i;
QIRN_VECTOR_OPERATIONS(_mm, 128)
// b where the mask is set, else a.
inline V Select(V a, V b, V mask) { return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a)); }
inline bool Any(V a) { return _mm_movemask_epi8(a) != 0; }
#include "graphics/blit_groups.inc"
}  // namespace sse2
#endif

#if defined(QIRN_AVX2_ROWS)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
using V = __m256i;
QIRN_VECTOR_OPERATIONS(_mm256, 256)
inline V Select(V a, V b, V mask) { return _mm256_blendv_epi8(a, b, mask); }
inline bool Any(V a) { return !_mm256_testz_si256(a, a); }
#include "graphics/blit_groups.inc"

// An 8-bit source through a picture palette, eight pixels a gather: the entries' four bytes
// (32 bits) or their packed 16-bit colours, written unless (Keyed) they are the key. Returns the
// pixels done of each row.
template <bool Keyed>
int PaletteGroups32(const ShadowRect& rect, const RowContext& c) {
  const int end = rect.count / 8 * 8;
  const V key = Set32(c.key32), colour = Set32(0xFFFFFF);
  const int* entries = reinterpret_cast<const int*>(c.palette);
  for (int r = 0; r < rect.rows; r++) {
    uint8_t* d = rect.d + static_cast<size_t>(r) * rect.pitch;
    const uint8_t* s = rect.s + static_cast<size_t>(r) * rect.sourcePitch;
    for (int i = 0; i < end; i += 8) {
      V index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i)));
      V e = _mm256_i32gather_epi32(entries, index, 4);
      if (Keyed) e = Select(e, Load(d + 4 * i), Equal32(And(e, colour), key));
      Store(d + 4 * i, e);
    }
  }
  return end;
}

template <bool Keyed>
int PaletteGroups16(const ShadowRect& rect, const RowContext& c) {
  const int end = rect.count / 16 * 16;
  const V key = Set16(c.key16), low = Set32(0xFFFF);
  const int* packed = reinterpret_cast<const int*>(c.packed);
  for (int r = 0; r < rect.rows; r++) {
    uint8_t* d = rect.d + static_cast<size_t>(r) * rect.pitch;
    const uint8_t* s = rect.s + static_cast<size_t>(r) * rect.sourcePitch;
    for (int i = 0; i < end; i += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      V a = _mm256_i32gather_epi32(packed, _mm256_cvtepu8_epi32(bytes), 2);
      V b = _mm256_i32gather_epi32(packed, _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)), 2);
      // Packing works within each 128-bit half; the permute puts the four quarters in order.
      V e = _mm256_permute4x64_epi64(_mm256_packus_epi32(And(a, low), And(b, low)), 0xD8);
      if (Keyed) e = Select(e, Load(d + 2 * i), Equal16(e, key));
      Store(d + 2 * i, e);
    }
  }
  return end;
}
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
#undef QIRN_VECTOR_OPERATIONS

#if defined(QIRN_AVX2_ROWS)
// The palette copies where the processor has AVX-512 with byte permutes (VBMI): a 256-entry
// byte table is four 64-byte registers, and two two-register permutes and a blend by the index's
// top bit look up 64 pixels' bytes at once. Each byte of the output has a table of its own (a
// plane): four for the entries' B, G, R, x, two for the packed 16-bit colours' low and high
// bytes. Rows end with masked loads and stores, so no pixel outside the rectangle is touched.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vbmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
#endif
namespace avx512 {

struct Plane {
  __m512i q[4];
  Plane() = default;
  explicit Plane(const uint8_t* bytes) {
    for (int k = 0; k < 4; k++) q[k] = _mm512_loadu_si512(bytes + 64 * k);
  }
  __m512i Look(__m512i index) const {
    __m512i low = _mm512_permutex2var_epi8(q[0], index, q[1]);
    __m512i high = _mm512_permutex2var_epi8(q[2], index, q[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
  }
};

// The palette's 256 entries B, G, R, x as four planes, built in registers: register m of plane k
// takes byte k of entries 64m..64m+63, two permutes over 128 bytes of entries each and a blend.
// (Planes stored as pieces and loaded whole would wait on the stores before every copy.)
inline void SplitPalette(Plane* planes, const uint8_t* palette) {
  alignas(64) uint8_t order[64];
  for (int j = 0; j < 64; j++) order[j] = static_cast<uint8_t>((4 * j) & 127);
  const __m512i base = _mm512_load_si512(order);
  const __mmask64 upper = ~__mmask64{0} << 32;
  for (int m = 0; m < 4; m++) {
    const uint8_t* e = palette + 256 * m;
    const __m512i p0 = _mm512_loadu_si512(e), p1 = _mm512_loadu_si512(e + 64);
    const __m512i p2 = _mm512_loadu_si512(e + 128), p3 = _mm512_loadu_si512(e + 192);
    for (int k = 0; k < 4; k++) {
      const __m512i index = _mm512_add_epi8(base, _mm512_set1_epi8(static_cast<char>(k)));
      planes[k].q[m] = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(p0, index, p1),
                                              _mm512_permutex2var_epi8(p2, index, p3));
    }
  }
}

// The packed 16-bit colours of the palette (PackPalette16's rule) as two planes of 256 bytes,
// their low and their high bytes, sixteen entries a step: a copy of a small rectangle would
// otherwise spend as long packing the palette as copying its pixels.
inline void PackPalettePlanes16(uint8_t* planes, const uint8_t* palette, bool layout565) {
  // (The zero-masking forms: GCC 12 warns about the undefined lanes of the plain ones.)
  const __mmask16 all = static_cast<__mmask16>(~0u);
  const __m512i blue = _mm512_set1_epi32(0x1F);
  const __m512i green = _mm512_set1_epi32(layout565 ? 0x7E0 : 0x3E0), red = _mm512_set1_epi32(layout565 ? 0xF800 : 0x7C00);
  for (int chunk = 0; chunk < 16; chunk++) {
    const __m512i e = _mm512_loadu_si512(palette + 64 * chunk);
    __m512i packed = _mm512_and_si512(_mm512_maskz_srli_epi32(all, e, 3), blue);
    if (layout565) {
      packed = _mm512_or_si512(packed, _mm512_and_si512(_mm512_maskz_srli_epi32(all, e, 5), green));
      packed = _mm512_or_si512(packed, _mm512_and_si512(_mm512_maskz_srli_epi32(all, e, 8), red));
    } else {
      packed = _mm512_or_si512(packed, _mm512_and_si512(_mm512_maskz_srli_epi32(all, e, 6), green));
      packed = _mm512_or_si512(packed, _mm512_and_si512(_mm512_maskz_srli_epi32(all, e, 9), red));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(planes + 16 * chunk), _mm512_maskz_cvtepi32_epi8(all, packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(planes + 256 + 16 * chunk), _mm512_maskz_cvtepi32_epi8(all, _mm512_maskz_srli_epi32(all, packed, 8)));
  }
}

// planes: B, G, R, x of the entries.
template <bool Keyed>
void PaletteRows32(const ShadowRect& rect, const Plane* planes, uint32_t key32) {
  const Plane &b = planes[0], &g = planes[1], &r = planes[2], &x = planes[3];
  const __m512i key = _mm512_set1_epi32(static_cast<int>(key32)), colour = _mm512_set1_epi32(0xFFFFFF);
  // The indices reordered so that the interleaves, which work within 128-bit quarters, give the
  // pixels in order: bytes 4k..4k+3 of quarter q take pixels 16k+4q..16k+4q+3 (one permute
  // instead of eight cross-quarter ones after the lookups).
  alignas(64) uint8_t order[64];
  for (int q = 0; q < 4; q++)
    for (int k = 0; k < 4; k++)
      for (int j = 0; j < 4; j++) order[16 * q + 4 * k + j] = static_cast<uint8_t>(16 * k + 4 * q + j);
  const __m512i reorder = _mm512_load_si512(order);
  for (int row = 0; row < rect.rows; row++) {
    uint32_t* d = reinterpret_cast<uint32_t*>(rect.d + static_cast<size_t>(row) * rect.pitch);
    const uint8_t* s = rect.s + static_cast<size_t>(row) * rect.sourcePitch;
    for (int i = 0; i < rect.count; i += 64) {
      const int left = rect.count - i;
      const __mmask64 in = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
      const __m512i index = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, reorder, _mm512_maskz_loadu_epi8(in, s + i));
      const __m512i vb = b.Look(index), vg = g.Look(index), vr = r.Look(index), vx = x.Look(index);
      // Bytes to pixels within each 128-bit quarter: out[q] holds pixels 16q..16q+15.
      const __m512i bgLow = _mm512_unpacklo_epi8(vb, vg), bgHigh = _mm512_unpackhi_epi8(vb, vg);
      const __m512i rxLow = _mm512_unpacklo_epi8(vr, vx), rxHigh = _mm512_unpackhi_epi8(vr, vx);
      const __m512i out[4] = {_mm512_unpacklo_epi16(bgLow, rxLow), _mm512_unpackhi_epi16(bgLow, rxLow),
                              _mm512_unpacklo_epi16(bgHigh, rxHigh), _mm512_unpackhi_epi16(bgHigh, rxHigh)};
      for (int q = 0; q < 4; q++) {
        __mmask16 write = static_cast<__mmask16>(in >> (16 * q));
        if (Keyed) write &= static_cast<__mmask16>(~_mm512_cmpeq_epi32_mask(_mm512_and_si512(out[q], colour), key));
        _mm512_mask_storeu_epi32(d + i + 16 * q, write, out[q]);
      }
    }
  }
}

// planes: 256 bytes each, the low and the high bytes of the packed colours.
template <bool Keyed>
void PaletteRows16(const ShadowRect& rect, const uint8_t* planes, uint16_t key16) {
  const Plane low(planes), high(planes + 256);
  const __m512i key = _mm512_set1_epi16(static_cast<int16_t>(key16));
  // The indices reordered so that the byte interleaves, which work within 128-bit quarters, give
  // the pixels in order: quarter q of the first half takes pixels 8q..8q+7, of the second half
  // pixels 32+8q..32+8q+7 (one permute instead of two cross-quarter ones after the lookups).
  alignas(64) uint8_t order[64];
  for (int q = 0; q < 4; q++)
    for (int j = 0; j < 8; j++) {
      order[16 * q + j] = static_cast<uint8_t>(8 * q + j);
      order[16 * q + 8 + j] = static_cast<uint8_t>(32 + 8 * q + j);
    }
  const __m512i reorder = _mm512_load_si512(order);
  for (int row = 0; row < rect.rows; row++) {
    uint16_t* d = reinterpret_cast<uint16_t*>(rect.d + static_cast<size_t>(row) * rect.pitch);
    const uint8_t* s = rect.s + static_cast<size_t>(row) * rect.sourcePitch;
    for (int i = 0; i < rect.count; i += 64) {
      const int left = rect.count - i;
      const __mmask64 in = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
      const __m512i index = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, reorder, _mm512_maskz_loadu_epi8(in, s + i));
      const __m512i vl = low.Look(index), vh = high.Look(index);
      // out[h] holds pixels 32h..32h+31.
      const __m512i out[2] = {_mm512_unpacklo_epi8(vl, vh), _mm512_unpackhi_epi8(vl, vh)};
      for (int h = 0; h < 2; h++) {
        __mmask32 write = static_cast<__mmask32>(in >> (32 * h));
        if (Keyed) write &= static_cast<__mmask32>(~_mm512_cmpeq_epi16_mask(out[h], key));
        _mm512_mask_storeu_epi16(d + i + 32 * h, write, out[h]);
      }
    }
  }
}

// The 16-bit shadow copy, 32 pixels a step: the tests of the vector loops (blit_groups.inc),
// their outcomes held in mask registers. Returns the pixel of each row where the steps end.
template <bool Possible, bool KeyInBox>
void ShadowRows16(const ShadowRect& rect, int end, const RowContext& c) {
  const __m512i key = _mm512_set1_epi16(static_cast<int16_t>(c.key16));
  const __m512i rbMask = _mm512_set1_epi16(static_cast<int16_t>(c.rMask | 0x1F));
  const __m512i rbLow = _mm512_set1_epi16(static_cast<int16_t>(c.rbLow16));
  const __m512i rbHigh = _mm512_set1_epi16(static_cast<int16_t>(c.rbHigh16));
  const __m512i green = _mm512_set1_epi16(static_cast<int16_t>(c.gMask));
  const __m512i greenLow = _mm512_set1_epi16(static_cast<int16_t>(c.greenLow16));
  const __m512i greenSpan = _mm512_set1_epi16(static_cast<int16_t>(c.greenSpan16));
  const __m512i red = _mm512_set1_epi16(static_cast<int16_t>(c.rMask));
  const __m512i factor = _mm512_set1_epi16(static_cast<int16_t>(c.shadowFactor));
  const bool marks = c.shadowMarks, byFactor = c.darken16ByFactor;
  for (int r = 0; r < rect.rows; r++) {
    uint16_t* d = reinterpret_cast<uint16_t*>(rect.d + static_cast<size_t>(r) * rect.pitch);
    uint16_t* s = reinterpret_cast<uint16_t*>(rect.s + static_cast<size_t>(r) * rect.sourcePitch);
    // The start of the row after next, asked for early: in short rows (a sprite's) the loads of
    // one row alone leave the memory idle between rows. A row that does not start on a cache
    // line spans one line more, which is asked for too.
    for (int k = 0; k < 192 && k < end * 2 + 63; k += 64) {
      _mm_prefetch(reinterpret_cast<const char*>(s) + 2 * rect.sourcePitch + k, _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(d) + 2 * rect.pitch + k, _MM_HINT_T0);
    }
    for (int i = 0; i < end; i += 32) {
      const __m512i p = _mm512_loadu_si512(s + i);
      __m512i old = _mm512_loadu_si512(d + i);
      __mmask32 keep = _mm512_cmpeq_epi16_mask(p, key);
      if (Possible) {
        const __m512i rb = _mm512_and_si512(p, rbMask), g = _mm512_and_si512(p, green);
        __m512i outside = _mm512_or_si512(_mm512_subs_epu8(rbLow, rb), _mm512_subs_epu8(rb, rbHigh));
        outside = _mm512_or_si512(outside, _mm512_subs_epu16(_mm512_sub_epi16(g, greenLow), greenSpan));
        __mmask32 shadow = _mm512_testn_epi16_mask(outside, outside);
        if (KeyInBox) shadow &= static_cast<__mmask32>(~keep);
        if (shadow) {
          if (marks) {
            __m512i dark;
            if (byFactor) {
              const __m512i dr = _mm512_and_si512(_mm512_mulhi_epu16(_mm512_and_si512(old, red), factor), red);
              const __m512i dg = _mm512_and_si512(_mm512_mulhi_epu16(_mm512_and_si512(old, green), factor), green);
              const __m512i db = _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_slli_epi16(old, 11), factor), 11);
              dark = _mm512_or_si512(dr, _mm512_or_si512(dg, db));
            } else {
              alignas(64) uint16_t pixels[32];
              _mm512_store_si512(pixels, old);
              for (uint32_t bits = shadow; bits != 0; bits &= bits - 1) {
                uint16_t& px = pixels[__builtin_ctz(bits)];
                px = ShadowDepth<uint16_t>::Darken(px, c);
              }
              dark = _mm512_load_si512(pixels);
            }
            old = _mm512_mask_mov_epi16(old, shadow, dark);
            _mm512_storeu_si512(s + i, _mm512_mask_mov_epi16(p, shadow, key));
          }
          keep |= shadow;
        }
      }
      _mm512_storeu_si512(d + i, _mm512_mask_mov_epi16(p, keep, old));
    }
  }
}

// The darkened copies, 64 bytes a step (see DarkenRows in blit_groups.inc). Returns the pixel
// of each row where the steps end.
template <class Pixel, bool Keyed, bool SkipShadow>
void DarkenRows(const ShadowRect& rect, int end, const RowContext& c) {
  constexpr int n = 64 / sizeof(Pixel);
  constexpr bool deep = sizeof(Pixel) == 4;
  const __m512i factor = _mm512_set1_epi16(static_cast<int16_t>(c.copyFactor));
  // 16 bits: the fields, blue moved up for its multiplication; 32 bits: blue and red in the low
  // bytes of the 16-bit halves, and green.
  const __m512i red = _mm512_set1_epi16(static_cast<int16_t>(c.rMask)), green16 = _mm512_set1_epi16(static_cast<int16_t>(c.gMask));
  const __m512i outer = _mm512_set1_epi32(0x00FF00FF), green32 = _mm512_set1_epi32(0xFF00), colour = _mm512_set1_epi32(0xFFFFFF);
  const __m512i key = deep ? _mm512_set1_epi32(static_cast<int>(c.key32)) : _mm512_set1_epi16(static_cast<int16_t>(c.key16));
  const __m512i rbMask = _mm512_set1_epi16(static_cast<int16_t>(c.rMask | 0x1F));
  const __m512i rbLow = _mm512_set1_epi16(static_cast<int16_t>(c.rbLow16)), rbHigh = _mm512_set1_epi16(static_cast<int16_t>(c.rbHigh16));
  const __m512i greenLow = _mm512_set1_epi16(static_cast<int16_t>(c.greenLow16));
  const __m512i greenSpan = _mm512_set1_epi16(static_cast<int16_t>(c.greenSpan16));
  const __m512i boxLow = _mm512_set1_epi32(static_cast<int>(c.boxLow32)), boxHigh = _mm512_set1_epi32(static_cast<int>(c.boxHigh32));
  for (int r = 0; r < rect.rows; r++) {
    Pixel* d = reinterpret_cast<Pixel*>(rect.d + static_cast<size_t>(r) * rect.pitch);
    const Pixel* s = reinterpret_cast<const Pixel*>(rect.s + static_cast<size_t>(r) * rect.sourcePitch);
    for (int i = 0; i < end; i += n) {
      const __m512i p = _mm512_loadu_si512(s + i);
      __m512i dark;
      uint64_t keep = 0;
      if (deep) {
        dark = _mm512_or_si512(_mm512_mulhi_epu16(_mm512_and_si512(p, outer), factor),
                               _mm512_and_si512(_mm512_mulhi_epu16(_mm512_and_si512(p, green32), factor), green32));
        if (Keyed) keep = _mm512_cmpeq_epi32_mask(_mm512_and_si512(p, colour), key);
        if (SkipShadow)
          keep |= _mm512_testn_epi32_mask(_mm512_or_si512(_mm512_subs_epu8(boxLow, p), _mm512_subs_epu8(p, boxHigh)),
                                          _mm512_or_si512(_mm512_subs_epu8(boxLow, p), _mm512_subs_epu8(p, boxHigh)));
      } else {
        const __m512i dr = _mm512_and_si512(_mm512_mulhi_epu16(_mm512_and_si512(p, red), factor), red);
        const __m512i dg = _mm512_and_si512(_mm512_mulhi_epu16(_mm512_and_si512(p, green16), factor), green16);
        const __m512i db = _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_slli_epi16(p, 11), factor), 11);
        dark = _mm512_or_si512(dr, _mm512_or_si512(dg, db));
        if (Keyed) keep = _mm512_cmpeq_epi16_mask(p, key);
        if (SkipShadow) {
          const __m512i rb = _mm512_and_si512(p, rbMask), g = _mm512_and_si512(p, green16);
          __m512i outside = _mm512_or_si512(_mm512_subs_epu8(rbLow, rb), _mm512_subs_epu8(rb, rbHigh));
          outside = _mm512_or_si512(outside, _mm512_subs_epu16(_mm512_sub_epi16(g, greenLow), greenSpan));
          keep |= _mm512_testn_epi16_mask(outside, outside);
        }
      }
      if (Keyed) {
        const __m512i old = _mm512_loadu_si512(d + i);
        dark = deep ? _mm512_mask_mov_epi32(dark, static_cast<__mmask16>(keep), old)
                    : _mm512_mask_mov_epi16(dark, static_cast<__mmask32>(keep), old);
      }
      _mm512_storeu_si512(d + i, dark);
    }
  }
}

template <class Pixel, bool Keyed, bool SkipShadow>
int DarkenGroups(const ShadowRect& rect, const RowContext& c) {
  constexpr int n = 64 / sizeof(Pixel);
  const int end = rect.count / n * n;
  if (end == 0) return 0;
  if (SkipShadow && ShadowDepth<Pixel>::Possible(c)) DarkenRows<Pixel, Keyed, true>(rect, end, c);
  else DarkenRows<Pixel, Keyed, false>(rect, end, c);
  return end;
}

int ShadowGroups16(const ShadowRect& rect, const RowContext& c) {
  const int end = rect.count / 32 * 32;
  if (end == 0) return 0;
  using Depth = ShadowDepth<uint16_t>;
  if (!Depth::Possible(c)) ShadowRows16<false, false>(rect, end, c);
  else if (Depth::IsShadow(Depth::Key(c), c)) ShadowRows16<true, true>(rect, end, c);
  else ShadowRows16<true, false>(rect, end, c);
  return end;
}

}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool HasAvx512Vbmi() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"));
  return has;
}
#endif

// The keyed copy with shadow handling of a whole rectangle: key pixels are left out; a shadow
// pixel darkens the destination by the shadow percent and becomes the key in its source (with
// a shadow percent of 0 it leaves both alone); any other pixel is copied. The vector loops take
// the groups of pixels at the start of every row, the rest goes one by one. (Every pixel's
// outcome depends only on its own source and destination, so the order does not matter.)
template <class Pixel>
void CopyRectKeyedShadow(const ShadowRect& rect, const RowContext& c) {
  using Depth = ShadowDepth<Pixel>;
  int done = 0;
#if defined(QIRN_AVX2_ROWS)
  if (sizeof(Pixel) == 2 && c.avx2 && BlitMayUseAvx512 && HasAvx512Vbmi()) done = avx512::ShadowGroups16(rect, c);
  if (c.avx2) done = avx2::ShadowGroups<Pixel>(rect, done, c);
#endif
#if defined(__SSE2__)
  done = sse2::ShadowGroups<Pixel>(rect, done, c);
#endif
  if (done == rect.count) return;
  const bool possible = Depth::Possible(c), marks = c.shadowMarks;
  for (int r = 0; r < rect.rows; r++) {
    Pixel* d = reinterpret_cast<Pixel*>(rect.d + static_cast<size_t>(r) * rect.pitch);
    Pixel* s = reinterpret_cast<Pixel*>(rect.s + static_cast<size_t>(r) * rect.sourcePitch);
    for (int i = done; i < rect.count; i++) {
      Pixel p = s[i];
      if (Depth::IsKey(p, c)) continue;
      if (possible && Depth::IsShadow(p, c)) {
        if (marks) {
          d[i] = Depth::Darken(d[i], c);
          s[i] = Depth::Mark(c);
        }
      } else {
        d[i] = p;
      }
    }
  }
}

// A darkened copy of a whole rectangle by the copy's factor (percents 1 to 100): Keyed leaves
// key pixels out, SkipShadow shadow pixels too. The vector loops take the groups at the start of
// every row, the rest goes one by one.
template <class Pixel, bool Keyed, bool SkipShadow>
void CopyRectDarken(const ShadowRect& rect, const RowContext& c) {
  using Depth = ShadowDepth<Pixel>;
  int done = 0;
#if defined(QIRN_AVX2_ROWS)
  if (c.avx2 && BlitMayUseAvx512 && HasAvx512Vbmi()) done = avx512::DarkenGroups<Pixel, Keyed, SkipShadow>(rect, c);
  if (c.avx2) done = avx2::DarkenGroups<Pixel, Keyed, SkipShadow>(rect, done, c);
#endif
#if defined(__SSE2__)
  done = sse2::DarkenGroups<Pixel, Keyed, SkipShadow>(rect, done, c);
#endif
  if (done == rect.count) return;
  const bool possible = SkipShadow && Depth::Possible(c);
  for (int r = 0; r < rect.rows; r++) {
    Pixel* d = reinterpret_cast<Pixel*>(rect.d + static_cast<size_t>(r) * rect.pitch);
    const Pixel* s = reinterpret_cast<const Pixel*>(rect.s + static_cast<size_t>(r) * rect.sourcePitch);
    for (int i = done; i < rect.count; i++) {
      Pixel p = s[i];
      if (Keyed && Depth::IsKey(p, c)) continue;
      if (possible && Depth::IsShadow(p, c)) continue;
      d[i] = Depth::DarkenCopy(p, c);
    }
  }
}

template <class Pixel>
void CopyRectDarkenBy(const ShadowRect& rect, const RowContext& c, bool keyed, bool shadow) {
  if (!keyed) CopyRectDarken<Pixel, false, false>(rect, c);
  else if (shadow) CopyRectDarken<Pixel, true, true>(rect, c);
  else CopyRectDarken<Pixel, true, false>(rect, c);
}

// Every 16-bit pixel darkened by the table's percent in one layout: one lookup per pixel
// instead of three, rebuilt only when the percent or the layout changes.
struct Darkened16 {
  uint16_t pixels[65536];
  int32_t percent = 0;
  bool layout565 = false;
};
Darkened16 g_darkened16;

const uint16_t* DarkenedPixels16(const RowContext& c) {
  if (g_darkened16.percent != DarkenTable.percent || g_darkened16.layout565 != c.layout565) {
    for (uint32_t p = 0; p < 65536; p++) g_darkened16.pixels[p] = Darken16(static_cast<uint16_t>(p), c);
    g_darkened16.percent = DarkenTable.percent;
    g_darkened16.layout565 = c.layout565;
  }
  return g_darkened16.pixels;
}

void CopyRowDarkenKeyed16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(s8);
  const uint16_t* dark = DarkenedPixels16(c);
  for (int i = 0; i < count; i++) {
    if (s[i] != c.key16) d[i] = dark[s[i]];
  }
}

void CopyRowDarkenKeyed32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  const uint32_t* s = reinterpret_cast<const uint32_t*>(s8);
  for (int i = 0; i < count; i++) {
    if ((s[i] & 0xFFFFFF) != c.key32) d[i] = Darken32(s[i], c);
  }
}

void CopyRowDarkenShadow16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(s8);
  const uint16_t* dark = DarkenedPixels16(c);
  for (int i = 0; i < count; i++) {
    uint16_t p = s[i];
    if (p == c.key16 || (c.shadow16Possible && FastShadow16(p, c))) continue;
    d[i] = dark[p];
  }
}

void CopyRowDarkenShadow32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  const uint32_t* s = reinterpret_cast<const uint32_t*>(s8);
  for (int i = 0; i < count; i++) {
    uint32_t p = s[i];
    if ((p & 0xFFFFFF) == c.key32 || (c.shadow32Possible && FastShadow32(p, c))) continue;
    d[i] = Darken32(p, c);
  }
}

void CopyRowDarken16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(s8);
  const uint16_t* dark = DarkenedPixels16(c);
  for (int i = 0; i < count; i++) d[i] = dark[s[i]];
}

void CopyRowDarken32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  const uint32_t* s = reinterpret_cast<const uint32_t*>(s8);
  for (int i = 0; i < count; i++) d[i] = Darken32(s[i], c);
}

void CopyRowPaletteKeyed16(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  for (int i = 0; i < count; i++) {
    uint16_t p = c.packed[s[i]];
    d[i] = p == c.key16 ? d[i] : p;
  }
}

void CopyRowPaletteShadow16(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  for (int i = 0; i < count; i++) {
    uint16_t p = c.packed[s[i]];
    if (p == c.key16) continue;
    if (IsShadow16(p)) {
      uint16_t unused;
      d[i] = DarkenPixel16(d[i], &unused);
      if (Shadow.percent != 0 && c.keyIndex >= 0) s[i] = static_cast<uint8_t>(c.keyIndex);
    } else {
      d[i] = p;
    }
  }
}

inline uint32_t PaletteEntry(const RowContext& c, uint8_t index) { return Load32(c.palette + index * 4); }

void CopyRowPaletteKeyed32(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  for (int i = 0; i < count; i++) {
    uint32_t e = PaletteEntry(c, s[i]);
    d[i] = (e & 0xFFFFFF) == c.key32 ? d[i] : e;
  }
}

void CopyRowPaletteShadow32(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  for (int i = 0; i < count; i++) {
    uint32_t e = PaletteEntry(c, s[i]);
    if ((e & 0xFFFFFF) == c.key32) continue;
    if (IsShadowColour(ColourOfPixel32(e))) {
      uint32_t unused;
      d[i] = DarkenColour32(d[i], &unused);
      if (Shadow.percent != 0 && c.keyIndex >= 0) s[i] = static_cast<uint8_t>(c.keyIndex);
    } else {
      d[i] = e;
    }
  }
}

void CopyRowPalette16(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  for (int i = 0; i < count; i++) d[i] = c.packed[s[i]];
}

void CopyRowPalette32(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  for (int i = 0; i < count; i++) std::memcpy(d8 + i * 4, c.palette + s[i] * 4, 4);
}

void CopyRowPlain(uint8_t* d, uint8_t* s, int count, RowContext&) {
  std::memcpy(d, s, static_cast<size_t>(count));
}

// The rectangle after clipping, with its first source and destination rows.
struct BlitPlan {
  uint8_t* d = nullptr;
  uint8_t* s = nullptr;
  int width = 0;
  int height = 0;
  int sourceRowBytes = 0;
  int bits = 0;  // the display's depth
};

bool PlanBlit(BlitPlan& plan, uint8_t* destination, int x, int y, int clipWidth, int clipHeight,
              uint8_t* source, int sourceX, int sourceY, int sourceStride, int sourceHeight, int width,
              int height, int pitch, int sourceBytes) {
  int bpp = GetBytesPerPixel();
  if (destination == nullptr || source == nullptr) return false;
  if (!ClipCopyRect(x, y, sourceX, sourceY, width, height, clipWidth, clipHeight, sourceStride, sourceHeight))
    return false;
  plan.width = width;
  plan.height = height;
  plan.sourceRowBytes = sourceStride * sourceBytes;
  plan.s = source + (static_cast<size_t>(sourceStride) * sourceY + sourceX) * sourceBytes;
  plan.d = destination + static_cast<size_t>(x) * bpp + static_cast<size_t>(pitch) * y;
  return true;
}

int FindKeyIndex(const RowContext& c, int bits) {
  for (int i = 0; i < 256; i++) {
    if (bits == 16 ? c.packed[i] == c.key16 : (PaletteEntry(c, static_cast<uint8_t>(i)) & 0xFFFFFF) == c.key32) return i;
  }
  return -1;
}

bool UseAvx2() {
#if defined(QIRN_AVX2_ROWS)
  return BlitMayUseAvx2 && HasAvx2();
#else
  return false;
#endif
}

// The 8-bit keyed copy: a vector at a time where a row holds one.
void CopyRectKeyed8(const BlitPlan& plan, int pitch) {
  const uint8_t key = ColourKey8;
#if defined(QIRN_AVX2_ROWS)
  if (plan.width >= 32 && UseAvx2()) {
    avx2::Keyed8Rows(plan.d, plan.s, plan.width, plan.height, pitch, plan.sourceRowBytes, key);
    return;
  }
#endif
#if defined(__SSE2__)
  if (plan.width >= 16) {
    sse2::Keyed8Rows(plan.d, plan.s, plan.width, plan.height, pitch, plan.sourceRowBytes, key);
    return;
  }
#endif
  RowContext unused;
  uint8_t* d = plan.d;
  uint8_t* s = plan.s;
  for (int r = 0; r < plan.height; r++, d += pitch, s += plan.sourceRowBytes) CopyRowKeyed8(d, s, plan.width, unused);
}

// Straight copies of whole rows; rows of up to this many bytes are copied in place.
constexpr int SHORT_ROW_BYTES = 256;

void CopyRectPlain(const BlitPlan& plan, int pitch) {
  const size_t bytes = static_cast<size_t>(plan.width) * (plan.bits / 8);
#if defined(__SSE2__)
  if (bytes >= 16 && bytes <= SHORT_ROW_BYTES) {
    const int n = static_cast<int>(bytes);
#if defined(QIRN_AVX2_ROWS)
    if (n >= 32 && UseAvx2()) {
      avx2::CopyShortRows(plan.d, plan.s, n, plan.height, pitch, plan.sourceRowBytes);
      return;
    }
#endif
    sse2::CopyShortRows(plan.d, plan.s, n, plan.height, pitch, plan.sourceRowBytes);
    return;
  }
#endif
  uint8_t* d = plan.d;
  const uint8_t* s = plan.s;
  for (int r = 0; r < plan.height; r++, d += pitch, s += plan.sourceRowBytes) std::memcpy(d, s, bytes);
}

// The palette's colours packed to 16 bits for the copiers that look them up one by one or by
// gathers (the AVX-512 copies pack their own).
void PackContextPalette(RowContext& c) {
  PackPalette16(c.packed, c.palette, c.layout565);
  c.packed[256] = c.packed[257] = 0;
}

// The palette copies: gathered groups where the processor has AVX2, the rest of each row by its
// row copier.
void RunPaletteRows(const BlitPlan& plan, int pitch, RowCopier copier, bool keyed, RowContext& c) {
  int done = 0;
#if defined(QIRN_AVX2_ROWS)
  if (c.avx2 && BlitMayUseAvx512 && HasAvx512Vbmi()) {
    const ShadowRect rect{plan.d, plan.s, plan.width, plan.height, pitch, plan.sourceRowBytes};
    uint8_t planes[1024];
    if (plan.bits == 16) {
      avx512::PackPalettePlanes16(planes, c.palette, c.layout565);
      if (keyed) avx512::PaletteRows16<true>(rect, planes, c.key16);
      else avx512::PaletteRows16<false>(rect, planes, c.key16);
    } else {
      avx512::Plane split[4];
      avx512::SplitPalette(split, c.palette);
      if (keyed) avx512::PaletteRows32<true>(rect, split, c.key32);
      else avx512::PaletteRows32<false>(rect, split, c.key32);
    }
    return;
  }
#endif
  if (plan.bits == 16) PackContextPalette(c);
#if defined(QIRN_AVX2_ROWS)
  if (c.avx2) {
    const ShadowRect rect{plan.d, plan.s, plan.width, plan.height, pitch, plan.sourceRowBytes};
    if (plan.bits == 16) done = keyed ? avx2::PaletteGroups16<true>(rect, c) : avx2::PaletteGroups16<false>(rect, c);
    else done = keyed ? avx2::PaletteGroups32<true>(rect, c) : avx2::PaletteGroups32<false>(rect, c);
  }
#endif
  if (done == plan.width) return;
  const int bpp = plan.bits / 8;
  uint8_t* d = plan.d + static_cast<size_t>(done) * bpp;
  uint8_t* s = plan.s + done;
  for (int r = 0; r < plan.height; r++, d += pitch, s += plan.sourceRowBytes) copier(d, s, plan.width - done, c);
}

void RunRows(const BlitPlan& plan, int pitch, int bytesPerPixel, RowCopier copier, RowContext& c) {
  uint8_t* d = plan.d;
  uint8_t* s = plan.s;
  int count = copier == CopyRowPlain ? plan.width * bytesPerPixel : plan.width;
  for (int r = 0; r < plan.height; r++) {
    copier(d, s, count, c);
    d += pitch;
    s += plan.sourceRowBytes;
  }
}

// The shadow copiers' part of the context.
void PrepareShadow(RowContext& c) {
  for (int k = 0; k < 3; k++) {
    c.low16[k] = Shadow.min16[k];
    c.span16[k] = static_cast<uint32_t>(Shadow.max16[k] - Shadow.min16[k]);
    c.shadow16Possible &= Shadow.max16[k] >= Shadow.min16[k];
    c.low32[k] = Options.shadow_min[k];
    c.span32[k] = static_cast<uint32_t>(Options.shadow_max[k] - Options.shadow_min[k]);
    c.shadow32Possible &= Options.shadow_max[k] >= Options.shadow_min[k];
  }
  // Bounds between two steps of a 16-bit field hold no pixel of the layout.
  const int fieldBits[3] = {5, c.layout565 ? 6 : 5, 5};
  for (int k = 0; k < 3; k++) {
    int step = 8 - fieldBits[k];
    c.shadow16Possible &= ((Shadow.min16[k] + (1 << step) - 1) >> step) <= (Shadow.max16[k] >> step);
  }
  // The vector form of the 16-bit box: the field values whose channel (field << (8 - bits))
  // lies in the bounds, placed where the fields lie (used only when each range holds a value).
  uint32_t lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    int step = 8 - fieldBits[k];
    lo[k] = (c.low16[k] + (1u << step) - 1) >> step;
    hi[k] = (c.low16[k] + c.span16[k]) >> step;
  }
  const int redInByte = c.layout565 ? 3 : 2;  // red's place in the high byte
  c.rbLow16 = static_cast<uint16_t>((lo[0] << (8 + redInByte)) | lo[2]);
  c.rbHigh16 = static_cast<uint16_t>((hi[0] << (8 + redInByte)) | hi[2]);
  c.greenLow16 = static_cast<uint16_t>(lo[1] << 5);
  c.greenSpan16 = static_cast<uint16_t>((hi[1] - lo[1]) << 5);
  c.boxLow32 = c.low32[2] | (c.low32[1] << 8) | (c.low32[0] << 16);
  c.boxHigh32 = (c.low32[2] + c.span32[2]) | ((c.low32[1] + c.span32[1]) << 8) | ((c.low32[0] + c.span32[0]) << 16) |
                0xFF000000u;
  c.shadowMarks = Shadow.percent != 0;
  const int shadowPercent = std::clamp(Shadow.percent, -500, 100);
  if (c.shadowMarks && shadowPercent > 0) c.shadowFactor = ((100 - shadowPercent) * 65536 + 99) / 100;
  // DarkenPixel16 reads Table16To32, which is built for one layout or the other.
  c.darken16ByFactor = c.shadowFactor >= 0 && Table16To32[0x20] == (c.layout565 ? 0x400u : 0x800u);
  c.markKey32 = ColourKeyPixel32();
}

// withShadow: the copy treats shadow pixels (most copies do not, and many are of small rectangles).
void PrepareContext(RowContext& c, const uint8_t* palette, bool withShadow) {
  c.layout565 = DisplayUses565();
  if (c.layout565) {
    c.rMask = 0xF800;
    c.gMask = 0x7E0;
    c.rShift = 8;
    c.gShift = 3;
  }
  if (withShadow) PrepareShadow(c);
#if defined(QIRN_AVX2_ROWS)
  c.avx2 = BlitMayUseAvx2 && HasAvx2();
#endif
  c.key16 = ColourKey16;
  c.key32 = ColourKeyPixel32() & 0xFFFFFF;
  c.darken = DarkenTable.table;
  c.palette = palette;
}

// What BlitKeyed and BlitOpaque do before they choose a copier: the display's depth (in 8-bit
// modes the palette is dropped), the rectangle after clipping and the darkening table. False
// when nothing is drawn.
bool PlanCopy(BlitPlan& plan, const uint8_t*& palette, uint8_t* destination, int x, int y, int clipWidth,
              int clipHeight, uint8_t* source, int sourceX, int sourceY, int sourceStride, int sourceHeight, int width,
              int height, int pitch, int percent) {
  plan.bits = GetScreenBits();
  if (plan.bits == 8) palette = nullptr;
  int sourceBytes = palette != nullptr ? 1 : plan.bits / 8;
  if (!PlanBlit(plan, destination, x, y, clipWidth, clipHeight, source, sourceX, sourceY, sourceStride,
                sourceHeight, width, height, pitch, sourceBytes))
    return false;
  SetDarkenTable(percent);
  return true;
}

// The row context of the copies in 16 and 32 bits (the 8-bit copies and the straight copies,
// often of small rectangles, go without one).
void PrepareCopy(RowContext& c, const uint8_t* palette, int percent, bool shadow) {
  PrepareContext(c, palette, shadow);
  if (percent != 0 && DarkenTable.percent > 0) c.copyFactor = ((100 - DarkenTable.percent) * 65536 + 99) / 100;
}

}  // namespace

void AllowBlitAvx2(bool allow) { BlitMayUseAvx2 = allow; }
void AllowBlitAvx512(bool allow) { BlitMayUseAvx512 = allow; }

void BlitKeyed(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, uint8_t* source,
               int sourceX, int sourceY, int sourceStride, int sourceHeight, int width, int height,
               int pitch, const uint8_t* palette, int shadow, int percent) {
  BlitPlan plan;
  if (!PlanCopy(plan, palette, destination, x, y, clipWidth, clipHeight, source, sourceX, sourceY, sourceStride,
                sourceHeight, width, height, pitch, percent))
    return;
  const int bits = plan.bits;
  if (bits == 8) {
    CopyRectKeyed8(plan, pitch);
    return;
  }
  RowContext c;
  PrepareCopy(c, palette, percent, shadow != 0);
  const ShadowRect rect{plan.d, plan.s, plan.width, plan.height, pitch, plan.sourceRowBytes};
  RowCopier copier = nullptr;
  if (palette != nullptr) {
    if (shadow) {
      copier = bits == 16 ? CopyRowPaletteShadow16 : CopyRowPaletteShadow32;
      if (bits == 16) PackContextPalette(c);
      c.keyIndex = FindKeyIndex(c, bits);
    } else if (bits == 16 || bits == 32) {
      RunPaletteRows(plan, pitch, bits == 16 ? CopyRowPaletteKeyed16 : CopyRowPaletteKeyed32, true, c);
      return;
    }
  } else if (shadow && percent == 0 && (bits == 16 || bits == 32)) {
    if (bits == 16) CopyRectKeyedShadow<uint16_t>(rect, c);
    else CopyRectKeyedShadow<uint32_t>(rect, c);
    return;
  } else if (c.copyFactor >= 0 && (bits == 16 || bits == 32)) {
    if (bits == 16) CopyRectDarkenBy<uint16_t>(rect, c, true, shadow != 0);
    else CopyRectDarkenBy<uint32_t>(rect, c, true, shadow != 0);
    return;
  } else if (bits == 16) {
    if (!shadow) copier = percent == 0 ? CopyRowKeyed16 : CopyRowDarkenKeyed16;
    else copier = CopyRowDarkenShadow16;
  } else if (bits == 32) {
    if (!shadow) copier = percent == 0 ? CopyRowKeyed32 : CopyRowDarkenKeyed32;
    else copier = CopyRowDarkenShadow32;
  }
  if (copier == nullptr) return;
  RunRows(plan, pitch, bits / 8, copier, c);
}

void BlitOpaque(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, const uint8_t* source,
                int sourceX, int sourceY, int sourceStride, int sourceHeight, int width, int height,
                int pitch, const uint8_t* palette, int percent) {
  BlitPlan plan;
  // The opaque copiers only read the source.
  uint8_t* src = const_cast<uint8_t*>(source);
  if (!PlanCopy(plan, palette, destination, x, y, clipWidth, clipHeight, src, sourceX, sourceY, sourceStride,
                sourceHeight, width, height, pitch, percent))
    return;
  const int bits = plan.bits;
  if (bits == 8 || (palette == nullptr && percent == 0 && (bits == 16 || bits == 32))) {
    CopyRectPlain(plan, pitch);
    return;
  }
  RowContext c;
  PrepareCopy(c, palette, percent, false);
  RowCopier copier = nullptr;
  if (palette != nullptr) {
    if (bits == 16 || bits == 32) {
      RunPaletteRows(plan, pitch, bits == 16 ? CopyRowPalette16 : CopyRowPalette32, false, c);
      return;
    }
  } else if (c.copyFactor >= 0 && (bits == 16 || bits == 32)) {
    const ShadowRect rect{plan.d, plan.s, plan.width, plan.height, pitch, plan.sourceRowBytes};
    if (bits == 16) CopyRectDarkenBy<uint16_t>(rect, c, false, false);
    else CopyRectDarkenBy<uint32_t>(rect, c, false, false);
    return;
  } else if (bits == 16) {
    copier = percent == 0 ? CopyRowPlain : CopyRowDarken16;
  } else if (bits == 32) {
    copier = percent == 0 ? CopyRowPlain : CopyRowDarken32;
  }
  if (copier == nullptr) return;
  RunRows(plan, pitch, bits / 8, copier, c);
}
