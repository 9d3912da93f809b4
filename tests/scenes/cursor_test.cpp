// The mouse cursor: the default picture, the hovered object's images, the held object, the
// pulse over a matching target and the nested hiding.
#include <vector>

#include "tests/scenes/cursor_fixture.h"

namespace {

struct CursorTest : CursorFixture {
  Screen* s = nullptr;
  void SetUp() override {
    CursorFixture::SetUp();
    MakePicture("arrowpic", "arrow.bmp", 8, 12, "blue");
    MakePicture("crosspic", "cross.bmp", 16, 16, "green");
    PutScreen("hall", "body {\nstop\n}");
    PutObject("plain", "body {\nstop\n}");
    PutObject("lamp", "body {\nstop\n}");
    PutObject("torch", "body {\nstop\n}");
    PutObject("key", "body {\nstop\n}");
    PutObject("door", "body {\nstop\n}");
    Go("hall");
    s = CurrentScreen();
    ASSERT_NE(s, nullptr);
    SetDefaultCursor(s, "arrow.bmp");
    PointerAt(100, 50);
  }
  ScreenObject* Add(const char* name) {
    ScreenObject* o = AddObject(name, s, 1, 1);
    EXPECT_NE(o, nullptr);
    return o;
  }
};

TEST_F(CursorTest, DefaultCursorHangsFromThePointerAndReloadsOnlyANewName) {
  ShowDefaultCursor(s);
  SceneItem* it = Item(s, "defmouse");
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->depth, CURSOR_ITEM_DEPTH);
  EXPECT_EQ(it->picture.x, 100);
  EXPECT_EQ(it->picture.y, 50);
  EXPECT_EQ(it->picture.width, 8);
  EXPECT_EQ(it->picture.height, 12);
  EXPECT_EQ(GetCursorHeight(), 12);
  EXPECT_EQ(GetCursorMode(), CM_DEFAULT);

  const uint8_t* pixels = Cursor.defaultPicture.pixels;
  SetDefaultCursor(s, "ARROW.BMP");  // the same name in another case: nothing is loaded
  EXPECT_EQ(Cursor.defaultPicture.pixels, pixels);
  SetDefaultCursor(s, "missing.bmp");  // cannot be loaded: the old one stays
  EXPECT_STREQ(GetDefaultCursorName(), "arrow.bmp");
  // A new default while it is what the player sees is shown at once, in one item.
  SetDefaultCursor(s, "cross.bmp");
  EXPECT_STREQ(GetDefaultCursorName(), "cross.bmp");
  it = Item(s, "defmouse");
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->picture.width, 16);
  EXPECT_EQ(ItemCount(s, "defmouse"), 1);
}

TEST_F(CursorTest, HoverFollowsTheObjectsOwnImages) {
  ScreenObject* plain = Add("plain");
  ScreenObject* lamp = Add("lamp");
  ScreenObject* torch = Add("torch");
  lamp->cursorPicture = NewCursorPicture(10, 6);
  torch->cursorAnimation = NewCursorAnimation(12, 9);

  UpdateCursorForHover(s, nullptr);
  EXPECT_EQ(GetCursorMode(), CM_DEFAULT);
  UpdateCursorForHover(s, plain);  // no image of its own: the default stays
  EXPECT_EQ(GetCursorMode(), CM_DEFAULT);
  EXPECT_NE(Item(s, "defmouse"), nullptr);

  UpdateCursorForHover(s, lamp);
  EXPECT_EQ(GetCursorMode(), CM_PICTURE);
  EXPECT_STREQ(Cursor.object.name, "lamp");
  EXPECT_EQ(Item(s, "defmouse"), nullptr);
  ASSERT_NE(Item(s, "mouse pic"), nullptr);
  EXPECT_EQ(CursorShowsObject(lamp), 1);
  EXPECT_EQ(IsDefaultCursor(), 0);
  UpdateCursorForHover(s, lamp);  // the same picture: the item is kept
  EXPECT_EQ(ItemCount(s, "mouse pic"), 1);

  UpdateCursorForHover(s, torch);
  EXPECT_EQ(GetCursorMode(), CM_ANIMATION);
  EXPECT_EQ(Item(s, "mouse pic"), nullptr);
  EXPECT_NE(Item(s, "mouse anim"), nullptr);
  EXPECT_EQ(GetCursorHeight(), 9);

  UpdateCursorForHover(s, nullptr);  // leaving returns to the default cursor
  EXPECT_EQ(GetCursorMode(), CM_DEFAULT);
  EXPECT_EQ(Item(s, "mouse anim"), nullptr);
  EXPECT_EQ(s->animations.busy, 0);
  EXPECT_EQ(IsDefaultCursor(), 1);

  // Hiding the object whose picture is shown takes the cursor down with it.
  UpdateCursorForHover(s, lamp);
  HideScreenObject(lamp, s);
  EXPECT_EQ(GetCursorMode(), CM_NONE);
  EXPECT_EQ(Item(s, "mouse pic"), nullptr);
}

