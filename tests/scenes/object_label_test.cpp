// The hovered object's label: its place, the following label kept in the view, the switch.
#include <cstdlib>
#include <cstring>

#include "core/input.h"
#include "scenes/object_label.h"
#include "tests/scenes/scene_fixture.h"

namespace {

struct LabelTest : SceneFixture {
  ScreenObject* door = nullptr;
  void SetUp() override {
    SceneFixture::SetUp();
    ResetObjectLabel();
    ResetInputState();
    door = AddScreenObject(screen, "door", OT_OBJECT);
    door->alive = 1;
    door->labelText = static_cast<char*>(std::malloc(5));
    std::memcpy(door->labelText, "door", 5);  // 32 pixels wide in the built-in font
    screen->hoveredObject = door;
  }
  void TearDown() override {
    HideObjectLabel(screen);
    SceneFixture::TearDown();
  }
  std::pair<int, int> Place() const {
    return screen->labelItem ? std::pair{screen->labelItem->picture.x, screen->labelItem->picture.y} : std::pair{-999, -999};
  }
};

TEST_F(LabelTest, PlacesOfTheBuiltInFontLabel) {
  struct {
    int x, y, scrollX, scrollY, mouseX, mouseY;
    std::pair<int, int> place;
  } cases[] = {
      {-1, -1, 0, 0, 0, 0, {320 - 16, 480 - 18}},     // centred on the view, 18 above its bottom
      {-1, -1, 100, 40, 0, 0, {420 - 16, 520 - 18}},  // in scene coordinates
      {50, 60, 0, 0, 0, 0, {50 - 16, 60}},            // centred on the anchor, top at it
      {-2, -2, 0, 0, 200, 100, {200 - 16, 100 - 18}},  // following the pointer: above it
      {-2, -2, 0, 0, 5, 5, {0, 0}},                   // kept inside the view's left and top
      {-2, -2, 0, 0, 639, 300, {640 - 32, 300 - 18}},  // and its right edge
      {-2, -2, 100, 0, 105, 300, {100, 300 - 18}},
  };
  for (auto& c : cases) {
    screen->scrollX = c.scrollX;
    screen->scrollY = c.scrollY;
    Input.MouseX = c.mouseX;
    Input.MouseY = c.mouseY;
    ShowObjectLabel(c.x, c.y, screen);
    ASSERT_NE(screen->labelItem, nullptr);
    EXPECT_EQ(Place(), c.place) << c.x << "," << c.y << " mouse " << c.mouseX;
    EXPECT_EQ(screen->labelItem->picture.width, 32);
    EXPECT_EQ(screen->labelItem->picture.height, 18);
    EXPECT_EQ(screen->labelItem->picture.kind, PK_TEXT);
    EXPECT_EQ(screen->labelItem->depth, OVERLAY_DEPTH);
    EXPECT_STREQ(screen->labelItem->name, "obj text");
  }
}

TEST_F(LabelTest, NothingHoveredTakesTheLabelDownAndTheSwitchFreezesIt) {
  ShowObjectLabel(-1, -1, screen);
  ASSERT_NE(screen->labelItem, nullptr);
  SetObjectLabelSwitch(0);
  screen->hoveredObject = nullptr;
  ShowObjectLabel(-1, -1, screen);
  EXPECT_NE(screen->labelItem, nullptr);  // not changed while switched off
  SetObjectLabelSwitch(1);
  ShowObjectLabel(-1, -1, screen);
  EXPECT_EQ(screen->labelItem, nullptr);
  screen->hoveredObject = door;
  door->labelText[0] = 0;  // an empty label shows nothing
  ShowObjectLabel(-1, -1, screen);
  EXPECT_EQ(screen->labelItem, nullptr);
}

}  // namespace

namespace {

TEST_F(LabelTest, HeapFigureGoesIntoTheOverlayAtTheViewsTopRight) {
  screen->scrollX = 40;
  const int w = GetBWAreaWidth(), h = GetBWAreaHeight(), row = w / 8;
  std::memset(BWWorkArea, 0, static_cast<size_t>(row) * h);
  DebugShowFreeMemory(0);
  int setBits = 0, outside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (BWWorkArea[y * row + x / 8] & (0x80 >> (x % 8))) {
        ++setBits;
        if (y < 25 || y >= 25 + 16 || x < 40 + 640 - 60) ++outside;
      }
  EXPECT_EQ(setBits, 0);  // not shown
  DebugShowFreeMemory(1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (BWWorkArea[y * row + x / 8] & (0x80 >> (x % 8))) {
        ++setBits;
        if (y < 25 || y >= 25 + 16 || x < 40 + 640 - 60) ++outside;
      }
  EXPECT_GT(setBits, 0);
  EXPECT_EQ(outside, 0);
  std::memset(BWWorkArea, 0, static_cast<size_t>(row) * h);
}

}  // namespace
