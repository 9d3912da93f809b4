// The inventory: where items land, the grid, opening and closing with a held object, the saved
// record, and slots that outlive the objects and screen they name.
#include <string>
#include <vector>

#include "builtins/inventory_builtins.h"
#include "graphics/overlay.h"
#include "graphics/pixels.h"
#include "core/keys.h"
#include "scenes/bindings.h"
#include "script/curtain.h"
#include "tests/scenes/cursor_fixture.h"

namespace {

struct InventoryTest : CursorFixture {
  void SetUp() override {
    CursorFixture::SetUp();
    MakePicture("applepic", "apple.bmp", 20, 10, "red");
    MakePicture("pearpic", "pear.bmp", 30, 40, "green");
    MakePicture("coinpic", "coin.bmp", 10, 10, "yellow");
    PutScreen("hall", "body {\nstop\n}");
    PutScreen("inv", "body {\nstop\n}");
    PutScreen("menu", "body {\nstop\n}");
    for (const char* name : {"apple", "pear", "coin"})
      PutObject(name, std::string("body {\nSetObjectMousePicture \"") + name + "pic\"\nstop\n}");
    PutObject("nopic", "body {\nstop\n}");
    Go("hall");
    std::snprintf(SysVar.inventory_scr, sizeof SysVar.inventory_scr, "inv");
  }
  static int Count(int slot) {
    const InventorySlot* s = GetInventorySlot(slot);
    return s ? s->count : 0;
  }
  // Whether any bit of the overlay is set in the rectangle.
  static bool OverlayBits(int x, int y, int w, int h) {
    const int bpr = GetBWAreaWidth() / 8;
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c)
        if (BWWorkArea[r * bpr + c / 8] & (0x80 >> (c % 8))) return true;
    return false;
  }
};

TEST_F(InventoryTest, ItemsLandInTheCentreThenFromTheLastSlotDown) {
  EXPECT_EQ(InsertInventoryItemByName("apple"), 17);
  EXPECT_EQ(InsertInventoryItemByName("pear"), 34);
  EXPECT_EQ(InsertInventoryItemByName("coin"), 33);
  // Not placed yet (no inventory screen built): a second apple changes nothing.
  EXPECT_EQ(InsertInventoryItemByName("apple"), 17);
  EXPECT_EQ(Count(17), 1);
  EXPECT_EQ(GetInventorySlotObject(17), nullptr);
  EXPECT_EQ(CountFreeInventorySlots(), 32);
  EXPECT_EQ(CmdIsInInventory("PEAR"), 1);
  EXPECT_EQ(CmdFindInventorySlot("coin"), 33);
  EXPECT_STREQ(CmdGetSlotObjectName(34), "pear");
  EXPECT_STREQ(CmdGetSlotObjectName(16), "");
  EXPECT_EQ(CmdIsSlotUsed(35), 0);
  EXPECT_EQ(CmdIsSlotUsed(-1), 0);
  EXPECT_EQ(CmdInventorySize(), 35);
  CmdCompactInventory();
  EXPECT_EQ(FindInventoryItem("apple"), 0);
  EXPECT_EQ(FindInventoryItem("coin"), 1);
  EXPECT_EQ(FindInventoryItem("pear"), 2);
  // Without an inventory screen name the lowest free slot is taken.
  ClearInventorySlots();
  SysVar.inventory_scr[0] = 0;
  EXPECT_EQ(InsertInventoryItemByName("apple"), 0);
  EXPECT_EQ(InsertInventoryItemByName("pear"), 1);
  ToggleInventory();  // refused without an inventory screen
  EXPECT_EQ(IsInventoryShown(), 0);
}

