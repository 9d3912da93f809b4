/*
 * Tests the two scaling blitters by drawing sources whose pixels tell their own row and column, so
 * that each destination pixel shows where it was read. Scales are in ten-thousandths: 5000 is half
 * size, 10000 natural size and 20000 double. BlitZoomed scales about an anchor point and takes a
 * key switch and a palette; BlitShrunk picks rows and columns at a fixed step and is also told the
 * destination's height. The tests start in a 32-bit mode with blue as the key, and some then
 * choose another mode.
 */
#include <gtest/gtest.h>

#include "graphics/scaled.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

// A 32-bit source whose pixel at (c, r) holds r << 8 | c (never the key 0,0,255).
Buffer Coordinates(int w, int h) {
  Buffer s(w, h, 4);
  // The bit 0x100000 keeps even pixel (0, 0) from being 0, the value the destinations are cleared
  // to, so a 0 there means not drawn.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) s.set(x, y, static_cast<uint32_t>((y << 8) | x | 0x100000));
  return s;
}
// Row and column have eight bits each, so sources read back this way must stay within 256 x 256.
int RowOf(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int ColumnOf(uint32_t p) { return static_cast<int>(p & 0xFF); }

struct ScaledTest : ::testing::Test {
  void SetUp() override {
    UseMode({32, false});
    SetKey(0, 0, 255);
  }
  void TearDown() override { ResetPixels(); }
};

// Anchor (10, 20) lands at (5, 10). Its column shows source column 10, but its row shows 19, the
// one above the anchor, and the neighbours step by two from there: 17, 19, 21.
TEST_F(ScaledTest, ZoomAtHalfScaleKeepsTheAnchor) {
  Buffer s = Coordinates(40, 40);
  Buffer d(100, 100, 4);
  d.fill(0);
  BlitZoomed(d.data(), 0, 0, 0, 0, 40, 40, s.data(), 100, 5000, d.pitch, 0, nullptr, 10, 20);
  EXPECT_EQ(RowOf(d.get(5, 10)), 19);
  EXPECT_EQ(RowOf(d.get(5, 11)), 21);
  EXPECT_EQ(RowOf(d.get(5, 9)), 17);
  EXPECT_EQ(ColumnOf(d.get(5, 10)), 10);
  EXPECT_EQ(ColumnOf(d.get(6, 10)), 12);
  EXPECT_EQ(d.get(20, 0), 0u);  // 20 x 20 drawn
  EXPECT_NE(d.get(19, 19), 0u);
  EXPECT_EQ(d.get(19, 20), 0u);
}

// At twice the size the anchor's own row and column are shown three times (the pass upward
// and the pass downward both start on them); every other one twice.
TEST_F(ScaledTest, ZoomAtDoubleScaleFollowsTheMaps) {
  // The anchor lands at (20, 40). Row 40 shows source row 19, as at half scale, so 39 to 41 are
  // the tripled rows; column 20 shows column 10, so 19 to 21 are the tripled columns.
  Buffer s = Coordinates(40, 40);
  Buffer d(100, 100, 4);
  d.fill(0);
  BlitZoomed(d.data(), 0, 0, 0, 0, 40, 40, s.data(), 100, 20000, d.pitch, 0, nullptr, 10, 20);
  struct Row {
    int destination, source;
  } rows[] = {{36, 17}, {37, 18}, {38, 18}, {39, 19}, {40, 19}, {41, 19}, {42, 20}, {43, 20}, {44, 21}};
  for (const Row& r : rows) EXPECT_EQ(RowOf(d.get(20, r.destination)), r.source) << r.destination;
  Row columns[] = {{17, 9}, {18, 9}, {19, 10}, {20, 10}, {21, 10}, {22, 11}, {23, 11}};
  for (const Row& c : columns) EXPECT_EQ(ColumnOf(d.get(c.destination, 40)), c.source) << c.destination;
}

TEST_F(ScaledTest, ZoomWithAnchorAtTheTopReadsNoRowAboveTheSource) {
  // Exactly sized source: a read above it would be caught by the address sanitizer.
  std::vector<uint8_t> exact(4 * 4 * 4);
  for (int i = 0; i < 16; i++) {
    uint32_t v = static_cast<uint32_t>(0x100000 | ((i / 4) << 8) | (i % 4));
    std::memcpy(exact.data() + i * 4, &v, 4);
  }
  Buffer d(20, 20, 4);
  d.fill(0);
  BlitZoomed(d.data(), 0, 0, 0, 0, 4, 4, exact.data(), 20, 20000, d.pitch, 0, nullptr, 0, 0);
  // Row "anchor y - 1" is -1 here: it is held at row 0, so rows 0 to 3 show row 0.
  const int expectRows[8] = {0, 0, 0, 0, 1, 1, 2, 2};
  for (int r = 0; r < 8; r++) EXPECT_EQ(RowOf(d.get(0, r)), expectRows[r]) << r;
  EXPECT_EQ(ColumnOf(d.get(0, 0)), 0);
  EXPECT_EQ(ColumnOf(d.get(7, 0)), 3);
}

// The anchor (16, 16) is one past the last row and column of the source, so both lookups start at
// its edge. The places cut the image at the left, top and right, and the second, 24 pixels wide at
// x = -30, misses the buffer altogether. The last scale makes 16 * 2000000000, which does not fit
// in 32 bits.
TEST_F(ScaledTest, ZoomClippedAtEveryEdgeStaysInsideBothBuffers) {
  std::vector<uint8_t> exact(16 * 16 * 4, 0x11);
  struct Case {
    int x, y, scale;
  } cases[] = {{-10, -10, 20000}, {-30, 5, 15000}, {15, 15, 30000}, {-3, -3, 7000}, {-5, 0, 2000000000}};
  for (const Case& c : cases) {
    Buffer d(24, 480, 4);  // the screen's height bounds the zoom at the bottom
    d.fill(0);
    BlitZoomed(d.data(), c.x, c.y, 0, 0, 16, 16, exact.data(), 24, c.scale, d.pitch, 0, nullptr, 16, 16);
    EXPECT_TRUE(d.PaddingUntouched()) << c.x << "," << c.y;
  }
}

// With the anchor at 0 the row above it must be held at the window's first row, 4. Row 3 exists in
// the source, so reading it would go unnoticed but for the row check below.
TEST_F(ScaledTest, WindowInsideTheSourceReadsOnlyTheSource) {
  // An 8 x 8 source held in exactly its bytes, drawn from its window at (4, 4).
  std::vector<uint32_t> source(8 * 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) source[y * 8 + x] = static_cast<uint32_t>((y << 8) | x | 0x100000);
  uint8_t* s = reinterpret_cast<uint8_t*>(source.data());
  for (int scale : {5000, 20000}) {
    Buffer d(64, 64, 4);
    d.fill(0);
    BlitZoomed(d.data(), 0, 0, 4, 4, 8, 8, s, 64, scale, d.pitch, 0, nullptr, 0, 0);
    // Drawn from (32, 32) so that it does not cover the zoomed image, which is at most 16 pixels
    // wide and high.
    BlitShrunk(d.data(), 32, 32, 4, 4, 8, 8, s, 64, 64, scale, d.pitch, 0);
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        uint32_t p = d.get(x, y);
        if (p == 0) continue;
        EXPECT_GE(RowOf(p), 4) << scale << " " << x << "," << y;
        EXPECT_GE(ColumnOf(p), 4) << scale << " " << x << "," << y;
      }
  }
}

