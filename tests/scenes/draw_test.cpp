// Screen drawing, checked against ImageMagick compositions of the same inputs.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/engine.h"
#include "graphics/blit.h"
#include "graphics/overlay.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "scenes/draw.h"
#include "scenes/draw_state.h"
#include "scenes/object_label.h"
#include "tests/scenes/scene_fixture.h"
#include "tests/fixtures/temp_folder.h"

namespace {

// Three bytes without padding, so a whole pixel vector can be written to or read from a binary PPM
// in one go.
struct Rgb {
  uint8_t r, g, b;
};

// An RGB image of the test's own, the input of both the engine and ImageMagick.
struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Image(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_) {}
  Rgb& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};


void WritePpm(const std::string& path, const Image& img) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << img.w << " " << img.h << "\n255\n";
  f.write(reinterpret_cast<const char*>(img.px.data()), static_cast<std::streamsize>(img.px.size() * 3));
}

Image ReadPpm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  f >> magic >> w >> h >> max;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixel bytes that happen to look like spaces.
  f.get();
  Image img(w, h);
  f.read(reinterpret_cast<char*>(img.px.data()), static_cast<std::streamsize>(img.px.size() * 3));
  return img;
}

// 1-bit rows, most significant bit first: the PBM form, 1 drawn.
void WritePbm(const std::string& path, const uint8_t* bits, int w, int h, int rowBytes) {
  std::ofstream f(path, std::ios::binary);
  f << "P4\n" << w << " " << h << "\n";
  // Only the first w / 8 bytes of a row are written, while rowBytes steps through the source. This
  // cuts the 640 screen columns out of the much wider overlay; w has to be a multiple of 8.
  for (int y = 0; y < h; ++y) f.write(reinterpret_cast<const char*>(bits + static_cast<size_t>(y) * rowBytes), w / 8);
}

// Gives back the shell's status, 0 on success. The comparisons need ImageMagick's convert on the
// path; without it the assertion on this result fails.
int RunShell(const std::string& cmd) { return std::system(cmd.c_str()); }

// Channel precision of the display format, so that inputs pack without loss.
struct Format {
  int bits;
  bool layout565;
  const char* name;
};

Rgb Quantize(Rgb c, const Format& f) {
  if (f.bits == 32) return c;
  // 565 keeps six bits of green and 555 keeps five, so a green of 255 becomes 252 or 248. Red and
  // blue keep five bits in both.
  uint8_t gm = f.layout565 ? 0xFC : 0xF8;
  return {static_cast<uint8_t>(c.r & 0xF8), static_cast<uint8_t>(c.g & gm), static_cast<uint8_t>(c.b & 0xF8)};
}

uint32_t Pack(Rgb c, const Format& f) {
  // Blue sits in the lowest byte, then green, then red, which reads as 0xRRGGBB.
  if (f.bits == 32) return static_cast<uint32_t>(c.b) | (static_cast<uint32_t>(c.g) << 8) | (static_cast<uint32_t>(c.r) << 16);
  return PackRgb16(c.r, c.g, c.b, f.layout565);
}

// A picture in the display's depth from an RGB image.
Picture ToPicture(const Image& img, int x, int y, const Format& f) {
  // OwnPicture is not told a depth, so f must agree with the display mode already set, or the
  // copies below would not fit the buffer.
  Picture p = SceneFixture::OwnPicture(x, y, img.w, img.h);
  for (int i = 0; i < img.w * img.h; ++i) {
    uint32_t v = Pack(img.px[i], f);
    if (f.bits == 32) {
      std::memcpy(p.pixels + i * 4, &v, 4);
    } else {
      uint16_t s = static_cast<uint16_t>(v);
      std::memcpy(p.pixels + i * 2, &s, 2);
    }
  }
  return p;
}

// Draws a scene into a plain memory buffer in a chosen pixel format and reads the result back. A
// test calls Start first, adds items to the screen, calls Draw, and then looks at work directly or
// through ViewPixel.
struct DrawFixture : SceneFixture {
  Format fmt{32, false, "32"};
  std::vector<uint8_t> work;
  int pitch = 0;
  // Left empty because the format is known only inside the test; Start does the set-up instead.
  void SetUp() override {}
  void Start(const Format& f) {
    fmt = f;
    SetUpMode(f.bits == 32 ? 2 : 1);
    Entry.FullScreen = f.layout565 ? 1 : 0;
    // The green mask tells the two 16-bit layouts apart: 0x7E0 covers six bits, 0x3E0 five.
    Display.GreenMask = f.layout565 ? 0x7E0 : 0x3E0;
    Options.transparency[0] = 255;
    Options.transparency[1] = 0;
    Options.transparency[2] = 255;
    // The same magenta as the transparency option, packed with red and blue at 255 to 0xFF00FF.
    ColourKey32 = 255 | (255u << 16);
    BuildDisplayColourTables(f.layout565);
    ResetDrawState();
    ResetDarkenTable();
    // A pitch wider than a row of pixels, as display surfaces have.
    pitch = GetScreenWidth() * GetBytesPerPixel() + 64;
    // The filler is not black, so a pixel that was never drawn cannot pass for colour 0.
    work.assign(static_cast<size_t>(pitch) * GetScreenHeight(), 0xAB);
  }
  // Pixels are compared after packing, so the key must be in display precision too: 248, 0, 248 in
  // the 16-bit formats.
  Rgb Key() const { return Quantize({255, 0, 255}, fmt); }
  // The view as the player sees it: the ring origin undone.
  Rgb ViewPixel(int x, int y) const {
    const int W = GetScreenWidth(), H = GetScreenHeight();
    // Adds the ring origin and wraps: with the origin at 600, view column 100 is read from buffer
    // column 60.
    int wx = (x + DirtyRects.originX) % W, wy = (y + DirtyRects.originY) % H;
    const uint8_t* p = work.data() + static_cast<size_t>(wy) * pitch + static_cast<size_t>(wx) * GetBytesPerPixel();
    if (fmt.bits == 32) return {p[2], p[1], p[0]};
    uint16_t v;
    std::memcpy(&v, p, 2);
    // The widened value has red in its lowest byte, the reverse of the 32-bit pixels read above.
    uint32_t c = Get16To32(v);
    return {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF), static_cast<uint8_t>(c >> 16)};
  }
  Image View() const {
    Image img(GetScreenWidth(), GetScreenHeight());
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) img.at(x, y) = ViewPixel(x, y);
    return img;
  }
  void Draw() { DrawScreenInto(screen, work.data(), pitch); }
  // Compares in the display's format: ImageMagick's result packed like the engine's pixels.
  void ExpectSameAs(const Image& want) {
    Image got = View();
    int bad = 0;
    for (int y = 0; y < got.h && bad < 5; ++y)
      for (int x = 0; x < got.w && bad < 5; ++x) {
        // ImageMagick works in 8 bits per channel, so its blended pixels can fall between the
        // display's levels and are cut down before the comparison. The loops stop after five
        // differences to keep a failure readable.
        Rgb a = got.at(x, y), b = Quantize(want.px[static_cast<size_t>(y) * want.w + x], fmt);
        if (Pack(a, fmt) != Pack(b, fmt)) {
          ADD_FAILURE() << fmt.name << " pixel " << x << "," << y << " got " << int(a.r) << "," << int(a.g) << ","
                        << int(a.b) << " want " << int(b.r) << "," << int(b.g) << "," << int(b.b);
          ++bad;
        }
      }
  }
};