TEST_F(InventoryTest, OpeningBuildsTheGridAndStackedItemsShowTheirCount) {
  InsertInventoryItemByName("apple");
  InsertInventoryItemByName("pear");
  Screen* hall = CurrentScreen();
  HandlerNode* leftBefore = GetInputRoot(ROOT_LEFT)->firstChild;
  ToggleInventory();
  ASSERT_EQ(IsInventoryShown(), 1);
  Screen* inv = CurrentScreen();
  ASSERT_STREQ(inv->name, "inv");
  EXPECT_EQ(GetInventoryScreen(), inv);
  ScreenObject* apple = GetInventorySlotObject(17);
  ASSERT_NE(apple, nullptr);
  EXPECT_EQ(FindScreenObject(inv, "apple"), apple);
  EXPECT_NE(apple->flags & OF_IN_INVENTORY, 0);
  SceneItem* it = Item(inv, "apple");
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->depth, 10);
  EXPECT_EQ(it->picture.x, 88 * 3 + 20 + (70 - 20) / 2);  // centred in the 70 x 71 box
  EXPECT_EQ(it->picture.y, 89 * 2 + 27 + (71 - 10) / 2);
  SceneItem* pear = Item(inv, "pear");
  ASSERT_NE(pear, nullptr);
  EXPECT_EQ(pear->picture.x, 88 * 6 + 20 + 20);
  EXPECT_EQ(pear->picture.y, 89 * 4 + 27 + 15);
  // With the default buttons the right button acts on a cell and the left one closes.
  EXPECT_NE(GetInputRoot(ROOT_RIGHT)->firstChild, nullptr);
  EXPECT_NE(GetInputRoot(ROOT_LEFT)->firstChild, leftBefore);

  EXPECT_EQ(InsertInventoryItemByName("apple"), 17);
  EXPECT_EQ(Count(17), 2);
  EXPECT_EQ(apple->referenceCount, 2);
  std::memset(BWWorkArea, 0, static_cast<size_t>(GetBWAreaWidth() / 8) * GetBWAreaHeight());
  DrawInventoryCounts();
  EXPECT_TRUE(OverlayBits(88 * 3 + 30, 89 * 2 + 27, 8, 16));  // "2" in the apple's cell
  EXPECT_FALSE(OverlayBits(88 * 6 + 30, 89 * 4 + 27, 8, 16));  // one pear: no count

  ClickInventory(3, 3);  // the corner closes
  EXPECT_EQ(IsInventoryShown(), 0);
  EXPECT_EQ(CurrentScreen(), hall);
  EXPECT_EQ(GetInputRoot(ROOT_LEFT)->firstChild, leftBefore);
  EXPECT_EQ(GetInventoryScreen(), inv);  // kept for the next opening
}

// The work surface holds the screen drawn last: a screen the inventory makes current again
// (the one it closes to, the kept inventory screen) is drawn whole.
TEST_F(InventoryTest, AScreenMadeCurrentAgainIsDrawnWhole) {
  const auto drawnWhole = [](Screen* s) {
    for (DirtyRect* r : ListItems<DirtyRect>(&s->rects))
      if (r->x == 0 && r->y == 0 && r->w == GetScreenWidth() && r->h == GetScreenHeight()) return true;
    return false;
  };
  Screen* hall = CurrentScreen();
  ToggleInventory();
  Screen* inv = CurrentScreen();
  ASSERT_NE(inv, hall);
  ClearDirtyRects(hall);
  ToggleInventory();
  ASSERT_EQ(CurrentScreen(), hall);
  EXPECT_TRUE(drawnWhole(hall));
  ClearDirtyRects(inv);
  ToggleInventory();
  ASSERT_EQ(CurrentScreen(), inv);
  EXPECT_TRUE(drawnWhole(inv));
}

TEST_F(InventoryTest, GridCellsAndCorners) {
  InsertInventoryItem("coin", 0, 1);
  InsertInventoryItem("pear", 34, 1);
  ToggleInventory();
  ASSERT_EQ(IsInventoryShown(), 1);
  ASSERT_NE(GetInventorySlotObject(0), nullptr);
  ASSERT_NE(GetInventorySlotObject(34), nullptr);
  EXPECT_EQ(FindInventoryObjectAt(11, 18), GetInventorySlotObject(0));
  EXPECT_EQ(FindInventoryObjectAt(626, 462), GetInventorySlotObject(34));
  EXPECT_EQ(FindInventoryObjectAt(10, 18), nullptr);
  EXPECT_EQ(FindInventoryObjectAt(600, 470), nullptr);
  ClickInventory(600, 470);  // outside the grid: nothing
  EXPECT_EQ(Inventory.lastClicked, -1);
  EXPECT_EQ(GetHeldObject(), nullptr);
}

