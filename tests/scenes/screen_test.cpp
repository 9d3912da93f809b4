/*
 * Checks a screen's objects, scene items, dirty rectangles and animations by calling the engine
 * directly and reading its lists back. Most tests add an object, build a picture with pixels of
 * its own, add that to the scene and hang the resulting item on the object's sceneItem, since
 * moving, hiding and turning work through that pointer. The animation tests add items through
 * AnimTest and call UpdateAnimations once for a frame; global variables carry the phase between an
 * animation and a script.
 */
#include <string>
#include <tuple>
#include <vector>

#include "tests/fixtures/expect_fatal.h"
#include "tests/scenes/scene_fixture.h"

namespace {

struct ScreenTest : SceneFixture {};

std::vector<std::string> SceneNames(Screen* s) {
  std::vector<std::string> out;
  for (SceneItem* it : ListItems<SceneItem>(&s->scene))
    out.push_back(it->name);
  return out;
}

// A new screen holds 99 objects (its list lends one less than its 100 items), its own object
// bears its name, and only the current screen is found by its generation.
TEST_F(ScreenTest, NewScreenHoldsNinetyNineObjectsAndIsFoundOnlyWhileCurrent) {
  EXPECT_EQ(FindScreenObject(screen, "room"), nullptr);  // its own object is in no list
  EXPECT_STREQ(screen->own.name, "room");
  Screen* other = CreateScreen("next", "room");
  for (int i = 0; i < 99; ++i) ASSERT_NE(AddScreenObject(other, ("o" + std::to_string(i)).c_str(), OT_OBJECT), nullptr);
  EXPECT_FATAL(AddScreenObject(other, "one too many", OT_OBJECT), "Out of items in list");
  EXPECT_NE(other->generation, screen->generation);
  EXPECT_EQ(FindScreenByGeneration(other->generation), nullptr);  // not current
  EXPECT_EQ(FindScreenByGeneration(screen->generation), screen);
  // TearDown frees the fixture's own screen alone, so this second one has to be freed here.
  FreeScreen(other);
}

// Greater depth stands earlier in the list, and of equal depths the later addition goes first, so
// c50 lands before a50. BWWorkArea comes with a new screen; its place here puts its depth above
// -20 and at 50 or less.
TEST_F(ScreenTest, SceneOrderFarthestFirstAndNewerBeforeEqual) {
  for (auto [depth, name] : std::vector<std::pair<int, const char*>>{{50, "a50"}, {100, "b100"}, {50, "c50"}, {-20, "d-20"}}) {
    Picture p = OwnPicture(0, 0, 4, 4);
    AddSceneItem(screen, &p, depth, nullptr, name);
  }
  EXPECT_EQ(SceneNames(screen), (std::vector<std::string>{"b100", "c50", "a50", "BWWorkArea", "d-20"}));
}

TEST_F(ScreenTest, FindObjectIgnoresCaseAndTakesTheEarlier) {
  ScreenObject* a = AddScreenObject(screen, "Lamp", OT_OBJECT);
  ScreenObject* b = AddScreenObject(screen, "lamp", OT_OBJECT);
  EXPECT_EQ(FindScreenObject(screen, "LAMP"), a);
  RemoveScreenObject(a, screen);
  EXPECT_EQ(FindScreenObject(screen, "LAMP"), b);
  EXPECT_EQ(FindScreenObject(screen, "door"), nullptr);
}

TEST_F(ScreenTest, MoveMarksOldAndNewPlaces) {
  ScreenObject* o = AddScreenObject(screen, "box", OT_PICTURE);
  Picture p = OwnPicture(100, 100, 20, 10);
  o->sceneItem = AddSceneItem(screen, &p, 10, nullptr, "box");
  ClearDirtyRects(screen);
  EXPECT_EQ(MoveScreenObject(o, 100, 100, 1), 1);  // already there
  EXPECT_EQ(RectCount(), 0);
  // No drawing pass runs here, so the flag is set by hand. A drawn picture leaves an old place to
  // repaint, which makes the move mark two rectangles.
  o->sceneItem->drawn = 1;
  EXPECT_EQ(MoveScreenObject(o, 200, 50, 1), 1);
  ASSERT_EQ(RectCount(), 2);
  DirtyRect* oldR = static_cast<DirtyRect*>(ListFirst(&screen->rects));
  DirtyRect* newR = static_cast<DirtyRect*>(ListNext(oldR, &screen->rects));
  // The old left edge 100 comes back as 96 while 200 stays 200, which fits rounding x down to a
  // multiple of 8 (100 = 12 * 8 + 4). The rows are not rounded.
  EXPECT_EQ(oldR->x, 96);
  EXPECT_EQ(oldR->y, 100);
  EXPECT_EQ(newR->x, 200);
  EXPECT_EQ(newR->y, 50);
  EXPECT_STREQ(newR->label, "box");
  EXPECT_EQ(ResolveRectHandle(screen, o->sceneItem->pending), newR);
  EXPECT_EQ(o->sceneItem->drawn, 0);
  // Not drawn since: the rectangle it owes is dropped, the new one added.
  EXPECT_EQ(MoveScreenObject(o, 300, 50, 1), 1);
  EXPECT_EQ(RectCount(), 2);
  ScreenObject* nothing = AddScreenObject(screen, "empty", OT_OBJECT);
  EXPECT_EQ(MoveScreenObject(nothing, 1, 1, 1), -1);
  SyncObjectPosition(o);
  EXPECT_EQ(o->x, 300);
  HideScreenObject(o, screen);
  EXPECT_EQ(o->sceneItem, nullptr);
}

// The offset is the picture's x less the anchor's, here 90 - 100 = -10, so a move to 200 puts the
// picture at 190. The anchor has to follow: were it left at 100, the second move would see 190 -
// 100 = 90 and put the picture at 390 instead of 290.
TEST_F(ScreenTest, TextObjectKeepsItsOffsetFromTheAnchorOverMoves) {
  ScreenObject* o = AddScreenObject(screen, "words", OT_OBJECT);
  Picture p = OwnPicture(90, 40, 20, 10);
  o->sceneItem = AddSceneItem(screen, &p, 10, nullptr, "words");
  o->textObjectMode = 1;
  o->textAnchorX = 100;  // the picture lies 10 left of its anchor
  o->textAnchorY = 40;
  for (auto [x, y, pictureX] : std::vector<std::tuple<int, int, int>>{{200, 60, 190}, {300, 70, 290}, {50, 5, 40}}) {
    EXPECT_EQ(MoveScreenObject(o, x, y, 0), 1);
    EXPECT_EQ(o->sceneItem->picture.x, pictureX);
    EXPECT_EQ(o->sceneItem->picture.y, y);
    EXPECT_EQ(o->textAnchorX, x);
    EXPECT_EQ(o->textAnchorY, y);
  }
}

// The view is 640 wide, so a world of 1000 scrolls to 1000 - 640 = 360 at most and 500 ends there.
// The pending shift is the opposite of the scroll's change. The left side has no such stop: -16 is
// kept as given.
TEST_F(ScreenTest, ScrollStopsAtTheWorldsEdgeAndKeepsNegative) {
  screen->worldSizeSet = 1;
  screen->worldWidth = 1000;
  screen->worldHeight = 480;
  ScrollScreenTo(screen, 500, 0);
  EXPECT_EQ(screen->scrollX, 360);
  EXPECT_EQ(DirtyRects.pendingShiftX, -360);
  ScrollScreenTo(screen, -16, 0);
  EXPECT_EQ(screen->scrollX, -16);
}

TEST_F(ScreenTest, ScrollWithoutWorldSizeAdoptsTheBackground) {
  // No background: nothing happens.
  ScrollScreenTo(screen, 50, 0);
  EXPECT_EQ(screen->scrollX, 0);
  Picture bg = OwnPicture(0, 0, 1280, 480);
  // With no world size set, adding this picture at depth 480 already makes its 1280 the world's
  // width, before a scroll asks for it. The scroll to 2000 then stops at 1280 - 640 = 640.
  AddSceneItem(screen, &bg, 480, nullptr, "bg");
  EXPECT_EQ(screen->worldWidth, 1280);
  ScrollScreenTo(screen, 2000, 0);
  EXPECT_EQ(screen->scrollX, 640);
  SceneItem* first = static_cast<SceneItem*>(ListFirst(&screen->scene));
  EXPECT_EQ(first->picture.x, 640);
}

TEST_F(ScreenTest, CopyMovesOwnershipAndHidingSharedCursorPixelsFreesOnce) {
  ScreenObject* src = AddScreenObject(screen, "key", OT_OBJECT);
  src->labelText = strdup("a key");
  src->hitRegion = NewRegion(0, 0);
  Picture p = OwnPicture(0, 0, 8, 8);
  src->sceneItem = AddSceneItem(screen, &p, 5, nullptr, "key");
  src->cursorPicture = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
  *src->cursorPicture = p;  // shares the item's pixels
  ScreenObject held{};
  CopyScreenObject(&held, src, screen);
  EXPECT_STREQ(held.labelText, "a key");
  EXPECT_EQ(held.sceneItem, nullptr);
  EXPECT_EQ(screen->objects.busy, 0);
  EXPECT_EQ(screen->scene.busy, 1);
  ASSERT_NE(held.cursorPicture, nullptr);
  EXPECT_NE(held.cursorPicture->pixels, nullptr);  // still alive: the cursor owns them now
  FreeScreenObject(&held, nullptr);                // frees each thing once (ASan checks)

  ScreenObject* o = AddScreenObject(screen, "coin", OT_OBJECT);
  Picture q = OwnPicture(0, 0, 8, 8);
  o->sceneItem = AddSceneItem(screen, &q, 5, nullptr, "coin");
  o->cursorPicture = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
  *o->cursorPicture = q;
  // The item and the cursor picture share one buffer. Hiding frees it with the item and must clear
  // the cursor's pointer too, or removing the object would free the same pixels again.
  HideScreenObject(o, screen);
  EXPECT_EQ(o->cursorPicture->pixels, nullptr);
  RemoveScreenObject(o, screen);
}

TEST_F(ScreenTest, QuarterAndHalfTurns) {
  ScreenObject* o = AddScreenObject(screen, "plank", OT_PICTURE);
  Picture p = OwnPicture(0, 0, 10, 4);
  // Each pixel holds its own index, row * 10 + column, so a value found after a turn tells where
  // it came from: 30 is row 3, column 0.
  for (int i = 0; i < 40; ++i) reinterpret_cast<uint16_t*>(p.pixels)[i] = static_cast<uint16_t>(i);
  o->sceneItem = AddSceneItem(screen, &p, 5, nullptr, "plank");
  // Mode 1 is a quarter turn clockwise about the centre. Width and height change places, so x
  // moves by (10 - 4) / 2 = 3 and y by (4 - 10) / 2 = -3. Mode 3 below undoes it.
  TransformObjectPicture(o, screen, 1);
  Picture& t = o->sceneItem->picture;
  EXPECT_EQ(t.width, 4);
  EXPECT_EQ(t.height, 10);
  EXPECT_EQ(t.x, 3);
  EXPECT_EQ(t.y, -3);
  const uint16_t* px = reinterpret_cast<const uint16_t*>(t.pixels);
  // Source row r, column c goes to row c, column (height - 1 - r).
  EXPECT_EQ(px[0 * 4 + 3], 0);      // r0 c0
  EXPECT_EQ(px[9 * 4 + 3], 9);      // r0 c9
  EXPECT_EQ(px[0 * 4 + 0], 30);     // r3 c0
  TransformObjectPicture(o, screen, 3);
  EXPECT_EQ(t.width, 10);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(t.pixels)[11], 11);
  TransformObjectPicture(o, screen, 2);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.width, 10);
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(t.pixels)[0], 39);
}