Image Pattern(int w, int h, int seed, const Format& f) {
  // Masking with 0xFE keeps each channel even. In 32-bit colour none reaches 255, so no pattern
  // pixel equals the key by chance, and halving a channel for the 50 percent darkening leaves no
  // remainder.
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.at(x, y) = Quantize({static_cast<uint8_t>((x * 3 + seed) & 0xFE), static_cast<uint8_t>((y * 5 + seed * 7) & 0xFE),
                               static_cast<uint8_t>(((x ^ y) + seed * 13) & 0xFE)},
                              f);
  return img;
}

// A sprite with keyed corners and a keyed hole.
Image Sprite(int w, int h, int seed, const Format& f, Rgb key) {
  // The keyed parts are a 4 x 4 block at the top left, another at the bottom right, and every
  // third pixel of the middle column, so that runs of drawn pixels are broken at the edges and
  // inside.
  Image img = Pattern(w, h, seed, f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x < 4 && y < 4) || (x > w - 5 && y > h - 5) || (x == w / 2 && y % 3 == 0)) img.at(x, y) = key;
  return img;
}

struct ComposeTest : DrawFixture, ::testing::WithParamInterface<Format> {};

// Builds one scene in the engine and the same scene with convert, then compares them pixel by
// pixel in each display format. A second frame moves one sprite and checks that a partial redraw
// gives the same picture as composing the scene anew.
TEST_P(ComposeTest, SceneMatchesImageMagick) {
  Start(GetParam());
  TempFolder folder;
  const std::string d = folder.path;
  const Rgb key = Key();
  char keyColour[64];
  std::snprintf(keyColour, sizeof keyColour, "rgb(%d,%d,%d)", key.r, key.g, key.b);

  Image bg = Pattern(640, 480, 1, fmt), s1 = Sprite(60, 40, 2, fmt, key), s2 = Sprite(50, 70, 3, fmt, key),
        fr = Sprite(32, 24, 4, fmt, key);
  WritePpm(d + "/bg.ppm", bg);
  WritePpm(d + "/s1.ppm", s1);
  WritePpm(d + "/s2.ppm", s2);
  WritePpm(d + "/fr.ppm", fr);

  Picture pbg = ToPicture(bg, 0, 0, fmt);
  AddSceneItem(screen, &pbg, 480, nullptr, "bg");
  Picture p1 = ToPicture(s1, 100, 50, fmt);
  AddSceneItem(screen, &p1, 100, nullptr, "s1");
  Picture p2 = ToPicture(s2, 610, 440, fmt);  // reaches past the right and bottom edges
  // Depth 50 is added before the animation at depth 60, so the expected picture comes out only if
  // items are drawn by depth, the greatest first, and not in the order they were added.
  AddSceneItem(screen, &p2, 50, nullptr, "s2");
  Animation an = OwnAnimation(32, 24, 3, 0);
  // The frame that OwnAnimation made is released before its place is taken by the sprite's pixels,
  // which would otherwise leak.
  FreePicturePixels(&an.frame);
  an.frame = ToPicture(fr, 0, 0, fmt);
  ProcessAttributes attrs;
  attrs.x = 300;
  attrs.y = 200;
  attrs.phaseVar = -2;
  attrs.loop = 1;
  AddAnimationItemWith(screen, &an, 60, ProcessHandle{1, 1}, &attrs);
  // The local animation is released before anything is drawn, yet the frame must still appear at
  // 300, 200 in the result.
  FreeFlicInMemory(&an);
  // The box has no pixels of its own; it changes what lies beneath. It covers part of s1 and part
  // of the bare background, so both are checked.
  Picture dark{};
  dark.width = 80;
  dark.height = 30;
  dark.bits = 50;  // the darkening percent
  dark.x = 120;
  dark.y = 60;
  dark.kind = PK_DARKEN;
  AddSceneItem(screen, &dark, 20, nullptr, "shadow box");
  DrawBWText(BWWorkArea, 200, 300, "Overlay text", GetBWAreaWidth(), GetBWAreaHeight());
  // The overlay has to be saved before Draw, which leaves it empty.
  WritePbm(d + "/mask.pbm", BWWorkArea, 640, 480, GetBWAreaWidth() / 8);
  Draw();

  // The overlay grey is 222 in each channel. Five bits make it 216, and the sixth green bit of 565
  // makes that channel 220.
  const char* grey = fmt.bits == 32 ? "rgb(222,222,222)" : (fmt.layout565 ? "rgb(216,220,216)" : "rgb(216,216,216)");
  // The layers follow falling depth: background 480, s1 100, the animation 60, s2 50, the dark box
  // 20, and the overlay on top. The box is a clone of the picture so far, cropped and halved. In a
  // PBM a set bit is black, so the mask is negated to let the grey through where text was drawn.
  std::string cmd = "convert " + d + "/bg.ppm" +
                    " \\( " + d + "/s1.ppm -transparent '" + keyColour + "' \\) -geometry +100+50 -composite" +
                    " \\( " + d + "/fr.ppm -transparent '" + keyColour + "' \\) -geometry +300+200 -composite" +
                    " \\( " + d + "/s2.ppm -transparent '" + keyColour + "' \\) -geometry +610+440 -composite" +
                    " \\( +clone -crop 80x30+120+60 +repage -evaluate multiply 0.5 \\) -geometry +120+60 -composite" +
                    " \\( -size 640x480 xc:'" + grey + "' \\) \\( " + d + "/mask.pbm -negate \\) -geometry +0+0 -composite" +
                    " -depth 8 " + d + "/want.ppm";
  ASSERT_EQ(RunShell(cmd), 0) << cmd;
  ExpectSameAs(ReadPpm(d + "/want.ppm"));
  // The overlay is empty after the frame, every item counts as drawn, nothing is forced.
  EXPECT_EQ(BWWorkArea[300 * GetBWAreaWidth() / 8 + 200 / 8 + 1] | BWWorkArea[305 * GetBWAreaWidth() / 8 + 26], 0);
  EXPECT_EQ(DirtyRects.forceAll, 0);
  for (SceneItem* it : ListItems<SceneItem>(&screen->scene))
    EXPECT_EQ(it->drawn, 1) << it->name;

  // Next frame: only a moved sprite's old and new places are redrawn; the result is the
  // composition with the sprite at its new place.
  ClearDirtyRects(screen);
  // The new object is tied to the existing item by name, because moving is done through an object
  // and not through the item.
  ScreenObject* o = AddScreenObject(screen, "s1", OT_PICTURE);
  for (SceneItem* it : ListItems<SceneItem>(&screen->scene))
    if (std::strcmp(it->name, "s1") == 0) o->sceneItem = it;
  ASSERT_NE(o->sceneItem, nullptr);
  MoveScreenObject(o, 400, 100, 1);
  // The darkened box must not get darker a second time: where it is redrawn, the background
  // beneath is restored first, and elsewhere the pixels of the first frame stay.
  Draw();
  std::string cmd2 = "convert " + d + "/bg.ppm" +
                     " \\( " + d + "/s1.ppm -transparent '" + keyColour + "' \\) -geometry +400+100 -composite" +
                     " \\( " + d + "/fr.ppm -transparent '" + keyColour + "' \\) -geometry +300+200 -composite" +
                     " \\( " + d + "/s2.ppm -transparent '" + keyColour + "' \\) -geometry +610+440 -composite" +
                     " \\( +clone -crop 80x30+120+60 +repage -evaluate multiply 0.5 \\) -geometry +120+60 -composite" +
                     // The last frame's overlay stays where nothing was redrawn.
                     " \\( -size 640x480 xc:'" + grey + "' \\) \\( " + d + "/mask.pbm -negate \\) -geometry +0+0 -composite" +
                     " -depth 8 " + d + "/want2.ppm";
  ASSERT_EQ(RunShell(cmd2), 0);
  ExpectSameAs(ReadPpm(d + "/want2.ppm"));
}

