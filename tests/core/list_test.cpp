/*
 * Checks a list that lends items from one block of memory and links them into two closed rings.
 * Free items hang on an anchor, which is item 0 and is never lent; busy items form the ring that
 * starts at ListFirst. An item is taken from the free ring, inserted among the busy ones, removed
 * and put back, and ListAlloc and ListRelease each join two of these steps. Between the steps an
 * item is loose, with null links, and the list tells misuse by those links.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/list.h"
#include "core/options.h"
#include "tests/fixtures/expect_fatal.h"
#include "tests/fixtures/temp_folder.h"

namespace {

// The link stands first because ListInit is told the item size but no link offset.
struct Item {
  ListLink link;
  int key;
  int serial;
};

// Negative when the listed item has the smaller key, 0 for equal keys. Swapped arguments would
// turn the order round.
int32_t CompareKeys(const void* existing, const void* item) {
  return static_cast<const Item*>(existing)->key - static_cast<const Item*>(item)->key;
}

struct ListTest : ::testing::Test {
  List list{};
  void SetUp() override {
    ResetOptions();
    ResetDiagnostics();
  }
  // ListFree keeps the kind, so this also runs for a list that a test has freed already, whose
  // area is then null.
  void TearDown() override {
    if (list.kind == LIST_DYNAMIC) ListFree(&list);
    ResetDiagnostics();
  }
  void Init(int count, ListCompare compare = nullptr, const char* name = "Test list") {
    ListInit(&list, LIST_DYNAMIC, name, sizeof(Item), count, compare);
  }
  Item* At(int i) { return reinterpret_cast<Item*>(list.area) + i; }
  // The busy ring read forwards and checked backwards.
  std::vector<Item*> Busy() {
    std::vector<Item*> out;
    for (Item* p : ListItems<Item>(&list))
      out.push_back(p);
    // The ring is closed, so the first item's prev is the last item. Adding the size before taking
    // 1 away keeps index 0 from wrapping below zero.
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(out[i]->link.prev, &out[(i + out.size() - 1) % out.size()]->link);
    EXPECT_EQ(static_cast<int>(out.size()), list.busy);
    return out;
  }
};

// One of the 100 items is the anchor, so 99 can be lent. Once the free ring is used up,
// ListGetFree returns null, while ListAlloc is fatal.
TEST_F(ListTest, ListOfHundredLendsNinetyNineThenFatal) {
  Init(100, nullptr, "Scene list");
  std::vector<void*> seen;
  for (int i = 0; i < 99; ++i) {
    Item* it = static_cast<Item*>(ListAlloc(&list));
    // Lent in area order after the anchor, never the anchor itself.
    ASSERT_EQ(it, At(i + 1));
    seen.push_back(it);
  }
  EXPECT_EQ(list.busy, 99);
  EXPECT_EQ(ListFirst(&list), At(1));
  EXPECT_EQ(ListLast(&list), At(99));
  EXPECT_EQ(ListGetFree(&list), nullptr);
  EXPECT_FATAL(ListAlloc(&list), "Out of items in list Scene list\\.");
}

// Lending takes from the front and returning adds at the back, so the released item is lent again
// only after items 3 and 4.
TEST_F(ListTest, ReturnedItemGoesToTheEndOfTheFreeRing) {
  Init(5);
  Item* a = static_cast<Item*>(ListAlloc(&list));
  Item* b = static_cast<Item*>(ListAlloc(&list));
  EXPECT_EQ(ListRelease(a, &list), a);
  EXPECT_EQ(a->link.next, &At(0)->link);  // just before the anchor
  EXPECT_EQ(ListAlloc(&list), At(3));
  EXPECT_EQ(ListAlloc(&list), At(4));
  EXPECT_EQ(ListAlloc(&list), a);
  EXPECT_EQ(ListGetFree(&list), nullptr);
  EXPECT_EQ(Busy(), (std::vector<Item*>{b, At(3), At(4), a}));
}

// In the mixed case the serials go 0, then 0 1, 0 2 1, 0 2 3 1 and 4 0 2 3 1: the second 7 goes
// before the first, and the last 3 becomes the head.
TEST_F(ListTest, SortedInsertPutsNewItemBeforeItsEquals) {
  struct Case {
    std::vector<int> keys;
    std::vector<int> order;  // serials (insertion index) in ring order
  };
  const Case cases[] = {
      {{5}, {0}},
      {{5, 5}, {1, 0}},                    // equal to first: new head
      {{1, 5, 5}, {0, 2, 1}},              // equal to a later item: just before it
      {{1, 5, 9}, {0, 1, 2}},              // greater than all: at the end
      {{9, 5, 1}, {2, 1, 0}},              // smaller than all: new head
      {{3, 7, 5, 7, 3}, {4, 0, 2, 3, 1}},  // mixed
  };
  for (const Case& c : cases) {
    Init(10, CompareKeys);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // The key has to be set before the insert, which compares it at once.
      Item* it = static_cast<Item*>(ListGetFree(&list));
      it->key = c.keys[i];
      it->serial = static_cast<int>(i);
      ListInsertSorted(it, &list);
    }
    std::vector<int> got;
    for (Item* p : Busy()) got.push_back(p->serial);
    EXPECT_EQ(got, c.order) << "case of " << c.keys.size() << " keys starting " << c.keys[0];
    ListFree(&list);
  }
}

TEST_F(ListTest, FindSortedPositionFlags) {
  Init(10, CompareKeys);
  // 7 is neither flag value, so the checks show that both flags are written even for an empty
  // list.
  int32_t equal = 7, atHead = 7;
  Item probe{};
  probe.key = 4;
  EXPECT_EQ(ListFindSortedPosition(&probe, &list, &equal, &atHead), nullptr);
  EXPECT_EQ(equal, 0);
  EXPECT_EQ(atHead, 0);
  Item* a = static_cast<Item*>(ListAlloc(&list));
  a->key = 2;
  Item* b = static_cast<Item*>(ListAlloc(&list));
  b->key = 4;
  EXPECT_EQ(ListFindSortedPosition(&probe, &list, &equal, &atHead), b);
  EXPECT_EQ(equal, 1);
  EXPECT_EQ(atHead, 0);
  probe.key = 1;
  EXPECT_EQ(ListFindSortedPosition(&probe, &list, &equal, &atHead), a);
  EXPECT_EQ(equal, 0);
  EXPECT_EQ(atHead, 1);
  probe.key = 8;
  // A key past the end also gets the first item, since inserting before it in a closed ring means
  // appending. Only atHead tells the two apart: 1 for key 1, 0 for key 8.
  EXPECT_EQ(ListFindSortedPosition(&probe, &list, &equal, &atHead), a);
  EXPECT_EQ(equal, 0);
  EXPECT_EQ(atHead, 0);
}

// The typed walk visits the items in order and lets its body release the item it is given.
TEST_F(ListTest, WalkVisitsInOrderAndSurvivesReleasingTheCurrentItem) {
  Init(6);
  for (int k = 0; k < 5; ++k) static_cast<Item*>(ListAlloc(&list))->key = k;
  std::vector<int> seen;
  for (Item* p : ListItems<Item>(&list)) {
    seen.push_back(p->key);
    // Releasing puts the item's links into the free ring, so the walk must know its next item
    // before the body runs.
    if (p->key % 2 == 0) ListRelease(p, &list);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  std::vector<int> left;
  for (Item* p : ListItems<Item>(&list)) left.push_back(p->key);
  EXPECT_EQ(left, (std::vector<int>{1, 3}));
  List empty{};
  for (Item* p : ListItems<Item>(&empty)) ADD_FAILURE() << p->key;  // an empty list has no items
}

TEST_F(ListTest, RemoveMovesFirstAndEmptiesTheRing) {
  Init(6);
  EXPECT_EQ(ListLast(&list), nullptr);
  Item* a = static_cast<Item*>(ListAlloc(&list));
  EXPECT_EQ(ListFirst(&list), a);
  EXPECT_EQ(ListLast(&list), a);
  Item* b = static_cast<Item*>(ListAlloc(&list));
  Item* c = static_cast<Item*>(ListAlloc(&list));
  // The result is the number of items still busy. The null links mark the item as loose, which a
  // later insert requires.
  EXPECT_EQ(ListRemove(a, &list), 2);
  EXPECT_EQ(a->link.next, nullptr);
  EXPECT_EQ(a->link.prev, nullptr);
  EXPECT_EQ(ListFirst(&list), b);
  EXPECT_EQ(ListRemove(c, &list), 1);
  EXPECT_EQ(Busy(), std::vector<Item*>{b});
  EXPECT_EQ(ListRemove(b, &list), 0);
  EXPECT_EQ(ListFirst(&list), nullptr);
  EXPECT_EQ(ListLast(&list), nullptr);
  // A removed item may be inserted again.
  ListInsert(c, &list);
  EXPECT_EQ(Busy(), std::vector<Item*>{c});
}

// The first reset does nothing because item 1 is busy, so with item 2 lost only item 3 is left to
// lend. After item 1 is removed, the second reset rebuilds the free ring with items 1 to 3.
TEST_F(ListTest, ResetOnlyWhenNothingIsBusy) {
  Init(4);
  Item* a = static_cast<Item*>(ListAlloc(&list));
  ListGetFree(&list);  // taken and never inserted: lost until a reset
  ListReset(&list);
  EXPECT_EQ(ListFirst(&list), a);
  EXPECT_EQ(list.busy, 1);
  EXPECT_EQ(ListGetFree(&list), At(3));
  EXPECT_EQ(ListGetFree(&list), nullptr);
  ListRemove(a, &list);
  ListReset(&list);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ListAlloc(&list), At(i));
}

TEST_F(ListTest, StaticListKeepsOwnersAreaAndFreeKeepsNameAndKind) {
  Item area[3];
  // Bytes other than zero make the clearing by ListInit visible.
  std::memset(area, 0xAB, sizeof area);
  List s{};
  // A static list needs its area before ListInit, and ListFree leaves that pointer alone; a
  // dynamic list ends with a null area instead.
  s.area = reinterpret_cast<uint8_t*>(area);
  ListInit(&s, LIST_STATIC, "left_way", sizeof(Item), 3, nullptr);
  EXPECT_EQ(area[2].key, 0);  // the area is cleared
  EXPECT_EQ(ListAlloc(&s), &area[1]);
  EXPECT_EQ(ListAlloc(&s), &area[2]);
  EXPECT_EQ(ListGetFree(&s), nullptr);
  ListFree(&s);
  EXPECT_EQ(s.area, reinterpret_cast<uint8_t*>(area));
  EXPECT_STREQ(s.name, "left_way");
  EXPECT_EQ(s.kind, LIST_STATIC);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.busy, 0);
  EXPECT_EQ(s.first, nullptr);
  EXPECT_EQ(s.freeAnchor, nullptr);

  Init(2);
  ListFree(&list);
  EXPECT_EQ(list.area, nullptr);
  EXPECT_EQ(list.kind, LIST_DYNAMIC);
}

TEST_F(ListTest, LongNameIsCutAndLogged) {
  TempFolder folder;
  ASSERT_TRUE(OpenLogFile((folder / "log.txt").c_str()));
  Options.loglevel = 3;
  const char* longName = "A list name that is longer than thirty-one characters";
  Init(2, nullptr, longName);
  EXPECT_EQ(std::string(list.name), std::string(longName).substr(0, 31));
  EXPECT_EQ(std::string(GetLastLogLine()), std::string("Name '") + longName + "' was truncated.\n");
  // This runs while the local folder still exists; TearDown would reset the log only after the
  // folder object is destroyed.
  ResetDiagnostics();
}

TEST_F(ListTest, MisuseIsFatalAndNamesTheList) {
  Init(4, nullptr, "Rect list");
  Item* a = static_cast<Item*>(ListAlloc(&list));
  Item* loose = static_cast<Item*>(ListGetFree(&list));
  // One item in each state: a is busy, loose is in no ring, and item 3 is still free. Links that
  // are not null mean that a ring holds the item, so inserting a or item 3 is refused, and
  // removing loose is refused for its null links.
  Item* stillFree = At(3);
  EXPECT_FATAL(ListInsert(a, &list), "Attempt to insert not removed item in list: Rect list\n");
  EXPECT_FATAL(ListInsert(stillFree, &list), "Attempt to insert not removed item in list: Rect list\n");
  EXPECT_FATAL(ListInsertSorted(a, &list), "Attempt to insert not removed item in list: Rect list\n");
  EXPECT_FATAL(ListPutFree(a, &list), "Attempt to insert not removed item in list: Rect list\n");
  EXPECT_FATAL(ListInsert(loose, nullptr), "Attempt to insert item to NULL list\\.");
  EXPECT_FATAL(ListRemove(loose, &list), "Attempt to remove item with NULL next/prev from list Rect list\n\\.");
  EXPECT_FATAL(ListRemove(nullptr, &list), "Attempt to remove NULL item from list Rect list\n\\.");
  EXPECT_FATAL(ListRemove(a, nullptr), "Attempt to get busy item from NULL list\\.");
  EXPECT_FATAL(ListGetFree(nullptr), "Attempt to get free item from NULL list\\.");
  EXPECT_FATAL(ListInsertSorted(loose, &list), "Attempt to sort insert without compare in list: Rect list\n");
  List s{};
  EXPECT_FATAL(ListInit(&s, LIST_STATIC, "left_way", sizeof(Item), 3, nullptr),
               "Attempt to init static list but area is NULL in list: left_way\n");
  // Too small an item or no anchor would make the rings leave the area.
  EXPECT_FATAL(ListInit(&s, LIST_DYNAMIC, "tiny", 8, 3, nullptr), "Bad item size or count in list: tiny\n");
  EXPECT_FATAL(ListInit(&s, LIST_DYNAMIC, "none", sizeof(Item), 0, nullptr), "Bad item size or count in list: none\n");
  // A freed list has no free ring any more.
  ListInit(&s, LIST_DYNAMIC, "gone", sizeof(Item), 3, nullptr);
  ListFree(&s);
  // Null links let this item pass as a loose one, so the refusal comes from the missing free ring.
  Item outside{};
  EXPECT_EQ(ListGetFree(&s), nullptr);
  EXPECT_FATAL(ListPutFree(&outside, &s), "Attempt to insert item to NULL list\\.");
}

}  // namespace

namespace {

// The anchor counts as an item. An address one byte into an item or just past the last one does
// not, nor does null, and a null list has no items.
TEST_F(ListTest, ItemOfListMeansTheStartOfAnItemInsideTheArea) {
  Init(4);
  const uint8_t* a = list.area;
  struct Case {
    const void* p;
    int expected;
  } cases[] = {
      {At(0), 1}, {At(3), 1}, {a + 1, 0}, {a + sizeof(Item) * 4, 0}, {&list, 0}, {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsItemOfList(&list, c.p), c.expected) << c.p;
  EXPECT_EQ(IsItemOfList(nullptr, At(0)), 0);
}

}  // namespace
