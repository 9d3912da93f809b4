// Shared set-up for the graphics tests: a display of a chosen depth and 16-bit layout, and
// small pixel buffers with a pitch wider than their rows.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "graphics/blit.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"

namespace gfxtest {

struct Mode {
  int bits;
  bool layout565;
};

inline std::string ModeName(const Mode& m) {
  return std::to_string(m.bits) + (m.bits == 16 ? (m.layout565 ? "_565" : "_555") : "");
}

// Sets up the globals as the display set-up would for this depth and layout.
inline void UseMode(const Mode& m) {
  ResetOptions();
  ResetPixels();
  ResetDarkenTable();
  Display = DisplayState{};
  Entry.FullScreen = m.layout565 ? 1 : 0;
  Display.GreenMask = m.layout565 ? 0x7E0 : 0x3E0;
  VideoMode = m.bits == 8 ? 0 : (m.bits == 16 ? 1 : 2);
  BuildDisplayColourTables(m.layout565);
}

inline void SetKey(uint8_t r, uint8_t g, uint8_t b) {
  Options.transparency[0] = r;
  Options.transparency[1] = g;
  Options.transparency[2] = b;
  ColourKey8 = r;
  ColourKey32 = r | (g << 8) | (b << 16);
  BuildDisplayColourTables(DisplayUses565());
}

// A pixel buffer of w x h pixels whose rows are `pitch` bytes apart.
struct Buffer {
  int w = 0, h = 0, bpp = 0, pitch = 0;
  std::vector<uint8_t> bytes;
  Buffer(int width, int height, int bytesPerPixel, int extraBytes = 0)
      : w(width), h(height), bpp(bytesPerPixel), pitch(width * bytesPerPixel + extraBytes),
        bytes(static_cast<size_t>(pitch) * height + 64, 0xCD) {}
  uint8_t* data() { return bytes.data(); }
  uint8_t* at(int x, int y) { return bytes.data() + static_cast<size_t>(y) * pitch + x * bpp; }
  uint32_t get(int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, at(x, y), bpp);
    return v;
  }
  void set(int x, int y, uint32_t v) { std::memcpy(at(x, y), &v, bpp); }
  void fill(uint32_t v) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) set(x, y, v);
  }
  // The bytes outside the rows' pixels (the pitch's padding and the guard at the end).
  bool PaddingUntouched() {
    for (int y = 0; y < h; y++)
      for (int i = w * bpp; i < pitch; i++)
        if (bytes[static_cast<size_t>(y) * pitch + i] != 0xCD) return false;
    for (size_t i = static_cast<size_t>(pitch) * h; i < bytes.size(); i++)
      if (bytes[i] != 0xCD) return false;
    return true;
  }
};

// 16-bit packing written out from the layouts' bit positions.
inline uint16_t Pack565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }
inline uint16_t Pack555(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)); }
inline uint32_t Pixel32(int r, int g, int b, int x = 0) {
  return static_cast<uint32_t>(b | (g << 8) | (r << 16) | (x << 24));
}
// A colour r, g, b as a pixel of the mode.
inline uint32_t PixelOf(const Mode& m, int r, int g, int b) {
  if (m.bits == 32) return Pixel32(r, g, b);
  if (m.bits == 16) return m.layout565 ? Pack565(r, g, b) : Pack555(r, g, b);
  return static_cast<uint32_t>(r);
}

inline const Mode kDeepModes[] = {{16, true}, {16, false}, {32, false}};
inline const Mode kAllModes[] = {{8, false}, {16, true}, {16, false}, {32, false}};

}  // namespace gfxtest