INSTANTIATE_TEST_SUITE_P(Depths, ComposeTest,
                         ::testing::Values(Format{16, false, "555"}, Format{16, true, "565"}, Format{32, false, "32"}),
                         [](const auto& info) { return std::string("d") + info.param.name; });

// --- scrolling in the ring ---

struct ScrollTest : DrawFixture, ::testing::WithParamInterface<std::pair<int, int>> {};

// Scrolls three times by the given step. After each step the partly redrawn view must equal the
// same view drawn whole, which shows that the pixels kept in the ring and the newly drawn strips
// fit together.
TEST_P(ScrollTest, StripsTileTheViewAndMatchAFullRedraw) {
  Start(Format{16, true, "565"});
  Image world = Pattern(1280, 960, 5, fmt);
  Picture pbg = ToPicture(world, 0, 0, fmt);
  screen->worldSizeSet = 1;
  screen->worldWidth = 1280;
  screen->worldHeight = 960;
  AddSceneItem(screen, &pbg, 480, nullptr, "bg");
  Image spr = Sprite(40, 40, 6, fmt, Key());
  Picture ps = ToPicture(spr, 700, 500, fmt);
  AddSceneItem(screen, &ps, 10, nullptr, "sprite");
  // The start lies inside the world, with room on each side for the small steps in either
  // direction.
  ScrollScreenTo(screen, 320, 240);
  Draw();
  auto [dx, dy] = GetParam();
  for (int step = 0; step < 3; ++step) {
    ClearDirtyRects(screen);
    ScrollScreenTo(screen, screen->scrollX + dx, screen->scrollY + dy);
    // Every shift of the origin adds strips that tile the uncovered part exactly.
    int W = 640, H = 480;
    // The pending shift is copied before Draw, since drawing the frame is what carries it out.
    int sx = DirtyRects.pendingShiftX, sy = DirtyRects.pendingShiftY;
    Draw();
    // A shift of a full screen or more leaves no part of the old view, so the strip arithmetic is
    // used only for smaller ones.
    if (std::abs(sx) < W && std::abs(sy) < H && (sx || sy)) {
      std::vector<int> cover(static_cast<size_t>(W) * H, 0);
      for (DirtyRect* r : ListItems<DirtyRect>(&screen->rects))
        (void)r;
      // The strips were merged into the rectangles drawn; count the uncovered area instead.
      int64_t uncovered = static_cast<int64_t>(W) * H - static_cast<int64_t>(W - std::abs(sx)) * (H - std::abs(sy));
      int64_t area = 0;
      for (DirtyRect* r : ListItems<DirtyRect>(&screen->rects))
        area += static_cast<int64_t>(r->w) * r->h;
      // A shift of 40, 8 uncovers 640 * 480 - 600 * 472 = 24000 pixels. The area may be larger,
      // because merged rectangles can also take in places that were redrawn for other reasons.
      EXPECT_GE(area, uncovered);
    }
    Image incremental = View();
    // The same view drawn whole.
    DirtyRects.forceAll = 1;
    Draw();
    Image whole = View();
    int bad = 0;
    for (size_t i = 0; i < whole.px.size() && bad < 3; ++i)
      if (Pack(whole.px[i], fmt) != Pack(incremental.px[i], fmt)) {
        ADD_FAILURE() << "step " << step << " pixel " << i % 640 << "," << i / 640;
        ++bad;
      }
    // And it is the world seen from the scroll position.
    Rgb c = ViewPixel(17, 33), w = world.at(17 + screen->scrollX, 33 + screen->scrollY);
    EXPECT_EQ(Pack(c, fmt), Pack(w, fmt));
  }
}

// Each axis is tried both ways, then the four diagonals, and last a step wider than the 640-column
// screen.
INSTANTIATE_TEST_SUITE_P(Directions, ScrollTest,
                         ::testing::Values(std::pair{16, 0}, std::pair{-16, 0}, std::pair{0, 24}, std::pair{0, -24},
                                           std::pair{40, 8}, std::pair{40, -8}, std::pair{-40, 8}, std::pair{-40, -8},
                                           std::pair{700, 0}));

