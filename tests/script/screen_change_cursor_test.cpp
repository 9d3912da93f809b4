// Screen changes and the cursor: a held object survives a change, a sub-screen keeps it in the
// inventory, and a return restores the cursor and palette from the patch.
#include "scenes/patch.h"
#include "script/lifetime.h"
#include "tests/scenes/cursor_fixture.h"

namespace {

struct ScreenChangeCursorTest : CursorFixture {
  void SetUp() override {
    CursorFixture::SetUp();
    MakePicture("keypic", "key.bmp", 20, 10, "yellow");
    MakePicture("arrowpic", "arrow.bmp", 8, 12, "blue");
    MakePicture("crosspic", "cross.bmp", 16, 16, "green");
    PutScreen("hall", "body {\nAddObject \"key\"\nstop\n}");
    PutScreen("yard", "body {\nstop\n}");
    PutScreen("menu", "body {\nstop\n}");
    PutObject("key", "body {\nSetObjectMousePicture \"keypic\"\nstop\n}");
    Go("hall");
    PointerAt(100, 50);
  }
  ScreenObject* HoldKey() {
    ScreenObject* key = Find("key");
    EXPECT_NE(key, nullptr);
    if (!key) return nullptr;
    EXPECT_NE(key->cursorPicture, nullptr);
    HoldObjectOnCursor(CurrentScreen(), key, 0);
    EXPECT_EQ(GetHeldObject(), key);
    return key;
  }
};

TEST_F(ScreenChangeCursorTest, HeldObjectSurvivesAScreenChange) {
  SetDefaultCursor(CurrentScreen(), "arrow.bmp");
  ASSERT_NE(HoldKey(), nullptr);
  Go("yard");
  Screen* yard = CurrentScreen();
  ASSERT_STREQ(yard->name, "yard");
  ScreenObject* held = GetHeldObject();
  ASSERT_NE(held, nullptr);
  EXPECT_STREQ(held->name, "key");
  EXPECT_EQ(FindScreenObject(yard, "key"), held);  // an object of the new screen
  EXPECT_EQ(held->referenceCount, 1);
  EXPECT_EQ(GetCursorMode(), CM_HELD_PICTURE);
  SceneItem* it = Item(yard, "mouse object");
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->picture.width, 20);
  EXPECT_EQ(it->picture.x, 90);  // centred on the pointer
  EXPECT_EQ(FindInventoryItem("key"), -1);  // it went through the inventory and out again
  EXPECT_EQ(CountFreeInventorySlots(), INVENTORY_SLOTS);
  EXPECT_EQ(Item(yard, "defmouse"), nullptr);
  EXPECT_TRUE(Errors().empty());

  // Put back by the script, the held object goes into the inventory and the default shows.
  EXPECT_EQ(PutHeldObjectIntoInventory(nullptr), 1);
  EXPECT_EQ(GetHeldObject(), nullptr);
  EXPECT_EQ(FindScreenObject(yard, "key"), nullptr);
  EXPECT_EQ(FindInventoryItem("key"), 0);  // no inventory screen named: the lowest slot
  EXPECT_NE(Item(yard, "defmouse"), nullptr);
}

TEST_F(ScreenChangeCursorTest, HeldObjectStaysInTheInventoryOverASubScreen) {
  ASSERT_NE(HoldKey(), nullptr);
  RequestSubScreen("menu");
  StartPending();
  ASSERT_STREQ(CurrentScreen()->name, "menu");
  EXPECT_EQ(GetHeldObject(), nullptr);
  EXPECT_EQ(FindInventoryItem("key"), 0);  // no inventory screen named: the lowest slot
  EXPECT_EQ(Item(CurrentScreen(), "mouse object"), nullptr);
}

TEST_F(ScreenChangeCursorTest, HiddenCursorLeavesTheHeldObjectInTheInventory) {
  ASSERT_NE(HoldKey(), nullptr);
  HideGameCursor(CurrentScreen());
  Go("yard");
  EXPECT_EQ(GetHeldObject(), nullptr);
  EXPECT_EQ(FindInventoryItem("key"), 0);  // no inventory screen named: the lowest slot
  ShowGameCursor(CurrentScreen(), 0);
}

TEST_F(ScreenChangeCursorTest, ReturnFromASubScreenRestoresCursorAndPalette) {
  Screen* hall = CurrentScreen();
  SetDefaultCursor(hall, "arrow.bmp");
  ShowDefaultCursor(hall);
  CurrentPalette[30] = 77;
  RequestSubScreen("menu");
  StartPending();
  Screen* menu = CurrentScreen();
  ASSERT_STREQ(menu->name, "menu");
  SetDefaultCursor(menu, "cross.bmp");
  ASSERT_NE(Item(menu, "defmouse"), nullptr);
  EXPECT_EQ(Item(menu, "defmouse")->picture.width, 16);
  CurrentPalette[30] = 5;
  RequestPreviousScreen();
  StartPending();
  Screen* back = CurrentScreen();
  ASSERT_STREQ(back->name, "hall");
  EXPECT_STREQ(back->cursorFile, "arrow.bmp");
  EXPECT_STREQ(GetDefaultCursorName(), "arrow.bmp");
  SceneItem* it = Item(back, "defmouse");
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->picture.width, 8);
  EXPECT_EQ(it->picture.height, 12);
  EXPECT_EQ(it->picture.x, 100);
  EXPECT_EQ(it->picture.y, 50);
  EXPECT_EQ(ItemCount(back, "defmouse"), 1);
  EXPECT_EQ(CurrentPalette[30], 77);  // the hall's palette from its patch
  // The character is not built: its place from the patch is what the screen keeps.
  EXPECT_EQ(back->characterReferenceCount, 0);
}

}  // namespace
