/*
 * Changes the pixels of a rectangle or a whole frame directly in the caller's buffer. Greying,
 * darkening and tinting first work out a 256-entry table, which the row loops then look up for
 * each byte or channel. Two things outlive a call, both held in g_effects: the tint tables,
 * rebuilt when a colour byte or the strength changes, and the position of the screen transition,
 * which its moving kinds advance with each call. ResetEffects puts both back to their starting
 * values.
 */
#include "core/bytes.h"
#include "graphics/effects.h"

#include <algorithm>
#include <cstring>

#include "core/options.h"
#include "graphics/clip.h"
#include "graphics/pixels.h"

const uint8_t GreyRamp[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 17, 19, 21,
                              23, 24, 24, 25, 25, 26, 27, 27, 28, 29, 29, 30, 31, 31, 32, 32};

namespace {

struct TintTable {
  uint8_t entries[256];
  // Needed because a fresh table has colour 0 and strength 0: without the flag, a first request
  // for just those values would match and use the unfilled entries.
  bool built = false;
  uint8_t colour = 0;
  int32_t strength = 0;
};

struct EffectsState {
  TintTable tint[3];
  int32_t transitionPhase = 0;
};
EffectsState g_effects;


inline uint8_t Saturate(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }


}  // namespace

void ResetEffects() { g_effects = EffectsState{}; }

// count is the span in pixels, not the number of writes: 6 writes places 0, 2 and 4, while 5
// writes 0 and 2 and leaves place 4 alone.
void FillAlternate8(uint8_t* start, uint8_t value, int count) {
  for (int i = 0; i < count / 2; i++) start[2 * i] = value;
}
void FillAlternate16(uint16_t* start, uint16_t value, int count) {
  for (int i = 0; i < count / 2; i++) start[2 * i] = value;
}
void FillAlternate32(uint32_t* start, uint32_t value, int count) {
  for (int i = 0; i < count / 2; i++) start[2 * i] = value;
}

void DitherRect(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, int width, int height,
                uint32_t colour, int pitch) {
  if (destination == nullptr || !ClipRect(x, y, width, height, clipWidth, clipHeight)) return;
  const int bits = GetScreenBits();
  uint32_t value = colour;
  if (bits == 16) value = colour == 1 ? LightGrey16(DisplayUses565()) : 1;
  if (bits == 32) value = colour == 1 ? LIGHT_GREY_32 : 1;
  for (int r = y; r < y + height; r++) {
    // Starting one column later when x + r is odd keeps neighbouring rectangles in step: x = 3 in
    // row 2 starts at column 4, in row 3 at column 3.
    uint8_t* row = destination + static_cast<size_t>(r) * pitch;
    // The pattern stays fixed to the buffer: every pixel of the rectangle whose column plus row
    // is even, up to and including the rectangle's last column.
    for (int c = x + ((x + r) & 1); c < x + width; c += 2) {
      if (bits == 8) row[c] = static_cast<uint8_t>(value);
      else if (bits == 16) Store16(row + c * 2, static_cast<uint16_t>(value));
      else if (bits == 32) Store32(row + c * 4, value);
    }
  }
}

// value fills single bytes, not pixels, so in 16 bits a value of 0x12 gives the pixel 0x1212.
void FillRectBytes(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, int width, int height,
                   uint8_t value, int pitch) {
  if (destination == nullptr || !ClipRect(x, y, width, height, clipWidth, clipHeight)) return;
  const int bpp = GetBytesPerPixel();
  for (int r = y; r < y + height; r++)
    std::memset(destination + static_cast<size_t>(r) * pitch + static_cast<size_t>(x) * bpp, value,
                static_cast<size_t>(width) * bpp);
}

// map needs an entry for every byte value, 256 in all, since the byte itself is the index.
void RemapBytes(uint8_t* bytes, const uint8_t* map, int count) {
  for (int i = 0; i < count; i++) bytes[i] = map[bytes[i]];
}

void GreyArea8(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, int width, int height,
               int percent, int pitch) {
  // Outside 0..100 the ramp index would leave the ramp.
  percent = std::clamp(percent, 0, 100);
  uint8_t map[256];
  for (int v = 0; v < 256; v++) {
    const uint8_t* c = CurrentPalette + v * 3;
    int luminance = (30 * c[0] + 59 * c[1] + 11 * c[2]) / 4;
    // The weights add up to 100, so white gives 25500 / 4 = 6375, and 6375 / 204 = 31, the last
    // ramp place. At 50 percent white gives 3187 / 204 = 15 and takes GreyRamp[16], index 23.
    // Bright colours take the front of the ramp and black its last entry.
    int k = luminance * percent / 100 / 204;
    map[v] = GreyRamp[31 - k];
  }
  if (destination == nullptr || !ClipRect(x, y, width, height, clipWidth, clipHeight)) return;
  for (int r = y; r < y + height; r++) RemapBytes(destination + static_cast<size_t>(r) * pitch + x, map, width);
}