TEST_F(CursorTest, ObjectsWithBothImagesKeepTheKindShown) {
  ScreenObject* a = Add("lamp");
  ScreenObject* b = Add("torch");
  for (ScreenObject* o : {a, b}) {
    o->cursorPicture = NewCursorPicture(10, 6);
    o->cursorAnimation = NewCursorAnimation(12, 9);
  }
  UpdateCursorForHover(s, a);  // from the default cursor: the animation
  EXPECT_EQ(GetCursorMode(), CM_ANIMATION);
  UpdateCursorForHover(s, a);  // steady while the pointer stays
  EXPECT_EQ(GetCursorMode(), CM_ANIMATION);
  UpdateCursorForHover(s, b);
  EXPECT_EQ(GetCursorMode(), CM_ANIMATION);
  EXPECT_STREQ(Cursor.object.name, "torch");
  EXPECT_EQ(CursorShowsObject(b), 1);
  EXPECT_EQ(s->animations.busy, 1);
  // Shown as a picture, the picture is kept from one such object to the other.
  SetCursorPicture(s, a->cursorPicture, a->name);
  UpdateCursorForHover(s, a);
  EXPECT_EQ(GetCursorMode(), CM_PICTURE);
  UpdateCursorForHover(s, b);
  EXPECT_EQ(GetCursorMode(), CM_PICTURE);
  EXPECT_STREQ(Cursor.object.name, "torch");
  RemoveCursorItem(s);
  // Only the animation is freed with an object that has both.
  for (ScreenObject* o : {a, b}) {
    FreePicturePixels(o->cursorPicture);
    std::free(o->cursorPicture);
    o->cursorPicture = nullptr;
  }
}

TEST_F(CursorTest, HeldObjectIsCentredOnThePointerAndLetGoWhenFreed) {
  ScreenObject* key = Add("key");
  key->cursorPicture = NewCursorPicture(20, 10);
  HoldObjectOnCursor(s, key, 0);
  EXPECT_EQ(GetHeldObject(), key);
  EXPECT_EQ(GetCursorMode(), CM_HELD_PICTURE);
  SceneItem* it = Item(s, "mouse object");
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->depth, CURSOR_ITEM_DEPTH);
  EXPECT_EQ(it->picture.x, 90);
  EXPECT_EQ(it->picture.y, 45);
  PointerAt(200, 100);
  UpdateCursorPosition(0);
  EXPECT_EQ(it->picture.x, 190);
  EXPECT_EQ(it->picture.y, 95);
  EXPECT_EQ(IsDefaultCursor(), 0);

  // The object goes: nothing keeps pointing at it.
  RemoveScreenObject(key, s);
  EXPECT_EQ(GetHeldObject(), nullptr);
  EXPECT_EQ(Item(s, "mouse object"), nullptr);
  UpdateCursorForHover(s, nullptr);
  EXPECT_EQ(GetCursorMode(), CM_DEFAULT);
}

TEST_F(CursorTest, ObjectTakenAsDrawnMovesItsOwnPicture) {
  MakePicture("lamppic", "lamp.bmp", 20, 10, "red");
  PutObject("lamp", "body {\nSetObjectPicture \"lamppic\"\nstop\n}");
  ScreenObject* lamp = Add("lamp");
  ASSERT_NE(lamp->sceneItem, nullptr);
  SceneItem* own = lamp->sceneItem;
  HoldObjectOnCursor(s, lamp, 1);
  EXPECT_EQ(lamp->sceneItem, own);
  EXPECT_EQ(own->depth, CURSOR_ITEM_DEPTH);
  EXPECT_EQ(own->picture.x, 90);
  EXPECT_EQ(own->picture.y, 45);
  ASSERT_NE(lamp->cursorPicture, nullptr);
  EXPECT_EQ(lamp->cursorPicture->pixels, own->picture.pixels);
  // Hidden and shown again, it comes back from its cursor picture; the pixels stay whole.
  HideGameCursor(s);
  EXPECT_EQ(lamp->sceneItem, nullptr);
  ShowGameCursor(s, 0);
  ASSERT_NE(Item(s, "mouse object"), nullptr);
  EXPECT_EQ(Item(s, "mouse object")->picture.pixels, lamp->cursorPicture->pixels);
}

