/*
 * Checks the pixel helpers that depend on global display state: choice of the 16-bit layout,
 * colour key and shadow bounds, conversion to 32 bits, darkening, and the shared pixel areas.
 * Tests change Options, Entry, Display, Shadow or VideoMode directly and then look at the results.
 * Changes to the key or shadow bounds are followed by BuildDisplayColourTables, which derives the
 * 16-bit values from them. Several expected values are worked out by hand, so that packing and
 * rounding are pinned down to the bit.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

// Every test starts in 16-bit 5-6-5 with default options, so a test states only what differs from
// that.
struct PixelsTest : ::testing::Test {
  void SetUp() override { UseMode({16, true}); }
  void TearDown() override { ResetPixels(); }
};

// Both conditions are needed, which is why UseMode sets FullScreen and GreenMask together.
TEST_F(PixelsTest, LayoutIs565OnlyFullScreenWithGreenMask7E0) {
  struct Case {
    int fullScreen;
    uint32_t mask;
    bool expect565;
  } cases[] = {{1, 0x7E0, true}, {0, 0x7E0, false}, {1, 0x3E0, false}, {0, 0x3E0, false}};
  for (const Case& c : cases) {
    Entry.FullScreen = c.fullScreen;
    Display.GreenMask = c.mask;
    EXPECT_EQ(DisplayUses565(), c.expect565) << c.fullScreen << " " << c.mask;
  }
}

TEST_F(PixelsTest, KeyIsRepackedForTheLayoutAfterDisplaySetUp) {
  struct Case {
    uint8_t r, g, b;
    uint16_t key565, key555;
  } cases[] = {
      {255, 0, 255, 0xF81F, 0x7C1F}, {0, 255, 0, 0x07E0, 0x03E0}, {255, 0, 0, 0xF800, 0x7C00}, {0, 0, 255, 0x001F, 0x001F}};
  for (const Case& c : cases) {
    Options.transparency[0] = c.r;
    Options.transparency[1] = c.g;
    Options.transparency[2] = c.b;
    // A stale value that must be overwritten: the key is packed afresh from Options.transparency
    // on each build. For 255, 0, 255 that is 31 << 11 | 31 = 0xF81F, then 31 << 10 | 31 = 0x7C1F.
    ColourKey16 = 0x1234;  // as read before the display existed
    BuildDisplayColourTables(true);
    EXPECT_EQ(ColourKey16, c.key565);
    BuildDisplayColourTables(false);
    EXPECT_EQ(ColourKey16, c.key555);
  }
}

// A 5-bit channel drops the low three bits, so 15 becomes 8; the 6-bit green of 5-6-5 drops two,
// so 15 becomes 12. In 5-5-5 green is cut to 8 as well.
TEST_F(PixelsTest, ShadowBoundsAreCutToTheLayoutsPrecision) {
  for (int c = 0; c < 3; c++) {
    Options.shadow_min[c] = 8;
    Options.shadow_max[c] = 15;
  }
  BuildDisplayColourTables(true);
  EXPECT_EQ(Shadow.min16[0], 8);
  EXPECT_EQ(Shadow.max16[0], 8);
  EXPECT_EQ(Shadow.min16[1], 8);
  EXPECT_EQ(Shadow.max16[1], 12);
  EXPECT_EQ(Shadow.max16[2], 8);
  BuildDisplayColourTables(false);
  EXPECT_EQ(Shadow.max16[1], 8);
}

// The result has red in the low byte and blue in the third, the order of ColourKey32 and not that
// of Pixel32. Channels are shifted up with zeros below, so full red is 0xF8 and full 6-bit green
// 0xFC.
TEST_F(PixelsTest, Table16To32FollowsTheLayout) {
  Build16To32Table(true);
  EXPECT_EQ(Get16To32(0xFFFF), 0xF8FCF8u);
  EXPECT_EQ(Get16To32(0xF800), 0x0000F8u);
  EXPECT_EQ(Get16To32(0x07E0), 0x00FC00u);
  EXPECT_EQ(Get16To32(0x001F), 0xF80000u);
  Build16To32Table(false);
  EXPECT_EQ(Get16To32(0x7FFF), 0xF8F8F8u);
  EXPECT_EQ(Get16To32(0x7C00), 0x0000F8u);
  EXPECT_EQ(Get16To32(0x03E0), 0x00F800u);
  EXPECT_EQ(Get16To32(0x8000), 0u);  // bit 15 carries no colour in 5-5-5
}

TEST_F(PixelsTest, RgbTo16AndPaletteRows) {
  uint8_t rgb[3] = {200, 100, 50};
  EXPECT_EQ(RgbTo16(rgb), (25 << 11) | (25 << 5) | 6);
  // No table is rebuilt after this change, so RgbTo16 and the 16-bit row conversion below must
  // follow the layout as it is at the call. Green 100 is 25 in six bits and 12 in five.
  Entry.FullScreen = 0;
  EXPECT_EQ(RgbTo16(rgb), (25 << 10) | (12 << 5) | 6);

  uint8_t palette[768] = {};
  palette[3 * 7 + 0] = 255;
  palette[3 * 7 + 1] = 128;
  palette[3 * 7 + 2] = 1;
  uint8_t src[2] = {7, 0};
  uint8_t out32[8];
  ConvertPaletteRowTo32(out32, src, 2, palette);
  // Palette entries are R, G, B, but the output is B, G, R and a fourth byte of 100, which black
  // pixels get too.
  const uint8_t expect32[8] = {1, 128, 255, 100, 0, 0, 0, 100};
  EXPECT_EQ(0, std::memcmp(out32, expect32, 8));
  uint16_t out16[2];
  ConvertPaletteRowTo16(out16, src, 2, palette);
  EXPECT_EQ(out16[0], Pack555(255, 128, 1));
  EXPECT_EQ(out16[1], 0);
}

// The bounds are inclusive. In 32 bits red 9 misses the minimum of 10, whereas in 16 bits the
// minimum itself is cut to 8.
TEST_F(PixelsTest, ShadowTestsUseTheBoundsAsReadIn32BitsAndCutIn16) {
  Options.shadow_min[0] = 10;
  Options.shadow_max[0] = 20;
  Options.shadow_max[1] = 5;
  Options.shadow_max[2] = 5;
  BuildDisplayColourTables(true);
  EXPECT_EQ(IsShadowColour32(15 | (5 << 8) | (0 << 16)), 1);
  EXPECT_EQ(IsShadowColour32(21), 0);
  EXPECT_EQ(IsShadowColour32(9), 0);
  // 5-6-5: red cut to 8..16, green and blue to 0..0 / 0..4.
  EXPECT_EQ(IsShadowPixel16(Pack565(16, 0, 0)), 1);
  EXPECT_EQ(IsShadowPixel16(Pack565(24, 0, 0)), 0);
  EXPECT_EQ(IsShadowPixel16(Pack565(16, 4, 0)), 1);
  EXPECT_EQ(IsShadowPixel16(Pack565(16, 0, 8)), 0);
}

TEST_F(PixelsTest, DefaultBoundsMakeOnlyBlackAShadow) {
  EXPECT_EQ(IsShadowColour32(0), 1);
  EXPECT_EQ(IsShadowColour32(1), 0);
  EXPECT_EQ(IsShadowPixel16(0), 1);
  EXPECT_EQ(IsShadowPixel16(1), 0);
}

// The top byte of a 32-bit pixel is kept and halves are cut: 0x65, or 101, becomes 50. In 16 bits
// blue 100 is stored as 96, hence 48. The key is handed back only when the percentage is not 0, in
// pixel order with blue lowest; the 7 shows that it was left alone.
TEST_F(PixelsTest, DarkenByShadowPercent) {
  SetKey(0, 0, 255);
  struct Case {
    int percent;
    uint32_t in32, out32;
    uint16_t in16, out16;
    bool writesKey;
  } cases[] = {
      {0, 0x11C8A064, 0x11C8A064, Pack565(200, 160, 100), Pack565(200, 160, 100), false},
      {100, 0x11C8A064, 0x11000000, Pack565(200, 160, 100), 0, true},
      {50, 0x11C8A065, 0x11645032, Pack565(200, 160, 100), Pack565(100, 80, 48), true},
  };
  for (const Case& c : cases) {
    Shadow.percent = c.percent;
    uint32_t key32 = 7;
    EXPECT_EQ(DarkenColour32(c.in32, &key32), c.out32) << c.percent;
    EXPECT_EQ(key32, c.writesKey ? 0x000000FFu : 7u);
    uint16_t key16 = 7;
    EXPECT_EQ(DarkenPixel16(c.in16, &key16), c.out16) << c.percent;
    EXPECT_EQ(key16, c.writesKey ? 0x001F : 7);
  }
}

TEST_F(PixelsTest, ShadowPercentOutOfRangeStaysInsideTheChannels) {
  // Channels 0x10, 0x20, 0x30 times six are 96, 192 and 288, the last held at 255. In 5-6-5 red
  // stays at its top value 248 while green goes from 8 to 48.
  Shadow.percent = -1000;  // clamped to -500: six times brighter, saturated
  uint32_t key = 0;
  EXPECT_EQ(DarkenColour32(0x00102030, &key), 0x0060C0FFu);
  uint16_t key16 = 0;
  EXPECT_EQ(DarkenPixel16(Pack565(248, 8, 0), &key16), Pack565(248, 48, 0));
  Shadow.percent = 300;  // clamped to 100
  EXPECT_EQ(DarkenColour32(0x00FFFFFF, &key), 0u);
}

// Mode 8 gives 6 x 1024 by 4 x 768. A depth that no mode has, such as 24, is answered with -1.
TEST_F(PixelsTest, BWAreaIsSixByFourScreens) {
  VideoMode = 8;
  EXPECT_EQ(GetBWAreaWidth(), 6144);
  EXPECT_EQ(GetBWAreaHeight(), 3072);
  EXPECT_EQ(FindVideoMode(800, 600, 16), 4);
  EXPECT_EQ(FindVideoMode(800, 600, 24), -1);
}

TEST_F(PixelsTest, AreasFollowTheVideoMode) {
  VideoMode = 5;
  ASSERT_EQ(AllocPixelAreas(), 1);
  ASSERT_NE(LoadArea, nullptr);
  // Reading the last byte shows that the area has four bytes for each of the 800 x 600 pixels and
  // is zeroed to its end. The 1-bit work area is 6 x 800 by 4 x 600 pixels, eight to a byte.
  EXPECT_EQ(LoadArea[800 * 600 * 4 - 1], 0);
  EXPECT_EQ(BWWorkArea[4800 * 2400 / 8 - 1], 0);
}

// Pixels that are LoadArea itself, or that belong to a PK_RAIN picture, keep their pointer; here
// the latter is a stack array, which must never reach the heap's free. Only a picture's own buffer
// is released, and its pointer is then null.
TEST_F(PixelsTest, FreeingKeepsSharedBuffersAndBorrowedKinds) {
  ASSERT_EQ(AllocPixelAreas(), 1);
  Picture onLoad;
  onLoad.pixels = LoadArea;
  FreePicturePixels(&onLoad);
  EXPECT_EQ(onLoad.pixels, LoadArea);
  uint8_t borrowed[4];
  Picture rain;
  rain.kind = PK_RAIN;
  rain.pixels = borrowed;
  FreePicturePixels(&rain);
  EXPECT_EQ(rain.pixels, borrowed);
  Picture own;
  own.pixels = static_cast<uint8_t*>(std::malloc(16));
  FreePicturePixels(&own);
  EXPECT_EQ(own.pixels, nullptr);
}

}  // namespace
