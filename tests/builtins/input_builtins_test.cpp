// The input-gate and mouse-area builtins: counters, the areas a script makes, and refusals.
#include "builtins/input_builtins.h"
#include "scenes/cursor.h"
#include "scenes/input_gate.h"
#include "scenes/mouse_areas.h"
#include "tests/script/game_fixture.h"

namespace {

struct InputBuiltinsTest : GameFixture {
  // The base fixture comes first, then the global gate, areas and cursor, so nothing left by an
  // earlier test shows. The records must be in place before Go enters the room.
  void SetUp() override {
    GameFixture::SetUp();
    ResetInputGate();
    ResetMouseAreas();
    ResetCursor();
    PutScreen("room", "");
    PutObject("opener", "");
    PutObject("closer", "");
    PutObject("panel", "");
    PutRegion("menu", "0 0 100 0 100 50 0 50,50 25");
    Go("room");
    ASSERT_NE(CurrentScreen(), nullptr);
  }
  // The areas and the cursor are dropped before the base fixture takes down the screen they were
  // used with.
  void TearDown() override {
    FreeMouseAreas();
    ResetCursor();
    GameFixture::TearDown();
  }
};

TEST_F(InputBuiltinsTest, MouseAreasFromARegionOrTheRunningObjectsHitRegion) {
  ScreenObject* panel = AddObject("panel", CurrentScreen(), 1, 1);
  ASSERT_NE(panel, nullptr);
  // The area takes its order from the depth of the process's object, so 7 must be set before the
  // call.
  panel->depth = 7;
  Process* p = GetProcessByIndex(CreateProcess(panel, 0, 0));
  int id = CmdMouseArea(p, "menu", "opener", "closer");
  ASSERT_GE(id, 0);
  EXPECT_EQ(GetMouseArea(id)->order, 7);
  EXPECT_EQ(GetMouseArea(id)->region->maxX, 100);
  struct {
    const char* region;
    const char* open;
    const char* close;
    const char* error;
  } refusals[] = {
      {"menu", "nothing", "closer", "Cannot find object nothing for mouse_area."},
      {"menu", "opener", "nothing", "Cannot find object nothing for mouse_area."},
      {"nowhere", "opener", "closer", "Cannot find region name nowhere."},
      {"", "opener", "closer", "Cannot find region in object panel."},
  };
  // Must run while the panel has no hit region: the last row's empty name falls back on that
  // region and would otherwise succeed.
  for (auto& r : refusals) {
    EXPECT_EQ(CmdMouseArea(p, r.region, r.open, r.close), -1) << r.error;
    EXPECT_EQ(LastError(), r.error);
  }
  panel->hitRegion = ParseRegionText("0 0 10 0 10 10,3 3");
  int copy = CmdMouseArea(p, "", "opener", "closer");
  ASSERT_GE(copy, 0);
  EXPECT_NE(GetMouseArea(copy)->region, panel->hitRegion);  // a copy of its own
  EXPECT_EQ(GetMouseArea(copy)->region->maxX, 10);
}

TEST_F(InputBuiltinsTest, SetMouseAreaStateValues) {
  int id = AddMouseArea(ParseRegionText("0 0 100 0 100 50 0 50,50 25"), "opener", "closer", 0);
  SetMouseAreaState(id, 2);
  EXPECT_EQ(LastError(), "Forbidden value (2) of 2nd parameter.");
  EXPECT_EQ(GetMouseArea(id)->enableCount, 1);
  SetMouseAreaState(id, 0);
  EXPECT_EQ(GetMouseArea(id)->enableCount, 0);
  SetMouseAreaState(id, 1);
  EXPECT_EQ(GetMouseArea(id)->enableCount, 1);
  // State -1 removes the area, so the look-up gives null and a second -1 is reported as an unused
  // ID.
  SetMouseAreaState(id, -1);
  EXPECT_EQ(GetMouseArea(id), nullptr);
  SetMouseAreaState(id, -1);
  EXPECT_EQ(LastError(), "Unused mouse_area ID: " + std::to_string(id) + ".");
}

TEST_F(InputBuiltinsTest, UserCounterNestsAndIsCorrectedPastOne) {
  // The counter goes 1, 0, -1 here, so one enable brings it to 0 and a second to 1. A third makes
  // 2, which is reported and set back.
  CmdDisableUser();
  CmdDisableUser();
  EXPECT_EQ(CmdIsUserFree(), 0);
  CmdEnableUser();
  EXPECT_EQ(IsUserEnabled(), 0);
  CmdEnableUser();
  EXPECT_EQ(IsUserEnabled(), 1);
  EXPECT_EQ(CmdIsUserFree(), 1);
  CmdEnableUser();
  EXPECT_EQ(LastError(), "user_enabled to (2) - corrected to 1");
  EXPECT_EQ(InputGate.user_enabled, 1);
  // A held object makes the user not free even with the counter at 1.
  ScreenObject* held = AddObject("panel", CurrentScreen(), 1, 1);
  Cursor.held = held;
  EXPECT_EQ(CmdIsUserFree(), 0);
  Cursor.held = nullptr;
}

}  // namespace