// The hit region is defined where the object stands (the hit test moves the point by the
// picture's place less the object's, and by the hit offset): turning a picture away from 0,0
// turns the region with it about the picture's centre, 105,102 for a 10 x 4 picture at 100,100
// (the boxes worked by hand from the turning rules).
TEST_F(ScreenTest, TurnsTakeTheHitRegionAlongWhereverTheObjectStands) {
  // Mode 1 takes a point to x = 105 - (y - 102), y = 102 + (x - 105): rows 100..103 become columns
  // 107..104, and columns 100..109 become rows 97..106. Mode 2 takes x to 210 - x and y to 204 -
  // y. The fourth case repeats the first with a hit offset, which must not change the box in the
  // scene.
  struct Case {
    int mode, offsetX, offsetY;
    int minX, maxX, minY, maxY;  // the turned rectangle 100..109 x 100..103, in scene terms
  } cases[] = {
      {1, 0, 0, 104, 107, 97, 106},
      {2, 0, 0, 101, 110, 101, 104},
      {3, 0, 0, 103, 106, 98, 107},
      {1, 5, 3, 104, 107, 97, 106},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.offsetX);
    ScreenObject* o = AddScreenObject(screen, "plank", OT_PICTURE);
    o->x = 100;
    o->y = 100;
    o->hitOffsetX = c.offsetX;
    o->hitOffsetY = c.offsetY;
    Picture p = OwnPicture(100, 100, 10, 4);
    o->sceneItem = AddSceneItem(screen, &p, 5, nullptr, "plank");
    // Four corners, then after the comma a point inside them. The region is stored less the hit
    // offset, so an offset of 5,3 makes the first corner 95 97 and the inner point 99 98.
    char text[160];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d,%d %d", 100 - c.offsetX, 100 - c.offsetY, 109 - c.offsetX,
                  100 - c.offsetY, 109 - c.offsetX, 103 - c.offsetY, 100 - c.offsetX, 103 - c.offsetY, 104 - c.offsetX,
                  101 - c.offsetY);
    o->hitRegion = ParseRegionText(text);
    TransformObjectPicture(o, screen, c.mode);
    // Region to scene as the hit test takes it: plus the hit offset and the picture's move.
    const Region* r = o->hitRegion;
    const int dx = c.offsetX + o->sceneItem->picture.x - o->x, dy = c.offsetY + o->sceneItem->picture.y - o->y;
    EXPECT_EQ(r->minX + dx, c.minX);
    EXPECT_EQ(r->maxX + dx, c.maxX);
    EXPECT_EQ(r->minY + dy, c.minY);
    EXPECT_EQ(r->maxY + dy, c.maxY);
    RemoveScreenObject(o, screen);
  }
}

