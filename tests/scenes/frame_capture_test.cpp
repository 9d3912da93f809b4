// The frame loop, headless, on a screen the test builds: each presented frame equals the same
// scene composed by ImageMagick from the same inputs.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "builtins/game_builtins.h"
#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/options.h"
#include "data/files.h"
#include "graphics/loading.h"
#include "graphics/overlay.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "platform/host/host.h"
#include "platform/os_services.h"
#include "scenes/draw.h"
#include "scenes/draw_state.h"
#include "scenes/input_gate.h"
#include "scenes/savegame.h"
#include "scenes/screen.h"
#include "tests/fixtures/flic_writer.h"
#include "tests/fixtures/temp_folder.h"

namespace {

// Three bytes without padding, so a vector of Rgb can be written out as raw PPM samples or
// compared with memcmp.
struct Rgb {
  uint8_t r, g, b;
};

// Writes a text header, then the samples in one block. px must hold w * h entries, as the header
// is built from w and h and the data length from px.
void WritePpm(const std::string& path, int w, int h, const std::vector<Rgb>& px) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << w << " " << h << "\n255\n";
  f.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size() * 3));
}

// Expects one byte per sample and no comment lines in the header. The maximum value is read just
// to step past it; the convert command's -depth 8 keeps the samples to a byte.
std::vector<uint8_t> ReadPpm(const std::string& path, int* w, int* h) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int max = 0;
  f >> magic >> *w >> *h >> max;
  // Exactly one whitespace byte separates the header from the samples, and >> leaves it unread.
  // Without this the whole picture would be shifted by a byte.
  f.get();
  std::vector<uint8_t> px(static_cast<size_t>(*w) * *h * 3);
  f.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  return px;
}

constexpr int W = 640, H = 480;
// Large enough for the moving bar: in the last frame, n = 3, it covers columns 24 to 39 of 48.
constexpr int kFrames = 4, kFlicW = 48, kFlicH = 32;

struct FrameCaptureTest : ::testing::Test {
  TempFolder folder;
  Screen* screen = nullptr;
  // WriteFlic fills the palette and the frames, and the test reads them back to build its
  // reference pictures. WriteFlic appends to flicFrames, so it is meant to run once per test.
  uint8_t flicRgb[768] = {};
  std::vector<flic::Bytes> flicFrames;

  void SetUp() override {
    folder.Enter();
    ResetHost();
    ResetEngineState();  // whatever an earlier test left
    Options.normalize_speed = 0;
    Options.transparency[0] = 255;
    Options.transparency[2] = 255;
    // The same magenta as the sprite's corner and FLIC palette entry 0: 255, 0, 255 packs to
    // 0xFF00FF.
    ColourKey32 = 0xFF00FF;
    Entry.FullScreen = 1;
    VideoMode = 2;  // 640x480x32
    ASSERT_EQ(AllocPixelAreas(), 1);
    ASSERT_EQ(InitDirectDraw(W, H, 32, 0), 1);
    BuildDisplayColourTables(DisplayUses565());
    FrameLoop.FrameClock = GetPerfCounter();
  }
  void TearDown() override {
    // Comes first, while the display still exists. The scroll test frees its own screens and
    // leaves this pointer null.
    FreeScreen(screen);
    ResetScenes();
    CloseDirectDraw(0);
    ResetDisplay();
    ResetPixels();
    ResetHost();
    ResetGameFolderCache();
  }

  // A FLIC whose palette index 0 is the colour key: frame n is a bar that moves right.
  void WriteFlic() {
    for (int i = 0; i < 256; ++i) {
      // Clearing the low bit keeps every channel even, so none can be 255 and no other entry can
      // equal the colour key. Entry 10 becomes 114, 142, 18.
      flicRgb[i * 3] = static_cast<uint8_t>((i * 37) & 0xFE);
      flicRgb[i * 3 + 1] = static_cast<uint8_t>((i * 91) & 0xFE);
      flicRgb[i * 3 + 2] = static_cast<uint8_t>((i * 53) & 0xFE);
    }
    // Set after the loop, which would otherwise leave entry 0 black.
    flicRgb[0] = 255;
    flicRgb[1] = 0;
    flicRgb[2] = 255;
    for (int n = 0; n < kFrames; ++n) {
      flic::Bytes px(kFlicW * kFlicH, 0);
      // Frame 1 covers columns 8 to 23 with indices 11 to 13. The three-column stripes make a
      // sideways slip visible, and no index is 0, so the whole bar is opaque.
      for (int y = 4; y < 28; ++y)
        for (int x = n * 8; x < n * 8 + 16; ++x) px[y * kFlicW + x] = static_cast<uint8_t>(10 + n + x % 3);
      flicFrames.push_back(px);
    }
    flic::Bytes file = flic::Animation(flicFrames, kFlicW, kFlicH, flicRgb, 7, 0xAF12, 4, 20);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // cache is reset.
    std::ofstream("bar.flc", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                     static_cast<std::streamsize>(file.size()));
    ResetGameFolderCache();
  }
};

