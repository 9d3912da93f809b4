#include "graphics/blit.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QIRN_AVX2_SHADOW 1
#endif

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

void PackPalette16(uint16_t* packed, const uint8_t* palette, bool layout565) {
  for (int i = 0; i < 256; i++) {
    const uint8_t* e = palette + i * 4;
    packed[i] = PackRgb16(e[2], e[1], e[0], layout565);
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
  uint16_t packed[256];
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
  // Whether a shadow pixel darkens the destination and marks its source (ShadowPercent not 0).
  bool shadowMarks = false;
  // Whether the processor runs AVX2 (the 16-bit shadow copier then takes 16 pixels at a time).
  bool avx2 = false;
  // The shadow percent's darkening of each 16-bit field, or none when DarkenPixel16 itself
  // must be asked (the 16-to-32 table does not match the layout).
  const struct ShadowFields16* shadowFields = nullptr;
  // The shadow percent's darkening of each 32-bit channel, and the key a shadow source pixel
  // becomes (set only when shadow pixels mark their source).
  const struct ShadowChannels32* shadowChannels = nullptr;
  uint32_t markKey32 = 0;
  // The shadow bounds and key as vectors, made once per call for the shadow copiers.
  const struct ShadowSimd* simd = nullptr;
};

using RowCopier = void (*)(uint8_t* d, uint8_t* s, int count, RowContext& c);

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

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
// The shadow percent's darkening of each 16-bit field: the fields of a pixel do not overlap,
// so DarkenPixel16 of a pixel is the OR of the darkened pixels of its three fields alone.
// Kept between calls and rebuilt when the percent or the layout changes.
struct ShadowFields16 {
  uint16_t red[32], green[64], blue[32];
  // The same as the darkened field's value, one byte per field value (red, green, blue), for
  // looking up sixteen bytes at a time.
  alignas(16) uint8_t fieldBytes[3][64];
  int32_t percent = 0;
  int layout = -1;  // 1 for 5-6-5, 0 for 5-5-5, -1 before the first build
};
ShadowFields16 g_shadowFields16;

const ShadowFields16* PrepareShadowFields16(const RowContext& c) {
  // Table16To32 is built for one layout or the other; DarkenPixel16 reads it, so the fields are
  // used only when it matches the layout in use.
  if (Table16To32[0x20] != (c.layout565 ? 0x400u : 0x800u)) return nullptr;
  ShadowFields16& f = g_shadowFields16;
  int layout = c.layout565 ? 1 : 0;
  if (f.percent != Shadow.percent || f.layout != layout) {
    uint16_t unused;
    const int redShift = c.layout565 ? 11 : 10, greenCount = c.layout565 ? 64 : 32;
    for (int v = 0; v < 32; v++) {
      f.red[v] = DarkenPixel16(static_cast<uint16_t>(v << redShift), &unused);
      f.blue[v] = DarkenPixel16(static_cast<uint16_t>(v), &unused);
    }
    for (int v = 0; v < greenCount; v++) f.green[v] = DarkenPixel16(static_cast<uint16_t>(v << 5), &unused);
    for (int v = 0; v < 64; v++) {
      f.fieldBytes[0][v] = static_cast<uint8_t>(v < 32 ? f.red[v] >> redShift : 0);
      f.fieldBytes[1][v] = static_cast<uint8_t>(v < greenCount ? f.green[v] >> 5 : 0);
      f.fieldBytes[2][v] = static_cast<uint8_t>(v < 32 ? f.blue[v] : 0);
    }
    f.percent = Shadow.percent;
    f.layout = layout;
  }
  return &f;
}

// DarkenPixel16 of a destination pixel, through the field tables when they are ready.
inline uint16_t ShadowDarken16(uint16_t p, const RowContext& c) {
  const ShadowFields16* f = c.shadowFields;
  if (f == nullptr) {
    uint16_t unused;
    return DarkenPixel16(p, &unused);
  }
  uint32_t r = c.layout565 ? p >> 11 : (p >> 10) & 0x1F;
  uint32_t g = (p >> 5) & (c.layout565 ? 0x3F : 0x1F);
  return static_cast<uint16_t>(f->red[r] | f->green[g] | f->blue[p & 0x1F]);
}

// Shadow bounds and key ready for testing several pixels at once.
struct ShadowSimd {
#if defined(__SSE2__)
  // 16 bits: each field shifted up to the top of the word, then compared as one unsigned range
  // (t - low <= span); the bits below the field are covered by the span.
  __m128i fieldShift[3];
  __m128i low16[3], span16[3], key16;
  __m128i lo32, hi32, key32, colourMask32;
#endif
  explicit ShadowSimd(const RowContext& c) {
#if defined(__SSE2__)
    const int pos[3] = {c.layout565 ? 11 : 10, 5, 0};
    const int bits[3] = {5, c.layout565 ? 6 : 5, 5};
    for (int k = 0; k < 3; k++) {
      // The channel is the field << (8 - bits): the fields whose channel lies in the bounds.
      int step = 8 - bits[k];
      uint32_t lo = (c.low16[k] + (1u << step) - 1) >> step;
      uint32_t hi = (c.low16[k] + c.span16[k]) >> step;
      int below = 16 - bits[k];
      fieldShift[k] = _mm_cvtsi32_si128(16 - pos[k] - bits[k]);
      low16[k] = _mm_set1_epi16(static_cast<int16_t>(lo << below));
      span16[k] = _mm_set1_epi16(static_cast<int16_t>(((hi - lo) << below) | ((1u << below) - 1)));
    }
    key16 = _mm_set1_epi16(static_cast<int16_t>(c.key16));
    // Bytes B, G, R, x against the bounds; the fourth byte always passes.
    lo32 = _mm_set1_epi32(static_cast<int>(c.low32[2] | (c.low32[1] << 8) | (c.low32[0] << 16)));
    hi32 = _mm_set1_epi32(static_cast<int>((c.low32[2] + c.span32[2]) | ((c.low32[1] + c.span32[1]) << 8) |
                                           ((c.low32[0] + c.span32[0]) << 16) | 0xFF000000u));
    key32 = _mm_set1_epi32(static_cast<int>(c.key32));
    colourMask32 = _mm_set1_epi32(0xFFFFFF);
#else
    (void)c;
#endif
  }
};

#if defined(__SSE2__)
// A mask of the lanes of eight 16-bit pixels that are shadow pixels (callers make sure that
// the shadow box holds at least one pixel of the layout).
inline __m128i Shadow16x8(__m128i p, const ShadowSimd& v) {
  __m128i t[3] = {_mm_sll_epi16(p, v.fieldShift[0]), _mm_sll_epi16(p, v.fieldShift[1]), _mm_slli_epi16(p, 11)};
  __m128i out = _mm_setzero_si128();
  for (int k = 0; k < 3; k++) out = _mm_or_si128(out, _mm_subs_epu16(_mm_sub_epi16(t[k], v.low16[k]), v.span16[k]));
  return _mm_cmpeq_epi16(out, _mm_setzero_si128());
}
#endif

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

// A shadow pixel darkens the destination once and becomes the key in its source.
inline void Shade16(uint16_t* d, uint16_t* s, const RowContext& c) {
  *d = ShadowDarken16(*d, c);
  *s = c.key16;
}

#if defined(QIRN_AVX2_SHADOW)
// Sixteen bytes b looked up in the 64-byte table of one field: piece j answers for b - 16j in
// 0..15 (pushed to 0x70..0x7F); any other value saturates to 0x80 or above, which the lookup
// turns into 0.
template <int Pieces>
__attribute__((target("avx2"))) inline __m256i LookUpField(__m256i b, const uint8_t* table) {
  __m256i r = _mm256_setzero_si256();
  for (int j = 0; j < Pieces; j++) {
    __m256i piece = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table + 16 * j)));
    __m256i u = _mm256_sub_epi8(b, _mm256_set1_epi8(static_cast<char>(16 * j)));
    r = _mm256_or_si256(r, _mm256_shuffle_epi8(piece, _mm256_adds_epu8(u, _mm256_set1_epi8(0x70))));
  }
  return r;
}

