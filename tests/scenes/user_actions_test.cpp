// User actions: each action's rules and the order of its checks, the double actions and keys.
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "scenes/cursor.h"
#include "scenes/input_gate.h"
#include "script/curtain.h"
#include "scenes/inventory.h"
#include "scenes/user_actions.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/script/game_fixture.h"
#include "tests/script/script_fixture.h"

namespace {

// Resets the input gate and the cursor once the base is set up, and the cursor again before the
// base is torn down, so that no held object carries over to the next test.
struct UserActionTest : ScriptFixture {
  void SetUp() override {
    ScriptFixture::SetUp();
    ResetInputGate();
    ResetCursor();
  }
  void TearDown() override {
    ResetCursor();
    ScriptFixture::TearDown();
  }
  // Call it once for an object, since it sets the table pointer without freeing an earlier table.
  // An entry of 0 lists a name with no handler to start.
  static void With(ScreenObject* o, std::initializer_list<std::pair<const char*, int>> entries) {
    o->withCount = static_cast<int32_t>(entries.size());
    o->withTable = static_cast<WithEntry*>(std::calloc(entries.size(), sizeof(WithEntry)));
    int i = 0;
    for (auto& [name, entry] : entries) {
      std::snprintf(o->withTable[i].name, OBJECT_NAME_LEN, "%s", name);
      o->withTable[i++].entry = entry;
    }
  }
  // The entries of the running processes, in slot order.
  static std::vector<int> Started() {
    // A new process takes the lowest free slot, so from an empty table slot order is also the
    // order of starting, and comparing vectors checks which handler came first.
    std::vector<int> e;
    for (int i = 0; i < MAX_PROCESSES; ++i)
      if (P(i)->state != PS_FREE) e.push_back(P(i)->entry);
    return e;
  }
  ScreenObject* Obj(const char* name, int info = 0, int use = 0, int move = 0) {
    ScreenObject* o = AddScreenObject(screen, name, OT_OBJECT);
    o->alive = 1;
    o->infoEntry = info;
    o->useEntry = use;
    o->moveEntry = move;
    return o;
  }
  static int Busy() {
    int n = 0;
    for (int i = 0; i < MAX_PROCESSES; ++i) n += P(i)->state != PS_FREE;
    return n;
  }
  static void AddKey(ScreenObject* o, uint32_t scan, int32_t entry) {
    // The new node goes to the head of the chain, so the key added last is looked at first.
    auto* k = static_cast<OnKeyNode*>(std::calloc(1, sizeof(OnKeyNode)));
    k->scanCode = scan;
    k->entry = entry;
    k->next = o->onKeys;
    o->onKeys = k;
  }
};

enum Action { INFO, USE, MOVE };

// One click and what must come of it. A result of 1 means that the click is used up, 0 that
// something else, such as a walk, may follow. Both can come without a process, so startedEntry is
// checked apart.
struct Case {
  const char* name;
  Action action;
  int info, use, move;  // the object's handlers (0 none); all 0 and noObject: no object
  bool noObject;
  int limited, marked, userEnabled;
  int result;
  int startedEntry;  // 0: no process
};

TEST_F(UserActionTest, SingleActionsFollowTheirRulesInOrder) {
  // The rows pin the order of the checks: with the user disabled, info gives 1 even without a
  // handler, so the gate is asked first. In limited mode an unmarked object's info is swallowed
  // with 1, but its use gives 0 and may still become a walk.
  const Case cases[] = {
      {"info without an object walks", INFO, 0, 0, 0, true, 0, 0, 1, 0, 0},
      {"info without a handler walks", INFO, 0, 7, 0, false, 0, 0, 1, 0, 0},
      {"info starts the handler", INFO, 7, 0, 0, false, 0, 0, 1, 1, 7},
      {"info on an unmarked object in limited mode is swallowed", INFO, 7, 0, 0, false, 1, 0, 1, 1, 0},
      {"info on a marked object in limited mode starts", INFO, 7, 0, 0, false, 1, 1, 1, 1, 7},
      {"info with the user disabled is swallowed", INFO, 7, 0, 0, false, 0, 0, 0, 1, 0},
      {"info without a handler is swallowed while the user is disabled", INFO, 0, 0, 0, false, 0, 0, 0, 1, 0},
      {"use starts the handler", USE, 0, 9, 0, false, 0, 0, 1, 1, 9},
      {"use without a handler may walk", USE, 7, 0, 0, false, 0, 0, 1, 0, 0},
      {"use on an unmarked object in limited mode may walk", USE, 0, 9, 0, false, 1, 0, 1, 0, 0},
      {"use without object or held object", USE, 0, 0, 0, true, 0, 0, 1, 0, 0},
      {"move starts the move handler", MOVE, 0, 0, 5, false, 0, 0, 1, 1, 5},
      {"move handler of an unmarked object in limited mode", MOVE, 0, 0, 5, false, 1, 0, 1, 1, 0},
      {"a walk in limited mode is swallowed", MOVE, 7, 0, 0, false, 1, 0, 1, 1, 0},
      {"a walk returns 0", MOVE, 7, 0, 0, false, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProcessTable();
    ResetInputGate();
    ScreenObject* o = c.noObject ? nullptr : Obj("thing", c.info, c.use, c.move);
    if (o) o->limitedModeActive = c.marked;
    InputGate.LimitedMode = c.limited;
    InputGate.user_enabled = c.userEnabled;
    int r = c.action == INFO ? DoInfoAction(o, 30, 40) : c.action == USE ? DoUseAction(o, 30, 40)
                                                         : DoMoveAction(o, nullptr, 30, 40);
    EXPECT_EQ(r, c.result);
    if (c.startedEntry) {
      ASSERT_EQ(Busy(), 1);
      EXPECT_EQ(P(0)->entry, c.startedEntry);
      EXPECT_EQ(P(0)->object, o);
      EXPECT_EQ(P(0)->userAction, 1);
      EXPECT_EQ(P(0)->argX, 30);
      EXPECT_EQ(P(0)->argY, 40);
    } else {
      EXPECT_EQ(Busy(), 0);
    }
    if (o) RemoveScreenObject(o, screen);
  }
}

// With 21, 31 and 41 set, the held object's useon starts first, then the entry named like it; the
// default 41 is left out because a name matched. Limited mode is looked at between these steps, so
// there 21 starts alone, and the click is used up even without a useon.
TEST_F(UserActionTest, UseWithAHeldObject) {
  struct {
    const char* name;
    int useon, withKey, withDefault, limited;
    bool onObject;
    int result;
    std::vector<int> started;
  } cases[] = {
      {"held over nothing without useon is swallowed", 0, 0, 0, 0, false, 1, {}},
      {"held over nothing starts its useon", 21, 0, 0, 0, false, 1, {21}},
      {"the with entry named like the held object", 0, 31, 41, 0, true, 1, {31}},
      {"useon first, then the with entry", 21, 31, 41, 0, true, 1, {21, 31}},
      {"with default when no entry matches", 0, 0, 41, 0, true, 1, {41}},
      {"nothing to do may throw", 0, 0, 0, 0, true, 0, {}},
      {"useon alone counts as done", 21, 0, 0, 0, true, 1, {21}},
      {"limited mode stops after the useon", 21, 31, 41, 1, true, 1, {21}},
      {"limited mode without useon", 0, 31, 41, 1, true, 1, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProcessTable();
    ResetInputGate();
    ScreenObject* key = Obj("Key");
    ScreenObject* box = Obj("box");
    key->useonEntry = c.useon;
    box->withDefaultEntry = c.withDefault;
    // The rope entry stands first as one that must not match. Where withKey is 0 the name matches
    // but has nothing to start, and the default 41 gets its turn.
    With(box, {{"rope", 35}, {"KEY", c.withKey}});  // matched without regard to case
    Cursor.held = key;
    InputGate.LimitedMode = c.limited;
    EXPECT_EQ(DoUseAction(c.onObject ? box : nullptr, 7, 8), c.result);
    EXPECT_EQ(Started(), c.started);
    for (int i = 0; i < MAX_PROCESSES; ++i) {
      if (P(i)->state != PS_FREE) {
        EXPECT_EQ(P(i)->argX, 7);
      }
    }
    // Let go of the key before it is removed, so that the cursor does not point to a removed
    // object.
    Cursor.held = nullptr;
    RemoveScreenObject(key, screen);
    RemoveScreenObject(box, screen);
  }
}

TEST_F(UserActionTest, ThrowAndTheHeldObjectBlockingInfoAndWalk) {
  ScreenObject* coin = Obj("coin");
  ScreenObject* door = Obj("door", 7, 0, 5);
  EXPECT_EQ(DoThrowAction(1, 2), 0);  // nothing held
  Cursor.held = coin;
  EXPECT_EQ(DoInfoAction(door, 1, 2), 0);  // an info click with a held object falls through
  EXPECT_EQ(DoMoveAction(door, nullptr, 1, 2), 0);  // no move handler while holding, no walk
  EXPECT_EQ(DoThrowAction(1, 2), 0);  // no throw handler, no with entry of its own name
  // A throw looks for the thrown object's own name in its own table: door is passed over and COIN
  // matches coin, giving 51. Once throwEntry is set, that handler starts instead.
  With(coin, {{"door", 50}, {"COIN", 51}});
  InputGate.LimitedMode = 1;  // the throw does not look at limited mode
  EXPECT_EQ(DoThrowAction(1, 2), 1);
  EXPECT_EQ(Started(), std::vector<int>{51});
  coin->throwEntry = 60;
  EXPECT_EQ(DoThrowAction(1, 2), 1);
  EXPECT_EQ(Started(), (std::vector<int>{51, 60}));
  Cursor.held = nullptr;
}

TEST_F(UserActionTest, ARunningHandlerOfTheSameKindSkipsTheClick) {
  ScreenObject* o = Obj("door", 7, 9);
  o->doubleInfoEntry = 11;
  EXPECT_EQ(DoInfoAction(o, 1, 2), 1);
  // A waiting handler still counts as running, so the second info click starts nothing and yet
  // returns 1. The use click goes through because its handler is of another kind.
  P(0)->state = PS_PASSIVE;  // waiting for the walk
  EXPECT_EQ(DoInfoAction(o, 3, 4), 1);
  EXPECT_EQ(Busy(), 1);
  EXPECT_EQ(DoUseAction(o, 3, 4), 1);  // another kind starts
  EXPECT_EQ(Busy(), 2);
  FreeProcess(P(0));
  EXPECT_EQ(DoInfoAction(o, 5, 6), 1);  // after the handler ended it starts again
  EXPECT_EQ(P(0)->argX, 5);
  // A running double-info handler counts as the info action too.
  P(0)->entry = 11;
  P(0)->ip = 11;
  EXPECT_EQ(DoInfoAction(o, 5, 6), 1);
  EXPECT_EQ(Busy(), 2);
}

TEST_F(UserActionTest, AFullProcessTableSwallowsTheClick) {
  ScreenObject* o = Obj("door", 7);
  // The fillers start at entry 100, away from the door's 7, so the full table stops the click and
  // not the rule about a running handler of the same kind.
  for (int i = 0; i < MAX_PROCESSES; ++i) ASSERT_EQ(CreateProcess(o, 100 + i, 0), i);
  EXPECT_EQ(DoInfoAction(o, 1, 2), 1);
  EXPECT_EQ(LastError(), "process table full");
}

// The double handler takes over from a single handler that is waiting. With none, or with an
// active one, the click is swallowed with 1. A passive one is replaced, so the table still holds
// one process, now with entry 11 and the second click's point 8, 9.
TEST_F(UserActionTest, DoubleInfoReplacesTheWaitingSingleHandler) {
  ScreenObject* o = Obj("door", 7);
  o->doubleInfoEntry = 11;
  EXPECT_EQ(DoDoubleInfoAction(o, 8, 9), 1);  // no single handler waits: nothing starts
  EXPECT_EQ(Busy(), 0);
  EXPECT_EQ(DoInfoAction(o, 1, 2), 1);
  EXPECT_EQ(DoDoubleInfoAction(o, 8, 9), 1);  // the single handler is active, not waiting
  EXPECT_EQ(Busy(), 1);
  EXPECT_EQ(P(0)->entry, 7);
  P(0)->state = PS_PASSIVE;
  EXPECT_EQ(DoDoubleInfoAction(o, 8, 9), 1);
  ASSERT_EQ(Busy(), 1);
  EXPECT_EQ(P(0)->entry, 11);
  EXPECT_EQ(P(0)->argX, 8);
  EXPECT_EQ(P(0)->argY, 9);
  EXPECT_EQ(DoDoubleUseAction(o, 8, 9), 0);  // no double-use handler
  EXPECT_EQ(DoDoubleMoveAction(nullptr, 8, 9), 0);
  InputGate.LimitedMode = 1;
  EXPECT_EQ(DoDoubleInfoAction(o, 8, 9), 1);  // unmarked: swallowed
}

TEST_F(UserActionTest, AKeyStartsOneProcessPerObjectWithAMatchingEntry) {
  ScreenObject* a = Obj("a");
  ScreenObject* b = Obj("b");
  ScreenObject* c = Obj("c");
  ScreenObject* d = Obj("d");
  AddKey(a, 30, 40);
  AddKey(b, 31, 50);
  // AddKey puts new nodes in front, so b's chain reads 52, 51, 50 and scan code 30 meets 52 first.
  AddKey(b, 30, 51);  // the first matching entry of the chain
  AddKey(b, 30, 52);
  AddKey(c, 30, 60);
  AddKey(d, 32, 70);
  InputGate.LimitedMode = 1;  // ignored by keys
  DoKeyAction(100, 200, 30);
  ASSERT_EQ(Busy(), 3);
  const int entries[] = {40, 52, 60};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(P(i)->entry, entries[i]);
    EXPECT_EQ(P(i)->argX, 100);
    EXPECT_EQ(P(i)->argY, 200);
  }
  DoKeyAction(100, 200, 30);  // still running: skipped
  EXPECT_EQ(Busy(), 3);
  InputGate.user_enabled = 0;
  // Entry 70 of d matches 32 and is not running yet, so the unchanged count shows that the
  // disabled user stopped it.
  DoKeyAction(1, 1, 32);
  EXPECT_EQ(Busy(), 3);
}

// Under `loguseractions` every action that starts (or, for the double and walk actions,
// is tried) writes its line at level 0; the charpos numbers are 0 without a character.
TEST_F(UserActionTest, ActionsLogTheirLinesUnderLoguseractions) {
  TempFolder folder;
  const std::string log = StartLogCapture(folder, 0);
  Options.loguseractions = 1;
  ScreenObject* lamp = Obj("lamp", 7, 9, 5);
  lamp->doubleInfoEntry = 11;
  ScreenObject* key = Obj("key");
  ScreenObject* box = Obj("box");
  key->useonEntry = 21;
  key->throwEntry = 22;
  box->withDefaultEntry = 41;
  With(box, {{"key", 31}});
  ScreenObject* rope = Obj("rope");
  With(rope, {{"rope", 61}});
  AddKey(lamp, 59, 70);

  DoInfoAction(lamp, 1, 2);
  DoUseAction(lamp, 1, 2);
  DoMoveAction(lamp, nullptr, 1, 2);
  // Slot 0 holds the lamp's info handler, which must be waiting before a double info can replace
  // it and log its line.
  P(0)->state = PS_PASSIVE;
  DoDoubleInfoAction(lamp, 1, 2);
  DoKeyAction(10, 20, 59);
  DoMoveAction(nullptr, nullptr, 40, 50);  // a walk
  Cursor.held = key;
  DoUseAction(box, 1, 2);  // useon, then the with entry
  DoThrowAction(1, 2);
  // Without a useon and with an empty entry for key, the default 41 is what remains. The table is
  // cleared as well, since handlers of the earlier clicks are still in it.
  key->useonEntry = 0;
  box->withTable[0].entry = 0;
  ResetProcessTable();
  DoUseAction(box, 1, 2);  // with default
  Cursor.held = rope;
  DoThrowAction(1, 2);  // its own with entry: the line names it twice
  Cursor.held = nullptr;
  const char* expected =
      "ua: lamp.info charpos(0,0,0)\n"
      "ua: lamp.use charpos(0,0,0)\n"
      "ua: lamp.move charpos(0,0,0)\n"
      "ua: lamp.doubleinfo charpos(0,0,0)\n"
      "ua: lamp.onkey 59 charpos(0,0,0)\n"
      "ua: move 40,50 charpos(0,0,0)\n"
      "ua: key.useon charpos(0,0,0)\n"
      "ua: box.with key charpos(0,0,0)\n"
      "ua: key.throw charpos(0,0,0)\n"
      "ua: box.with default charpos(0,0,0)\n"
      "ua: rope.with rope charpos(0,0,0)\n";
  // The whole log is compared, so an extra line or another order fails too. The single use of box
  // gives two lines, useon and then with.
  EXPECT_EQ(ReadLog(log), expected);

  // Without the option nothing of it is written; a skipped click logs at level 5 only.
  Options.loguseractions = 0;
  ResetProcessTable();
  DoInfoAction(lamp, 1, 2);
  DoInfoAction(lamp, 1, 2);
  DoMoveAction(nullptr, nullptr, 40, 50);
  EXPECT_EQ(ReadLog(log), expected);
  ResetDiagnostics();
}

// The counter goes 1, 0, 1, and the second enable would make it 2, which is reported and set back
// to 1. Left at 2, it would take two disables to lock the user out.
TEST_F(UserActionTest, SystemUserCounterIsCorrectedWhenRaisedPastOne) {
  EXPECT_EQ(CanStartUserAction(), 1);
  DisableSystemUser();
  EXPECT_EQ(IsUserEnabled(), 0);
  EnableSystemUser();
  EXPECT_EQ(IsUserEnabled(), 1);
  EnableSystemUser();
  EXPECT_EQ(LastError(), "sysuser_enabled to (2) - corrected to 1");
  EXPECT_EQ(InputGate.sysuser_enabled, 1);
}

}  // namespace

namespace {

struct CornerTest : GameFixture {
  // Both screens must be in place before Go enters the room, and inventory_scr names the one that
  // the corner opens.
  void SetUp() override {
    GameFixture::SetUp();
    ResetInputGate();
    ResetCursor();
    ResetInventoryState();
    PutScreen("room", "");
    PutScreen("inv", "");
    std::snprintf(SysVar.inventory_scr, sizeof SysVar.inventory_scr, "inv");
    Go("room");
    ASSERT_NE(CurrentScreen(), nullptr);
  }
  // The inventory screen is asked for before ResetInventoryState, and is not freed here when it is
  // also the current screen.
  void TearDown() override {
    // The inventory keeps its screen for the next opening.
    if (Screen* s = GetInventoryScreen(); s && s != CurrentScreen()) FreeScreen(s);
    GameFixture::TearDown();
    ResetInventoryState();
    ResetCursor();
  }
};

TEST_F(CornerTest, TheTopLeftCornerTogglesTheInventoryInsteadOfWalking) {
  // The result is 0 for the corner and for a walk alike, so IsInventoryShown has to tell them
  // apart. The point 4,2 lies outside the corner, 2,2 and 3,3 inside.
  EXPECT_EQ(DoMoveAction(nullptr, nullptr, 4, 2), 0);
  EXPECT_EQ(IsInventoryShown(), 0);
  EXPECT_EQ(DoMoveAction(nullptr, nullptr, 2, 2), 0);
  EXPECT_EQ(IsInventoryShown(), 1);
  FinishCurtain();  // the inventory screen opens through its curtain
  EXPECT_EQ(DoMoveAction(nullptr, nullptr, 3, 3), 0);
  EXPECT_EQ(IsInventoryShown(), 0);
  EXPECT_STREQ(CurrentScreen()->name, "room");
}

}  // namespace