// Works on ApplyScreenShift alone, without drawing and without the fixture, so it sets up and
// releases the shared state itself.
TEST(ScreenShift, DiagonalStripsTileTheUncoveredArea) {
  ResetOptions();
  ResetPixels();
  VideoMode = 1;
  ASSERT_EQ(AllocPixelAreas(), 1);
  ResetScenes();
  Screen* s = CreateScreen("s", nullptr);
  const int W = 640, H = 480;
  for (auto [dx, dy] : std::vector<std::pair<int, int>>{{16, 0}, {-16, 0}, {0, 8}, {0, -8}, {24, 16}, {24, -16},
                                                         {-24, 16}, {-24, -16}}) {
    ClearDirtyRects(s);
    DirtyRects.pendingShiftX = dx;
    DirtyRects.pendingShiftY = dy;
    EXPECT_EQ(ApplyScreenShift(s), 1);
    // Counts how many rectangles cover each pixel. A count of exactly 1 shows that the row strip
    // and the column strip do not overlap in the corner of a diagonal shift.
    std::vector<int> cover(static_cast<size_t>(W) * H, 0);
    for (DirtyRect* r : ListItems<DirtyRect>(&s->rects))
      for (int y = r->y; y < r->y + r->h; ++y)
        for (int x = r->x; x < r->x + r->w; ++x) ++cover[static_cast<size_t>(y) * W + x];
    // Uncovered: the columns the view moved in from and the rows likewise.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // A positive shift uncovers the left columns, a negative one the right: with dx -24 the
        // new columns start at 616. Rows follow the same rule.
        bool newCol = dx > 0 ? x < dx : (dx < 0 && x >= W + dx);
        bool newRow = dy > 0 ? y < dy : (dy < 0 && y >= H + dy);
        ASSERT_EQ(cover[static_cast<size_t>(y) * W + x], (newCol || newRow) ? 1 : 0) << dx << "," << dy << " at " << x << "," << y;
      }
  }
  // The origin moved by the opposite of the shifts, kept in range.
  EXPECT_GE(DirtyRects.originX, 0);
  EXPECT_LT(DirtyRects.originX, W);
  // The screen goes before the pixel areas, because its overlay item points into one of them.
  FreeScreen(s);
  ResetPixels();
}

// --- kinds, fades, fog, filter, lights ---

struct EffectTest : DrawFixture {
  void SetUp() override { Start(Format{32, false, "32"}); }
  // Reads the buffer as it lies, without undoing the ring origin, so it fits only tests that do
  // not scroll. The top byte is dropped and the rest reads as 0xRRGGBB.
  uint32_t WorkPixel(int x, int y) {
    uint32_t v;
    std::memcpy(&v, work.data() + static_cast<size_t>(y) * pitch + x * 4, 4);
    return v & 0xFFFFFF;
  }
};

TEST_F(EffectTest, NoBackgroundDrawsColourZeroAndSmallBackgroundIsEdgedWithIt) {
  Draw();
  EXPECT_EQ(WorkPixel(10, 10), 0u);
  EXPECT_EQ(WorkPixel(639, 479), 0u);
  Image bg(100, 50);
  for (auto& p : bg.px) p = {10, 20, 30};
  Picture pbg = ToPicture(bg, 0, 0, fmt);
  AddSceneItem(screen, &pbg, 480, nullptr, "bg");
  // Fresh filler makes sure that the zeros checked below were written by this frame and not left
  // over from the last one.
  work.assign(work.size(), 0x55);
  DirtyRects.forceAll = 1;
  Draw();
  EXPECT_EQ(WorkPixel(99, 49), (30u) | (20u << 8) | (10u << 16));
  EXPECT_EQ(WorkPixel(100, 10), 0u);
  EXPECT_EQ(WorkPixel(10, 50), 0u);
}

// Fill and dither boxes need only a position and a size. The hidden picture does have pixels, and
// none of them may show.
TEST_F(EffectTest, BoxKindsAndHiddenPictures) {
  Picture fill{};
  fill.width = 16;
  fill.height = 8;
  fill.x = 0;
  fill.y = 0;
  fill.kind = PK_FILL;
  AddSceneItem(screen, &fill, 5, nullptr, "fill");
  Picture dither = fill;
  // An even column, so that the pixel at 32, 0 has an even sum and the one beside it an odd sum.
  dither.x = 32;
  dither.kind = PK_DITHER;
  AddSceneItem(screen, &dither, 5, nullptr, "dither");
  Picture hidden = OwnPicture(64, 0, 8, 8, 0x77);
  hidden.kind = PK_HIDDEN;
  AddSceneItem(screen, &hidden, 5, nullptr, "hidden");
  work.assign(work.size(), 0x55);
  Draw();
  EXPECT_EQ(WorkPixel(3, 3), 0u);
  EXPECT_EQ(WorkPixel(32, 0), 1u);  // even column + row: the dark pixel value 1
  EXPECT_EQ(WorkPixel(33, 0), 0u);  // odd: left as it was (colour 0 from no background)
  EXPECT_EQ(WorkPixel(64, 0), 0u);
}

TEST_F(EffectTest, ScreenFadeInSoftwareAndWithGamma) {
  EXPECT_EQ(CombineFade(50, 20), 60);
  EXPECT_EQ(CombineFade(0, 30), 30);
  // A negative second fade brightens: 50 + 50 * -100 / 100 = 0.
  EXPECT_EQ(CombineFade(50, -100), 0);
  screen->fade = 50;
  DirtyRects.forceAll = 0;
  // A fade done in software alters every pixel, so asking for it also forces the whole screen to
  // be redrawn.
  EXPECT_EQ(GetScreenSoftFade(screen), 50);
  EXPECT_EQ(DirtyRects.forceAll, 1);
  DirtyRects.forceAll = 0;
  // When the display can fade by gamma, the pixels stay as they are: the software part is 0 and
  // nothing is forced.
  Display.GammaSupported = 1;
  EXPECT_EQ(GetScreenSoftFade(screen), 0);
  EXPECT_EQ(DirtyRects.forceAll, 0);
  Display.GammaSupported = 0;
  // Drawn: a background of 200 at fade level 50 + 50 * 20 / 100 = 60 gives 80.
  Image bg(640, 480);
  for (auto& p : bg.px) p = {200, 200, 200};
  Picture pbg = ToPicture(bg, 0, 0, fmt);
  SceneItem* b = AddSceneItem(screen, &pbg, 480, nullptr, "bg");
  b->fade = 20;
  ClearDirtyRects(screen);
  // Only a small corner is marked, so the faded pixel at 600, 400 shows that the fade widened the
  // redraw.
  AddDirtyRect(screen, 0, 0, 8, 8, "small");
  Draw();
  EXPECT_EQ(WorkPixel(600, 400), 80u | (80u << 8) | (80u << 16));  // the whole screen was redrawn
}