// One field of sixteen pixels darkened, in place.
template <int Pos, int Bits>
__attribute__((target("avx2"))) inline __m256i DarkenField16x16(__m256i p, const uint8_t* table) {
  __m256i field = _mm256_and_si256(_mm256_srli_epi16(p, Pos), _mm256_set1_epi16((1 << Bits) - 1));
  __m256i dark = _mm256_and_si256(LookUpField<(1 << Bits) / 16>(field, table), _mm256_set1_epi16(0xFF));
  return _mm256_slli_epi16(dark, Pos);
}

// DarkenPixel16 of sixteen pixels, field by field.
template <bool Layout565>
__attribute__((target("avx2"))) inline __m256i DarkenFields16x16(__m256i p, const ShadowFields16& f) {
  __m256i r = DarkenField16x16<Layout565 ? 11 : 10, 5>(p, f.fieldBytes[0]);
  __m256i g = DarkenField16x16<5, Layout565 ? 6 : 5>(p, f.fieldBytes[1]);
  __m256i b = DarkenField16x16<0, 5>(p, f.fieldBytes[2]);
  return _mm256_or_si256(r, _mm256_or_si256(g, b));
}

// Sixteen pixels at a time on processors with AVX2, the same steps as the eight-pixel loop
// below; returns how many pixels it did.
template <bool Layout565>
__attribute__((target("avx2"))) int ShadowGroups16Avx2(uint16_t* d, uint16_t* s, int count, const RowContext& c,
                                                         const ShadowSimd& v) {
  const __m256i key = _mm256_broadcastsi128_si256(v.key16);
  __m256i low[3], span[3];
  for (int k = 0; k < 3; k++) {
    low[k] = _mm256_broadcastsi128_si256(v.low16[k]);
    span[k] = _mm256_broadcastsi128_si256(v.span16[k]);
  }
  const bool possible = c.shadow16Possible, marks = c.shadowMarks;
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    __m256i keep = _mm256_cmpeq_epi16(p, key), shadow = _mm256_setzero_si256();
    uint32_t shadowLanes = 0;
    if (possible) {
      __m256i t[3] = {Layout565 ? p : _mm256_slli_epi16(p, 1), _mm256_slli_epi16(p, Layout565 ? 5 : 6), _mm256_slli_epi16(p, 11)};
      __m256i out = _mm256_subs_epu16(_mm256_sub_epi16(t[0], low[0]), span[0]);
      out = _mm256_or_si256(out, _mm256_subs_epu16(_mm256_sub_epi16(t[1], low[1]), span[1]));
      out = _mm256_or_si256(out, _mm256_subs_epu16(_mm256_sub_epi16(t[2], low[2]), span[2]));
      shadow = _mm256_andnot_si256(keep, _mm256_cmpeq_epi16(out, _mm256_setzero_si256()));
      keep = _mm256_or_si256(keep, shadow);
      shadowLanes = static_cast<uint32_t>(_mm256_movemask_epi8(shadow)) & 0x55555555u;  // one bit per lane
    }
    if (shadowLanes != 0 && marks) {
      // The shadow lanes of the destination darkened, and the key written into their source.
      if (c.shadowFields != nullptr) {
        old = _mm256_blendv_epi8(old, DarkenFields16x16<Layout565>(old, *c.shadowFields), shadow);
      } else {
        alignas(32) uint16_t dark[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(dark), old);
        for (uint32_t lanes = shadowLanes; lanes != 0; lanes &= lanes - 1) {
          int lane = __builtin_ctz(lanes) / 2;
          dark[lane] = ShadowDarken16(dark[lane], c);
        }
        old = _mm256_load_si256(reinterpret_cast<const __m256i*>(dark));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i), _mm256_blendv_epi8(p, key, shadow));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(p, old, keep));
  }
  return i;
}
#endif

