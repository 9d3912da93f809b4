/*
 * Runs the pixel effects on small in-memory buffers and compares single pixels with values worked
 * out by hand or, for one blend, with the output of ImageMagick's convert. A test first sets the
 * global state its effect depends on (pixel mode, and where needed the colour key, palette or
 * Options), because the calls do not take it as arguments. It then fills a buffer, lets the effect
 * change it in place and reads pixels back. Pixels outside the area, key pixels and shadow pixels
 * must keep their values, and the dither and fill tests also check the row padding.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

#include "graphics/effects.h"
#include "graphics_fixture.h"
#include "tests/fixtures/temp_folder.h"

using namespace gfxtest;

namespace {

// Mode, key, palette and Options outlive a single test, so the effects are reset before each test
// and the pixel state after it.
struct EffectsTest : ::testing::Test {
  void SetUp() override { ResetEffects(); }
  void TearDown() override { ResetPixels(); }
};

TEST_F(EffectsTest, DitherFollowsItsWorkedExample) {
  for (const Mode& m : kAllModes) {
    UseMode(m);
    Buffer d(10, 8, m.bits / 8, 4);
    // 7 differs from both possible dark values, 0 and 1, so a pixel that no longer reads 7 was
    // written by the dither.
    d.fill(7);
    DitherRect(d.data(), 3, 4, 10, 8, 3, 2, 0, d.pitch);
    uint32_t dark = m.bits == 8 ? 0 : 1;  // colour 0: the pixel value 1 in 16 and 32 bits
    std::set<std::pair<int, int>> filled;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 10; x++)
        if (d.get(x, y) != 7) {
          filled.insert({x, y});
          EXPECT_EQ(d.get(x, y), dark);
        }
    // The rectangle covers columns 3 to 5 of rows 4 and 5. Of its six pixels, those whose x + y is
    // even are filled: 4+4, 3+5 and 5+5.
    std::set<std::pair<int, int>> expect = {{4, 4}, {3, 5}, {5, 5}};
    EXPECT_EQ(filled, expect) << ModeName(m);
    EXPECT_TRUE(d.PaddingUntouched());
  }
}

TEST_F(EffectsTest, DitherColourOneIsTheLayoutsGreyAndClips) {
  for (const Mode& m : kDeepModes) {
    UseMode(m);
    Buffer d(4, 4, m.bits / 8);
    d.fill(0);
    DitherRect(d.data(), -2, -2, 4, 4, 10, 10, 1, d.pitch);
    // The same grey in each layout: 0xDE is 222, which cut to five bits is 27 and to six bits 55.
    // So 5-6-5 holds 27, 55, 27 and 5-5-5 holds 27 three times.
    uint32_t grey = m.bits == 32 ? 0xDEDEDEu : (m.layout565 ? 0xDEFBu : 0x6F7Bu);
    EXPECT_EQ(d.get(0, 0), grey);
    EXPECT_EQ(d.get(1, 0), 0u);
    EXPECT_EQ(d.get(3, 3), grey);
    EXPECT_TRUE(d.PaddingUntouched());
  }
}

TEST_F(EffectsTest, FillRectBytesClips) {
  UseMode({32, false});
  Buffer d(4, 3, 4, 8);
  d.fill(0x01010101);
  // Rows -1 and 0 and columns 2 to 11 are asked for; in a 4 x 3 buffer only columns 2 and 3 of row
  // 0 remain.
  FillRectBytes(d.data(), 2, -1, 4, 3, 10, 2, 0, d.pitch);
  EXPECT_EQ(d.get(2, 0), 0u);
  EXPECT_EQ(d.get(3, 0), 0u);
  EXPECT_EQ(d.get(1, 0), 0x01010101u);
  EXPECT_EQ(d.get(2, 1), 0x01010101u);
  EXPECT_TRUE(d.PaddingUntouched());
  FillRectBytes(d.data(), 4, 0, 4, 3, 1, 1, 0, d.pitch);  // outside: nothing
  EXPECT_TRUE(d.PaddingUntouched());
}

TEST_F(EffectsTest, GreyAreaUsesTheRamp) {
  UseMode({8, false});
  CurrentPalette[3 * 40 + 0] = 255;
  CurrentPalette[3 * 40 + 1] = 255;
  CurrentPalette[3 * 40 + 2] = 255;
  Buffer d(3, 1, 1);
  d.set(0, 0, 40);  // white
  d.set(1, 0, 41);  // black
  d.set(2, 0, 40);
  // The area is 5 wide but the clip is 2, so the third pixel keeps its index although it is white
  // like the first.
  GreyArea8(d.data(), 0, 0, 2, 1, 5, 1, 60, d.pitch);
  EXPECT_EQ(d.get(0, 0), 17u);
  EXPECT_EQ(d.get(1, 0), 32u);
  EXPECT_EQ(d.get(2, 0), 40u);  // outside the clip
  // A percent beyond 100 is held at 100: white takes ramp entry 0.
  d.set(0, 0, 40);
  GreyArea8(d.data(), 0, 0, 1, 1, 1, 1, 250, d.pitch);
  EXPECT_EQ(d.get(0, 0), 1u);
  // The effect replaces the index in place, so white must be put back before each call. A negative
  // percent then gives white the same 32 that black got above.
  d.set(0, 0, 40);
  GreyArea8(d.data(), 0, 0, 1, 1, 1, 1, -80, d.pitch);
  EXPECT_EQ(d.get(0, 0), 32u);
}

TEST_F(EffectsTest, DarkenRectDarkensBrightensAndSkipsTheKey) {
  // A channel is scaled by (100 - percent) / 100, truncated and held at 255. At 50, 101 becomes 50
  // and a five-bit 31 becomes 15; at -100, 200 would be 400 and stops at 255; at -500 the factor
  // is 6, so 10 becomes 60. A changed 32-bit pixel loses its fourth byte (9 becomes 0), while
  // percent 0 leaves the pixel whole.
  struct Case {
    Mode mode;
    int percent;
    uint32_t in, out;
  } cases[] = {
      {{16, true}, 50, 0xF81F, 0x780F},
      {{16, true}, -100, Pack565(200, 100, 8), Pack565(255, 200, 16)},
      {{16, false}, 50, Pack555(248, 248, 0), Pack555(124, 124, 0)},
      {{32, false}, 50, Pixel32(200, 101, 3, 9), Pixel32(100, 50, 1, 0)},
      {{32, false}, -100, Pixel32(200, 100, 0, 9), Pixel32(255, 200, 0, 0)},
      {{32, false}, -900, Pixel32(10, 20, 100, 9), Pixel32(60, 120, 255, 0)},  // held at -500
      {{32, false}, 0, Pixel32(10, 20, 30, 9), Pixel32(10, 20, 30, 9)},
  };
  for (const Case& c : cases) {
    UseMode(c.mode);
    SetKey(0, 255, 0);
    int bpp = c.mode.bits / 8;
    Buffer d(3, 2, bpp, 4 * bpp);  // a stride of 7 pixels
    d.fill(c.in);
    uint32_t key = PixelOf(c.mode, 0, 255, 0);
    d.set(1, 1, key);
    // The stride is given in pixels here: 3 of width plus 4 of padding. The area starts at column
    // 1, so column 0 must stay as it was.
    DarkenRect(d.data(), 1, 0, 2, 2, 7, bpp, c.percent);
    EXPECT_EQ(d.get(0, 0), c.in);
    EXPECT_EQ(d.get(1, 0), c.out) << ModeName(c.mode) << " " << c.percent;
    EXPECT_EQ(d.get(2, 1), c.out);
    EXPECT_EQ(d.get(1, 1), key);
  }
}

TEST_F(EffectsTest, TintMovesTowardTheColourAndRebuildsOnStrength) {
  UseMode({32, false});
  SetKey(0, 0, 255);
  // With minimum and maximum both 1, only the pixel (1, 1, 1) counts as shadow; the black pixel at
  // column 3 does not and is tinted.
  Options.shadow_min[0] = Options.shadow_min[1] = Options.shadow_min[2] = 1;
  Options.shadow_max[0] = Options.shadow_max[1] = Options.shadow_max[2] = 1;
  Buffer d(4, 1, 4);
  d.set(0, 0, Pixel32(100, 0, 200, 7));
  d.set(1, 0, Pixel32(0, 0, 255));  // key
  d.set(2, 0, Pixel32(1, 1, 1));    // shadow
  d.set(3, 0, Pixel32(0, 0, 0, 7));
  const uint32_t colour = Pixel32(200, 100, 0);
  // Strength 0 changes nothing. Running it first means that a table kept for the colour alone
  // would show in the next call, which would then leave the pixel unchanged too.
  TintArea32(d.data(), 4, 0, 0, 4, 1, colour, 0);
  EXPECT_EQ(d.get(0, 0), Pixel32(100, 0, 200, 7));
  TintArea32(d.data(), 4, 0, 0, 4, 1, colour, 50);  // same colour, new strength: rebuilt
  EXPECT_EQ(d.get(0, 0), Pixel32(150, 50, 100, 7));
  EXPECT_EQ(d.get(1, 0), Pixel32(0, 0, 255));
  EXPECT_EQ(d.get(2, 0), Pixel32(1, 1, 1));
  // This tints the result of the previous call, (150, 50, 100), but at full strength nothing of
  // the old colour remains. The fourth byte, 7, survives every tint.
  TintArea32(d.data(), 4, 0, 0, 4, 1, colour, 100);
  EXPECT_EQ(d.get(0, 0), Pixel32(200, 100, 0, 7));
  EXPECT_EQ(d.get(3, 0), Pixel32(200, 100, 0, 7));
  UseMode({16, true});
  Buffer e(1, 1, 2);
  e.set(0, 0, 0x1234);
  TintArea32(e.data(), 1, 0, 0, 1, 1, colour, 100);  // 32-bit modes only
  EXPECT_EQ(e.get(0, 0), 0x1234u);
}

TEST_F(EffectsTest, BlendWeightsAndSkips) {
  for (const Mode& m : kDeepModes) {
    UseMode(m);
    SetKey(0, 0, 255);
    Buffer d(3, 1, m.bits / 8), s(3, 1, m.bits / 8);
    d.set(0, 0, PixelOf(m, 200, 200, 200));
    d.set(1, 0, 0);  // a shadow pixel (black) is left alone
    d.set(2, 0, PixelOf(m, 200, 200, 200));
    s.set(0, 0, PixelOf(m, 40, 80, 120));
    s.set(1, 0, PixelOf(m, 40, 80, 120));
    s.set(2, 0, PixelOf(m, 0, 0, 255));  // key in the source
    Buffer before = d;
    // The last argument is the destination's weight out of 10000. Full weight must leave the
    // buffer as it was, so the next call, with weight 0, still starts from the original pixels.
    BlendArea(d.data(), 3, 0, 0, 3, 1, s.data(), 0, 0, 3, 1, 10000);
    EXPECT_EQ(d.bytes, before.bytes);
    BlendArea(d.data(), 3, 0, 0, 3, 1, s.data(), 0, 0, 3, 1, 0);
    EXPECT_EQ(d.get(0, 0), PixelOf(m, 40, 80, 120)) << ModeName(m);
    EXPECT_EQ(d.get(1, 0), 0u);
    EXPECT_EQ(d.get(2, 0), PixelOf(m, 200, 200, 200));
  }
}

TEST_F(EffectsTest, BlendReadsOnlyInsideTheSource) {
  UseMode({32, false});
  // The vector holds exactly the four source pixels, so a read beyond them would leave its
  // storage.
  std::vector<uint8_t> exact(2 * 2 * 4, 0x40);  // a 2 x 2 source
  Buffer d(4, 4, 4);
  d.fill(Pixel32(200, 200, 200));
  BlendArea(d.data(), 4, 0, 0, 4, 4, exact.data(), 1, 1, 2, 2, 0);
  // Reading starts at source (1, 1), so only destination (0, 0) has a source pixel; (1, 0) would
  // need (2, 1). The source's fourth byte is 0x40 as well, but the result's is 0.
  EXPECT_EQ(d.get(0, 0), Pixel32(0x40, 0x40, 0x40, 0));
  EXPECT_EQ(d.get(1, 0), Pixel32(200, 200, 200));  // its source place is outside the source
  EXPECT_EQ(d.get(0, 1), Pixel32(200, 200, 200));
}

// The blend matches ImageMagick's blend composition of the same two images (within the
// rounding: the engine truncates).
TEST_F(EffectsTest, BlendMatchesImageMagick) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
  UseMode({32, false});
  // No pixel can match this key: red is at least 5 in the destination and blue at least 40 in the
  // source. A skipped pixel would differ from ImageMagick's result.
  SetKey(1, 2, 3);
  const int w = 16, h = 8;
  Buffer d(w, h, 4), s(w, h, 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      d.set(x, y, Pixel32(16 * x + 5, 30 * y + 7, 255 - 13 * x, 0));
      s.set(x, y, Pixel32(250 - 9 * x, 11 * x + 20 * y, 17 * y + 40, 0));
    }
  TempFolder folder;
  auto writePpm = [&](Buffer& b, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t p = b.get(x, y);
        char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        f.write(rgb, 3);
      }
  };
  const std::string base = folder.path;
  // Both pictures are written before BlendArea runs, since it overwrites d with the result.
  writePpm(d, base + "/d.ppm");
  writePpm(s, base + "/s.ppm");
  // Destination weight 7000: the source gets 30 percent.
  std::string cmd = "convert " + base + "/d.ppm " + base + "/s.ppm -compose blend -define compose:args=30 -composite " +
                    base + "/out.ppm";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  BlendArea(d.data(), w, 0, 0, w, h, s.data(), 0, 0, w, h, 7000);
  std::ifstream in(base + "/out.ppm", std::ios::binary);
  std::string magic;
  int iw, ih, maxv;
  in >> magic >> iw >> ih >> maxv;
  // One whitespace byte separates the header from the binary pixels. Left unread, it would shift
  // every colour byte by one.
  in.get();
  ASSERT_EQ(magic, "P6");
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char rgb[3];
      in.read(reinterpret_cast<char*>(rgb), 3);
      uint32_t p = d.get(x, y);
      EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), rgb[0], 1) << x << "," << y;
      EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), rgb[1], 1) << x << "," << y;
      EXPECT_NEAR(static_cast<int>(p & 0xFF), rgb[2], 1) << x << "," << y;
    }
}

TEST_F(EffectsTest, AlternateFillsAndRemap) {
  uint32_t row[5] = {9, 9, 9, 9, 9};
  FillAlternate32(row, 1, 5);  // count / 2 = 2 pixels
  // 5 / 2 truncates to 2, so indexes 0 and 2 are written and index 4 keeps its 9, although it lies
  // within the count.
  const uint32_t expect[5] = {1, 9, 1, 9, 9};
  EXPECT_EQ(0, std::memcmp(row, expect, sizeof row));
  uint8_t bytes[3] = {0, 1, 2};
  uint8_t map[256];
  for (int i = 0; i < 256; i++) map[i] = static_cast<uint8_t>(255 - i);
  RemapBytes(bytes, map, 3);
  EXPECT_EQ(bytes[2], 253);
}

TEST_F(EffectsTest, ScreenTransitionKeepsTheBars) {
  UseMode({32, false});
  // The bars are the top and bottom 45 rows, so a height of 120 leaves rows 45 to 74 to fade. The
  // checks sit on both sides of each edge: 44 and 45, 74 and 75.
  const int w = 40, h = 120;
  Buffer d(w, h, 4);
  d.fill(Pixel32(100, 100, 100));
  Options.fade_type = 0;
  EXPECT_EQ(ApplyScreenTransition(d.data(), w, h, d.pitch, 50, 1), 1);
  EXPECT_EQ(d.get(0, 44), Pixel32(100, 100, 100));
  EXPECT_EQ(d.get(0, 45), Pixel32(95, 95, 95));
  EXPECT_EQ(d.get(39, h - 46), Pixel32(95, 95, 95));
  EXPECT_EQ(d.get(0, h - 45), Pixel32(100, 100, 100));
  Options.fade_type = 4;
  EXPECT_EQ(ApplyScreenTransition(d.data(), w, h, d.pitch, 50, 1), 1);
  // For fade type 4 only the return value is checked; it is 0 when the last argument is 0.
  EXPECT_EQ(ApplyScreenTransition(d.data(), w, h, d.pitch, 50, 0), 0);
  UseMode({16, true});
  EXPECT_EQ(ApplyScreenTransition(d.data(), w, h, d.pitch, 50, 1), 0);
}

}  // namespace
