// Hit testing: nearest object first, the regions' frames, the modes and the pixel test.
#include <cstdlib>
#include <cstring>

#include "scenes/cursor.h"
#include "scenes/hit_test.h"
#include "scenes/input_gate.h"
#include "tests/scenes/scene_fixture.h"

namespace {

struct HitTest : SceneFixture {
  void SetUp() override {
    SceneFixture::SetUp();
    ResetInputGate();
  }
  ScreenObject* Obj(const char* name, int depth, const char* region) {
    ScreenObject* o = AddScreenObject(screen, name, OT_OBJECT);
    o->alive = 1;
    o->depth = depth;
    o->hitRegion = ParseRegionText(region);
    return o;
  }
  const char* At(int x, int y, int mode = HIT_POINTER) {
    ScreenObject* o = FindObjectAt(x, y, screen, mode);
    return o ? o->name : "none";
  }
};

TEST_F(HitTest, NearestObjectWinsAndEqualDepthsGoByListOrder) {
  Obj("far", 50, "10 10 200 10 200 200 10 200,105 105");
  Obj("first", 20, "100 100 300 100 300 300 100 300,200 200");
  Obj("second", 20, "100 100 300 100 300 300 100 300,200 200");
  Obj("near", 5, "150 150 160 150 160 160 150 160,155 155");
  struct {
    int x, y;
    const char* found;
  } cases[] = {
      {50, 50, "far"},      // only one region
      {150, 120, "first"},  // equal depth: the earlier object
      {155, 155, "near"},   // smaller depth is nearer, though later in the list
      {250, 250, "first"},
      {10, 10, "none"},     // on a vertex counts as outside
      {400, 400, "none"},
  };
  for (auto& c : cases) EXPECT_STREQ(At(c.x, c.y), c.found) << c.x << "," << c.y;
}

TEST_F(HitTest, DeadAndUnmarkedObjectsAreSkipped) {
  ScreenObject* a = Obj("a", 1, "0 0 100 0 100 100 0 100,50 50");
  ScreenObject* b = Obj("b", 2, "0 0 100 0 100 100 0 100,50 50");
  EXPECT_STREQ(At(50, 50), "a");
  a->alive = 0;
  EXPECT_STREQ(At(50, 50), "b");
  a->alive = 1;
  ResetCursor();
  Cursor.held = a;  // the held object never hides what lies below it
  EXPECT_STREQ(At(50, 50), "b");
  Cursor.held = nullptr;
  InputGate.LimitedMode = 1;
  EXPECT_STREQ(At(50, 50), "none");
  b->limitedModeActive = 1;
  EXPECT_STREQ(At(50, 50), "b");
}

TEST_F(HitTest, PointIsKeptOnePixelInsideTheScrolledView) {
  screen->scrollX = 100;
  screen->scrollY = 50;
  // Holds (101, 51) strictly, but not (100, 50) nor anything left or above it.
  Obj("corner", 1, "100 50 110 50 100 60,103 53");
  EXPECT_STREQ(At(0, 0), "corner");
  EXPECT_STREQ(At(-500, 51), "corner");
  Obj("edge", 0, "730 520 745 520 745 535 730 535,737 527");
  // 640x480 view: the far corner is tested at (100 + 638, 50 + 478).
  EXPECT_STREQ(At(5000, 5000), "edge");
}

TEST_F(HitTest, RegionsAreTestedWhereTheObjectIsDrawn) {
  ScreenObject* o = Obj("moved", 1, "0 0 20 0 20 20 0 20,10 10");
  o->x = 10;
  o->y = 10;
  Picture pic = OwnPicture(110, 60, 4, 4);
  o->sceneItem = AddSceneItem(screen, &pic, 1, nullptr, "moved");
  // Drawn at (110, 60), region defined about (10, 10): (115, 65) is tested as (15, 15).
  EXPECT_STREQ(At(115, 65), "moved");
  EXPECT_STREQ(At(15, 15), "none");
  o->hitOffsetX = 10;  // (115, 65) now tested as (5, 15)
  EXPECT_STREQ(At(115, 65), "moved");
  EXPECT_STREQ(At(105, 65), "none");  // (-5, 15)
}

TEST_F(HitTest, TrapAndWalkSoundModes) {
  ScreenObject* o = Obj("mat", 1, "0 0 100 0 100 100 0 100,50 50");
  o->x = 500;  // only the pointer modes move the point into the region's frame
  Picture pic = OwnPicture(300, 0, 4, 4);
  o->sceneItem = AddSceneItem(screen, &pic, 1, nullptr, "mat");
  o->trapRegion = ParseRegionText("0 0 50 0 50 50 0 50,25 25");
  EXPECT_STREQ(At(20, 20, HIT_TRAP), "mat");
  EXPECT_STREQ(At(70, 70, HIT_TRAP), "none");
  EXPECT_STREQ(At(250, 20, HIT_POINTER), "none");  // tested at (450, 20)
  EXPECT_STREQ(At(250, 20, HIT_WALK_SOUND), "none");  // no walk list
  SetWalkListEntry(o, 1, 1, 1);
  EXPECT_STREQ(At(850, 20, HIT_WALK_SOUND), "none");  // clamped to the view
  o->x = 200;
  EXPECT_STREQ(At(120, 20, HIT_WALK_SOUND), "mat");  // tested at (20, 20)
}

TEST_F(HitTest, CharacterPixelsAtScale) {
  // 4x4 16-bit frame at (10, 10), every pixel opaque but (2, 2).
  Picture pic = OwnPicture(10, 10, 4, 4, 0x11);
  uint16_t* px = reinterpret_cast<uint16_t*>(pic.pixels);
  px[2 * 4 + 2] = ColourKey16;
  SceneItem item{};
  item.picture = pic;
  struct {
    int scale, x, y, hit;
  } cases[] = {
      {10000, 10, 10, 1}, {10000, 12, 12, 0}, {10000, 13, 13, 1}, {10000, 14, 13, 0}, {20000, 13, 13, 1},
      {0, 10, 10, 0},                  // hidden
      {SCALE_NONE, 10, 10, 0},         // only a scaled item is hit
      {5000, 10, 10, 1},       {5000, 11, 11, 0},        // (11, 11) reads pixel (2, 2)
      {5000, 12, 10, 0},                                  // the shrunken frame is 2 wide
      {5000, 9, 10, 0},
  };
  for (auto& c : cases) {
    item.scale = c.scale;
    EXPECT_EQ(IsPointOnItemPixels(c.x, c.y, &item), c.hit) << c.scale << " " << c.x << "," << c.y;
  }
  std::free(pic.pixels);
}

TEST_F(HitTest, PalettedCharacterFrameOnA16BitDisplay) {
  uint8_t palette[1024] = {};
  palette[4 * 1 + 2] = 255;  // index 1 red
  uint8_t pixels[2] = {1, 2};
  // Index 2 is the colour key, built the way the display packs it.
  SceneItem item{};
  item.scale = 10000;
  item.picture.width = 2;
  item.picture.height = 1;
  item.picture.bits = 8;
  item.picture.pixels = pixels;
  item.picture.palette = palette;
  bool l565 = DisplayUses565();
  uint16_t key = ColourKey16;
  int b = (key & 31) << 3;
  int g = l565 ? ((key >> 5) & 63) << 2 : ((key >> 5) & 31) << 3;
  int r = l565 ? ((key >> 11) & 31) << 3 : ((key >> 10) & 31) << 3;
  palette[8] = static_cast<uint8_t>(b);
  palette[9] = static_cast<uint8_t>(g);
  palette[10] = static_cast<uint8_t>(r);
  EXPECT_EQ(IsPointOnItemPixels(0, 0, &item), 1);
  EXPECT_EQ(IsPointOnItemPixels(1, 0, &item), 0);
  item.picture.palette = nullptr;
  EXPECT_EQ(IsPointOnItemPixels(0, 0, &item), 0);
}

}  // namespace