// The first entry creates the list; removing the last one frees it and clears the pointer. Setting
// the pair 2, 5 again replaces its sound group 7 by 8, so the list still holds one entry.
TEST_F(ScreenTest, WalkListCreatedAndFreedWithItsEntries) {
  ScreenObject* o = AddScreenObject(screen, "floor", OT_OBJECT);
  SetWalkListEntry(o, 2, 5, 7);
  SetWalkListEntry(o, 2, 5, 8);
  ASSERT_NE(FindWalkListEntry(o, 2, 5), nullptr);
  EXPECT_EQ(FindWalkListEntry(o, 2, 5)->soundGroup, 8);
  EXPECT_EQ(o->walkList->busy, 1);
  RemoveWalkListEntry(o, 2, 5);
  EXPECT_EQ(o->walkList, nullptr);
}

TEST_F(ScreenTest, OwnerRing) {
  AnimItem items[3]{};
  void* head = nullptr;
  for (auto& i : items) LinkIntoOwnerRing(&i, &head);
  EXPECT_EQ(head, &items[0]);
  // The links close to a circle, last to first. Unlinking the head passes it on to the next item,
  // and unlinking the last one left makes it null.
  EXPECT_EQ(items[2].ring.next, &items[0]);
  UnlinkFromOwnerRing(&items[0], &head);
  EXPECT_EQ(head, &items[1]);
  EXPECT_EQ(items[0].ring.next, nullptr);
  UnlinkFromOwnerRing(&items[1], &head);
  UnlinkFromOwnerRing(&items[2], &head);
  EXPECT_EQ(head, nullptr);
}

