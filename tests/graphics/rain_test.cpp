#include <gtest/gtest.h>

#include "core/engine.h"
#include "graphics/rain.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

struct RainTest : ::testing::Test {
  void SetUp() override {
    ResetRain();
    ResetRandom();
  }
  void TearDown() override { ResetPixels(); }
  RainDrop& AddDrop(int x, int y, int speed, int kind) {
    RainDrop& d = Rain.drops[Rain.count++];
    d = RainDrop{};
    d.x = x;
    d.y = y;
    d.speed = speed;
    d.kind = kind;
    return d;
  }
};

TEST_F(RainTest, FirstPassAddsTheWholeTarget) {
  UseMode({16, true});
  Rain.density = 50;
  Rain.changeRate = 100;
  Buffer d(640, 400, 2);
  d.fill(0);
  EXPECT_EQ(DrawRain(d.data(), 0, 0, 640, 400, 640, 400, d.pitch, 0, 0), 1);
  EXPECT_EQ(Rain.count, 900);
}

TEST_F(RainTest, CountGrowsByTheChangeRateOfTheRemainingDifference) {
  UseMode({32, false});
  Rain.density = 100;
  Rain.changeRate = 10;
  Buffer d(320, 200, 4);
  d.fill(0);
  const int expect[] = {180, 342, 487, 618, 736};  // +180, +162, +145, +131, +118
  for (int frame = 0; frame < 5; frame++) {
    DrawRain(d.data(), 0, 0, 320, 200, 320, 200, d.pitch, 0, 0);
    EXPECT_EQ(Rain.count, expect[frame]) << frame;
  }
}

TEST_F(RainTest, DroppingDensityRemovesAtMostStepPlusOneDropsPerFrame) {
  UseMode({32, false});
  const int w = 300, h = 200;
  for (int i = 0; i < 900; i++) AddDrop(100 + i % 100, i < 600 ? h - 2 : 10, 8, 0);
  Rain.density = 0;
  Rain.changeRate = 1;  // step = 900 * 1 / 100 = 9
  Buffer d(w, h, 4);
  d.fill(0);
  DrawRain(d.data(), 0, 0, w, h, w, h, d.pitch, 0, 0);
  EXPECT_EQ(Rain.count, 900 - 10);
  // The drops above the bottom keep falling where they were.
  int falling = 0;
  for (int i = 0; i < Rain.count; i++) falling += Rain.drops[i].y == 18;
  EXPECT_EQ(falling, 300);
}

TEST_F(RainTest, DropsDriftLeftAndWrap) {
  UseMode({32, false});
  AddDrop(2, 5, 10, 0);
  Buffer b(100, 50, 4);
  b.fill(0);
  DrawRain(b.data(), 0, 0, 100, 50, 100, 50, b.pitch, 0, 0);
  EXPECT_EQ(Rain.drops[0].x, 100 - 2);
  EXPECT_EQ(Rain.drops[0].y, 15);
}

// What each depth does to a pixel under a drop's head, with and without fade.
TEST_F(RainTest, BrightensPerDepthAndRestoresExactly) {
  struct Case {
    Mode mode;
    uint32_t before, after;
    int fade;
  } cases[] = {
      {{32, false}, Pixel32(250, 250, 250), Pixel32(255, 255, 255), 0},
      {{32, false}, Pixel32(10, 20, 30, 0x44), Pixel32(10 + 7, 20 + 16, 30 + 17, 0x44), 0},
      {{32, false}, Pixel32(10, 20, 30), Pixel32(10, 20, 30), 100},
      {{16, true}, Pack565(248, 8, 8), Pack565(248, 8, 8), 0},  // red 248 + 17 > 255: left alone
      {{16, true}, Pack565(80, 80, 80), Pack565(80 + 17, 80 + 16, 80 + 7), 0},
      {{16, false}, Pack555(80, 80, 80), Pack555(80 + 17, 80 + 16, 80 + 7), 0},
      {{8, false}, 5, 5, 0},
  };
  for (const Case& c : cases) {
    UseMode(c.mode);
    ResetRain();
    AddDrop(30, 2, 8, 0);  // moves to 27, 10 and is drawn there
    const int bpp = c.mode.bits / 8;
    Buffer b(40, 30, bpp, 4);
    b.fill(c.before);
    EXPECT_EQ(DrawRain(b.data(), 0, 0, 40, 30, 40, 30, b.pitch, 0, c.fade), 1);
    EXPECT_EQ(b.get(27, 10), c.after) << ModeName(c.mode);
    EXPECT_EQ(b.get(25, 16), c.after) << ModeName(c.mode);  // the head's last place (-2, 6)
    EXPECT_EQ(b.get(27, 9), c.before);
    DrawRain(b.data(), 0, 0, 40, 30, 40, 30, b.pitch, 1, c.fade);
    EXPECT_EQ(b.get(27, 10), c.before) << ModeName(c.mode);
    EXPECT_EQ(b.get(25, 16), c.before);
    EXPECT_TRUE(b.PaddingUntouched());
  }
}