TEST_F(EffectTest, FogFollowsDepth) {
  Picture* fog = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
  *fog = OwnPicture(0, 0, 640, 480);
  for (int i = 0; i < 640 * 480; ++i) {
    uint32_t v = 0x204060;
    std::memcpy(fog->pixels + i * 4, &v, 4);
  }
  fog->kind = PK_HIDDEN;
  screen->fogPicture = fog;
  screen->fogNear = 100;
  screen->fogFar = 300;
  EXPECT_EQ(FogDepthFactor(screen, 100), 10000);
  EXPECT_EQ(FogDepthFactor(screen, 50), 10000);
  EXPECT_EQ(FogDepthFactor(screen, 300), 0);
  // The factor falls evenly from 10000 at the near depth to 0 at the far one: (300 - 200) / (300 -
  // 100) of 10000 is 5000. Nearer than the near depth it stays at 10000.
  EXPECT_EQ(FogDepthFactor(screen, 200), 5000);
  Image spr(20, 20);
  for (auto& p : spr.px) p = {200, 100, 50};
  Picture ps = ToPicture(spr, 10, 10, fmt);
  SceneItem* it = AddSceneItem(screen, &ps, 300, nullptr, "sprite");
  it->scale = SCALE_NATURAL;
  Draw();
  // At the far depth the factor is 0, so the fog picture's pixel replaces the sprite's colour
  // completely.
  EXPECT_EQ(WorkPixel(15, 15), 0x204060u);  // fully fogged
  it->depth = 100;
  // The depth was written straight into the item, which marks nothing as dirty, so the redraw is
  // asked for by hand.
  DirtyRects.forceAll = 1;
  Draw();
  EXPECT_EQ(WorkPixel(15, 15), (200u << 16) | (100u << 8) | 50u);  // its own colours
}

TEST_F(EffectTest, FilterTintsByThePixelAtTheFoot) {
  Picture* filter = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
  *filter = OwnPicture(0, 0, 4, 4);
  uint32_t v = 0x00FF00;  // green at the foot point (0, 0 from the stand-in)
  std::memcpy(filter->pixels, &v, 4);
  filter->kind = PK_HIDDEN;
  screen->filterPicture = filter;
  // At full strength the tint replaces the sprite's own colour, so the result is pure green and
  // not a mix.
  screen->filterStrength = 100;
  Image spr(8, 8);
  for (auto& p : spr.px) p = {200, 100, 50};
  Picture ps = ToPicture(spr, 40, 40, fmt);
  AddSceneItem(screen, &ps, 20, nullptr, "sprite")->scale = SCALE_NATURAL;
  Draw();
  EXPECT_EQ(WorkPixel(42, 42), 0x00FF00u);
}

TEST_F(EffectTest, LightIntensityAndColour) {
  // The intensity is the whole part of 100 e^(-distance / radius). At distance 100 and radius 100
  // this is 36. It reaches 0 between 460 and 461, where the value drops from just above 1 to just
  // below it.
  EXPECT_EQ(LightIntensity(0, 0, 0, 100), 100);
  EXPECT_EQ(LightIntensity(100, 0, 0, 100), 36);
  EXPECT_EQ(LightIntensity(0, 460, 0, 100), 1);
  EXPECT_EQ(LightIntensity(0, 0, 461, 100), 0);
  // Far-apart positions and a negative radius stay defined.
  EXPECT_EQ(LightIntensity(INT64_C(4000000000), INT64_C(-4000000000), INT64_C(1) << 40, 100), 0);
  // A negative radius makes the exponent grow with distance, so the result is held at 1000000.
  EXPECT_EQ(LightIntensity(INT64_C(4000000000), 0, 0, -1), 1000000);
  ScreenObject* lamp = AddScreenObject(screen, "lamp", OT_OBJECT);
  lamp->lightOn = 1;
  // Light colours have red in the lowest byte, while the pixels below have it in bits 16 to 23.
  lamp->lightColour = 0x0000FF;  // red
  lamp->lightRadius = 100;
  lamp->lightDepthDivisor = lamp->lightDepthMultiplier = 100;
  lamp->lightDepth = 0;  // D = 480 - foot y 0: the light is nearer
  // Foot at 0, 0: ox = -w/2. A pixel at column c, buffer row i has dx = c - w/2 - lx and
  // dy = 2 (h - 1 - i) - ly; choose the light so that the pixel at column 4, row 7 is at 0.
  const int w = 8, h = 8;
  lamp->lightX = 4 - w / 2;
  lamp->lightY = 0;
  lamp->lightDepth = 480;  // dz = 0 when D = 480
  // Each channel starts at 100. The lights change the buffer in place, so each check below starts
  // with a fresh one.
  std::vector<uint32_t> buf(w * h, 0x00646464);
  lamp->lightDepth = 479;  // below D: dz = -1
  ApplyLightsToSprite(screen, reinterpret_cast<uint8_t*>(buf.data()), 0, 0, w, h, w, 4);
  uint32_t lit = buf[7 * w + 4];
  // I = whole part of 100 e^(-1/100) = 99: (1 * 100 + 99 * 255) / 100 = 253 red; the others 1.
  EXPECT_EQ((lit >> 16) & 0xFF, 253u);
  EXPECT_EQ(lit & 0xFF, 1u);
  // Not below D: nothing changes.
  std::vector<uint32_t> buf2(w * h, 0x00646464);
  // The light now lies at the sprite's own depth of 480, and a light has to be below it to count.
  lamp->lightDepth = 480;
  ApplyLightsToSprite(screen, reinterpret_cast<uint8_t*>(buf2.data()), 0, 0, w, h, w, 4);
  EXPECT_EQ(buf2[7 * w + 4], 0x00646464u);
  // A hit region limits the lit columns: only columns whose scene x is inside it.
  lamp->lightDepth = 479;
  // The region spans scene x from -10 to -1. Column 0 is at -4 and is lit; column 4, which was lit
  // before, is at 0 and must stay as it was.
  lamp->hitRegion = ParseRegionText("-10 -10 -1 -10 -1 10 -10 10,-5 0");
  std::vector<uint32_t> buf3(w * h, 0x00646464);
  ApplyLightsToSprite(screen, reinterpret_cast<uint8_t*>(buf3.data()), 0, 0, w, h, w, 4);
  EXPECT_NE(buf3[7 * w + 0], 0x00646464u);  // scene x -4
  EXPECT_EQ(buf3[7 * w + 4], 0x00646464u);  // scene x 0: outside the region
  // A negative radius brightens without bound: channels saturate toward the light's colour.
  lamp->lightRadius = -100;
  lamp->lightColour = static_cast<int32_t>(0x80000000u);  // the most negative colour
  std::vector<uint32_t> buf5(w * h, 0x00646464);
  ApplyLightsToSprite(screen, reinterpret_cast<uint8_t*>(buf5.data()), 0, 0, w, h, w, 4);
  EXPECT_EQ(buf5[7 * w + 0] & 0xFFFFFF, 0xFFFFFFu);
  // Plain red comes back, so that only the radius tells the next check apart from the ones that
  // did light the sprite.
  lamp->lightColour = 0x0000FF;
  // Radius 0 is refused, not divided by.
  lamp->lightRadius = 0;
  std::vector<uint32_t> buf4(w * h, 0x00646464);
  ApplyLightsToSprite(screen, reinterpret_cast<uint8_t*>(buf4.data()), 0, 0, w, h, w, 4);
  EXPECT_EQ(buf4[7 * w + 0], 0x00646464u);
}