TEST_F(FrameCaptureTest, PresentedFramesMatchTheComposition) {
  // Inputs: a background, a keyed sprite, a FLIC animation, a darkened box and overlay text.
  std::vector<Rgb> bg(W * H), spr(70 * 50);
  // Even channel values halve exactly, so the darkened background has no rounding to disagree
  // about. Pixel 180,100 is 104, 44, 120 and becomes 52, 22, 60.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      bg[y * W + x] = {static_cast<uint8_t>((x * 2) & 0xFE), static_cast<uint8_t>((y * 3) & 0xFE),
                       static_cast<uint8_t>(((x + y) * 5) & 0xFE)};
  // The keyed 10 x 10 corner lands at 200,120, inside the darkened box, so background seen through
  // the sprite is darkened too. Green peaks at 69 * 3 = 207 and fits a byte.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 70; ++x)
      spr[y * 70 + x] = (x < 10 && y < 10) ? Rgb{255, 0, 255} : Rgb{200, static_cast<uint8_t>(x * 3), 40};
  WritePpm("bg.ppm", W, H, bg);
  WritePpm("spr.ppm", 70, 50, spr);
  WriteFlic();
  // The reference frames come from the indices and palette themselves, not from the decoded FLIC,
  // so a decoding error shows up as a mismatch.
  for (int n = 0; n < kFrames; ++n) {
    std::vector<Rgb> f(kFlicW * kFlicH);
    for (int i = 0; i < kFlicW * kFlicH; ++i) {
      uint8_t v = flicFrames[n][i];
      f[i] = {flicRgb[v * 3], flicRgb[v * 3 + 1], flicRgb[v * 3 + 2]};
    }
    WritePpm("frame" + std::to_string(n) + ".ppm", kFlicW, kFlicH, f);
  }
  // Packs each pixel as 0xRRGGBB in four bytes, so the key colour equals ColourKey32. The pixels
  // come from malloc and go with the picture to AddSceneItem.
  auto toPicture = [](const std::vector<Rgb>& img, int w, int h, int x, int y) {
    Picture p{};
    p.width = w;
    p.height = h;
    p.bits = 32;
    p.x = x;
    p.y = y;
    p.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
    for (int i = 0; i < w * h; ++i) {
      uint32_t v = img[i].b | (img[i].g << 8) | (static_cast<uint32_t>(img[i].r) << 16);
      std::memcpy(p.pixels + i * 4, &v, 4);
    }
    return p;
  };

  screen = CreateScreen("capture", nullptr);
  SetCurrentScreen(screen);
  Picture pbg = toPicture(bg, W, H, 0, 0);
  // Depths run from back to front: 480, 100, 50, 20. The convert command composites in the same
  // order, so a changed depth may need a changed command.
  AddSceneItem(screen, &pbg, H, nullptr, "bg");
  Picture ps = toPicture(spr, 70, 50, 200, 120);
  AddSceneItem(screen, &ps, 100, nullptr, "sprite");
  ScreenObject* anim = AddScreenObject(screen, "bar", OT_ANIMATION);
  anim->depth = 50;
  anim->animItem = LoadAnimationItem(screen, "bar.flc", 50, ProcessHandle{});
  ASSERT_NE(anim->animItem, nullptr);
  // The reference puts the corner of the whole 48 x 32 frame at 400,300, hence the box offset
  // added here.
  MoveScreenObject(anim, 400 + anim->animItem->animation.boxX, 300 + anim->animItem->animation.boxY, 1);
  // This item has no pixels. Its bits field holds 50, which the reference matches with a multiply
  // by 0.5.
  Picture dark{};
  dark.width = 100;
  dark.height = 40;
  dark.bits = 50;
  dark.x = 180;
  dark.y = 100;
  dark.kind = PK_DARKEN;
  AddSceneItem(screen, &dark, 20, nullptr, "shadow box");

  // The screen was built before the first frame, whose start empties the rectangle list: that
  // frame is drawn whole, as after a display set-up.
  DirtyRects.forceAll = 1;
  for (int frame = 1; frame <= 3; ++frame) {
    // Overlay text lasts one frame: drawn anew before each.
    DrawBWText(BWWorkArea, 64, 400, "frame", GetBWAreaWidth(), GetBWAreaHeight());
    {
      // The mask is saved before the tick, while the text is still in the work area. Each row
      // gives W / 8 = 80 bytes, whatever the area's own width.
      std::ofstream m("mask.pbm", std::ios::binary);
      m << "P4\n" << W << " " << H << "\n";
      for (int y = 0; y < H; ++y) m.write(reinterpret_cast<const char*>(BWWorkArea + y * GetBWAreaWidth() / 8), W / 8);
    }
    ASSERT_EQ(FrameTick(), FRAME_DONE);
    PresentFrame();
    int pw = 0, ph = 0;
    const uint8_t* got = HostGetPresentedRgb(&pw, &ph);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(pw, W);
    ASSERT_EQ(ph, H);
    // Read after the tick, so it names the animation frame just drawn and selects the matching
    // frame file.
    const int shown = anim->animItem->animation.currentFrame;
    char cmd[2048];
    // The box is cut from a clone of the picture composed so far, halved and put back; +repage
    // drops the crop's offset so that -geometry alone places it. A set bit in a PBM is black, so
    // the mask is negated to let the grey through where there is text.
    std::snprintf(cmd, sizeof cmd,
                  "convert bg.ppm \\( spr.ppm -transparent 'rgb(255,0,255)' \\) -geometry +200+120 -composite"
                  " \\( frame%d.ppm -transparent 'rgb(255,0,255)' \\) -geometry +400+300 -composite"
                  " \\( +clone -crop 100x40+180+100 +repage -evaluate multiply 0.5 \\) -geometry +180+100 -composite"
                  " \\( -size %dx%d xc:'rgb(222,222,222)' \\) \\( mask.pbm -negate \\) -geometry +0+0 -composite"
                  " -depth 8 want.ppm",
                  shown, W, H);
    ASSERT_EQ(std::system(cmd), 0);
    int ww = 0, wh = 0;
    std::vector<uint8_t> want = ReadPpm("want.ppm", &ww, &wh);
    ASSERT_EQ(ww, W);
    int bad = 0;
    // Stops after five mismatches to keep the log short. Index 64200 is reported as pixel 200,100.
    for (int i = 0; i < W * H && bad < 5; ++i)
      if (std::memcmp(got + i * 3, want.data() + i * 3, 3) != 0) {
        ADD_FAILURE() << "frame " << frame << " (animation frame " << shown << ") pixel " << i % W << "," << i / W
                      << " got " << int(got[i * 3]) << "," << int(got[i * 3 + 1]) << "," << int(got[i * 3 + 2])
                      << " want " << int(want[i * 3]) << "," << int(want[i * 3 + 1]) << "," << int(want[i * 3 + 2]);
        ++bad;
      }
    // Checked apart from the pixels: an animation stuck on one frame would still match that
    // frame's own reference.
    EXPECT_EQ(shown, frame % kFrames);
  }
}