// Many random drops over a patterned picture, near every edge: a restore pass gives back the
// picture byte for byte, and nothing outside the area or the buffer is touched.
TEST_F(RainTest, RestoreUndoesADrawingPassAtEveryDepth) {
  for (const Mode& m : kAllModes) {
    UseMode(m);
    ResetRain();
    ResetRandom();
    Rain.density = 100;
    Rain.changeRate = 100;
    const int bpp = m.bits / 8;
    Buffer b(140, 100, bpp, 8);
    for (int y = 0; y < 100; y++)
      for (int x = 0; x < 140; x++) b.set(x, y, PixelOf(m, (x * 7) & 0xFF, (y * 5) & 0xFF, (x * y) & 0xFF));
    for (int frame = 0; frame < 6; frame++) {
      Buffer original = b;
      DrawRain(b.data(), 8, 4, 140, 100, 120, 80, b.pitch, 0, 0);
      for (int y = 0; y < 100; y++) {
        for (int x = 0; x < 140; x++) {
          if (x < 8 || x >= 128 || y < 4 || y >= 84) {
            ASSERT_EQ(b.get(x, y), original.get(x, y)) << x << "," << y;
          }
        }
      }
      if (m.bits == 8) {
        EXPECT_EQ(b.bytes, original.bytes);
      } else if (frame == 0) {
        EXPECT_NE(b.bytes, original.bytes);
      }
      DrawRain(b.data(), 8, 4, 140, 100, 120, 80, b.pitch, 1, 0);
      ASSERT_EQ(b.bytes, original.bytes) << ModeName(m) << " frame " << frame;
    }
  }
}

TEST_F(RainTest, DropNearTheBottomDrawsOnlyAboveIt) {
  UseMode({32, false});
  AddDrop(20, 12, 8, 2);  // moves to 17, 20 in an area of 24 rows: rows 20..23 only
  Buffer b(30, 30, 4);
  b.fill(Pixel32(0, 0, 0));
  DrawRain(b.data(), 0, 0, 30, 24, 30, 24, b.pitch, 0, 0);
  int changed = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 30; x++)
      if (b.get(x, y) != 0) {
        changed++;
        EXPECT_LT(y, 24);
        EXPECT_GE(y, 20);
      }
  EXPECT_EQ(changed, 4);  // the places (0,0) (0,1) (-1,2) (-1,3)
}

TEST_F(RainTest, EmptyAreaDoesNothing) {
  UseMode({32, false});
  Buffer b(4, 4, 4);
  EXPECT_EQ(DrawRain(b.data(), 10, 0, 4, 4, 5, 5, b.pitch, 0, 0), 0);
  EXPECT_EQ(DrawRain(b.data(), 0, -8, 4, 4, 5, 5, b.pitch, 0, 0), 0);
}

}  // namespace

namespace {

// The 32-bit drop painter on its own: a size-2 drop whose walk reaches the end after 11
// places (the 12th place, (-4, 10), is the first on row 10) paints and saves exactly those 11;
// an end on the second pixel of the pair (-2, 4), (-1, 4) skips the pair and stops the drop.
TEST(HighlightStreakTest, StopsAtTheEndAndSkipsAPairThatReachesIt) {
  struct Case {
    int endX, endY;  // the end address, as a place of the 12 x 12 buffer
    int painted;
  } cases[] = {{0, 10, 11}, {4, 4, 4}};
  const uint8_t add[4] = {17, 16, 7, 0};
  for (const Case& c : cases) {
    Buffer b(12, 12, 4);
    b.fill(0x07140AFA);  // bytes B 250, G 10, R 20, x 7
    uint32_t save[RAIN_WALK_LENGTH];
    for (uint32_t& s : save) s = 0xDEADBEEF;
    HighlightStreak(b.at(5, 0), save, b.at(c.endX, c.endY), add, 2, b.pitch);
    int changed = 0;
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 12; x++)
        if (b.get(x, y) != 0x07140AFA) {
          changed++;
          EXPECT_EQ(b.get(x, y), 0x071B1AFFu) << x << "," << y;  // 250+17 saturates, 10+16, 20+7
        }
    EXPECT_EQ(changed, c.painted);
    for (int k = 0; k < RAIN_WALK_LENGTH; k++)
      EXPECT_EQ(save[k], k < c.painted ? 0x07140AFAu : 0xDEADBEEFu) << "slot " << k;
  }
}

}  // namespace