void CopyRowKeyedShadow16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  uint16_t* s = reinterpret_cast<uint16_t*>(s8);
  const uint16_t key = c.key16;
  const bool possible = c.shadow16Possible, marks = c.shadowMarks;
  // With a shadow percent of 0 a shadow pixel leaves both the destination and its source alone.
  auto one = [&](int i) {
    uint16_t p = s[i];
    if (p == key) return;
    if (possible && FastShadow16(p, c)) {
      if (marks) Shade16(d + i, s + i, c);
    } else {
      d[i] = p;
    }
  };
  int i = 0;
#if defined(__SSE2__)
  // Groups of pixels as a keyed copy in which shadow pixels keep the destination; then only the
  // shadow lanes, if any, are darkened (here one by one, in the AVX2 loop all at once).
  const ShadowSimd& v = *c.simd;
#if defined(QIRN_AVX2_SHADOW)
  if (c.avx2) i = c.layout565 ? ShadowGroups16Avx2<true>(d, s, count, c, v) : ShadowGroups16Avx2<false>(d, s, count, c, v);
#endif
  for (; i + 8 <= count; i += 8) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i keep = _mm_cmpeq_epi16(p, v.key16);
    uint32_t shadowLanes = 0;
    if (possible) {
      __m128i shadow = _mm_andnot_si128(keep, Shadow16x8(p, v));
      keep = _mm_or_si128(keep, shadow);
      shadowLanes = static_cast<uint32_t>(_mm_movemask_epi8(shadow)) & 0x5555u;  // one bit per lane
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, p)));
    if (marks) {
      for (; shadowLanes != 0; shadowLanes &= shadowLanes - 1) {
        int lane = i + __builtin_ctz(shadowLanes) / 2;
        Shade16(d + lane, s + lane, c);
      }
    }
  }