void DarkenRect(uint8_t* destination, int x, int y, int width, int height, int stride, int bytesPerPixel,
                int percent) {
  if (destination == nullptr || percent == 0 || width < 1 || height < 1 || x < 0 || y < 0) return;
  // The factor runs from 0 (black) to 600 (six times as bright). At percent -100 it is 200: a
  // channel of 100 becomes 200, and one of 200 is capped at 255.
  const int factor = 100 - std::clamp(percent, -500, 100);
  uint8_t table[256];
  for (int i = 0; i < 256; i++) table[i] = static_cast<uint8_t>(std::min(255, i * factor / 100));
  const size_t rowBytes = static_cast<size_t>(stride) * bytesPerPixel;
  if (bytesPerPixel == 4) {
    const uint32_t key = ColourKeyPixel32() & 0xFFFFFF;
    for (int r = y; r < y + height; r++) {
      uint8_t* p = destination + r * rowBytes + static_cast<size_t>(x) * 4;
      for (int i = 0; i < width; i++, p += 4) {
        if ((Load32(p) & 0xFFFFFF) == key) continue;
        p[0] = table[p[0]];
        p[1] = table[p[1]];
        p[2] = table[p[2]];
        p[3] = 0;
      }
    }
  } else if (bytesPerPixel == 2) {
    const bool layout565 = DisplayUses565();
    for (int r = y; r < y + height; r++) {
      uint8_t* p = destination + r * rowBytes + static_cast<size_t>(x) * 2;
      for (int i = 0; i < width; i++, p += 2) {
        uint16_t v = Load16(p);
        if (v == ColourKey16) continue;
        // Each channel is moved to the top of a byte so that one table serves both layouts: a full
        // blue of 31 is looked up as 248, and at 50 percent gives 124. PackRgb16 then brings the
        // results back to the layout in force.
        int b = table[(v & 0x1F) << 3];
        int g = table[layout565 ? (v & 0x7E0) >> 3 : (v & 0x3E0) >> 2];
        int red = table[layout565 ? (v & 0xF800) >> 8 : (v & 0x7C00) >> 7];
        Store16(p, PackRgb16(red, g, b, layout565));
      }
    }
  }
}

// Fills one table for each colour byte and skips those already made for the same byte and
// strength. The strength is compared as passed in, before clamping.
void SetTintTables(const uint8_t* colourBytes, int strength) {
  const int p = std::clamp(strength, -500, 100);
  for (int k = 0; k < 3; k++) {
    TintTable& t = g_effects.tint[k];
    if (t.built && t.colour == colourBytes[k] && t.strength == strength) continue;
    // Strength 25 toward 100 turns 200 into (75 * 200 + 25 * 100) / 100 = 175. A negative strength
    // moves away from the colour and can leave the byte range, 300 for instance at -100 with the
    // same values, so the result is saturated.
    for (int v = 0; v < 256; v++) t.entries[v] = Saturate(((100 - p) * v + p * colourBytes[k]) / 100);
    t.built = true;
    t.colour = colourBytes[k];
    t.strength = strength;
  }
}

void TintArea32(uint8_t* destination, int stride, int x, int y, int width, int height, uint32_t colour,
                int strength) {
  const uint8_t bytes[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour >> 16)};
  // The tables are set before the checks, so they change even when the call draws nothing.
  SetTintTables(bytes, strength);
  if (GetScreenBits() != 32 || destination == nullptr || width < 1 || height < 1 || x < 0 || y < 0) return;
  const uint32_t key = ColourKeyPixel32() & 0xFFFFFF;
  const uint8_t* t0 = g_effects.tint[0].entries;
  const uint8_t* t1 = g_effects.tint[1].entries;
  const uint8_t* t2 = g_effects.tint[2].entries;
  for (int r = y; r < y + height; r++) {
    uint8_t* p = destination + (static_cast<size_t>(r) * stride + x) * 4;
    for (int i = 0; i < width; i++, p += 4) {
      uint32_t v = Load32(p);
      if ((v & 0xFFFFFF) == key || IsShadowColour32(ColourOfPixel32(v))) continue;
      p[0] = t0[p[0]];
      p[1] = t1[p[1]];
      p[2] = t2[p[2]];
    }
  }
}

