// The order of the frame's steps, seen through their effects: what a script sees of the
// screen start, of the pointer and of the animations, and what the drawing sees of the scripts.
#include "core/input.h"
#include "core/options.h"
#include "graphics/colour_adjust.h"
#include "graphics/loading.h"
#include "scenes/draw_state.h"
#include "scenes/dirty_rects.h"
#include "scenes/input_gate.h"
#include "tests/script/game_fixture.h"

namespace {

struct FrameOrderTest : GameFixture {
  void SetUp() override {
    GameFixture::SetUp();
    ResetFrameLoop();
    ResetInputState();
    ResetInputGate();
    Options.normalize_speed = 0;  // pacing has tests of its own
  }
  void TearDown() override {
    ClearDirtyRects(CurrentScreen());
    ResetDrawState();
    GameFixture::TearDown();
  }
  // A screen whose body adds the object "ticker", which counts its runs in `counter`.
  void PutTicker(const char* screenName, const char* counter) {
    PutScreen(screenName, "body {\nAddObject \"ticker\"\nstop\n}");
    PutObject("ticker", std::string("body {\nL:\npreinc \"") + counter + "\"\ndrop\nyield\njmp L\n}");
  }
};

TEST_F(FrameOrderTest, PendingScreenStartsBeforeTheScriptsRun) {
  PutTicker("hall", "ticks");
  SetPendingScreenName("hall");
  EXPECT_EQ(FrameTick(), FRAME_DONE);
  ASSERT_NE(CurrentScreen(), nullptr);
  EXPECT_STREQ(CurrentScreen()->name, "hall");
  // Once as the body starts, once in the same frame's run of the processes.
  EXPECT_EQ(Var("ticks"), 2);
}

TEST_F(FrameOrderTest, ScriptsSeeThePointerLatchedByThePreviousFrame) {
  PutScreen("hall", "body {\nAddObject \"watcher\"\nstop\n}");
  // Each run keeps in "seen" the pointer that its last yield was given.
  PutObject("watcher", "body {\nL:\nyield\nargx\npush \"seen\"\nassign\njmp L\n}");
  SetPendingScreenName("hall");
  FrameTick();
  Input.RawMouseX = 120;
  FrameTick();  // its scripts yield before this frame latches 120
  EXPECT_EQ(Input.MouseX, 120);
  FrameTick();
  EXPECT_EQ(Var("seen"), 0);
  FrameTick();
  EXPECT_EQ(Var("seen"), 120);
}

TEST_F(FrameOrderTest, ScreenRequestedByAScriptStartsInTheNextFrameBeforeTheOldScriptsRunAgain) {
  PutScreen("hall", "body {\nAddObject \"ticker\"\nAddObject \"asker\"\nstop\n}");
  PutObject("ticker", "body {\nL:\npreinc \"ticks\"\ndrop\nyield\njmp L\n}");
  // The asker's body runs as it is added, then in the first frame's run; it asks in the second.
  PutObject("asker", "body {\nyield\nyield\nLoadScreen \"yard\"\nstop\n}");
  PutScreen("yard", "body {\nstop\n}");
  SetPendingScreenName("hall");
  ASSERT_EQ(FrameTick(), FRAME_DONE);
  const int ticks = Var("ticks");
  Options.slowcomp = 1;  // so that a drawing frame would invert the phase
  Draw.paletteChanged = 1;
  EXPECT_EQ(FrameTick(), FRAME_SCREEN_PENDING);
  EXPECT_STREQ(CurrentScreen()->name, "hall");  // not started inside the frame
  EXPECT_EQ(Var("ticks"), ticks + 1);           // the frame's scripts ran
  EXPECT_EQ(Draw.paletteChanged, 1);            // nothing was drawn
  EXPECT_EQ(FrameLoop.SlowcompPhase, 0u);       // and the phase was left as it was
  Options.slowcomp = 0;
  EXPECT_EQ(FrameTick(), FRAME_DONE);
  EXPECT_STREQ(CurrentScreen()->name, "yard");
  EXPECT_EQ(Var("ticks"), ticks + 1);  // the hall's ticker never ran again
}

TEST_F(FrameOrderTest, DrawingSeesWhatTheScriptsChanged) {
  PutScreen("hall", "body {\nAddObject \"painter\"\nstop\n}");
  // In its second run the painter changes the brightness, which asks for the palette again.
  PutObject("painter", "body {\nyield\nSetSysVarInt \"gfx_bright\" 60\nL:\nyield\njmp L\n}");
  SetPendingScreenName("hall");
  FrameTick();
  ASSERT_FALSE(TakePaletteRefreshRequest());
  EXPECT_EQ(FrameTick(), FRAME_DONE);
  EXPECT_EQ(SysVar.gfx_bright, 60);
  EXPECT_FALSE(TakePaletteRefreshRequest());  // the same frame's drawing took the request
}

TEST_F(FrameOrderTest, ScriptsSeeTheAnimationStepOfTheirFrame) {
  PutScreen("hall", "body {\nAddObject \"watcher\"\nstop\n}");
  PutObject("watcher", "body {\nL:\nyield\nget \"phase\"\npush \"seen\"\nassign\njmp L\n}");
  const int phase = SetGlobalVarByName("phase", -5);
  SetPendingScreenName("hall");
  FrameTick();
  ScreenObject* watcher = Find("watcher");
  Process* owner = nullptr;
  for (Process& p : Processes.slots)
    if (p.state != PS_FREE && p.object == watcher) owner = &p;
  ASSERT_NE(owner, nullptr);
  Animation a = OwnAnimation(8, 8, 4, 0);
  ProcessAttributes attrs;
  attrs.phaseVar = phase;
  attrs.loop = 1;
  ASSERT_NE(AddAnimationItemWith(CurrentScreen(), &a, 20, GetProcessHandle(owner), &attrs), nullptr);
  FreeFlicInMemory(&a);
  std::vector<int> phases;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    FrameTick();
    phases.push_back(Var("phase"));
    EXPECT_EQ(Var("seen"), Var("phase"));  // the animation stepped before the script ran
  }
  EXPECT_EQ(phases, (std::vector<int>{1, 2, 3}));  // the item shows its first frame as it is added
}