// At 10000 the key pixel is left out although the keyed argument is 0. A black source pixel
// darkens what lies under it by Shadow.percent, here from 100 to 50.
TEST_F(ScaledTest, ZoomAtNaturalSizeIsTheKeyedShadowBlit) {
  Shadow.percent = 50;
  Buffer s(2, 1, 4), d(2, 1, 4);
  s.set(0, 0, Pixel32(0, 0, 255));  // key
  s.set(1, 0, 0);                   // shadow (black)
  d.fill(Pixel32(100, 100, 100));
  BlitZoomed(d.data(), 0, 0, 0, 0, 2, 1, s.data(), 2, 10000, d.pitch, 0, nullptr, 0, 0);
  EXPECT_EQ(d.get(0, 0), Pixel32(100, 100, 100));
  EXPECT_EQ(d.get(1, 0), Pixel32(50, 50, 50));
}

// 641 is one column more than the screen has. The source is sized for four bytes a pixel, enough
// for each depth, and its bytes are not 0, so a drawn pixel would show at (0, 0).
TEST_F(ScaledTest, SourceWiderThanTheScreenIsNotDrawn) {
  for (int bits : {8, 16, 32}) {
    UseMode({bits, false});
    std::vector<uint8_t> wide(641 * 2 * 4, 7);
    Buffer d(700, 4, 4);
    d.fill(0);
    for (int scale : {5000, 10000, 20000}) {
      BlitZoomed(d.data(), 0, 0, 0, 0, 641, 2, wide.data(), 700, scale, d.pitch, 0, nullptr, 0, 0);
      BlitShrunk(d.data(), 0, 0, 0, 0, 641, 2, wide.data(), 700, 4, scale, d.pitch, 0);
    }
    EXPECT_EQ(d.get(0, 0), 0u);
  }
}