// Works through the rectangle in destination pixels and finds the source place for each. A key
// pixel on either side leaves the destination as it is; the shadow test looks at the destination
// alone. Both buffers must hold pixels of the screen's depth.
void BlendArea(uint8_t* destination, int stride, int x, int y, int width, int height, const uint8_t* source,
               int sourceX, int sourceY, int sourceStride, int sourceHeight, int weight) {
  // A full weight would write the destination back unchanged. With weight 7500, a destination
  // channel of 200 and a source channel of 100 give (1500000 + 250000) / 10000 = 175.
  if (weight == 10000 || destination == nullptr || source == nullptr) return;
  if (width < 1 || height < 1 || x < 0 || y < 0) return;
  weight = std::clamp(weight, 0, 10000);
  const int bits = GetScreenBits();
  if (bits != 16 && bits != 32) return;
  const int bpp = bits / 8;
  const bool layout565 = DisplayUses565();
  const uint32_t key32 = ColourKeyPixel32() & 0xFFFFFF;
  const int other = 10000 - weight;
  for (int r = 0; r < height; r++) {
    int sy = sourceY + r;
    if (sy < 0 || sy >= sourceHeight) continue;
    uint8_t* d = destination + (static_cast<size_t>(y + r) * stride + x) * bpp;
    for (int i = 0; i < width; i++, d += bpp) {
      int sx = sourceX + i;
      if (sx < 0 || sx >= sourceStride) continue;
      const uint8_t* s = source + (static_cast<size_t>(sy) * sourceStride + sx) * bpp;
      if (bits == 16) {
        uint16_t dv = Load16(d), sv = Load16(s);
        if (dv == ColourKey16 || sv == ColourKey16 || IsShadowPixel16(dv)) continue;
        uint32_t dc = Table16To32[dv], sc = Table16To32[sv];
        int ch[3];
        for (int k = 0; k < 3; k++)
          ch[k] = std::min(255, (weight * static_cast<int>((dc >> (8 * k)) & 0xFF) +
                                 other * static_cast<int>((sc >> (8 * k)) & 0xFF)) / 10000);
        Store16(d, PackRgb16(ch[0], ch[1], ch[2], layout565));
      } else {
        uint32_t dv = Load32(d), sv = Load32(s);
        if ((dv & 0xFFFFFF) == key32 || (sv & 0xFFFFFF) == key32 || IsShadowColour32(ColourOfPixel32(dv))) continue;
        for (int k = 0; k < 3; k++) d[k] = static_cast<uint8_t>(std::min(255, (weight * d[k] + other * s[k]) / 10000));
      }
    }
  }
}

namespace {
// Scales bytes 0 to 2 and leaves byte 3 alone. A percent outside 0..100 can push the result past
// either end, which Saturate catches.
inline void Scale3(uint8_t* p, int numerator, int denominator) {
  for (int k = 0; k < 3; k++) p[k] = Saturate(p[k] * numerator / denominator);
}
}  // namespace

int ApplyScreenTransition(uint8_t* buffer, int width, int height, int pitch, int percent, int running) {
  if (GetScreenBits() != 32) return 0;
  if (!running) {
    // The three moving kinds share this position, so a call with running 0 is what starts the next
    // transition from its beginning.
    g_effects.transitionPhase = 0;
    return 0;
  }
  if (Options.fade_type > 3 || Options.fade_type < 0) return 1;
  // These minimum sizes keep the steps below from being zero: width / 20 is at least 1 and height
  // / 30 at least 3, and two rows or more remain between the bars.
  if (buffer == nullptr || width < 20 || height < 92) return 1;
  const int top = 45, bottom = height - 46;  // bars of 45 rows stay as they are
  int& phase = g_effects.transitionPhase;
  auto px = [&](int c, int r) { return buffer + static_cast<size_t>(r) * pitch + static_cast<size_t>(c) * 4; };
  switch (Options.fade_type) {
    case 0:
      for (int r = top; r <= bottom; r++)
        for (int c = 0; c < width; c++) Scale3(px(c, r), 95, 100);
      return 1;
    case 1:
      for (int r = top; r <= bottom; r++)
        for (int c = r == top ? phase : phase + 10; c < width; c += 20) Scale3(px(c, r), 100 - percent, 100);
      phase = (phase + 1) % 20;
      return 1;
    case 2: {
      const int band = width / 20;
      for (int r = top; r <= bottom; r++)
        for (int k = 0; k < band; k++) Scale3(px((phase + k) % width, r), 100 - percent, 100);
      phase += band;
      // One subtraction is enough, as a step is at most a twentieth of the width. At 640 pixels
      // the band is 32 wide and is back at column 0 after 20 calls.
      if (phase >= width) phase -= width;
      return 1;
    }
    default: {
      const int rings = height / 30;
      for (int k = 0; k < rings; k++) {
        int inset = phase + k;
        int r0 = top + inset, r1 = bottom - inset, c0 = inset, c1 = width - 1 - inset;
        if (r0 > r1 || c0 > c1) break;
        for (int c = c0; c <= c1; c++) {
          // percent is what remains of the brightness here, while the two kinds above take it away
          // from 100.
          Scale3(px(c, r0), percent, 100);
          // A ring shrunk to one row or column must not be scaled twice. The corners belong to the
          // rows, so the side loop leaves out r0 and r1.
          if (r1 != r0) Scale3(px(c, r1), percent, 100);
        }
        for (int r = r0 + 1; r < r1; r++) {
          Scale3(px(c0, r), percent, 100);
          if (c1 != c0) Scale3(px(c1, r), percent, 100);
        }
      }
      phase += rings;
      // This kind ends by itself. At a height of 480 it draws 16 rings per call with a limit of
      // 217: the 13th call brings the phase to 208, 208 + 16 passes the limit, and 0 is returned.
      if (phase + rings > (height - 45) / 2) {
        phase = 0;
        return 0;
      }
      return 1;
    }
  }
}