TEST_F(CursorTest, HeldKeyPulsesOverADoorThatTakesIt) {
  ScreenObject* key = Add("key");
  ScreenObject* door = Add("door");
  key->cursorPicture = NewCursorPicture(20, 10);
  door->withTable = static_cast<WithEntry*>(std::calloc(1, sizeof(WithEntry)));
  door->withCount = 1;
  door->withTable[0].entry = 5;
  std::strcpy(door->withTable[0].name, "KEY");
  SysVar.flash_mouse = 1;
  HoldObjectOnCursor(s, key, 0);
  std::vector<int> levels;
  for (int i = 0; i < 30; ++i) {
    UpdateCursorForHover(s, door);
    levels.push_back(key->sceneItem->fade);
  }
  const std::vector<int> expected = {-84, -72, -60, -54, -48, -42, -36, -30, -24, -18, -12, -6, 0,   0,   -6,
                                     -12, -18, -24, -30, -36, -42, -48, -54, -60, -60, -54, -48, -42, -36, -30};
  EXPECT_EQ(levels, expected);
  UpdateCursorForHover(s, nullptr);  // away from the door: steady
  EXPECT_EQ(key->sceneItem->fade, 0);
  SysVar.flash_mouse = 0;
  UpdateCursorForHover(s, door);
  EXPECT_EQ(key->sceneItem->fade, 0);
}

TEST_F(CursorTest, HeldCursorAnimationFollowsPulsesHidesAndGoes) {
  ScreenObject* key = Add("key");
  ScreenObject* door = Add("door");
  // Held by its cursor image, an object needs a cursor picture; its animation is preferred.
  key->cursorPicture = NewCursorPicture(20, 10);
  key->cursorAnimation = NewCursorAnimation(12, 9);
  door->withTable = static_cast<WithEntry*>(std::calloc(1, sizeof(WithEntry)));
  door->withCount = 1;
  door->withTable[0].entry = 5;
  std::strcpy(door->withTable[0].name, "key");
  HoldObjectOnCursor(s, key, 0);
  EXPECT_EQ(GetCursorMode(), CM_HELD_ANIMATION);
  EXPECT_EQ(GetHeldObject(), key);
  ASSERT_NE(key->animItem, nullptr);
  EXPECT_EQ(key->animItem->depth, CURSOR_ITEM_DEPTH);
  // Centred on the pointer by its union box: 100 - 12 / 2, 50 - 9 / 2.
  EXPECT_EQ(key->animItem->x, 94);
  EXPECT_EQ(key->animItem->y, 46);
  EXPECT_EQ(GetCursorHeight(), 9);
  PointerAt(200, 100);
  UpdateCursorPosition(0);
  EXPECT_EQ(key->animItem->x, 194);
  EXPECT_EQ(key->animItem->y, 96);
  // The pulse fades the animation's shown frame.
  SysVar.flash_mouse = 1;
  UpdateCursorForHover(s, door);
  ASSERT_NE(key->animItem->shownItem, nullptr);
  EXPECT_EQ(key->animItem->shownItem->fade, -84);
  UpdateCursorForHover(s, nullptr);
  EXPECT_EQ(key->animItem->shownItem->fade, 0);
  // Hidden, the animation item goes and the mode stays; shown, it comes back at the pointer.
  HideGameCursor(s);
  EXPECT_EQ(key->animItem, nullptr);
  EXPECT_EQ(s->animations.busy, 0);
  EXPECT_EQ(GetCursorMode(), CM_HELD_ANIMATION);
  ShowGameCursor(s, 0);
  ASSERT_NE(key->animItem, nullptr);
  EXPECT_EQ(key->animItem->x, 194);
  EXPECT_EQ(s->animations.busy, 1);
  RemoveCursorItem(s);
  EXPECT_EQ(GetCursorMode(), CM_NONE);
  EXPECT_EQ(GetHeldObject(), nullptr);
  EXPECT_EQ(key->animItem, nullptr);
  EXPECT_EQ(s->animations.busy, 0);
  FreePicturePixels(key->cursorPicture);  // only the animation is freed with an object that has both
  std::free(key->cursorPicture);
  key->cursorPicture = nullptr;
}

