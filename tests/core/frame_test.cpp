#include <gtest/gtest.h>

#include <vector>

#include "builtins/sysvars.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/options.h"
#include "platform/os_services.h"
#include "scenes/input_gate.h"
#include "scenes/screen.h"

namespace {

// The order of the steps is tested by its effects in tests/script/frame_order_test.cpp.
struct FrameTest : ::testing::Test {
  void SetUp() override {
    ResetOptions();
    ResetFrameLoop();
    ResetInputState();
    ResetInputGate();
    ResetSysVars();
    FrameLoop.FrameClock = GetPerfCounter();
  }
  void Run() { last = FrameTick(); }
  int last = -1;
};

TEST_F(FrameTest, PendingNameIsACopy) {
  char name[] = "hall";
  SetPendingScreenName(name);
  name[0] = 'w';
  EXPECT_STREQ(GetPendingScreenName(), "hall");
  SetPendingScreenName("a_name_much_longer_than_thirty_one_characters");
  EXPECT_STREQ(GetPendingScreenName(), "a_name_much_longer_than_thirty_");
}

TEST_F(FrameTest, QuitRequestEndsTheFrameAtOnce) {
  struct Case {
    const char* escape;
    int userEnabled;
    int expectResult;
    bool requestKept;
  } cases[] = {
      {"quit", 1, FRAME_QUIT, false},
      {"none", 1, FRAME_QUIT, false},
      {"none", 0, FRAME_DONE, true},  // waits while the user may not act
      {"Quit", 1, FRAME_DONE, false},  // neither quit nor none: a screen or object name
  };
  for (const Case& c : cases) {
    ResetInputGate();
    SetSysVarString("escape_scr", c.escape);
    InputGate.user_enabled = c.userEnabled;
    RaiseQuitRequest();
    Run();
    EXPECT_EQ(last, c.expectResult) << c.escape;
    EXPECT_EQ(InputGate.QuitRequested != 0, c.requestKept) << c.escape;
  }
}

// Inside a sub-screen only "quit" ends the game; any other request is dropped.
TEST_F(FrameTest, QuitRequestInASubScreen) {
  Screen* screen = CreateScreen("options", "hall");
  ASSERT_NE(screen, nullptr);
  screen->loadMode = 1;  // entered as a sub-screen
  SetCurrentScreen(screen);
  struct Case {
    const char* escape;
    int result;
  } cases[] = {{"quit", 0}, {"none", 1}, {"Quit", 1}, {"hall", 1}};
  for (const Case& c : cases) {
    SetSysVarString("escape_scr", c.escape);
    RaiseQuitRequest();
    EXPECT_EQ(CheckEndFlag(), c.result) << c.escape;
    EXPECT_EQ(InputGate.QuitRequested, 0) << c.escape;
    EXPECT_FALSE(HasPendingScreen()) << c.escape;
  }
  // Outside a sub-screen "none" ends the game.
  screen->loadMode = 0;
  SetSysVarString("escape_scr", "none");
  RaiseQuitRequest();
  EXPECT_EQ(CheckEndFlag(), 0);
  SetCurrentScreen(nullptr);
  FreeScreen(screen);
}

std::vector<uint32_t> g_toolEvents;

TEST_F(FrameTest, OneEventPerFrame) {
  g_toolEvents.clear();
  SetToolHooks(nullptr, [](InputEvent* ev) { g_toolEvents.push_back(ev->type); });
  PostEvent(EV_TESTMOVE, 0, 0, 0);
  PostEvent(EV_OPTIONS, 0, 0, 0);
  Run();
  EXPECT_EQ(g_toolEvents, (std::vector<uint32_t>{EV_TESTMOVE}));
  Run();
  EXPECT_EQ(g_toolEvents, (std::vector<uint32_t>{EV_TESTMOVE, EV_OPTIONS}));
  // Without an event hook an event of no action is consumed and has no effect.
  SetToolHooks(nullptr, nullptr);
  PostEvent(99, 0, 0, 0);
  Run();
  InputEvent ev;
  EXPECT_EQ(PopEvent(&ev), 0);
}

TEST_F(FrameTest, PacingHoldsTwentyFiveFramesASecond) {
  const int64_t freq = GetPerfFrequency();
  Run();  // the first frame waits one period from the set-up's clock
  // Measured between the ends of the waits: the work after a wait varies from frame to frame.
  const int64_t start = FrameLoop.FrameClock;
  for (int i = 0; i < 25; ++i) Run();
  const int64_t elapsed = FrameLoop.FrameClock - start;
  EXPECT_GE(elapsed, 25 * (freq / 25));
  EXPECT_LT(elapsed, freq + freq / 25);
}

TEST_F(FrameTest, SlowFrameDoesNotEndPacingAndLostTimeIsNotMadeUp) {
  const int64_t freq = GetPerfFrequency();
  Run();
  SleepMs(200);  // one slow frame
  int64_t before = GetPerfCounter();
  Run();  // no wait: its period is long past
  EXPECT_LT(GetPerfCounter() - before, freq / 50);
  before = GetPerfCounter();
  Run();  // paced again from the end of the last wait
  EXPECT_GE(GetPerfCounter() - before, freq / 25 - freq / 500);
}

TEST_F(FrameTest, ClockThatRanBackRestartsTheCount) {
  const int64_t freq = GetPerfFrequency();
  FrameLoop.FrameClock = GetPerfCounter() + freq * 100;  // far in the future
  const int64_t before = GetPerfCounter();
  Run();
  const int64_t waited = GetPerfCounter() - before;
  EXPECT_GE(waited, freq / 25);
  EXPECT_LT(waited, 2 * freq / 25);
}

TEST_F(FrameTest, NoWaitWithoutNormalizeSpeed) {
  Options.normalize_speed = 0;
  const int64_t clock = FrameLoop.FrameClock;
  const int64_t before = GetPerfCounter();
  for (int i = 0; i < 10; ++i) Run();
  EXPECT_LT(GetPerfCounter() - before, GetPerfFrequency() / 25);
  EXPECT_EQ(FrameLoop.FrameClock, clock);
}

TEST_F(FrameTest, SlowcompWaitsTwoPeriodsEveryOtherFrame) {
  Options.slowcomp = 1;
  const int64_t freq = GetPerfFrequency();
  FrameLoop.FrameClock = GetPerfCounter();
  int64_t t0 = GetPerfCounter();
  Run();  // phase 0: no wait
  int64_t t1 = GetPerfCounter();
  Run();  // waits two periods
  int64_t t2 = GetPerfCounter();
  EXPECT_LT(t1 - t0, freq / 100);
  EXPECT_GE(t2 - t1, 2 * freq / 25 - freq / 100);
}

TEST(RandomBelow, FollowsTheRuntimeSequence) {
  ResetFrameLoop();
  const int expected[] = {41, 67, 34, 0, 69};
  for (int e : expected) EXPECT_EQ(RandomBelow(100), e);
  ResetRandom();
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomBelow(-5), 0);
  EXPECT_EQ(RandomBelow(100), 41);  // nothing was drawn for n < 1
  for (int i = 0; i < 20; ++i) EXPECT_EQ(RandomBelow(1), 0);
}

}  // namespace