TEST_F(FrameOrderTest, QuitEndsTheFrameBeforeAnyScriptRuns) {
  PutTicker("hall", "ticks");
  SetPendingScreenName("hall");
  FrameTick();
  FinishCurtain();  // the quit waits while the opening curtain keeps the user out
  const int ticks = Var("ticks");
  AddDirtyRect(CurrentScreen(), 0, 0, 10, 10, "test");
  SetSysVarString("escape_scr", "quit");
  InputGate.user_enabled = 1;
  RaiseQuitRequest();
  SetPendingScreenName("hall");
  EXPECT_EQ(FrameTick(), FRAME_QUIT);
  EXPECT_EQ(CurrentScreen()->rects.busy, 0);  // the rectangles were emptied first
  EXPECT_EQ(Var("ticks"), ticks);             // no script ran
  EXPECT_TRUE(HasPendingScreen());            // and no screen started
}

TEST_F(FrameOrderTest, SlowcompAlternatesClearingAndDrawing) {
  PutScreen("hall", "body {\nstop\n}");
  SetPendingScreenName("hall");
  FrameTick();
  Options.slowcomp = 1;
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    const bool drawing = frame % 2 == 0;  // the phase starts at 0: draw, keep the rectangles
    AddDirtyRect(CurrentScreen(), 0, 0, 10, 10, "test");
    Draw.paletteChanged = 1;
    EXPECT_EQ(FrameTick(), FRAME_DONE);
    EXPECT_EQ(CurrentScreen()->rects.busy > 0, drawing);
    EXPECT_EQ(Draw.paletteChanged, drawing ? 0 : 1);
  }
}

}  // namespace