// Held by its cursor picture, an object keeps its own animation playing where it is; only a
// cursor animation, which takes the object's animation item, makes it go first.
TEST_F(CursorTest, HeldPictureLeavesTheObjectsOwnAnimation) {
  ScreenObject* lamp = Add("lamp");
  ScreenObject* torch = Add("torch");
  for (ScreenObject* o : {lamp, torch}) {
    Animation own = SceneFixture::OwnAnimation(8, 8, 2, 0);
    o->animItem = AddAnimationItem(s, &own, 5, ProcessHandle{});
    FreeFlicInMemory(&own);
    ASSERT_NE(o->animItem, nullptr);
  }
  lamp->cursorPicture = NewCursorPicture(20, 10);
  AnimItem* own = lamp->animItem;
  HoldObjectOnCursor(s, lamp, 0);
  EXPECT_EQ(GetCursorMode(), CM_HELD_PICTURE);
  EXPECT_EQ(lamp->animItem, own);
  EXPECT_EQ(own->depth, 5);
  ASSERT_NE(Item(s, "mouse object"), nullptr);
  EXPECT_EQ(GetCursorHeight(), 10);
  HideGameCursor(s);
  EXPECT_EQ(Item(s, "mouse object"), nullptr);
  EXPECT_EQ(lamp->animItem, own);
  ShowGameCursor(s, 0);
  EXPECT_NE(Item(s, "mouse object"), nullptr);
  EXPECT_EQ(lamp->animItem, own);
  RemoveCursorItem(s);
  EXPECT_EQ(Item(s, "mouse object"), nullptr);
  EXPECT_EQ(lamp->animItem, own);
  EXPECT_EQ(s->animations.busy, 2);

  torch->cursorPicture = NewCursorPicture(20, 10);
  torch->cursorAnimation = NewCursorAnimation(12, 9);
  HoldObjectOnCursor(s, torch, 0);
  EXPECT_EQ(GetCursorMode(), CM_HELD_ANIMATION);
  EXPECT_EQ(s->animations.busy, 2);  // its own went, the cursor's came
  RemoveCursorItem(s);
  EXPECT_EQ(torch->animItem, nullptr);
  EXPECT_EQ(s->animations.busy, 1);
  FreePicturePixels(torch->cursorPicture);
  std::free(torch->cursorPicture);
  torch->cursorPicture = nullptr;
}

TEST_F(CursorTest, HidingNestsAndTheLastShowPutsThePointerBack) {
  ShowDefaultCursor(s);
  HideGameCursor(s);
  HideGameCursor(s);
  EXPECT_EQ(Item(s, "defmouse"), nullptr);
  PointerAt(300, 200);
  ShowGameCursor(s, 1);
  EXPECT_EQ(IsGameCursorHidden(), 1);
  EXPECT_EQ(Item(s, "defmouse"), nullptr);
  UpdateCursorForHover(s, nullptr);  // hovering changes nothing while hidden
  EXPECT_EQ(Item(s, "defmouse"), nullptr);
  ShowGameCursor(s, 1);
  EXPECT_EQ(IsGameCursorHidden(), 0);
  EXPECT_EQ(Input.MouseX, 100);  // the position of the first hide
  EXPECT_EQ(Input.MouseY, 50);
  SceneItem* it = Item(s, "defmouse");
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->picture.x, 100);
  EXPECT_EQ(it->picture.y, 50);
  ShowGameCursor(s, 0);  // without a matching hide
  EXPECT_EQ(Cursor.hideCount, 0);
  HideGameCursor(s);
  EXPECT_EQ(IsGameCursorHidden(), 1);
}

TEST_F(CursorTest, ACursorOnAnotherLivingScreenIsLeftAlone) {
  ShowDefaultCursor(s);
  Screen* other = CreateScreen("other", nullptr);
  Inventory.screen = other;  // kept beside the current screen, as the inventory's is
  RemoveCursorItem(other);
  EXPECT_EQ(GetCursorMode(), CM_DEFAULT);
  EXPECT_NE(Item(s, "defmouse"), nullptr);
  FreeScreen(other);
  EXPECT_EQ(Inventory.screen, nullptr);
  EXPECT_NE(Item(s, "defmouse"), nullptr);
}

}  // namespace