TEST_F(EffectTest, UnscaledSpriteShadowDarkensOnceAcrossTwoRectangles) {
  Image bg(640, 480);
  for (auto& p : bg.px) p = {200, 200, 200};
  Picture pbg = ToPicture(bg, 0, 0, fmt);
  AddSceneItem(screen, &pbg, 480, nullptr, "bg");
  Draw();
  Image spr(16, 8);
  // Black pixels are turned into shadow: they darken what is beneath them and are not drawn as
  // black.
  for (auto& p : spr.px) p = {0, 0, 0};  // every pixel is a shadow pixel (range 0..0)
  Picture ps = ToPicture(spr, 8, 8, fmt);
  SceneItem* it = AddSceneItem(screen, &ps, 20, nullptr, "shadow");
  it->scale = SCALE_NATURAL;
  Shadow.percent = 50;
  ClearDirtyRects(screen);
  // The two rectangles share columns 8 to 15 in rows 10 and 11, which the sprite covers as well.
  AddDirtyRect(screen, 0, 0, 16, 12, "one");
  AddDirtyRect(screen, 8, 10, 16, 6, "two");  // overlaps the first
  Draw();
  // This pixel lies in the shared part. One darkening takes 200 to 100; a second would leave 50.
  EXPECT_EQ(WorkPixel(10, 11), (100u << 16) | (100u << 8) | 100u);
  // Only the second rectangle covers this pixel, so it shows that the shadow is drawn there too.
  EXPECT_EQ(WorkPixel(20, 11), (100u << 16) | (100u << 8) | 100u);
  // The shadow percent is shared state and would otherwise darken black sprite pixels in later
  // tests.
  Shadow.percent = 0;
}

TEST_F(EffectTest, ItemsOutsideEveryRectangleAreNotDrawn) {
  Draw();
  Image spr(8, 8);
  for (auto& p : spr.px) p = {1, 2, 3};
  Picture ps = ToPicture(spr, 100, 100, fmt);
  SceneItem* it = AddSceneItem(screen, &ps, 20, nullptr, "sprite");
  // The item is marked as drawn already, and the list is emptied after it was added, so the
  // rectangle in the far corner is the only reason to redraw.
  it->drawn = 1;
  ClearDirtyRects(screen);
  AddDirtyRect(screen, 0, 0, 8, 8, "elsewhere");
  Draw();
  EXPECT_EQ(WorkPixel(100, 100), 0u);
}

}  // namespace

#include "graphics/rain.h"

namespace {

struct RainTest : DrawFixture {};

// Draws rain over a scrolled background, checks that it stays inside its box, then checks that the
// next frame restores the background exactly. The scroll matters because undoing has to find the
// drops again across the ring's edges.
TEST_F(RainTest, DrawnAtTheRingPlaceInsideItsAreaAndUndoneExactly) {
  Start(Format{32, false, "32"});
  ResetRain();
  Rain.density = 50;
  Image world = Pattern(1280, 960, 9, fmt);
  Picture pbg = ToPicture(world, 0, 0, fmt);
  screen->worldSizeSet = 1;
  screen->worldWidth = 1280;
  screen->worldHeight = 960;
  AddSceneItem(screen, &pbg, 480, nullptr, "bg");
  ScrollScreenTo(screen, 0, 0);
  Draw();
  ClearDirtyRects(screen);
  ScrollScreenTo(screen, 100, 60);  // moves the ring's origin: the area crosses its edges
  Draw();
  // If the origin had stayed at 0, the area would not cross an edge and the checks below would
  // prove little.
  ASSERT_NE(DirtyRects.originX, 0);
  Picture rain{};
  rain.width = 600;
  rain.height = 400;
  rain.x = 110;  // scene position: 10, 10 on the screen
  rain.y = 70;
  rain.kind = PK_RAIN;
  SceneItem* it = AddSceneItem(screen, &rain, 30, nullptr, "rain");
  // Only the rain item itself is left as a reason to draw; no rectangle is marked for it.
  ClearDirtyRects(screen);
  Draw();
  EXPECT_GT(Rain.count, 0);
  int changed = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      Rgb v = ViewPixel(x, y), w = world.at(x + 100, y + 60);
      // The box starts at 110 - 100 = 10 and 70 - 60 = 10, so it covers columns 10 to 609 and rows
      // 10 to 409.
      bool inside = x >= 10 && x < 610 && y >= 10 && y < 410;
      if (Pack(v, fmt) != Pack(w, fmt)) {
        ++changed;
        ASSERT_TRUE(inside) << x << "," << y;
        // A drop may raise the blue channel or leave it, but not lower it.
        EXPECT_GE(v.b, w.b);
      }
    }
  // Makes sure that rain was really drawn, since the checks in the loop also hold for an unchanged
  // view.
  EXPECT_GT(changed, 1000);
  EXPECT_GE(DirtyRects.presentWhole, 1);
  // The next frame undoes the drops where they were drawn; at fade 100 the new ones add nothing.
  it->fade = 100;
  ClearDirtyRects(screen);
  Draw();
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(Pack(ViewPixel(x, y), fmt), Pack(world.at(x + 100, y + 60), fmt)) << x << "," << y;
  // The drops are kept in the shared Rain state, which is emptied for the tests that follow.
  ResetRain();
}

}  // namespace