TEST_F(InventoryTest, TakenItemTravelsHeldBothWays) {
  InsertInventoryItemByName("apple");
  InsertInventoryItemByName("pear");
  Screen* hall = CurrentScreen();
  ToggleInventory();
  Screen* inv = CurrentScreen();
  ClickInventory(620, 450);  // slot 34
  ScreenObject* held = GetHeldObject();
  ASSERT_NE(held, nullptr);
  EXPECT_STREQ(held->name, "pear");
  EXPECT_EQ(FindInventoryItem("pear"), -1);
  EXPECT_EQ(Item(inv, "pear"), nullptr);
  ASSERT_NE(Item(inv, "mouse object"), nullptr);
  // A process of the held object cannot follow its record to the other screen: it ends.
  const int pi = CreateProcess(held, 0, 0);
  ASSERT_GE(pi, 0);

  ClickInventory(3, 3);
  EXPECT_TRUE(P(pi)->state == PS_DONE || P(pi)->state == PS_FREE);
  ASSERT_EQ(CurrentScreen(), hall);
  held = GetHeldObject();
  ASSERT_NE(held, nullptr);
  EXPECT_STREQ(held->name, "pear");
  EXPECT_EQ(FindScreenObject(hall, "pear"), held);
  EXPECT_EQ(FindScreenObject(inv, "pear"), nullptr);
  EXPECT_NE(Item(hall, "mouse object"), nullptr);
  EXPECT_EQ(Item(inv, "mouse object"), nullptr);

  ToggleInventory();  // and back again, still held
  ASSERT_EQ(CurrentScreen(), inv);
  held = GetHeldObject();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(FindScreenObject(inv, "pear"), held);
  EXPECT_EQ(FindScreenObject(hall, "pear"), nullptr);
  // Put back while the inventory is open, it lands in the cell clicked last.
  EXPECT_EQ(PutHeldObjectIntoInventory(nullptr), 1);
  EXPECT_EQ(FindInventoryItem("pear"), 34);
  EXPECT_EQ(GetInventorySlotObject(34), held);
  EXPECT_NE(Item(inv, "pear"), nullptr);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(InventoryTest, AStackGivesOneItemToTheCursorAndTakesItBack) {
  ToggleInventory();
  Screen* inv = CurrentScreen();
  ClickInventory(88 * 2 + 20, 89 * 2 + 30);  // slot 16 is empty: nothing
  EXPECT_EQ(GetHeldObject(), nullptr);
  InsertInventoryItemByName("coin");
  InsertInventoryItemByName("coin");
  EXPECT_EQ(FindInventoryItem("coin"), 17);  // the first item goes to the centre
  InsertInventoryItem("apple", 20, 1);
  InsertInventoryItem("pear", 20, 1);  // another object: nothing changes
  InsertInventoryItem("apple", 20, 1);
  InsertInventoryItem("apple", 20, 1);
  ASSERT_EQ(Count(20), 3);
  ScreenObject* apples = GetInventorySlotObject(20);
  ASSERT_NE(apples, nullptr);

  // A click takes one: the cursor holds an apple of its own, the stack shows one less.
  ClickInventory(88 * 3 + 20, 89 * 2 + 30);  // slot 17 is the centre: info, nothing taken
  EXPECT_EQ(GetHeldObject(), nullptr);
  ClickInventory(88 * 6 + 20, 89 * 2 + 30);  // slot 20
  ScreenObject* one = GetHeldObject();
  ASSERT_NE(one, nullptr);
  EXPECT_NE(one, apples);
  EXPECT_STREQ(one->name, "apple");
  EXPECT_EQ(Count(20), 2);
  EXPECT_EQ(GetInventorySlotObject(20), apples);
  EXPECT_NE(apples->sceneItem, nullptr);  // still shown in its cell
  EXPECT_NE(Item(inv, "mouse object"), nullptr);

  // Put back, it joins its stack and the object it was goes.
  EXPECT_EQ(PutHeldObjectIntoInventory(nullptr), 1);
  EXPECT_EQ(GetHeldObject(), nullptr);
  EXPECT_EQ(Count(20), 3);
  EXPECT_EQ(apples->referenceCount, 3);
  int appleObjects = 0;
  for (ScreenObject* o : ListItems<ScreenObject>(&inv->objects))
    appleObjects += std::strcmp(o->name, "apple") == 0;
  EXPECT_EQ(appleObjects, 1);

  // Taken again and carried out of the inventory, the stack stays whole behind it.
  ClickInventory(88 * 6 + 20, 89 * 2 + 30);
  ASSERT_NE(GetHeldObject(), nullptr);
  ToggleInventory();
  ASSERT_EQ(IsInventoryShown(), 0);
  ASSERT_NE(GetHeldObject(), nullptr);
  EXPECT_STREQ(GetHeldObject()->name, "apple");
  EXPECT_EQ(Count(20), 2);
  EXPECT_EQ(GetInventorySlotObject(20), apples);
  EXPECT_EQ(FindScreenObject(inv, "apple"), apples);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(InventoryTest, AStackWhoseItemCannotBeHeldKeepsItsCount) {
  ToggleInventory();
  Screen* inv = CurrentScreen();
  InsertInventoryItem("nopic", 20, 1);
  InsertInventoryItem("nopic", 20, 1);
  ASSERT_EQ(Count(20), 2);
  const int objects = inv->objects.busy;
  ClickInventory(88 * 6 + 20, 89 * 2 + 30);  // no cursor picture: nothing can be held
  EXPECT_EQ(GetHeldObject(), nullptr);
  EXPECT_EQ(Count(20), 2);
  EXPECT_EQ(inv->objects.busy, objects);  // the object made for the cursor went again
}

TEST_F(InventoryTest, TheCentreCellLooksAndOtherCellsTakeTheHeldObject) {
  PutObject("lamp", "info {\nstop\n}\nbody {\nSetObjectMousePicture \"coinpic\"\nstop\n}");
  PutObject("pear", "info {\nstop\n}\nbody {\nSetObjectMousePicture \"pearpic\"\nstop\n}");
  PutObject("chest", "with \"PEAR\" {\nstop\n}\nbody {\nSetObjectMousePicture \"applepic\"\nstop\n}", "object", 1);
  InsertInventoryItemByName("lamp");
  InsertInventoryItem("chest", 5, 1);
  InsertInventoryItem("pear", 6, 1);
  ToggleInventory();
  FinishCurtain();  // the inventory screen opens through its curtain
  ASSERT_EQ(IsInventoryShown(), 1);
  ScreenObject* lamp = GetInventorySlotObject(17);
  ScreenObject* chest = GetInventorySlotObject(5);
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(chest, nullptr);
  ResetProcessTable();
  // Nothing held: the centre cell gives the info action, at the position in the grid.
  ClickInventory(88 * 3 + 40, 89 * 2 + 50);
  ASSERT_EQ(P(0)->state, PS_ACTIVE);
  EXPECT_EQ(P(0)->object, lamp);
  EXPECT_EQ(P(0)->entry, lamp->infoEntry);
  EXPECT_EQ(P(0)->userAction, 1);
  EXPECT_EQ(P(0)->argX, 88 * 3 + 40 - 11);
  EXPECT_EQ(P(0)->argY, 89 * 2 + 50 - 18);
  ResetProcessTable();

  ClickInventory(88 * 6 + 20, 89 * 0 + 30);  // slot 6: the pear onto the cursor
  ScreenObject* pear = GetHeldObject();
  ASSERT_NE(pear, nullptr);
  ASSERT_STREQ(pear->name, "pear");
  // Held over a cell's object: the use action, which starts the chest's with entry for it.
  ClickInventory(88 * 5 + 30, 89 * 0 + 40);
  ASSERT_EQ(P(0)->state, PS_ACTIVE);
  EXPECT_EQ(P(0)->object, chest);
  ASSERT_NE(chest->withTable, nullptr);
  EXPECT_EQ(P(0)->entry, chest->withTable[0].entry);
  EXPECT_EQ(P(0)->argX, 88 * 5 + 30 - 11);
  EXPECT_EQ(P(0)->argY, 40 - 18);
  ResetProcessTable();
  // Held over the centre cell: the held object's own info handler, every click anew.
  ClickInventory(88 * 3 + 40, 89 * 2 + 50);
  ClickInventory(88 * 3 + 40, 89 * 2 + 50);
  for (int i : {0, 1}) {
    EXPECT_EQ(P(i)->object, pear);
    EXPECT_EQ(P(i)->entry, pear->infoEntry);
    EXPECT_EQ(P(i)->userAction, 1);
  }
  EXPECT_EQ(GetHeldObject(), pear);
  EXPECT_EQ(FindInventoryItem("lamp"), 17);

  // The inventory counter does not move while the inventory is open, and nothing is logged.
  const std::string log = StartLogCapture(folder, 5);
  CmdEnableInventory();
  EXPECT_EQ(GetInventoryEnabled(), 1);
  Inventory.enabled = 0;
  CmdEnableInventory();
  EXPECT_EQ(GetInventoryEnabled(), 0);
  Inventory.enabled = 1;
  EXPECT_EQ(ReadLog(log).find("inventory_enabled"), std::string::npos);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(InventoryTest, RefusalsAndReports) {
  EXPECT_EQ(InsertInventoryItemByName("ghost"), -1);
  EXPECT_EQ(RemoveInventoryItem(nullptr, "apple"), -1);
  for (int i = 0; i < INVENTORY_SLOTS; ++i) InsertInventoryItem("coin", i, 1);
  EXPECT_EQ(InsertInventoryItemByName("apple"), -1);
  const std::vector<std::string> expected = {"Cannot insert object. ghost not exists.",
                                             "Cannot remove object apple from inventory.",
                                             "Inventory is full. Cannot insert apple."};
  EXPECT_EQ(Errors(), expected);

  ClearInventorySlots();
  RequestSubScreen("menu");
  StartPending();
  ToggleInventory();  // never from a sub-screen
  EXPECT_EQ(IsInventoryShown(), 0);
  Go("hall");
  DisableInventory();
  ToggleInventory();  // nor while disabled
  EXPECT_EQ(IsInventoryShown(), 0);
  CmdEnableInventory();
  EXPECT_EQ(GetInventoryEnabled(), 1);
  CmdEnableInventory();  // already enabled: corrected to 1
  EXPECT_EQ(GetInventoryEnabled(), 1);
  EXPECT_EQ(Errors().back(), "inventory_enabled to (2) - corrected to 1");
  ToggleInventory();
  EXPECT_EQ(IsInventoryShown(), 1);
  DisableInventory();  // changes nothing while the inventory is open
  EXPECT_EQ(GetInventoryEnabled(), 1);
}

TEST_F(InventoryTest, SavedRecordAndLoadedItemsComeBackWithTheScreen) {
  InsertInventoryItemByName("apple");
  InsertInventoryItem("pear", 3, 7);
  SaveInventory(PatchDb, "__qirn_i");
  std::vector<uint8_t> b = GetPatch("__qirn_i");
  ASSERT_EQ(b.size(), 1400u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[17 * 40])), "apple");
  EXPECT_EQ(b[17 * 40 + 32], 1);
  EXPECT_NE(b[17 * 40 + 36] | b[17 * 40 + 37] | b[17 * 40 + 38] | b[17 * 40 + 39], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[3 * 40])), "pear");
  EXPECT_EQ(b[3 * 40 + 32], 7);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(b[16 * 40 + i], 0) << i;  // an empty slot is all zero

  ClearInventorySlots();
  LoadInventory(PatchDb, "__qirn_i");
  EXPECT_EQ(FindInventoryItem("apple"), 17);
  EXPECT_EQ(Count(3), 7);
  EXPECT_EQ(GetInventorySlotObject(3), nullptr);
  ToggleInventory();
  ASSERT_EQ(IsInventoryShown(), 1);
  ScreenObject* pear = GetInventorySlotObject(3);
  ASSERT_NE(pear, nullptr);
  EXPECT_EQ(pear->referenceCount, 7);
  EXPECT_NE(Item(CurrentScreen(), "pear"), nullptr);
  LoadInventory(PatchDb, "missing");  // no record: empty slots
  EXPECT_EQ(CountFreeInventorySlots(), INVENTORY_SLOTS);
}

