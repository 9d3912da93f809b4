// The row converters that pictures and animation frames go through, against the packing
// written out pixel by pixel: every palette index, and 24-bit rows of every length around the
// converters' step sizes, from unaligned sources held in buffers of exactly their size (so
// AddressSanitizer sees any read past a row), with guard bytes after the destination.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/formats/formats.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kGuard = 0xCD;

// The packing of one colour R, G, B into the 16-bit layouts, bit by bit.
uint16_t Reference16(int r, int g, int b, bool layout565) {
  return layout565 ? static_cast<uint16_t>((b >> 3) + ((g >> 2) << 5) + ((r >> 3) << 11))
                   : static_cast<uint16_t>((b >> 3) + ((g >> 3) << 5) + ((r >> 3) << 10));
}

// Colour k of a table that runs every channel through all 256 values (in different orders, so
// neighbouring pixels differ in every channel) and starts with the values at the fields' edges.
void TableColour(int k, uint8_t* r, uint8_t* g, uint8_t* b) {
  static const uint8_t kEdges[][3] = {{0, 0, 0},   {255, 255, 255}, {7, 3, 7},   {8, 4, 8},
                                      {248, 252, 248}, {247, 251, 247}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const int edges = static_cast<int>(sizeof kEdges / sizeof kEdges[0]);
  if (k % 300 < edges) {
    *r = kEdges[k % 300][0], *g = kEdges[k % 300][1], *b = kEdges[k % 300][2];
    return;
  }
  *r = static_cast<uint8_t>(k);
  *g = static_cast<uint8_t>(k * 7 + 3);
  *b = static_cast<uint8_t>(255 - k * 13);
}

Bytes Palette() {
  Bytes rgb(768);
  for (int i = 0; i < 256; i++) TableColour(i * 11 + 5, &rgb[3 * i], &rgb[3 * i + 1], &rgb[3 * i + 2]);
  return rgb;
}

// Every index, in an order with all 256 of them, then a few counts that end mid-step.
Bytes Indices(int count, int offset) {
  Bytes s(static_cast<size_t>(count) + offset);
  for (int i = 0; i < count; i++) s[offset + i] = static_cast<uint8_t>(i * 167 + 31);
  return s;
}

struct Case {
  int count;
  int offset;  // bytes before the row in its buffer, to misalign it
};
const Case kCases[] = {{0, 0}, {1, 0}, {3, 1}, {4, 0}, {5, 2}, {7, 1}, {8, 0}, {9, 3}, {15, 1}, {16, 0},
                       {17, 2}, {23, 3}, {24, 1}, {31, 0}, {33, 1}, {47, 2}, {63, 1}, {65, 3}, {97, 2},
                       {256, 0}, {256, 1}, {1021, 3}, {1024, 2}};

TEST(PixelRowsTest, PaletteRowsGiveEveryIndexItsPackedColour) {
  const Bytes palette = Palette();
  for (bool layout565 : {true, false}) {
    UseMode({16, layout565});
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::to_string(c.count) + "+" + std::to_string(c.offset) + (layout565 ? " 565" : " 555"));
      Bytes src = Indices(c.count, c.offset);
      std::vector<uint16_t> out(static_cast<size_t>(c.count) + 3, 0xCDCD);
      ConvertPaletteRowTo16(out.data(), src.data() + c.offset, c.count, palette.data());
      for (int i = 0; i < c.count; i++) {
        const uint8_t* p = &palette[3 * src[c.offset + i]];
        ASSERT_EQ(out[i], Reference16(p[0], p[1], p[2], layout565)) << "pixel " << i;
      }
      for (int i = c.count; i < c.count + 3; i++) ASSERT_EQ(out[i], 0xCDCD) << "past the row";
    }
  }
  UseMode({32, false});
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.count) + "+" + std::to_string(c.offset));
    Bytes src = Indices(c.count, c.offset);
    Bytes out(4 * static_cast<size_t>(c.count) + 8, kGuard);
    ConvertPaletteRowTo32(out.data() + 1, src.data() + c.offset, c.count, palette.data());  // unaligned
    ASSERT_EQ(out[0], kGuard);
    for (int i = 0; i < c.count; i++) {
      const uint8_t* p = &palette[3 * src[c.offset + i]];
      const uint8_t expect[4] = {p[2], p[1], p[0], 100};
      ASSERT_EQ(0, std::memcmp(&out[1 + 4 * i], expect, 4)) << "pixel " << i;
    }
    for (size_t i = 1 + 4 * static_cast<size_t>(c.count); i < out.size(); i++) ASSERT_EQ(out[i], kGuard) << "past the row";
  }
}