#endif
  for (; i < count; i++) one(i);
}

// The shadow percent's darkening of one 32-bit channel, placed at each channel's byte, so that
// a darkened pixel is the OR of three lookups and its fourth byte. Every channel darkens by the
// same rule, so the table is taken from DarkenColour32 itself; rebuilt when the percent changes.
struct ShadowChannels32 {
  alignas(32) uint32_t byte[3][256];
  int32_t percent = 0;
};
ShadowChannels32 g_shadowChannels32;

const ShadowChannels32* PrepareShadowChannels32() {
  ShadowChannels32& t = g_shadowChannels32;
  if (t.percent != Shadow.percent) {
    uint32_t unused;
    for (uint32_t v = 0; v < 256; v++) {
      uint32_t dark = DarkenColour32(v | (v << 8) | (v << 16), &unused);
      for (int k = 0; k < 3; k++) t.byte[k][v] = dark & (0xFFu << (8 * k));
    }
    t.percent = Shadow.percent;
  }
  return &t;
}

// A 32-bit shadow pixel darkens the destination (its fourth byte kept) and becomes the key.
inline void Shade32(uint32_t* d, uint32_t* s, const RowContext& c) {
  const ShadowChannels32& t = *c.shadowChannels;
  uint32_t p = *d;
  *d = (p & 0xFF000000u) | t.byte[0][p & 0xFF] | t.byte[1][(p >> 8) & 0xFF] | t.byte[2][(p >> 16) & 0xFF];
  *s = c.markKey32;
}