// --- animation items ---

struct AnimTest : SceneFixture {
  // Set these before calling Add. An item takes its settings when it is added, so a later change
  // of phaseVar reaches the next item and not the earlier one.
  ProcessAttributes attrs;
  ProcessHandle proc{3, 7};
  // Phase variables are numbers of existing globals: make the first 64.
  void SetUp() override {
    SceneFixture::SetUp();
    ClearGlobalVars();
    char name[16];
    for (int i = 0; i < 64; ++i) {
      std::snprintf(name, sizeof name, "v%02d", i);
      AddGlobalVar(name);
    }
  }
  AnimItem* Add(int frames, int ticks, bool withOwner = true) {
    Animation a = OwnAnimation(8, 8, frames, ticks);
    AnimItem* item = withOwner ? AddAnimationItemWith(screen, &a, 20, proc, &attrs)
                               : AddAnimationItemWith(screen, &a, 20, ProcessHandle{}, nullptr);
    FreeFlicInMemory(&a);
    return item;
  }
};

// Ticks are the updates skipped between steps: 0 steps at each update, 2 at the third and the
// sixth. The phase variables follow the current frame, and the looping item goes from frame 4 back
// to 0.
TEST_F(AnimTest, StepsOnceEveryTicksPlusOneFrames) {
  attrs.phaseVar = 10;
  attrs.loop = 1;
  AnimItem* zero = Add(5, 0);
  attrs.phaseVar = 11;
  AnimItem* two = Add(5, 2);
  std::vector<int> z, t;
  for (int f = 0; f < 6; ++f) {
    UpdateAnimations(screen);
    z.push_back(zero->animation.currentFrame);
    t.push_back(two->animation.currentFrame);
  }
  EXPECT_EQ(z, (std::vector<int>{1, 2, 3, 4, 0, 1}));
  EXPECT_EQ(t, (std::vector<int>{0, 0, 1, 1, 1, 2}));
  EXPECT_EQ(GetGlobalVariable(10), 1);
  EXPECT_EQ(GetGlobalVariable(11), 2);
}

