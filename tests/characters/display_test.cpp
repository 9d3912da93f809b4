// Showing the character: where its frame is placed, the show and hide count, the view that
// centres on it and follows it, and the footstep attenuation.
#include <gtest/gtest.h>

#include "builtins/tell.h"
#include "characters/walking.h"
#include "scenes/dirty_rects.h"
#include "tests/characters/char_fixture.h"

namespace {

struct DisplayTest : CharFixture {};

TEST_F(DisplayTest, OneAnimationPlacementKeepsAFixedPointOfTheFlicFixed) {
  // Two frames whose boxes lie 3 right and 2 down of each other in the FLIC: anchors (3, 2).
  WriteFlic("two.flc", 40, 50, {{10, 10, 10, 30}, {13, 12, 10, 30}});
  std::string def;
  for (int d = 0; d < 16; d++) def += d % 2 == 0 ? "two.flc\n" : "unused\n";
  WriteText("two.def", def);
  static Character b;
  std::memset(static_cast<void*>(&b), 0, sizeof b);
  ASSERT_EQ(CreateCharacterFromDef(&b, "two.chr", (folder / "two.def").c_str()), 0);
  for (int i = 0; i < b.setCapacity; i++) FreeAnimSet(&b.sets[i]);
  std::free(b.sets);
  MakeRoom(640, 480, "0 200 639 200 639 479 0 479,320 400");
  Character* c = ShowPlayer("two.chr", 200, 400, 4);
  ASSERT_NE(c->sceneItem, nullptr);
  const CharFrame* f = c->sets[4].frames;
  ASSERT_EQ(f[1].anchorDx, 3);
  ASSERT_EQ(f[1].anchorDy, 2);
  // Where the FLIC's origin lands on the screen: the item's place minus the box's place.
  int origin[2][2];
  for (int phase = 0; phase < 2; phase++) {
    c->phase = phase;
    UpdateCharacterSprite(c);
    origin[phase][0] = c->sceneItem->picture.x - f[phase].boxX;
    origin[phase][1] = c->sceneItem->picture.y - f[phase].boxY;
  }
  EXPECT_EQ(origin[0][0], origin[1][0]);
  EXPECT_EQ(origin[0][1], origin[1][1]);
  // Frame 0's foot is the bottom centre of its 10 x 30 box, which starts at 10, 10 in the FLIC.
  EXPECT_EQ(origin[0][0], 200 - 5 - 10);
  EXPECT_EQ(origin[0][1], 400 - 30 - 10);
}

TEST_F(DisplayTest, ShowsAndHidesByACountThatNeverPassesOne) {
  BuildOneAnimCharacter();
  MakeRoom(640, 480, "0 200 639 200 639 479 0 479,320 400");
  Character* c = GetPlayerCharacter();
  ASSERT_EQ(LoadCharacter("hero.chr"), 0);
  c->footX = 300, c->footY = 400;
  AcquireCharacter(c, screen);
  AcquireCharacter(c, screen);
  EXPECT_EQ(c->referenceCount, 1);
  ReleaseCharacter(c);
  EXPECT_EQ(c->sceneItem, nullptr) << "two shows and one hide hide it";
  ReleaseCharacter(c);
  AcquireCharacter(c, screen);
  EXPECT_EQ(c->sceneItem, nullptr) << "two hides and one show leave it hidden";
  AcquireCharacter(c, screen);
  ASSERT_NE(c->sceneItem, nullptr);
  // Lower on the screen is nearer: a smaller depth.
  EXPECT_EQ(c->sceneItem->depth, 80);
  SetCharacterPosition(c, 300, 470, 4);
  EXPECT_EQ(c->sceneItem->depth, 10);
  // Outside the walk region it stands on the region's reference point.
  ReleaseCharacter(c);
  c->footX = 5, c->footY = 5;
  AcquireCharacter(c, screen);
  EXPECT_EQ(c->footX, 320);
  EXPECT_EQ(c->footY, 400);
}

TEST_F(DisplayTest, ViewCentresOnAnotherScreenAndFollowsTheWalk) {
  BuildOneAnimCharacter();
  MakeRoom(1000, 480, "0 200 999 200 999 479 0 479,500 400", "hall");
  Character* c = ShowPlayer("hero.chr", 900, 400, 4);
  EXPECT_EQ(screen->scrollX, 1000 - 640) << "clamped to the world's right edge";
  RemoveCharacterFromScreen(c, screen);
  ScrollScreenTo(screen, 100, 0);
  c->footX = 500;
  AddCharacterToScreen(c, screen);
  EXPECT_EQ(screen->scrollX, 100) << "back on the screen it was taken off: the view stays";
  // Walking right near the view's right edge scrolls by the step, and keeps following.
  StopMoving(c, 1);
  SetCharacterPosition(c, 100 + 640 - 200, 400, 4);
  MoveCharacter(c, 990, 400, 0, -1, 0, MOVE_WALK);
  int scrolls = 0, previous = screen->scrollX;
  for (int i = 0; i < 200 && c->state != MS_STAND; i++) {
    CharacterTick(c);
    AutoScrollView(c);
    if (screen->scrollX != previous) scrolls++;
    EXPECT_LE(screen->scrollX - previous, 5 * 130 / 100 + 1) << "the step: 5 pixels a frame, x 1.3, + 1";
    previous = screen->scrollX;
  }
  EXPECT_GT(scrolls, 0);
  EXPECT_EQ(screen->scrollX, 1000 - 640) << "it stops at the world's edge";
}

TEST_F(DisplayTest, FootstepAttenuation) {
  struct Case {
    int d, near, k, percent;
  };
  // 100 - (d - near)^2 / k, clamped: the right side falls off more slowly (k 2000 against 1000).
  for (Case c : {Case{0, 400, 1000, 100}, Case{400, 400, 1000, 100}, Case{500, 400, 1000, 90}, Case{500, 400, 2000, 95},
                 Case{800, 400, 1000, 0}, Case{800, 400, 2000, 20}, Case{10, -5, 400, 100}, Case{30, -5, 400, 98}}) {
    EXPECT_EQ(AttenuatePercent(c.d, c.near, c.k), c.percent) << c.d << " " << c.near << " " << c.k;
  }
}

TEST_F(DisplayTest, ATextBeingToldKeepsItsPlaceInTheViewWhenTheViewScrolls) {
  MakeRoom(1000, 480, "0 200 999 200 999 479 0 479,500 400", "hall");
  ScrollScreenTo(screen, 100, 0);
  Picture p{};
  p.width = 64, p.height = 16, p.bits = 1, p.x = 100 + 150, p.y = 100;
  p.kind = PK_TEXT_LINES;
  Tell.textItem = MakeSceneItemRef(AddSceneItem(screen, &p, TELL_TEXT_DEPTH, nullptr, "Tell text"));
  ASSERT_NE(ResolveSceneItem(screen, Tell.textItem), nullptr);
  ClearDirtyRects(screen);
  ScrollScreenBy(screen, 40, 8);
  ScrollScreenTo(screen, 140, 8);
  const SceneItem* it = ResolveSceneItem(screen, Tell.textItem);
  EXPECT_EQ(it->picture.x, 100 + 150 + 40) << "150 right of the view's left edge, as before";
  EXPECT_EQ(it->picture.y, 100 + 8);
  int tells = 0, first = 1, x, y, w, h;
  const char* label;
  while (NextDirtyRectOf(screen, &first, &x, &y, &w, &h, &label))
    if (std::strcmp(label, "tell") == 0) tells++;
  EXPECT_GE(tells, 1) << "its box is redrawn";
  Tell.textItem = SceneItemRef{};
}

}  // namespace