#if defined(QIRN_AVX2_SHADOW)
// Eight pixels at a time on processors with AVX2, the same steps as the four-pixel loop below;
// returns how many pixels it did.
__attribute__((target("avx2"))) int ShadowGroups32Avx2(uint32_t* d, uint32_t* s, int count, const RowContext& c,
                                                         const ShadowSimd& v) {
  const __m256i key = _mm256_broadcastsi128_si256(v.key32), colourMask = _mm256_broadcastsi128_si256(v.colourMask32);
  const __m256i lo = _mm256_broadcastsi128_si256(v.lo32), hi = _mm256_broadcastsi128_si256(v.hi32);
  const __m256i ones = _mm256_set1_epi32(-1), byteMask = _mm256_set1_epi32(0xFF);
  const __m256i fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i mark = _mm256_set1_epi32(static_cast<int>(c.markKey32));
  const bool possible = c.shadow32Possible, marks = c.shadowMarks;
  const int* table[3] = {};
  if (marks) {
    for (int k = 0; k < 3; k++) table[k] = reinterpret_cast<const int*>(c.shadowChannels->byte[k]);
  }
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    __m256i keep = _mm256_cmpeq_epi32(_mm256_and_si256(p, colourMask), key);
    if (possible) {
      // A lane is inside the box when each of its bytes survives clamping to the bounds.
      __m256i inside = _mm256_cmpeq_epi8(_mm256_min_epu8(_mm256_max_epu8(p, lo), hi), p);
      __m256i shadow = _mm256_andnot_si256(keep, _mm256_cmpeq_epi32(inside, ones));
      if (marks && !_mm256_testz_si256(shadow, shadow)) {
        __m256i dark = _mm256_and_si256(old, fourth);
        dark = _mm256_or_si256(dark, _mm256_i32gather_epi32(table[0], _mm256_and_si256(old, byteMask), 4));
        dark = _mm256_or_si256(dark, _mm256_i32gather_epi32(table[1], _mm256_and_si256(_mm256_srli_epi32(old, 8), byteMask), 4));
        dark = _mm256_or_si256(dark, _mm256_i32gather_epi32(table[2], _mm256_and_si256(_mm256_srli_epi32(old, 16), byteMask), 4));
        old = _mm256_blendv_epi8(old, dark, shadow);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i), _mm256_blendv_epi8(p, mark, shadow));
      }
      keep = _mm256_or_si256(keep, shadow);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(p, old, keep));
  }
  return i;
}
#endif

void CopyRowKeyedShadow32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  uint32_t* s = reinterpret_cast<uint32_t*>(s8);
  const bool possible = c.shadow32Possible, marks = c.shadowMarks;
  // With a shadow percent of 0 a shadow pixel leaves both the destination and its source alone.
  auto one = [&](int i) {
    uint32_t p = s[i];
    if ((p & 0xFFFFFF) == c.key32) return;
    if (possible && FastShadow32(p, c)) {
      if (marks) Shade32(d + i, s + i, c);
    } else {
      d[i] = p;
    }
  };
  int i = 0;
#if defined(__SSE2__)
  // Groups of pixels as a keyed copy in which shadow pixels keep the destination; then only the
  // shadow lanes, if any, are darkened (here one by one, in the AVX2 loop all at once).
  const ShadowSimd& v = *c.simd;
#if defined(QIRN_AVX2_SHADOW)
  if (c.avx2) i = ShadowGroups32Avx2(d, s, count, c, v);
#endif
  const __m128i ones = _mm_set1_epi32(-1);
  for (; i + 4 <= count; i += 4) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(p, v.colourMask32), v.key32);
    uint32_t shadowLanes = 0;
    if (possible) {
      __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(p, v.lo32), v.hi32), p);
      __m128i shadow = _mm_andnot_si128(keep, _mm_cmpeq_epi32(inside, ones));
      keep = _mm_or_si128(keep, shadow);
      shadowLanes = static_cast<uint32_t>(_mm_movemask_epi8(shadow)) & 0x1111u;  // one bit per lane
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, p)));
    if (marks) {
      for (; shadowLanes != 0; shadowLanes &= shadowLanes - 1) {
        int lane = i + __builtin_ctz(shadowLanes) / 4;
        Shade32(d + lane, s + lane, c);
      }
    }
  }
#endif
  for (; i < count; i++) one(i);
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

