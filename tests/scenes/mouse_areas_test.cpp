// Mouse areas: entering and leaving, list order, enable counts, the gate and limited mode.
#include "scenes/input_gate.h"
#include "scenes/mouse_areas.h"
#include "tests/script/game_fixture.h"

namespace {

struct MouseAreaTest : GameFixture {
  void SetUp() override {
    GameFixture::SetUp();
    ResetInputGate();
    ResetMouseAreas();
    PutScreen("room", "");
    for (const char* n : {"openA", "closeA", "openB", "closeB", "invOpen", "invClose"}) PutObject(n, "");
    Go("room");
    ASSERT_NE(CurrentScreen(), nullptr);
  }
  void TearDown() override {
    FreeMouseAreas();
    GameFixture::TearDown();
  }
  // How often the object was added: its reference count, 0 when it is not on the screen.
  int Added(const char* name) {
    ScreenObject* o = Find(name);
    return o ? o->referenceCount : 0;
  }
  int Area(const char* open, const char* close, int order, const char* region = "10 10 100 10 100 100 10 100,55 55") {
    return AddMouseArea(ParseRegionText(region), open, close, order);
  }
  void Frame(int x, int y) { UpdateMouseAreas(x, y, CurrentScreen()); }
};

TEST_F(MouseAreaTest, EnteringOpensAndLeavingCloses) {
  int id = Area("openA", "closeA", 0);
  Frame(5, 5);
  EXPECT_EQ(GetMouseArea(id)->state, MA_CLOSED);
  Frame(50, 50);
  EXPECT_EQ(GetMouseArea(id)->state, MA_OPEN);
  EXPECT_EQ(Added("openA"), 1);
  Frame(60, 60);  // staying inside adds nothing
  EXPECT_EQ(Added("openA"), 1);
  Frame(10, 10);  // a vertex is outside
  EXPECT_EQ(GetMouseArea(id)->state, MA_CLOSED);
  EXPECT_EQ(Added("closeA"), 1);
  Frame(200, 200);
  EXPECT_EQ(Added("closeA"), 1);
}

TEST_F(MouseAreaTest, OverlappingAreasOpenOnePerFrameInOrder) {
  int late = Area("openB", "closeB", 5);
  int early = Area("openA", "closeA", 2);
  Frame(50, 50);
  EXPECT_EQ(GetMouseArea(early)->state, MA_OPEN);
  EXPECT_EQ(GetMouseArea(late)->state, MA_CLOSED);
  Frame(50, 50);
  EXPECT_EQ(GetMouseArea(late)->state, MA_OPEN);
}

TEST_F(MouseAreaTest, AreasStayAtTheirViewPosition) {
  int id = Area("openA", "closeA", 0);
  CurrentScreen()->scrollX = 300;
  Frame(50, 50);  // view (-250, 50)
  EXPECT_EQ(GetMouseArea(id)->state, MA_CLOSED);
  Frame(350, 50);
  EXPECT_EQ(GetMouseArea(id)->state, MA_OPEN);
}

TEST_F(MouseAreaTest, EnableCountsNeedAsManyDisables) {
  int id = Area("openA", "closeA", 0);
  EnableMouseArea(CurrentScreen(), id);
  Frame(50, 50);
  DisableMouseArea(CurrentScreen(), id);  // closes it, still enabled once
  EXPECT_EQ(Added("closeA"), 1);
  Frame(50, 50);
  EXPECT_EQ(GetMouseArea(id)->state, MA_OPEN);
  SetMouseAreaState(id, 0);
  Frame(50, 50);
  EXPECT_EQ(GetMouseArea(id)->state, MA_CLOSED);
  EXPECT_EQ(Added("openA"), 2);
  SetMouseAreaState(id, 1);
  Frame(50, 50);
  EXPECT_EQ(Added("openA"), 3);
}

TEST_F(MouseAreaTest, DisabledUserFreezesAreas) {
  int id = Area("openA", "closeA", 0);
  Frame(50, 50);
  InputGate.user_enabled = 0;
  Frame(200, 200);
  EXPECT_EQ(GetMouseArea(id)->state, MA_OPEN);
  InputGate.user_enabled = 1;
  Frame(200, 200);
  EXPECT_EQ(GetMouseArea(id)->state, MA_CLOSED);
}

TEST_F(MouseAreaTest, LimitedModeClosesEveryFrameAndNeedsALeaveAfter) {
  int id = Area("openA", "closeA", 0);
  Frame(50, 50);
  InputGate.LimitedMode = 1;
  Frame(50, 50);
  Frame(50, 50);
  EXPECT_EQ(GetMouseArea(id)->state, MA_LIMITED);
  EXPECT_EQ(Added("closeA"), 2);  // added again in every limited frame
  InputGate.LimitedMode = 0;
  Frame(50, 50);
  EXPECT_EQ(GetMouseArea(id)->state, MA_LIMITED);  // opens again only after a leave
  Frame(200, 200);
  EXPECT_EQ(GetMouseArea(id)->state, MA_CLOSED);
  EXPECT_EQ(Added("closeA"), 2);  // a state-2 area closes without adding
  Frame(50, 50);
  EXPECT_EQ(GetMouseArea(id)->state, MA_OPEN);
}

TEST_F(MouseAreaTest, IdsAndTheFullList) {
  int a = Area("openA", "closeA", 0);
  int b = Area("openB", "closeB", 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(DeleteMouseArea(a), 1);
  EXPECT_EQ(DeleteMouseArea(a), 0);
  EXPECT_EQ(GetMouseArea(a), nullptr);
  EXPECT_EQ(GetMouseArea(-1), nullptr);
  EXPECT_EQ(GetMouseArea(MOUSE_AREA_ITEMS), nullptr);
  EXPECT_NE(GetMouseArea(b), nullptr);  // ids stay while others go
  EXPECT_EQ(DeleteMouseArea(b), 1);
  int first = Area("openA", "closeA", 0);
  EXPECT_EQ(first, a);  // an empty list starts its ids again
  for (int i = 1; i < MOUSE_AREA_ITEMS - 1; ++i) ASSERT_GE(Area("openA", "closeA", i), 0);
  Region* r = ParseRegionText("0 0 5 0 5 5,3 1");
  EXPECT_EQ(AddMouseArea(r, "openA", "closeA", 0), -1);  // 99 areas at most
  FreeRegion(r);  // stays with the caller
}

TEST_F(MouseAreaTest, LeavingTheScreenClosesOpenAreasAndTheHover) {
  PutRegion("hover", "0 0 50 0 50 50 0 50,25 25");
  std::snprintf(SysVar.inv_open, sizeof SysVar.inv_open, "invOpen");
  std::snprintf(SysVar.inv_close, sizeof SysVar.inv_close, "invClose");
  LoadInventoryRegion("hover");
  Area("openA", "closeA", 0, "100 100 200 100 200 200 100 200,150 150");
  UpdateInventoryHover(20, 20, CurrentScreen());
  EXPECT_EQ(GetInventoryHoverState(), MA_OPEN);
  EXPECT_EQ(Added("invOpen"), 1);
  UpdateInventoryHover(20, 20, CurrentScreen());
  EXPECT_EQ(Added("invOpen"), 1);
  Frame(150, 150);
  CloseAllMouseAreas();
  CloseInventoryHover();
  EXPECT_EQ(Added("closeA"), 1);
  EXPECT_EQ(Added("invClose"), 1);
  EXPECT_EQ(GetInventoryHoverState(), MA_CLOSED);
  CloseInventoryHover();
  EXPECT_EQ(Added("invClose"), 1);
  LoadInventoryRegion("nowhere");
  EXPECT_EQ(LastError(), "Cannot find inventory region name nowhere.");
  UpdateInventoryHover(20, 20, CurrentScreen());  // no region: nothing
  EXPECT_EQ(GetInventoryHoverState(), MA_CLOSED);
}

// An open or close body that deletes areas (its own, or the one after it) in the middle of a
// walk: the walk goes on over the areas that are left and ends.
TEST_F(MouseAreaTest, BodiesDeletingAreasDuringAWalk) {
  struct Case {
    const char* what;
    bool openBodyDeletes;  // else the close body of the first area
    bool deletesBoth;
    bool closeAll;  // the walk of leaving the screen, else a frame with the pointer outside
  } cases[] = {
      {"open body deletes its own area", true, false, false},
      {"close body deletes its own area", false, false, false},
      {"close body deletes both areas", false, true, false},
      {"leaving: close body deletes its own area", false, false, true},
      {"leaving: close body deletes both areas", false, true, true},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMouseAreas();
    const std::string dropper = "dropper" + std::to_string(k++);  // a body runs when an object is new
    int first = Area(dropper.c_str(), dropper.c_str(), 0);
    int second = Area("openB", "closeB", 1);
    std::string code = "body {\nSetMouseAreaState " + std::to_string(first) + " -1\n";
    if (c.deletesBoth) code += "SetMouseAreaState " + std::to_string(second) + " -1\n";
    PutObject(dropper.c_str(), (code + "stop\n}").c_str());
    if (!c.openBodyDeletes) {
      std::snprintf(GetMouseArea(first)->openObject, MOUSE_AREA_NAME_SIZE, "openA");
      Frame(50, 50);  // opens the first area
      ASSERT_EQ(GetMouseArea(first)->state, MA_OPEN);
    }
    if (c.closeAll) {
      CloseAllMouseAreas();
    } else if (c.openBodyDeletes) {
      Frame(50, 50);
      Frame(50, 50);  // the second area opens in the next frame
    } else {
      Frame(200, 200);
    }
    EXPECT_EQ(GetMouseArea(first), nullptr);
    EXPECT_EQ(GetMouseArea(second) == nullptr, c.deletesBoth);
    if (c.openBodyDeletes) {
      EXPECT_EQ(GetMouseArea(second)->state, MA_OPEN);
    }
  }
}

// Areas and the hover region come and go without a region freed that was never there.
TEST_F(MouseAreaTest, NormalUseReportsNoRegionFreedThatWasNone) {
  const std::string log = StartLogCapture(folder, 2);
  PutRegion("hover", "0 0 50 0 50 50 0 50,25 25");
  LoadInventoryRegion("hover");  // the first: none before it
  LoadInventoryRegion("hover");
  LoadInventoryRegion("");
  DeleteMouseArea(Area("openA", "closeA", 0));
  Area("openB", "closeB", 0);
  FreeMouseAreas();  // no hover region now
  ResetMouseAreas();
  EXPECT_EQ(ReadLog(log).find("Attempt to free NULL region."), std::string::npos) << ReadLog(log);
  ClearLogHandle();
}

}  // namespace