// After a scroll the work surface's origin has moved (a ring, or a wide surface): the grab key and the save
// thumbnail must still hold the screen as presented, the world seen from the scroll position.
TEST_F(FrameCaptureTest, GrabsAfterAScrollHoldTheScreenAsPresented) {
  // Both layouts of the work surface: the ring, and the wide surface widevideo asks for.
  for (int wide : {0, 1}) {
    SCOPED_TRACE(wide ? "wide surface" : "ring");
    // SetUp has already opened a display, so it is closed and opened again with widevideo set
    // beforehand. The assertion on WideWorkSurface proves that the intended layout is the one
    // under test.
    CloseDirectDraw(0);
    ResetDisplay();
    Options.widevideo = wide;
    ASSERT_EQ(InitDirectDraw(W, H, 32, 0), 1);
    ASSERT_EQ(Display.WideWorkSurface, wide);

    constexpr int kWorldW = 2 * W;
    // Red repeats every 256 columns, but blue has then moved on by 64, so a view wrong by 256
    // columns is still caught. Column 0 has red 0 and blue 0; column 320 has 192 and 80.
    std::vector<Rgb> world(static_cast<size_t>(kWorldW) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < kWorldW; ++x)
        world[static_cast<size_t>(y) * kWorldW + x] = {static_cast<uint8_t>((x * 7) & 0xFE), static_cast<uint8_t>((y * 3) & 0xFE),
                                                      static_cast<uint8_t>((x >> 2) & 0xFE)};
    Picture bg{};
    bg.width = kWorldW;
    bg.height = H;
    bg.bits = 32;
    bg.pixels = static_cast<uint8_t*>(std::malloc(world.size() * 4));
    for (size_t i = 0; i < world.size(); ++i) {
      uint32_t v = world[i].b | (world[i].g << 8) | (static_cast<uint32_t>(world[i].r) << 16);
      std::memcpy(bg.pixels + i * 4, &v, 4);
    }
    screen = CreateScreen("hall", nullptr);
    SetCurrentScreen(screen);
    // A world two screens wide leaves room for the scroll: from 320 the view ends at column 959 of
    // 1280.
    screen->worldSizeSet = 1;
    screen->worldWidth = kWorldW;
    screen->worldHeight = H;
    AddSceneItem(screen, &bg, H, nullptr, "bg");
    DirtyRects.forceAll = 1;
    ASSERT_EQ(FrameTick(), FRAME_DONE);
    PresentFrame();
    ScrollScreenTo(screen, 320, 0);
    ASSERT_EQ(FrameTick(), FRAME_DONE);
    PresentFrame();
    // Guards the premise: with the origin still on a multiple of W, the grabs below would not
    // exercise a moved origin.
    ASSERT_NE(DirtyRects.originX % W, 0) << "the origin moved";
    // The screen as shown: the world from x 320 on.
    std::vector<uint8_t> want(static_cast<size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) std::memcpy(&want[(static_cast<size_t>(y) * W + x) * 3], &world[static_cast<size_t>(y) * kWorldW + x + 320], 3);
    int pw = 0, ph = 0;
    const uint8_t* shown = HostGetPresentedRgb(&pw, &ph);
    ASSERT_NE(shown, nullptr);
    // Fatal, so that a drawing error is not mistaken for a grab error further down.
    ASSERT_EQ(std::memcmp(shown, want.data(), want.size()), 0) << "the presented frame";

    // Returns the index of the first differing pixel, or -1 if there is none; 1000 means row 1,
    // column 360. got must be at least as long as want.
    auto firstBad = [&](const std::vector<uint8_t>& got) {
      for (size_t i = 0; i < want.size(); i += 3)
        if (std::memcmp(&got[i], &want[i], 3) != 0) return static_cast<int>(i / 3);
      return -1;
    };
    // The grab key's BMP, as ImageMagick reads it.
    GrabShownScreen();
    // The grab names count up: the second layout's grab is the second file.
    const std::string convert = std::string("convert grab000") + (wide ? "2" : "1") + ".BMP -depth 8 rgb:grab.rgb";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    // Raw RGB has no header, so the size must be exactly 640 * 480 * 3 = 921600 bytes.
    std::vector<uint8_t> grab = ReadWholeFile("grab.rgb");
    ASSERT_EQ(grab.size(), want.size());
    EXPECT_EQ(firstBad(grab), -1) << "grab";
    // A thumbnail of the screen's own size is the screen itself (B, G, R, x pixels).
    CmdGrabSaveThumbnail(nullptr, W, H);
    ASSERT_NE(Savegames.thumbnail.pixels, nullptr);
    ASSERT_EQ(Savegames.thumbnail.width, W);
    // Reorders B, G, R, x into R, G, B: for c = 0 the source offset is 2, the red byte.
    std::vector<uint8_t> thumb(want.size());
    for (size_t i = 0; i < thumb.size() / 3; ++i)
      for (int c = 0; c < 3; ++c) thumb[i * 3 + c] = Savegames.thumbnail.pixels[i * 4 + 2 - c];
    EXPECT_EQ(firstBad(thumb), -1) << "thumbnail";
    FreeSaveThumbnail();
    FreeScreen(screen);
    // Cleared so that TearDown does not free the same screen again.
    screen = nullptr;
  }
}

}  // namespace