TEST_F(AnimTest, OneCycleWithAnOwnerEndsWhenItWraps) {
  attrs.phaseVar = -1;
  AnimItem* a = Add(3, 0);
  ASSERT_NE(a->shownItem, nullptr);
  int scene = screen->scene.busy;
  UpdateAnimations(screen);
  UpdateAnimations(screen);
  EXPECT_EQ(screen->animations.busy, 1);
  UpdateAnimations(screen);  // wraps to 0: the cycle is done
  EXPECT_EQ(screen->animations.busy, 0);
  EXPECT_EQ(screen->scene.busy, scene - 1);
}

TEST_F(AnimTest, ObjectAnimationLoopsWithoutTouchingAVariable) {
  attrs.phaseVar = -2;
  attrs.loop = 1;
  // 77 is a mark: a negative phaseVar names no variable, and a stray write to variable 0 would
  // show. Ten updates of two frames pass the wrap five times.
  SetGlobalVariable(0, 77);
  Add(2, 0);
  for (int f = 0; f < 10; ++f) UpdateAnimations(screen);
  EXPECT_EQ(screen->animations.busy, 1);
  EXPECT_EQ(GetGlobalVariable(0), 77);
  // Without an owner likewise, also when its frame is shown anew.
  AnimItem* free = Add(2, 0, false);
  for (int f = 0; f < 10; ++f) UpdateAnimations(screen);
  RemoveSceneItem(screen, &free->shownItem);
  UpdateAnimations(screen);
  EXPECT_NE(free->shownItem, nullptr);
  EXPECT_EQ(screen->animations.busy, 2);
  EXPECT_EQ(GetGlobalVariable(0), 77);
}

