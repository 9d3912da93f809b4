/*
 * Opens the display on a host without a real screen and checks what the player would see. Most
 * tests call Open, write pixels into the work surface between LockWorkSurface and
 * UnlockWorkSurface or have the scene or surface functions draw there, and then read back either
 * the surface or the frame that PresentFrame handed to the host. The mode, options, dirty
 * rectangles, gamma and host are all global state, so the fixture resets them around each test.
 * Host settings travel through environment variables, which have to be set before the ResetHost
 * that is to use them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/options.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "platform/host/host.h"
#include "scenes/dirty_rects.h"
#include "scenes/draw.h"
#include "scenes/screen.h"

namespace {

class DisplayTest : public ::testing::Test {
 protected:
  // Some tests call SetUp and TearDown themselves to run several cases in one body, so both must
  // bear being run repeatedly and in pairs.
  void SetUp() override {
    setenv("QIRN_VIDEO", "headless", 1);
    // Values left by the shell or by another test would change the depth, the layout or the input,
    // so they are cleared before the host is reset.
    for (const char* name : {"QIRN_EVENTS", "QIRN_FRAMES", "QIRN_SHOTS", "QIRN_SHOT_FRAMES", "QIRN_DEPTH", "QIRN_LAYOUT", "QIRN_LOG"})
      unsetenv(name);
    ResetHost();
    ResetEntryState();
    ResetOptions();
    ResetPixels();
    ResetDisplay();
    ResetDirtyRectState();
    ResetSysVars();
    ResetScenes();
    ClearErrorRing();
  }
  // The display goes first and the host last, since the display was opened on a window of that
  // host.
  void TearDown() override {
    ResetDisplay();
    ResetScenes();
    ResetPixels();
    ResetHost();
  }
  // The program's order: the video mode and its buffers, the window, the display.
  int Open(int width, int height, int bits, int fullScreen) {
    // EXPECT is used here because gtest's ASSERT macros return without a value and cannot stand in
    // a function that returns int. The caller checks the result: 1 for an open display, 0 for a
    // failure.
    VideoMode = FindVideoMode(width, height, bits);
    EXPECT_EQ(AllocPixelAreas(), 1);
    Entry.FullScreen = fullScreen;
    Entry.MainWindow = HostCreateWindow("Ashen Lighthouse", fullScreen, width, height);
    return InitDirectDraw(width, height, bits, 0);
  }
  // The presented frame's pixel as R, G, B.
  uint32_t Shown(int x, int y) {
    // A point past the right or bottom edge, or no frame at all, gives 0xFFFFFFFF, which no 24-bit
    // colour can equal, so such a probe fails its comparison. The rows are packed, w * 3 bytes
    // each. Negative coordinates are not caught.
    int w = 0, h = 0;
    const uint8_t* rgb = HostGetPresentedRgb(&w, &h);
    if (!rgb || x >= w || y >= h) return 0xFFFFFFFFu;
    const uint8_t* p = rgb + (static_cast<size_t>(y) * w + x) * 3;
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
  // Writes a 32-bit pixel whose colour names its work-surface place.
  static uint32_t Mark(int x, int y) { return static_cast<uint32_t>((x & 0xFF) | ((y & 0xFF) << 8) | 0x400000); }
  void FillWork32(uint8_t* work, int pitch, int w, int h) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // Mark keeps only the low 8 bits of x and y: (300, 200) gives 0x40C82C, the same as (44,
        // 200). Its 0x400000 part keeps every mark different from black, so a pixel that was never
        // presented cannot pass for a marked one.
        uint32_t v = Mark(x, y);
        // The pitch counts bytes and may exceed w * 4, so each row starts at y * pitch and the
        // rest of the row is left alone.
        std::memcpy(work + static_cast<size_t>(y) * pitch + x * 4, &v, 4);
      }
  }
};

// Red and blue at 255 with green 0 make the key: 0xF81F in 5-6-5 and 0x7C1F in 5-5-5. The third
// case asks the host for 565 but opens a window, and the key still comes out as 5-5-5.
TEST_F(DisplayTest, FullScreenLayoutFollowsTheGreenMaskAndTheKeyFollowsTheLayout) {
  struct Case {
    const char* layout;
    int fullScreen;
    uint16_t key;
  } cases[] = {{"565", 1, 0xF81F}, {"555", 1, 0x7C1F}, {"565", 0, 0x7C1F}};
  for (const Case& c : cases) {
    SetUp();
    setenv("QIRN_LAYOUT", c.layout, 1);
    setenv("QIRN_DEPTH", "16", 1);
    // SetUp has already reset the host without the layout and depth, so it is reset again to take
    // them up.
    ResetHost();
    Options.transparency[0] = 255;
    Options.transparency[2] = 255;
    // A value that is none of the expected keys, so the check passes only if opening the display
    // works out the key anew.
    ColourKey16 = 0x1234;
    ASSERT_EQ(Open(640, 480, 16, c.fullScreen), 1);
    EXPECT_EQ(ColourKey16, c.key) << c.layout << " " << c.fullScreen;
    // The low five bits lie in the same place in both layouts, so one expected value serves all
    // the cases: 31 << 3 is 0xF8, in the third byte.
    EXPECT_EQ(Get16To32(0x001F), 0xF80000u);
    if (!c.fullScreen) {
      EXPECT_EQ(Options.videomem, 0);
      EXPECT_EQ(Options.widevideo, 0);
      EXPECT_EQ(Display.GammaSupported, 0);
    }
    TearDown();
  }
}

TEST_F(DisplayTest, WorkSurfaceRowsAreWiderThanTheScreen) {
  // widevideo asks for a surface of twice the width, full screen only.
  struct Case {
    int widevideo, fullScreen, wide, minPitch;
  } cases[] = {{0, 1, 0, 640 * 4}, {1, 1, 1, 2 * 640 * 4}, {1, 0, 0, 640 * 4}};
  for (const Case& c : cases) {
    SetUp();
    Options.widevideo = c.widevideo;
    ASSERT_EQ(Open(640, 480, 32, c.fullScreen), 1);
    int pitch = 0;
    uint8_t* work = LockWorkSurface(&pitch);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(Display.WideWorkSurface, c.wide) << c.widevideo << " " << c.fullScreen;
    // Only full screen promises rows strictly longer than the picture. A window's rows can be
    // exactly as long as the picture.
    if (c.fullScreen) {
      EXPECT_GT(pitch, c.minPitch);
    }
    // WorkArea points at the surface only while it is locked, so code that draws through it has to
    // run between the two calls.
    EXPECT_EQ(WorkArea, work);
    UnlockWorkSurface();
    EXPECT_EQ(WorkArea, nullptr);
    TearDown();
  }
}

// A scene wider than the screen, scrolled to and fro, drawn and presented frame by frame on the
// wide surface and on the ring: each frame shows the scene from the scroll position, the same
// on both. Past twice the screen's width the wide surface cannot hold the view; those frames
// are drawn in the ring layout.
TEST_F(DisplayTest, AScrolledSceneIsShownAlikeOnTheWideSurfaceAndOnTheRing) {
  constexpr int WORLD = 1400, SPRITE_X = 700, SPRITE_Y = 100, SPRITE = 48;
  // Two places share a colour only if both their x and y differ by multiples of 256. A slip of one
  // pixel shows, and so does a slip by the ring's 640 columns, as 640 % 256 is 128.
  auto world = [](int x, int y) { return static_cast<uint32_t>((x * 7 + y * 3) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF); };
  // The view ends at scroll + 640. Scroll 640 ends at 1280, the last that fits twice the screen's
  // width; 700 and 760 end at 1340 and 1400, the latter exactly the scene's edge. Then 300 comes
  // back within the wide surface, and 296 is a small step to the left.
  const int scrolls[] = {0, 40, 48, 600, 640, 700, 760, 300, 296, 0};
  std::vector<std::vector<uint8_t>> shown[2];
  for (int widevideo = 0; widevideo < 2; widevideo++) {
    SCOPED_TRACE(widevideo ? "wide" : "ring");
    SetUp();
    Options.widevideo = widevideo;
    ASSERT_EQ(Open(640, 480, 32, 1), 1);
    ASSERT_EQ(Display.WideWorkSurface, widevideo);
    Screen* s = CreateScreen("wide", "");
    SetCurrentScreen(s);
    Picture bg{};
    bg.width = WORLD;
    bg.height = 480;
    bg.bits = 32;
    bg.pixels = static_cast<uint8_t*>(std::malloc(size_t{WORLD} * 480 * 4));
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < WORLD; x++) {
        const uint32_t v = world(x, y);
        std::memcpy(bg.pixels + (static_cast<size_t>(y) * WORLD + x) * 4, &v, 4);
      }
    ASSERT_NE(AddSceneItem(s, &bg, 480, nullptr, "bg"), nullptr);
    Picture sprite{};
    sprite.width = sprite.height = SPRITE;
    sprite.bits = 32;
    sprite.x = SPRITE_X;
    sprite.y = SPRITE_Y;
    sprite.pixels = static_cast<uint8_t*>(std::malloc(SPRITE * SPRITE * 4));
    for (int i = 0; i < SPRITE * SPRITE; i++) {
      const uint32_t v = 0x10E020;
      std::memcpy(sprite.pixels + i * 4, &v, 4);
    }
    // The sprite, added with 100 against the background's 480, is expected in front of it.
    ASSERT_NE(AddSceneItem(s, &sprite, 100, nullptr, "sprite"), nullptr);
    // Only the first frame is marked whole by the test. After that the strips a scroll uncovers
    // must come from the scrolling and drawing calls, or old pixels would be found below.
    AddDirtyRect(s, 0, 0, 640, 480, "new screen");
    for (int scroll : scrolls) {
      SCOPED_TRACE(scroll);
      ScrollScreenTo(s, scroll, 0);
      DrawScreen(s);
      PresentFrame();
      ClearDirtyRects(s);  // as every frame starts
      int w = 0, h = 0;
      const uint8_t* rgb = HostGetPresentedRgb(&w, &h);
      ASSERT_NE(rgb, nullptr);
      ASSERT_EQ(w, 640);
      ASSERT_EQ(h, 480);
      // A copy is kept, because the two passes are compared only after both hosts' frames are
      // gone.
      shown[widevideo].emplace_back(rgb, rgb + 640 * 480 * 3);
      // Both loops stop at three wrong pixels, so a broken frame does not print a line for each of
      // its 307200 pixels.
      int bad = 0;
      for (int y = 0; y < 480 && bad < 3; y++)
        for (int x = 0; x < 640 && bad < 3; x++) {
          // Screen column x shows scene column x + scroll. At scroll 700 the sprite fills columns
          // 0 to 47; at 760 it has left the view.
          const int sx = x + scroll;
          const bool onSprite = sx >= SPRITE_X && sx < SPRITE_X + SPRITE && y >= SPRITE_Y && y < SPRITE_Y + SPRITE;
          const uint32_t want = onSprite ? 0x10E020 : world(sx, y);
          const uint8_t* p = rgb + (static_cast<size_t>(y) * 640 + x) * 3;
          const uint32_t got = static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
          if (got != want) {
            ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " for " << want;
            bad++;
          }
        }
    }
    // The screen is unset before it is freed, so the global current screen never points at freed
    // memory.
    SetCurrentScreen(nullptr);
    FreeScreen(s);
    TearDown();
  }
  ASSERT_EQ(shown[0].size(), shown[1].size());
  // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would try to print the two
  // vectors of 921600 bytes.
  for (size_t i = 0; i < shown[0].size(); i++) EXPECT_TRUE(shown[0][i] == shown[1][i]) << "frame " << i;
}

TEST_F(DisplayTest, Refused32BitModeFallsBackTo16WithOneBox) {
  setenv("QIRN_DEPTH", "16", 1);
  ResetHost();
  testing::internal::CaptureStderr();
  // The open still succeeds: the refusal of 32 bits is reported, and the display carries on in the
  // 16-bit mode of the same size.
  ASSERT_EQ(Open(800, 600, 32, 1), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ERROR: Unsupported True Color (32bpp) mode 800x600x switching to High Color (16bpp)\n");
  EXPECT_EQ(VideoMode, 4);  // 800x600x16, buffers reallocated for it
  EXPECT_EQ(GetScreenBits(), 16);
  int pitch = 0;
  ASSERT_NE(LockWorkSurface(&pitch), nullptr);
  EXPECT_GE(pitch, 800 * 2);
  UnlockWorkSurface();
}

TEST_F(DisplayTest, DisplayThatCannotBeSetUpShowsTheErrorBox) {
  setenv("QIRN_DEPTH", "8", 1);
  ResetHost();
  testing::internal::CaptureStderr();
  // Unlike a refused 32-bit mode, a refused 16-bit one has nothing to fall back to, so the open
  // returns 0.
  EXPECT_EQ(Open(640, 480, 16, 1), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ERROR: DisplayMode: (unsupported mode).\n");
  // The error ring keeps the bare text, without the prefix and the line end written to stderr.
  EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "DisplayMode: (unsupported mode).");
  int pitch = 0;
  EXPECT_EQ(LockWorkSurface(&pitch), nullptr);  // every device closed
}

TEST_F(DisplayTest, WholePresentUndoesTheRingOrigin) {
  Options.widevideo = 0;
  ASSERT_EQ(Open(640, 480, 32, 1), 1);
  int pitch = 0;
  uint8_t* work = LockWorkSurface(&pitch);
  FillWork32(work, pitch, 640, 480);
  UnlockWorkSurface();
  // With this origin the view's corner lies at ring place (600, 470), leaving 40 columns and 10
  // rows before the wrap. Probe (39, 9) reads the ring's last pixel (639, 479), (40, 0) wraps to
  // column 0, (0, 10) wraps to row 0, and (45, 12) wraps both ways to (5, 2).
  DirtyRects.originX = 600;
  DirtyRects.originY = 470;
  DirtyRects.presentWhole = 1;
  PresentFrame();
  struct Probe {
    int x, y;
  } probes[] = {{0, 0}, {39, 9}, {40, 0}, {0, 10}, {639, 479}, {45, 12}, {300, 200}};
  for (const Probe& p : probes) {
    uint32_t want = Mark((p.x + 600) % 640, (p.y + 470) % 480);
    uint32_t rgb = ((want >> 16) & 0xFF) << 16 | ((want >> 8) & 0xFF) << 8 | (want & 0xFF);
    EXPECT_EQ(Shown(p.x, p.y), rgb) << p.x << "," << p.y;
  }
}

TEST_F(DisplayTest, DirtyRectanglesArePresentedPieceByPieceAroundTheRing) {
  Options.widevideo = 0;
  ASSERT_EQ(Open(640, 480, 32, 1), 1);
  Screen* s = CreateScreen("shown", "");
  SetCurrentScreen(s);
  int pitch = 0;
  uint8_t* work = LockWorkSurface(&pitch);
  FillWork32(work, pitch, 640, 480);
  UnlockWorkSurface();
  DirtyRects.originX = 600;
  DirtyRects.originY = 470;
  DirtyRects.presentWhole = 0;
  // Clears whatever the set-up may have marked, so that only the rectangle added next can be
  // presented.
  ClearDirtyRects(s);
  ASSERT_NE(AddDirtyRect(s, 0, 0, 100, 20, "test"), nullptr);
  PresentFrame();
  // The 100 by 20 rectangle crosses both ring edges and falls into four pieces, 40 and 60 columns
  // wide and 10 rows high each. The loop looks 20 columns and 10 rows beyond it, where the frame
  // must still be black.
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 120; x++) {
      uint32_t want = 0;
      if (x < 100 && y < 20) {
        uint32_t m = Mark((x + 600) % 640, (y + 470) % 480);
        want = ((m >> 16) & 0xFF) << 16 | ((m >> 8) & 0xFF) << 8 | (m & 0xFF);
      }
      ASSERT_EQ(Shown(x, y), want) << x << "," << y;
    }
  SetCurrentScreen(nullptr);
  FreeScreen(s);
}

TEST_F(DisplayTest, GammaRampDarkensTheShownFrame) {
  ASSERT_EQ(Open(640, 480, 32, 1), 1);
  ASSERT_EQ(Display.GammaSupported, 1);
  int pitch = 0;
  uint8_t* work = LockWorkSurface(&pitch);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      uint32_t v = 0x00C86432;  // R 200, G 100, B 50
      std::memcpy(work + y * pitch + x * 4, &v, 4);
    }
  UnlockWorkSurface();
  // The percent, held at 100 at most, moves the level from the gamma setting towards 100: level =
  // gamma + (100 - gamma) * percent / 100. Each channel is then scaled by 256 * (100 - level) /
  // 100 over 256. For gamma 50 and percent 50 the level is 75 and the factor 64, so 200, 100, 50
  // become 50, 25, 12.
  struct Case {
    int gamma, percent, level;
    uint32_t shown;
  } cases[] = {
      {0, 100, 100, 0x000000},  // an all-zero ramp
      {0, 0, 0, 0xC86432},      // the identity ramp
      {0, 150, 100, 0x000000},  // held at 100
      {0, 50, 50, 0x643219},    // factor 128: each channel halved
      {0, -100, -100, 0xFFC864},  // factor 512: doubled, the ramp held at 65535
      {50, 50, 75, 0x32190C},   // level = 50 + 50 * 50 / 100
      {250, 0, 250, 0x000000},  // above 100: the ramp's entries stay at 0
      {-50, 0, -50, 0xFF964B},  // a negative gamma brightens: factor 384, R held at 65535
      {-50, 50, 25, 0x964B25},  // level = -50 + 150 * 50 / 100, factor 192
      {-50, 100, 100, 0x000000},
  };
  // The work surface is filled once and not touched again. Each case therefore starts from the
  // same colour, and a ramp applied to the surface itself would add up and fail the later cases.
  for (const Case& c : cases) {
    SysVar.gamma = c.gamma;
    SetGamma(c.percent);
    EXPECT_EQ(Display.CurrentGammaLevel, c.level) << c.gamma << " " << c.percent;
    DirtyRects.presentWhole = 1;
    PresentFrame();
    EXPECT_EQ(Shown(10, 10), c.shown) << c.gamma << " " << c.percent;
  }
}

TEST_F(DisplayTest, ReapplyGammaSetsTheRememberedPercentAgain) {
  ASSERT_EQ(Open(640, 480, 32, 1), 1);
  SysVar.gamma = 50;
  SetGamma(50);
  EXPECT_EQ(Display.CurrentGammaLevel, 75);
  // The percent has to be kept apart from the level. Feeding the level 75 back in would give 50 +
  // 50 * 75 / 100 = 87, and the picture would darken with each call.
  ReapplyGamma();
  EXPECT_EQ(Display.CurrentGammaLevel, 75);  // not the level taken as a percent (87)
}

TEST_F(DisplayTest, WindowedDisplayHasNoGamma) {
  ASSERT_EQ(Open(640, 480, 32, 0), 1);
  // Full screen, the same call brings the level to 100; in a window it must leave it at 0.
  SetGamma(100);
  EXPECT_EQ(Display.CurrentGammaLevel, 0);
}

TEST_F(DisplayTest, EightBitFramesAreShownThroughThePalette) {
  ASSERT_EQ(Open(640, 480, 8, 1), 1);
  uint8_t palette[768] = {};
  // Entry 7 takes bytes 21 to 23, as R, G, B. The components are full 8-bit values: 10, 20, 30 are
  // shown unscaled as 0x0A141E.
  palette[7 * 3 + 0] = 10;
  palette[7 * 3 + 1] = 20;
  palette[7 * 3 + 2] = 30;
  SetDisplayPalette(palette);
  int pitch = 0;
  uint8_t* work = LockWorkSurface(&pitch);
  work[5 * pitch + 3] = 7;
  UnlockWorkSurface();
  DirtyRects.presentWhole = 1;
  PresentFrame();
  EXPECT_EQ(Shown(3, 5), 0x0A141Eu);
  EXPECT_EQ(Shown(4, 5), 0u);
}

TEST_F(DisplayTest, WindowComposesIntoTheBitmapAndUnlockCopiesIt) {
  ASSERT_EQ(Open(640, 480, 16, 0), 1);
  int pitch = 0;
  uint8_t* work = LockWorkSurface(&pitch);
  EXPECT_EQ(pitch, 640 * 2);
  uint16_t v = 0x7C00;  // 5-5-5 red
  std::memcpy(work + 2 * pitch + 2 * 2, &v, 2);
  UnlockWorkSurface();
  DirtyRects.presentWhole = 1;
  PresentFrame();
  // Five-bit red 31 must widen to the full 0xFF and not stop at 0xF8, which a plain shift by three
  // would give.
  EXPECT_EQ(Shown(2, 2) >> 16, 0xFFu);
}

TEST_F(DisplayTest, FillWorkSurfaceFillsOnlyTheInside) {
  Options.widevideo = 0;
  ASSERT_EQ(Open(640, 480, 32, 1), 1);
  int pitch = 0;
  uint8_t* work = LockWorkSurface(&pitch);
  std::memset(work, 0x55, static_cast<size_t>(pitch) * 480);
  UnlockWorkSurface();
  // Cut to the screen, this covers columns 630 to 639 and rows 0 to 4. The next call lies wholly
  // to the right of the screen and must change nothing.
  FillWorkSurface(630, -5, 50, 10);
  FillWorkSurface(700, 0, 10, 10);
  work = LockWorkSurface(&pitch);
  // The probes sit on both sides of each edge; the + 3 reads a pixel's last byte, to show that the
  // whole pixel was filled or spared. Column 640 can be read because a full-screen row is longer
  // than 640 pixels.
  EXPECT_EQ(work[4 * pitch + 630 * 4], 0);
  EXPECT_EQ(work[4 * pitch + 639 * 4 + 3], 0);
  EXPECT_EQ(work[4 * pitch + 640 * 4], 0x55);  // the pitch's slack is not the screen
  EXPECT_EQ(work[5 * pitch + 630 * 4], 0x55);
  EXPECT_EQ(work[4 * pitch + 629 * 4 + 3], 0x55);
  UnlockWorkSurface();

  // The wide surface is filled up to twice the screen's width.
  TearDown();
  SetUp();
  // SetUp has put the options back and widevideo is not cleared this time, so the surface comes
  // out wide.
  ASSERT_EQ(Open(640, 480, 32, 1), 1);
  ASSERT_EQ(Display.WideWorkSurface, 1);
  work = LockWorkSurface(&pitch);
  std::memset(work, 0x55, static_cast<size_t>(pitch) * 480);
  UnlockWorkSurface();
  // Columns 1270 to 1289 are cut at 1280, twice the screen's width, leaving ten columns in rows 0
  // and 1.
  FillWorkSurface(1270, 0, 20, 2);
  work = LockWorkSurface(&pitch);
  EXPECT_EQ(work[1270 * 4], 0);
  EXPECT_EQ(work[pitch + 1279 * 4 + 3], 0);
  EXPECT_EQ(work[1280 * 4], 0x55);
  EXPECT_EQ(work[1269 * 4 + 3], 0x55);
  UnlockWorkSurface();
}

TEST_F(DisplayTest, KeyedSurfaceBlitAndStaleHandles) {
  ASSERT_EQ(Open(640, 480, 32, 1), 1);
  // The key holds red in its low byte while the pixels hold it in the third, so the same red is
  // 0x0000FF here and 0x00FF0000 below. The blit has to swap the bytes before it compares.
  ColourKey32 = 0x0000FF;  // red
  const uint32_t pixels[4] = {0x00FF0000, 0x00123456, 0x00FF0000, 0x00ABCDEF};  // red is B,G,R = 00,00,FF
  SurfaceHandle s = CreateSurfaceFromPixels(reinterpret_cast<const uint8_t*>(pixels), 2, 2, 2, 4);
  ASSERT_NE(s, 0u);
  int pitch = 0;
  uint8_t* work = LockWorkSurface(&pitch);
  std::memset(work, 1, static_cast<size_t>(pitch) * 480);
  UnlockWorkSurface();
  BltToWorkSurface(0, 0, s, 0, 0, 2, 2, 1);   // keyed: the red pixels are left out
  BltToWorkSurface(10, 0, s, 0, 0, 2, 2, 0);  // unkeyed: all four copied
  // Source column 0 falls at x -1 and is dropped. Clipping must move the source along with the
  // target, or column 0 would land at x 0 instead.
  BltToWorkSurface(-1, 4, s, 0, 0, 2, 2, 0);  // clipped at the left: column 1 at x 0
  work = LockWorkSurface(&pitch);
  // Reads through work and pitch by reference, so it follows the latest lock and may be called
  // only until the unlock.
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, work + y * pitch + x * 4, 4);
    return v;
  };
  EXPECT_EQ(at(0, 0), 0x01010101u);
  EXPECT_EQ(at(1, 0), 0x00123456u);
  EXPECT_EQ(at(0, 1), 0x01010101u);
  EXPECT_EQ(at(1, 1), 0x00ABCDEFu);
  EXPECT_EQ(at(10, 0), 0x00FF0000u);
  EXPECT_EQ(at(0, 4), 0x00123456u);
  EXPECT_EQ(at(1, 4), 0x01010101u);
  UnlockWorkSurface();
  ReleaseSurface(s);
  int w, h, bpp;
  EXPECT_EQ(GetSurfacePixels(s, &w, &h, &bpp), nullptr);
  SurfaceHandle again = CreateSurfaceFromPixels(nullptr, 2, 2, 2, 4);
  EXPECT_NE(again, s);  // the slot is lent again under a new generation
  // The old handle must go on failing even though its slot is in use again; otherwise it would
  // reach the new surface's pixels.
  EXPECT_EQ(GetSurfacePixels(s, &w, &h, &bpp), nullptr);
}

TEST_F(DisplayTest, ResultTexts) {
  char buffer[64];
  EXPECT_STREQ(DirectDrawResultText(0x887601C2, buffer, sizeof buffer), "surface lost");
  EXPECT_STREQ(DirectDrawResultText(0x8007000E, buffer, sizeof buffer), "out of memory");
  // A code without a text of its own is shown as eight hex digits.
  EXPECT_STREQ(DirectDrawResultText(0x12345678, buffer, sizeof buffer), "unknown error - 12345678");
  ReportDirectDrawError("copy:", 0x887601AE, 0);
  EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "copy: (surface busy).");
}

TEST_F(DisplayTest, StatusTextStaysForASecondOfFrames) {
  ASSERT_EQ(Open(640, 480, 32, 1), 1);
  DrawDisplayStatusText(0, 0, "\xDB");  // a full block
  // The text is on the shown frame at once, before any PresentFrame. The probes at (7, 15) and (8,
  // 0) bear out a cell 8 pixels wide and at least 16 high.
  EXPECT_EQ(Shown(0, 0), 0xFFFFFFu);
  EXPECT_EQ(Shown(7, 15), 0xFFFFFFu);
  EXPECT_EQ(Shown(8, 0), 0u);
  // The line is laid over exactly STATUS_TEXT_FRAMES presents; the one after them must show the
  // bare image again.
  for (int frame = 1; frame <= STATUS_TEXT_FRAMES; frame++) {
    DirtyRects.presentWhole = 1;
    PresentFrame();
    ASSERT_EQ(Shown(0, 0), 0xFFFFFFu) << frame;
  }
  DirtyRects.presentWhole = 1;
  PresentFrame();
  EXPECT_EQ(Shown(0, 0), 0u);
}

// On the SDL host (its offscreen driver with the software renderer, asked for): a present
// draws the window only when it copied something, and once more when a status line has gone,
// so the line does not stay on the screen.
class DisplaySdlTest : public DisplayTest {
 protected:
  // The base SetUp chooses the headless host, so the SDL settings come after it and need a reset
  // of their own.
  void SetUp() override {
    DisplayTest::SetUp();
    setenv("QIRN_VIDEO", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);  // GL drivers keep allocations to the end
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    ResetHost();
  }
  // The base closes the display while the SDL settings still stand. Then the headless host is put
  // back, so that later tests do not start on SDL.
  void TearDown() override {
    DisplayTest::TearDown();
    setenv("QIRN_VIDEO", "headless", 1);
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION"}) unsetenv(name);
    ResetHost();
  }
  int Draws() { return HostGetWindowDrawCount(); }
};

TEST_F(DisplaySdlTest, PresentsDrawOnlyWhatChangedAndTheEndOfAStatusLine) {
  ASSERT_FALSE(HostIsHeadless());
  ASSERT_EQ(Open(640, 480, 32, 0), 1);
  HostMessage m;
  while (HostPeekMessage(&m, 1)) {
  }
  Screen* s = CreateScreen("shown", "");
  SetCurrentScreen(s);
  DirtyRects.presentWhole = 1;
  PresentFrame();
  int draws = Draws();
  // Opening the window may itself have drawn, so the first count has only a lower bound; from here
  // on the changes are checked exactly.
  EXPECT_GE(draws, 1);
  DirtyRects.presentWhole = 0;
  ClearDirtyRects(s);
  PresentFrame();  // a standing frame
  EXPECT_EQ(Draws(), draws);
  ASSERT_NE(AddDirtyRect(s, 10, 10, 32, 32, "cursor"), nullptr);
  PresentFrame();
  EXPECT_EQ(Draws(), ++draws);
  // Without this the cursor's rectangle would still be listed, and the later presents would draw
  // on its account and not the status line's.
  ClearDirtyRects(s);
  DrawDisplayStatusText(0, 0, "QIRN");
  // Putting up the line draws the window once by itself, with no present.
  EXPECT_EQ(Draws(), ++draws);
  // Nothing is dirty in these frames, yet each one draws, because the line lies over the image.
  // With N draws before the loop the count runs to N + STATUS_TEXT_FRAMES, gains one when the line
  // is wiped, and then stands still.
  for (int frame = 1; frame <= STATUS_TEXT_FRAMES; frame++) PresentFrame();  // the line on the image
  EXPECT_EQ(Draws(), draws + STATUS_TEXT_FRAMES);
  PresentFrame();  // the line has gone: the image without it, once
  EXPECT_EQ(Draws(), draws + STATUS_TEXT_FRAMES + 1);
  PresentFrame();
  EXPECT_EQ(Draws(), draws + STATUS_TEXT_FRAMES + 1);
  SetCurrentScreen(nullptr);
  FreeScreen(s);
}

}  // namespace