void PrepareContext(RowContext& c, const uint8_t* palette, int bits) {
  c.layout565 = DisplayUses565();
  if (c.layout565) {
    c.rMask = 0xF800;
    c.gMask = 0x7E0;
    c.rShift = 8;
    c.gShift = 3;
  }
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
  c.shadowMarks = Shadow.percent != 0;
#if defined(QIRN_AVX2_SHADOW)
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  c.avx2 = hasAvx2;
#endif
  c.key16 = ColourKey16;
  c.key32 = ColourKeyPixel32() & 0xFFFFFF;
  c.darken = DarkenTable.table;
  c.palette = palette;
  if (palette != nullptr && bits == 16) PackPalette16(c.packed, palette, c.layout565);
}

}  // namespace

void BlitKeyed(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, uint8_t* source,
               int sourceX, int sourceY, int sourceStride, int sourceHeight, int width, int height,
               int pitch, const uint8_t* palette, int shadow, int percent) {
  int bits = GetScreenBits();
  if (bits == 8) palette = nullptr;
  int sourceBytes = palette != nullptr ? 1 : bits / 8;
  BlitPlan plan;
  if (!PlanBlit(plan, destination, x, y, clipWidth, clipHeight, source, sourceX, sourceY, sourceStride,
                sourceHeight, width, height, pitch, sourceBytes))
    return;
  SetDarkenTable(percent);
  RowContext c;
  PrepareContext(c, palette, bits);
  RowCopier copier = nullptr;
  if (bits == 8) {
    copier = CopyRowKeyed8;
  } else if (palette != nullptr) {
    if (shadow) {
      copier = bits == 16 ? CopyRowPaletteShadow16 : CopyRowPaletteShadow32;
      c.keyIndex = FindKeyIndex(c, bits);
    } else {
      copier = bits == 16 ? CopyRowPaletteKeyed16 : CopyRowPaletteKeyed32;
    }
  } else if (bits == 16) {
    if (!shadow) copier = percent == 0 ? CopyRowKeyed16 : CopyRowDarkenKeyed16;
    else copier = percent == 0 ? CopyRowKeyedShadow16 : CopyRowDarkenShadow16;
    if (copier == CopyRowKeyedShadow16 && c.shadowMarks) c.shadowFields = PrepareShadowFields16(c);
  } else if (bits == 32) {
    if (!shadow) copier = percent == 0 ? CopyRowKeyed32 : CopyRowDarkenKeyed32;
    else copier = percent == 0 ? CopyRowKeyedShadow32 : CopyRowDarkenShadow32;
    if (copier == CopyRowKeyedShadow32 && c.shadowMarks) {
      c.shadowChannels = PrepareShadowChannels32();
      c.markKey32 = ColourKeyPixel32();
    }
  }
  if (copier == nullptr) return;
  const ShadowSimd simd(c);
  c.simd = &simd;
  RunRows(plan, pitch, bits / 8, copier, c);
}

void BlitOpaque(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, const uint8_t* source,
                int sourceX, int sourceY, int sourceStride, int sourceHeight, int width, int height,
                int pitch, const uint8_t* palette, int percent) {
  int bits = GetScreenBits();
  if (bits == 8) palette = nullptr;
  int sourceBytes = palette != nullptr ? 1 : bits / 8;
  BlitPlan plan;
  // The opaque copiers only read the source.
  uint8_t* src = const_cast<uint8_t*>(source);
  if (!PlanBlit(plan, destination, x, y, clipWidth, clipHeight, src, sourceX, sourceY, sourceStride,
                sourceHeight, width, height, pitch, sourceBytes))
    return;
  SetDarkenTable(percent);
  RowContext c;
  PrepareContext(c, palette, bits);
  RowCopier copier = nullptr;
  if (bits == 8) {
    copier = CopyRowPlain;
  } else if (palette != nullptr) {
    copier = bits == 16 ? CopyRowPalette16 : CopyRowPalette32;
  } else if (bits == 16) {
    copier = percent == 0 ? CopyRowPlain : CopyRowDarken16;
  } else if (bits == 32) {
    copier = percent == 0 ? CopyRowPlain : CopyRowDarken32;
  }
  if (copier == nullptr) return;
  RunRows(plan, pitch, bits / 8, copier, c);
}
