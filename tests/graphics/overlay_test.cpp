/*
 * Checks the drawing of lines, diamonds and text into 1-bit bitmaps and the painting of such
 * bitmaps onto displays of 8, 16 and 32 bits. Bits holds a source bitmap, leftmost pixel in the
 * top bit of each byte, between two runs of zero bytes that show stray set bits. The line and text
 * tests read the bitmap back directly. The blit tests first call UseMode, because the colour
 * written depends on the depth and 16-bit layout it puts into the globals, and then read the
 * pixels through Buffer.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "graphics/overlay.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

// A 1-bit bitmap with guard bytes around it.
struct Bits {
  int w, h;
  std::vector<uint8_t> bytes;
  // The width must be a multiple of 8, since a row takes width / 8 bytes with no rounding up. The
  // extra 32 bytes are 16 of guard on each side, which is why data() starts at offset 16.
  Bits(int width, int height) : w(width), h(height), bytes(static_cast<size_t>(width / 8) * height + 32, 0) {}
  uint8_t* data() { return bytes.data() + 16; }
  bool get(int x, int y) { return (data()[y * (w / 8) + x / 8] >> (7 - x % 8)) & 1; }
  void set(int x, int y) { data()[y * (w / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
  std::set<std::pair<int, int>> all() {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (get(x, y)) s.insert({x, y});
    return s;
  }
  bool GuardsClear() {
    for (int i = 0; i < 16; i++)
      if (bytes[i] != 0 || bytes[bytes.size() - 1 - i] != 0) return false;
    return true;
  }
};

using Points = std::set<std::pair<int, int>>;

// A horizontal line includes both ends, while vertical and sloped ones leave out the end with the
// larger coordinate, and a line of no length sets nothing. Swapping the ends gives the same
// pixels. Halves round up on a slope: from 0,0 to 4,2 the rows are 0, 0.5, 1, 1.5, drawn as 0, 1,
// 1, 2. The line from 6 to 17 covers the end of one byte, a whole byte and the start of a third.
TEST(OverlayLines, TheWorkedLines) {
  struct Case {
    int x1, y1, x2, y2;
    Points expect;
  } cases[] = {
      {12, 3, 13, 3, {{12, 3}, {13, 3}}},
      {20, 3, 20, 3, {}},
      {5, 10, 5, 12, {{5, 10}, {5, 11}}},
      {5, 12, 5, 10, {{5, 10}, {5, 11}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
      {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
      {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}},
      {6, 1, 17, 1, {{6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}}},
  };
  for (const Case& c : cases) {
    Bits b(32, 16);
    DrawBWLine(b.data(), c.x1, c.y1, c.x2, c.y2, 4, 16);
    EXPECT_EQ(b.all(), c.expect) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  }
  Bits b(32, 16);
  DrawBWLine(b.data(), 12, 0, 13, 0, 4, 16);
  // Pins the bit order without going through get(): columns 12 and 13 are bits 0x08 and 0x04 of
  // byte 1.
  EXPECT_EQ(b.data()[1], 0x0C);
}

TEST(OverlayLines, NothingIsSetOutsideTheBitmap) {
  Bits b(32, 16);
  DrawBWLine(b.data(), -40, -5, 70, 30, 4, 16);
  DrawBWLine(b.data(), -10, 5, 50, 5, 4, 16);
  DrawBWLine(b.data(), 3, -20, 3, 40, 4, 16);
  DrawBWLine(b.data(), 2, 20, 9, 20, 4, 16);
  EXPECT_TRUE(b.GuardsClear());
  // Clipping must not shorten the visible part, so the long lines still reach the first and last
  // column and row.
  EXPECT_TRUE(b.get(0, 5) && b.get(31, 5));
  EXPECT_TRUE(b.get(3, 0) && b.get(3, 15));
}

// The clamped calls take the width in pixels, 32 here, where DrawBWLine is given the 4 bytes of a
// row. The diamond has its centre at 0,8 and radius 4, so its top corner is 0,4 and its right
// corner 4,8, with the edges passing column 3 on row 7 or 9.
TEST(OverlayLines, ClampedLinesBendOntoTheEdge) {
  Bits b(32, 16);
  DrawBWLineClamped(b.data(), -5, 3, 40, 3, 32, 16);
  for (int x = 0; x < 32; x++) EXPECT_TRUE(b.get(x, 3)) << x;
  Bits d(32, 16);
  DrawBWDiamond(d.data(), 0, 8, 4, 32, 16);  // the left corner is bent onto column 0
  EXPECT_TRUE(d.get(0, 8));
  EXPECT_TRUE(d.get(0, 4));
  EXPECT_TRUE(d.get(3, 7) || d.get(3, 9));
  EXPECT_TRUE(d.GuardsClear());
}

// Rows 2 to 11 of "A" in the VGA text font.
const uint8_t kGlyphA[10] = {0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6};

// At x 3 each glyph is split 5 and 3 between two bytes: 0x6C gives 0x0D in the first, and its low
// bits 0x80 join the next glyph's 0x0D as 0x8D. The fourth glyph covers columns 27 to 34 and loses
// the last three. If they ran on into the next row, the top bits of its row[0] would be set and
// the comparison would fail.
TEST(OverlayText, GlyphsStraddleBytesAndStopAtTheRowEnd) {
  Bits b(32, 20);
  DrawBWText(b.data(), 3, 1, "AAAA", 32, 20);
  for (int r = 0; r < 10; r++) {
    const uint8_t* row = b.data() + (1 + 2 + r) * 4;
    EXPECT_EQ(row[0], kGlyphA[r] >> 3) << r;
    EXPECT_EQ(row[1], static_cast<uint8_t>((kGlyphA[r] << 5) | (kGlyphA[r] >> 3))) << r;
    EXPECT_EQ(row[3], static_cast<uint8_t>((kGlyphA[r] << 5) | (kGlyphA[r] >> 3))) << r;
  }
  EXPECT_TRUE(b.GuardsClear());
}

TEST(OverlayText, NoRoomBelowDrawsNothing) {
  Bits b(32, 20);
  // Only 15 rows are left from y 5 to the bottom, and the text is dropped whole instead of being
  // cut.
  DrawBWText(b.data(), 0, 20 - 15, "A", 32, 20);
  EXPECT_TRUE(b.all().empty());
  DrawBWText(b.data(), -7, -3, "A", 32, 20);  // taken as 0, 0
  EXPECT_TRUE(b.get(3, 2));
}

struct BWBlit : ::testing::TestWithParam<Mode> {};

TEST_P(BWBlit, ColourOneIsTheLayoutsLightGrey) {
  Mode m = GetParam();
  UseMode(m);
  Bits b(16, 2);
  b.data()[0] = 0x81;
  b.data()[1] = 0x80;
  Buffer d(12, 2, m.bits / 8, 8);
  d.fill(5);
  BlitBWArea(d.data(), 0, 0, 12, 2, b.data(), 0, 0, 16, 2, 12, 2, 1, d.pitch);
  // Grey 222 per channel packs as 27, 55, 27 in 5-6-5, which is 0xDEFB, and as 27, 27, 27 in
  // 5-5-5, which is 0x6F7B. In 8 bits colour 1 stays the plain index.
  uint32_t grey = m.bits == 32 ? 0xDEDEDEu : (m.layout565 ? 0xDEFBu : 0x6F7Bu);
  if (m.bits == 8) grey = 1;
  EXPECT_EQ(d.get(0, 0), grey);
  EXPECT_EQ(d.get(7, 0), grey);
  EXPECT_EQ(d.get(1, 0), 5u);
  if (m.bits != 8) EXPECT_EQ(d.get(8, 0), grey);
  else EXPECT_EQ(d.get(8, 0), 5u);  // 8-bit: only whole bytes (12 / 8 = 1)
  // Colour 2 is written unchanged in every mode; only 1 is replaced by the grey.
  BlitBWArea(d.data(), 0, 1, 12, 2, b.data(), 0, 0, 16, 2, 12, 1, 2, d.pitch);
  EXPECT_EQ(d.get(0, 1), 2u);
  EXPECT_TRUE(d.PaddingUntouched());
}

INSTANTIATE_TEST_SUITE_P(Modes, BWBlit, ::testing::ValuesIn(kAllModes),
                         [](const ::testing::TestParamInfo<Mode>& i) { return ModeName(i.param); });

// Pixel by pixel only in the deep modes: 8-bit modes paint whole bytes (BWBlit8 below).
struct BWBlitDeep : ::testing::TestWithParam<Mode> {};

TEST_P(BWBlitDeep, NegativeXLosesColumnsAndKeepsPositions) {
  Mode m = GetParam();
  UseMode(m);
  Bits b(16, 1);
  b.data()[0] = 0xFF;  // columns 0..7
  b.data()[1] = 0x40;  // column 9
  Buffer d(16, 1, m.bits / 8, 4);
  d.fill(0);
  BlitBWArea(d.data(), -3, 0, 16, 1, b.data(), 0, 0, 16, 1, 16, 1, 7, d.pitch);
  for (int x = 0; x < 16; x++) {
    // Shifted left by 3, source columns 0 to 7 land on -3 to 4, of which 0 to 4 are visible, and
    // column 9 lands on 6.
    bool set = x < 5 || x == 6;
    EXPECT_EQ(d.get(x, 0), set ? 7u : 0u) << x;
  }
  EXPECT_TRUE(d.PaddingUntouched());
}

INSTANTIATE_TEST_SUITE_P(DeepModes, BWBlitDeep, ::testing::ValuesIn(kDeepModes),
                         [](const ::testing::TestParamInfo<Mode>& i) { return ModeName(i.param); });

TEST(BWBlit8, PaintsInWholeBytesFromTheByteOfSourceX) {
  UseMode({8, false});
  Bits b(16, 1);
  b.data()[0] = 0xC0;  // columns 0, 1
  b.data()[1] = 0x80;  // column 8
  Buffer d(16, 1, 1);
  d.fill(0);
  // Column 8 would show up at x 4 if source x were honoured, or at x 8 if the width were rounded
  // up to two bytes.
  BlitBWArea(d.data(), 0, 0, 16, 1, b.data(), 4, 0, 16, 1, 13, 1, 9, d.pitch);
  // Source x 4 is painted as if it were 0, and a width of 13 paints 8 pixels.
  for (int x = 0; x < 16; x++) EXPECT_EQ(d.get(x, 0), x < 2 ? 9u : 0u) << x;
}

// Row 0 is blank and row 1 stays blank for 25 bytes, so skipping empty bytes must still keep the
// position. Column 200 is the first bit of its byte and 255 the last bit of the row.
TEST(BWBlit8, LargeBlankRunsAndWideRows) {
  for (const Mode& m : kAllModes) {
    UseMode(m);
    Bits b(256, 2);
    b.set(200, 1);
    b.set(255, 1);
    Buffer d(256, 2, m.bits / 8);
    d.fill(0);
    BlitBWArea(d.data(), 0, 0, 256, 2, b.data(), 0, 0, 256, 2, 256, 2, 3, d.pitch);
    int count = 0;
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 256; x++) count += d.get(x, y) != 0;
    EXPECT_EQ(count, 2) << ModeName(m);
    EXPECT_EQ(d.get(200, 1), 3u);
    EXPECT_EQ(d.get(255, 1), 3u);
  }
}

}  // namespace