// The step is 10000 / scale, and destination pixel i shows source pixel i * step. There is no
// anchor here, so row 0 shows row 0, without the shift by one that BlitZoomed has.
TEST_F(ScaledTest, ShrunkTakesEveryNthRowAndColumn) {
  struct Case {
    int scale, step;
  } cases[] = {{5000, 2}, {2500, 4}};
  for (const Case& c : cases) {
    Buffer s = Coordinates(40, 40);
    Buffer d(40, 40, 4);
    d.fill(0);
    BlitShrunk(d.data(), 0, 0, 0, 0, 40, 40, s.data(), 40, 40, c.scale, d.pitch, 0);
    for (int i = 0; i < 40 / c.step; i++) {
      EXPECT_EQ(RowOf(d.get(0, i)), i * c.step);
      EXPECT_EQ(ColumnOf(d.get(i, 0)), i * c.step);
    }
  }
}

TEST_F(ScaledTest, ShrunkScreenToThumbnail) {
  // Needed because a source wider than the screen is refused, and this one is 800 wide.
  VideoMode = 5;  // 800x600x32
  Buffer s(800, 600, 4);
  s.fill(Pixel32(1, 2, 3));
  Buffer d(200, 150, 4);
  d.fill(0);
  // 2000 is a fifth, so 800 x 600 becomes 160 x 120 and the rest of the 200 x 150 destination
  // stays 0.
  BlitShrunk(d.data(), 0, 0, 0, 0, 800, 600, s.data(), 200, 150, 2000, d.pitch, 0);
  EXPECT_EQ(d.get(159, 119), Pixel32(1, 2, 3));
  EXPECT_EQ(d.get(160, 0), 0u);
  EXPECT_EQ(d.get(0, 120), 0u);
}

// Mapped copiers of every depth leave key pixels out when keyed, and draw them otherwise.
TEST_F(ScaledTest, MappedCopiersHonourTheKey) {
  for (const Mode& m : kAllModes) {
    for (bool withPalette : {false, true}) {
      UseMode(m);
      // In an 8-bit mode the key is a palette index, passed as the first argument.
      SetKey(m.bits == 8 ? 5 : 0, 0, 255);
      uint8_t palette[1024] = {};
      palette[5 * 4 + 0] = 255;  // entry 5: the key colour 0,0,255
      palette[6 * 4 + 2] = 200;  // entry 6: red 200
      // With a palette the source holds one-byte indices that become display pixels. In 8-bit
      // modes the pixels are indices already, so the palette is passed but the expected values do
      // not change.
      bool pal = withPalette && m.bits != 8;
      Buffer s(2, 1, pal ? 1 : m.bits / 8);
      uint32_t key = m.bits == 8 ? 5 : PixelOf(m, 0, 0, 255);
      uint32_t red = m.bits == 8 ? 6 : PixelOf(m, 200, 0, 0);
      s.set(0, 0, pal ? 5 : key);
      s.set(1, 0, pal ? 6 : red);
      for (int keyed : {1, 0}) {
        Buffer d(8, 2, m.bits / 8);
        d.fill(m.bits == 8 ? 9 : PixelOf(m, 8, 8, 8));
        // Four times the size spreads the two source pixels over eight columns: column 0 comes
        // from the key pixel and column 7 from the red one. Unlike at natural size, the key pixel
        // is drawn when keyed is 0.
        BlitZoomed(d.data(), 0, 0, 0, 0, 2, 1, s.data(), 8, 40000, d.pitch, keyed, withPalette ? palette : nullptr, 0, 0);
        uint32_t back = m.bits == 8 ? 9 : PixelOf(m, 8, 8, 8);
        EXPECT_EQ(d.get(0, 0), keyed ? back : key) << ModeName(m) << withPalette << keyed;
        EXPECT_EQ(d.get(7, 0), red) << ModeName(m) << withPalette << keyed;
      }
    }
  }
}

}  // namespace