TEST_F(AnimTest, VariableDrivenContract) {
  attrs.phaseVar = 30;
  attrs.preload = 1;
  SetGlobalVariable(30, 55);
  AnimItem* a = Add(3, 0);
  EXPECT_EQ(GetGlobalVariable(30), 0);
  EXPECT_EQ(a->shownItem, nullptr);
  UpdateAnimations(screen);
  EXPECT_EQ(a->shownItem, nullptr);  // hidden until a script shows it
  // Plays the script's part. From here the variable follows the frame, 1 and then 2; after the
  // last of the three frames it turns to -1 and the item is hidden, but the animation stays in the
  // list until -2 is written.
  a->shownItem = AddSceneItem(screen, &a->animation.frame, a->depth, a, "animation");
  UpdateAnimations(screen);
  EXPECT_EQ(GetGlobalVariable(30), 1);
  UpdateAnimations(screen);
  EXPECT_EQ(GetGlobalVariable(30), 2);
  UpdateAnimations(screen);  // on its last frame: -1, hidden, still there
  EXPECT_EQ(GetGlobalVariable(30), -1);
  EXPECT_EQ(a->shownItem, nullptr);
  EXPECT_EQ(screen->animations.busy, 1);
  SetGlobalVariable(30, -2);
  UpdateAnimations(screen);
  EXPECT_EQ(screen->animations.busy, 0);
  EXPECT_EQ(GetGlobalVariable(30), -1);
}

TEST_F(AnimTest, RandomPauseHoldsTheLastFrame) {
  attrs.phaseVar = 50;
  attrs.loop = 1;
  attrs.random = 1;
  AnimItem* a = Add(2, 0);
  UpdateAnimations(screen);
  EXPECT_EQ(a->animation.currentFrame, 1);
  EXPECT_EQ(a->pause, 0);  // a maximum of 1 always draws 0
  // The next update goes from frame 1 back to 0, and the one after it reaches the last frame again
  // and draws a pause from 0 to 9; the checks hold for each of these numbers.
  a->randomPauseMax = 10;
  UpdateAnimations(screen);
  UpdateAnimations(screen);
  EXPECT_EQ(a->animation.currentFrame, 1);
  EXPECT_GE(a->pause, 0);
  EXPECT_LT(a->pause, 10);
}

// The one-frame item leaves the list while UpdateAnimations is walking it. The walk must still
// find the item after it, or b would miss its step and stay at frame 0.
TEST_F(AnimTest, RemovingTheFirstDuringTheWalkStillUpdatesTheRest) {
  attrs.phaseVar = -1;
  attrs.cycles = 1;
  Add(1, 0);  // wraps at its first step and ends
  attrs.phaseVar = 40;
  attrs.loop = 1;
  AnimItem* b = Add(4, 0);
  UpdateAnimations(screen);
  EXPECT_EQ(screen->animations.busy, 1);
  EXPECT_EQ(b->animation.currentFrame, 1);
}