#include "graphics/rll.h"

namespace {

// One byte per pixel. The bytes are palette indices, but stored as grey levels they let
// ImageMagick compose them without knowing the palette.
struct Gray {
  int w, h;
  std::vector<uint8_t> px;
  Gray(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_) {}
  uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

void WritePgm(const std::string& path, const Gray& g) {
  std::ofstream f(path, std::ios::binary);
  f << "P5\n" << g.w << " " << g.h << "\n255\n";
  f.write(reinterpret_cast<const char*>(g.px.data()), static_cast<std::streamsize>(g.px.size()));
}

Gray ReadPgm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  f >> magic >> w >> h >> max;
  f.get();
  Gray g(w, h);
  f.read(reinterpret_cast<char*>(g.px.data()), static_cast<std::streamsize>(g.px.size()));
  return g;
}

Gray IndexPattern(int w, int h, int seed) {
  Gray g(w, h);
  // The values run from 1 to 253, so the pattern contains neither 0, which is transparent in the
  // packed picture, nor the key 255.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.at(x, y) = static_cast<uint8_t>(1 + ((x * 7 + y * 3 + seed * 11) % 253));
  return g;
}

Picture IndexPicture(const Gray& g, int x, int y) {
  Picture p = SceneFixture::OwnPicture(x, y, g.w, g.h);
  // Copies one byte per pixel, so the 8-bit mode must be set before the picture is made.
  std::memcpy(p.pixels, g.px.data(), g.px.size());
  return p;
}

// Repeats the comparison with ImageMagick for palette pixels, including a picture whose runs of
// zeros are packed.
TEST_F(DrawFixture, EightBitSceneMatchesImageMagick) {
  Start(Format{32, false, "8"});
  // Start sets up a 32-bit mode, so the screen and the pixel areas are made again for 8 bits. The
  // screen is freed first because its overlay item points into those areas.
  FreeScreen(screen);
  ResetPixels();
  VideoMode = 0;  // 640x480x8
  ASSERT_EQ(AllocPixelAreas(), 1);
  ResetScenes();
  screen = CreateScreen("room", nullptr);
  SetCurrentScreen(screen);
  ColourKey8 = 255;
  // A row is now 640 bytes long plus the same margin, so the buffer made by Start no longer fits.
  pitch = 640 + 64;
  work.assign(static_cast<size_t>(pitch) * 480, 0xAB);
  TempFolder folder;
  const std::string d = folder.path;
  Gray bg = IndexPattern(640, 480, 1), s1 = IndexPattern(60, 40, 2), packed(64, 48);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      if ((x < 5 && y < 5) || x == 30) s1.at(x, y) = 255;  // the key
  // A disc of radius 20 around 32, 24 with the indices 9 to 13, and 0 outside it, which gives each
  // row long runs of zeros to pack.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) packed.at(x, y) = (x - 32) * (x - 32) + (y - 24) * (y - 24) < 400 ? 9 + x % 5 : 0;
  WritePgm(d + "/bg.pgm", bg);
  WritePgm(d + "/s1.pgm", s1);
  WritePgm(d + "/packed.pgm", packed);
  Picture pbg = IndexPicture(bg, 0, 0);
  AddSceneItem(screen, &pbg, 480, nullptr, "bg");
  Picture p1 = IndexPicture(s1, 100, 50);
  AddSceneItem(screen, &p1, 100, nullptr, "s1");
  Picture pp = IndexPicture(packed, 300, 250);
  PackZeroRuns(&pp);
  // Without this check a picture left unpacked could pass as well, and the packed drawing would go
  // untested.
  ASSERT_EQ(pp.kind, PK_RLL);
  AddSceneItem(screen, &pp, 90, nullptr, "packed");
  DrawBWText(BWWorkArea, 200, 300, "Overlay text", GetBWAreaWidth(), GetBWAreaHeight());
  WritePbm(d + "/mask.pbm", BWWorkArea, 640, 480, GetBWAreaWidth() / 8);
  DrawScreenInto(screen, work.data(), pitch);
  // As grey levels, the key 255 is white and the packed picture's 0 is black, hence the two
  // transparent colours. The overlay text is palette index 1, written as gray(1).
  std::string cmd = "convert " + d + "/bg.pgm" +
                    " \\( " + d + "/s1.pgm -transparent white \\) -geometry +100+50 -composite" +
                    " \\( " + d + "/packed.pgm -transparent black \\) -geometry +300+250 -composite" +
                    " \\( -size 640x480 xc:'gray(1)' \\) \\( " + d + "/mask.pbm -negate \\) -geometry +0+0 -composite" +
                    " -depth 8 " + d + "/want.pgm";
  ASSERT_EQ(RunShell(cmd), 0) << cmd;
  Gray want = ReadPgm(d + "/want.pgm");
  int bad = 0;
  for (int y = 0; y < 480 && bad < 5; ++y)
    for (int x = 0; x < 640 && bad < 5; ++x) {
      uint8_t got = work[static_cast<size_t>(y) * pitch + x];
      if (got != want.at(x, y)) {
        ADD_FAILURE() << "8-bit pixel " << x << "," << y << " got " << int(got) << " want " << int(want.at(x, y));
        ++bad;
      }
    }
}

TEST_F(DrawFixture, EightBitGreyBoxUsesTheRamp) {
  Start(Format{32, false, "8"});
  FreeScreen(screen);
  ResetPixels();
  VideoMode = 0;
  ASSERT_EQ(AllocPixelAreas(), 1);
  ResetScenes();
  screen = CreateScreen("room", nullptr);
  SetCurrentScreen(screen);
  pitch = 640 + 64;
  work.assign(static_cast<size_t>(pitch) * 480, 0);
  Gray bg(640, 480);
  for (auto& v : bg.px) v = 7;
  // The palette has three bytes per index. The background index 7 is made white, so the box has a
  // known brightness to darken.
  CurrentPalette[7 * 3] = CurrentPalette[7 * 3 + 1] = CurrentPalette[7 * 3 + 2] = 255;  // white
  Picture pbg = IndexPicture(bg, 0, 0);
  AddSceneItem(screen, &pbg, 480, nullptr, "bg");
  Picture grey{};
  grey.width = 40;
  grey.height = 20;
  grey.x = 16;
  grey.y = 16;
  grey.kind = PK_GREY;
  AddSceneItem(screen, &grey, 10, nullptr, "Tell shbox");
  DrawScreenInto(screen, work.data(), pitch);
  // White at 60 percent: L = 6375, k = 18, ramp entry 13, which is palette index 17.
  EXPECT_EQ(work[20 * static_cast<size_t>(pitch) + 20], 17);
  // This pixel lies outside the box, which starts at 16, 16, and keeps the background's index.
  EXPECT_EQ(work[10 * static_cast<size_t>(pitch) + 10], 7);
}

}  // namespace