TEST_F(InventoryTest, SlotsLetGoOfAFreedInventoryScreen) {
  InsertInventoryItemByName("apple");
  ToggleInventory();
  ToggleInventory();
  Screen* inv = GetInventoryScreen();
  ASSERT_NE(inv, nullptr);
  ASSERT_NE(GetInventorySlotObject(17), nullptr);
  FreeScreen(inv);
  EXPECT_EQ(GetInventoryScreen(), nullptr);
  EXPECT_EQ(GetInventorySlotObject(17), nullptr);  // the item stays, its object is made anew
  EXPECT_EQ(FindInventoryItem("apple"), 17);
  ToggleInventory();
  ASSERT_EQ(IsInventoryShown(), 1);
  ASSERT_NE(GetInventorySlotObject(17), nullptr);
  EXPECT_EQ(FindScreenObject(CurrentScreen(), "apple"), GetInventorySlotObject(17));
}

TEST_F(InventoryTest, OnlyBoundKeysPostWhileTheInventoryIsOpen) {
  ClearKeyBindings();
  SetKeyBinding(KB_USE, "SPACE");
  ToggleInventory();
  ASSERT_EQ(IsInventoryShown(), 1);
  Input.MouseX = 100;
  Input.MouseY = 50;
  Input.KeyboardHandlerInstalled = 1;
  const auto keyboard = [](uint32_t scan) {
    Input.LastScanCode = scan;
    ClearEventQueue();
    DispatchToChildren(GetInputRoot(ROOT_KEYBOARD));
    std::string out;
    InputEvent ev;
    while (PopEvent(&ev))
      if (ev.type != EV_KEY_AT_MOUSE) out += std::to_string(ev.type) + "@" + std::to_string(ev.x) + "," + std::to_string(ev.y);
    return out;
  };
  EXPECT_EQ(keyboard(57), "9@100,50");  // SPACE, bound to use
  EXPECT_EQ(keyboard(0), "");           // the unbound slots hold 0: a key without a scan code is none of them
  EXPECT_EQ(keyboard(30), "");
}

TEST_F(InventoryTest, AScreenChangeFromTheOpenInventoryRestoresTheBindings) {
  HandlerNode* leftBefore = GetInputRoot(ROOT_LEFT)->firstChild;
  InsertInventoryItemByName("apple");
  ToggleInventory();
  ASSERT_EQ(IsInventoryShown(), 1);
  Go("hall");  // the inventory's code changed screens
  EXPECT_EQ(IsInventoryShown(), 0);
  EXPECT_EQ(GetInventoryScreen(), nullptr);
  EXPECT_EQ(Inventory.openedFrom, nullptr);
  EXPECT_EQ(GetInputRoot(ROOT_LEFT)->firstChild, leftBefore);
  EXPECT_EQ(FindInventoryItem("apple"), 17);
  EXPECT_EQ(GetInventorySlotObject(17), nullptr);
}

}  // namespace