TEST_F(AnimTest, ItemsHaveTheirOwnFrameBuffers) {
  Animation a = OwnAnimation(8, 8, 3, 0);
  AnimItem* x = AddAnimationItemWith(screen, &a, 20, ProcessHandle{}, nullptr);
  AnimItem* y = AddAnimationItemWith(screen, &a, 20, ProcessHandle{}, nullptr);
  EXPECT_NE(x->animation.frame.pixels, y->animation.frame.pixels);
  EXPECT_NE(x->animation.frame.pixels, a.frame.pixels);
  // Both items came from the same data, yet one call removes one of them. Which one is not
  // checked, so x and y are not used afterwards.
  RemoveAnimationItemByData(screen, &a);
  EXPECT_EQ(screen->animations.busy, 1);
  FreeFlicInMemory(&a);
}

// Speed is a percentage of the ticks: 3 at 200 gives 6. Multiplying would leave 0 at 0, so that
// case differs: at 300 it becomes 2, a step at every third update, and at 50 it stays 0, already a
// step at each update.
TEST_F(AnimTest, SpeedScalesTheTicks) {
  attrs.speed = 200;
  EXPECT_EQ(Add(2, 3)->animation.ticksPerFrame, 6);
  attrs.speed = 300;
  EXPECT_EQ(Add(2, 0)->animation.ticksPerFrame, 2);
  attrs.speed = 50;
  EXPECT_EQ(Add(2, 0)->animation.ticksPerFrame, 0);
}

TEST_F(AnimTest, ProcessAnimationsGoWithTheProcess) {
  attrs.phaseVar = -2;
  Add(2, 0);
  Add(2, 0);
  Add(2, 0, false);
  RemoveProcessAnimations(screen, proc);
  EXPECT_EQ(screen->animations.busy, 1);
}

}  // namespace

namespace {

TEST_F(ScreenTest, FullSceneListRefusesWithAReportAndStaleItemRefsResolveToNone) {
  SceneItem* first = nullptr;
  for (int i = 0; i < 98; ++i) {  // the overlay holds one of the 99
    Picture p = OwnPicture(0, 0, 2, 2);
    SceneItem* it = AddSceneItem(screen, &p, 5, nullptr, "item");
    ASSERT_NE(it, nullptr) << i;
    if (!first) first = it;
  }
  ResetDiagnostics();
  Picture extra = OwnPicture(0, 0, 2, 2);
  EXPECT_EQ(AddSceneItem(screen, &extra, 5, nullptr, "one too many"), nullptr);
  EXPECT_EQ(GetErrorRingIndex(), 1);
  FreePicturePixels(&extra);
  SceneItemRef ref = MakeSceneItemRef(first);
  EXPECT_EQ(ResolveSceneItem(screen, ref), first);
  FreePicturePixels(&first->picture);
  SceneItem* gone = first;
  RemoveSceneItem(screen, &gone);
  EXPECT_EQ(ResolveSceneItem(screen, ref), nullptr);
  Picture again = OwnPicture(0, 0, 2, 2);
  // The list was full and one item has left, so this one must take the same slot. The old
  // reference has to tell the two apart by more than the slot.
  ASSERT_NE(AddSceneItem(screen, &again, 5, nullptr, "reuses the slot"), nullptr);
  EXPECT_EQ(ResolveSceneItem(screen, ref), nullptr);  // the slot's new item is another one
}

TEST_F(ScreenTest, RemovedItemsLeaveNoReferenceBehind) {
  ScreenObject* o = AddScreenObject(screen, "pic", OT_PICTURE);
  Picture p = OwnPicture(0, 0, 4, 4);
  o->sceneItem = AddSceneItem(screen, &p, 5, nullptr, "pic");
  screen->labelItem = o->sceneItem;
  // Both the object and the screen's label point to the item, and removal by pixels must clear
  // both. The pixels themselves stay, hence the free below.
  RemoveSceneItemByPixels(screen, &p);  // another path than the object's own
  EXPECT_EQ(o->sceneItem, nullptr);
  EXPECT_EQ(screen->labelItem, nullptr);
  FreePicturePixels(&p);
}

}  // namespace