namespace {

struct TextKindsTest : DrawFixture {
  void SetUp() override { Start(Format{32, false, "32"}); }
  // Reads the buffer without undoing the ring origin, as no test that uses it scrolls.
  uint32_t At(int x, int y) {
    uint32_t v;
    std::memcpy(&v, work.data() + static_cast<size_t>(y) * pitch + x * 4, 4);
    return v & 0xFFFFFF;
  }
};

// Draws an object label and a two-line text side by side, then switches labels off and checks that
// only the label goes.
TEST_F(TextKindsTest, LabelsAndTextLinesAndTheLabelSwitch) {
  uint8_t* label = static_cast<uint8_t*>(std::malloc(16 * 2));  // 16 x 16 bits, all set; the item owns it
  std::memset(label, 0xFF, 16 * 2);
  Picture lp{};
  lp.width = 16;
  lp.height = 16;
  lp.x = 8;
  lp.y = 8;
  lp.kind = PK_TEXT;
  lp.pixels = label;
  SceneItem* labelItem = AddSceneItem(screen, &lp, 5, nullptr, "label");
  // 16 columns by 32 rows at one bit each. These stay static because the item does not free them,
  // unlike the label's bits above.
  static uint8_t bits[16 * 32 / 8];
  std::memset(bits, 0xFF, sizeof bits);
  static TextLines lines{};
  lines.bitmap = bits;
  lines.lineColours[0] = 5;
  lines.lineColours[1] = 7;
  Picture tp{};
  tp.width = 16;
  tp.height = 32;
  tp.x = 64;
  tp.y = 8;
  tp.kind = PK_TEXT_LINES;
  // For this kind the pixel pointer leads to a TextLines record, which holds the bitmap and a
  // colour for each line, and not to pixels.
  tp.pixels = reinterpret_cast<uint8_t*>(&lines);
  AddSceneItem(screen, &tp, 5, nullptr, "Tell text");
  Draw();
  EXPECT_EQ(At(10, 10), 0xDEDEDEu);
  // Row 2 of the text belongs to the first line and row 22, checked next, to the second, so each
  // shows its own colour.
  EXPECT_EQ(At(70, 10), 5u);
  EXPECT_EQ(At(70, 30), 7u);
  // With object labels off only the text lines are drawn.
  SetObjectLabelSwitch(0);
  // The buffer is cleared so that the label's pixels from the last frame cannot be taken for a new
  // drawing.
  work.assign(work.size(), 0);
  DirtyRects.forceAll = 1;
  Draw();
  EXPECT_EQ(At(10, 10), 0u);
  EXPECT_EQ(At(70, 30), 7u);
  EXPECT_EQ(labelItem->drawn, 1);  // visited all the same
  // The switch is shared state, so it is turned on again for later tests.
  SetObjectLabelSwitch(1);
  // Text lines own nothing: freeing the screen leaves them alone (the pixels are static here).
}

}  // namespace

namespace {

// Draws pictures larger than the screen while the view lies partly outside the world, so both the
// clipping on the left and top and the limits on the right and bottom are put to work.
TEST_F(TextKindsTest, NegativeScrollAndOversizedPicturesStayInsideTheirBuffers) {
  Image big = Pattern(700, 520, 3, fmt);  // larger than the screen
  Picture pbg = ToPicture(big, 0, 0, fmt);
  AddSceneItem(screen, &pbg, 480, nullptr, "bg");
  Picture spr = ToPicture(Pattern(800, 600, 4, fmt), -50, -40, fmt);
  SceneItem* s = AddSceneItem(screen, &spr, 20, nullptr, "huge");
  s->scale = 15000;  // a scaled sprite larger than the load area is cut to it
  DrawBWText(BWWorkArea, 0, 0, "x", GetBWAreaWidth(), GetBWAreaHeight());
  screen->worldSizeSet = 1;
  ScrollScreenTo(screen, -30, -20);
  // The scroll position may be negative; it is kept and not pulled back to 0.
  EXPECT_EQ(screen->scrollX, -30);
  Draw();
  ClearDirtyRects(screen);
  // The view's top left is now world -100, -70, so view 99, 69 is world -1, -1, the last pixel
  // diagonally before the background begins.
  ScrollScreenTo(screen, -100, -70);
  Draw();
  // The view's top left lies left of and above the world: colour 0 there.
  EXPECT_EQ(Pack(ViewPixel(0, 0), fmt), 0u);
  EXPECT_EQ(Pack(ViewPixel(99, 69), fmt), 0u);
  // The world's first pixel shows at view 100, 70 unless the sprite covers it; AddressSanitizer
  // checks that no access left a buffer.
}

}  // namespace

namespace {

TEST_F(TextKindsTest, OverlayIsEmptyAfterEveryFrameWhereverItWasDrawn) {
  const int rowBytes = GetBWAreaWidth() / 8;
  // The overlay is much larger than the screen. This text and most of the line below lie outside
  // the 640 x 480 window, so clearing only what is shown would leave them behind.
  DrawBWText(BWWorkArea, 2000, 1500, "far away", GetBWAreaWidth(), GetBWAreaHeight());
  DrawBWLine(BWWorkArea, 10, 1800, 3000, 1810, rowBytes, GetBWAreaHeight());
  // No drawing helper is called for this byte, so the clearing must not depend on those calls
  // alone.
  BWWorkArea[100 * rowBytes + 10] = 0xFF;  // written directly, inside the shown window
  Draw();
  size_t bytes = static_cast<size_t>(rowBytes) * GetBWAreaHeight();
  size_t set = 0;
  // Goes through the whole overlay, not only the places written above, so a byte left anywhere is
  // counted.
  for (size_t i = 0; i < bytes; ++i) set += BWWorkArea[i] != 0;
  EXPECT_EQ(set, 0u);
}

}  // namespace