// A row of stored pixels B, G, R, exactly as long as it is (plus the misaligning offset).
Bytes Bgr24Row(int count, int offset) {
  Bytes s(3 * static_cast<size_t>(count) + offset, kGuard);
  for (int i = 0; i < count; i++) {
    uint8_t r, g, b;
    TableColour(i, &r, &g, &b);
    uint8_t* p = &s[offset + 3 * static_cast<size_t>(i)];
    p[0] = b, p[1] = g, p[2] = r;
  }
  return s;
}

TEST(PixelRowsTest, Bgr24RowsPackEveryPixelAsTheLayoutsSay) {
  // Once on the widest loops this processor has and once without AVX-512.
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "AVX-512 allowed" : "without AVX-512");
    AllowRowConvertAvx512(wide);
    for (bool layout565 : {true, false})
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.count) + "+" + std::to_string(c.offset) + (layout565 ? " 565" : " 555"));
        Bytes src = Bgr24Row(c.count, c.offset);
        std::vector<uint16_t> out(static_cast<size_t>(c.count) + 9, 0xCDCD);
        ConvertBgr24RowTo16(out.data() + 1, src.data() + c.offset, c.count, layout565);
        ASSERT_EQ(out[0], 0xCDCD);
        for (int i = 0; i < c.count; i++) {
          const uint8_t* p = &src[c.offset + 3 * static_cast<size_t>(i)];
          ASSERT_EQ(out[1 + i], Reference16(p[2], p[1], p[0], layout565)) << "pixel " << i;
        }
        for (size_t i = 1 + c.count; i < out.size(); i++) ASSERT_EQ(out[i], 0xCDCD) << "past the row";
      }
    // Rows of B, G, R, x (the JPEG library's output) pack the same way.
    for (bool layout565 : {true, false})
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.count) + "+" + std::to_string(c.offset) + (layout565 ? " 565 from 4 bytes" : " 555 from 4 bytes"));
        Bytes src(4 * static_cast<size_t>(c.count) + c.offset, kGuard);
        for (int i = 0; i < c.count; i++) {
          uint8_t r, g, b;
          TableColour(i, &r, &g, &b);
          uint8_t* p = &src[c.offset + 4 * static_cast<size_t>(i)];
          p[0] = b, p[1] = g, p[2] = r, p[3] = static_cast<uint8_t>(i * 37);
        }
        std::vector<uint16_t> out(static_cast<size_t>(c.count) + 9, 0xCDCD);
        ConvertBgrxRowTo16(out.data() + 1, src.data() + c.offset, c.count, layout565);
        ASSERT_EQ(out[0], 0xCDCD);
        for (int i = 0; i < c.count; i++) {
          const uint8_t* p = &src[c.offset + 4 * static_cast<size_t>(i)];
          ASSERT_EQ(out[1 + i], Reference16(p[2], p[1], p[0], layout565)) << "pixel " << i;
        }
        for (size_t i = 1 + c.count; i < out.size(); i++) ASSERT_EQ(out[i], 0xCDCD) << "past the row";
      }
    for (uint8_t fourth : {uint8_t{0x64}, uint8_t{0}})
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.count) + "+" + std::to_string(c.offset) + " x=" + std::to_string(fourth));
        Bytes src = Bgr24Row(c.count, c.offset);
        Bytes out(4 * static_cast<size_t>(c.count) + 40, kGuard);
        ConvertBgr24RowTo32(out.data() + 3, src.data() + c.offset, c.count, fourth);
        for (int i = 0; i < 3; i++) ASSERT_EQ(out[i], kGuard);
        for (int i = 0; i < c.count; i++) {
          const uint8_t* p = &src[c.offset + 3 * static_cast<size_t>(i)];
          const uint8_t expect[4] = {p[0], p[1], p[2], fourth};
          ASSERT_EQ(0, std::memcmp(&out[3 + 4 * static_cast<size_t>(i)], expect, 4)) << "pixel " << i;
        }
        for (size_t i = 3 + 4 * static_cast<size_t>(c.count); i < out.size(); i++) ASSERT_EQ(out[i], kGuard) << "past the row";
      }
    AllowRowConvertAvx512(true);
  }
}

}  // namespace
