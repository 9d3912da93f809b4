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

std::vector<int> g_steps;
void Record(int step) { g_steps.push_back(step); }

struct FrameTest : ::testing::Test {
  void SetUp() override {
    ResetOptions();
    ResetFrameLoop();
    ResetInputState();
    ResetInputGate();
    ResetSysVars();
    g_steps.clear();
    SetFrameTrace(Record);
    FrameLoop.FrameClock = GetPerfCounter();
  }
  void TearDown() override { SetFrameTrace(nullptr); }
  std::vector<int> Run() {
    g_steps.clear();
    last = FrameTick();
    return g_steps;
  }
  int last = -1;
};

const std::vector<int> kPlainFrame = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 19};

TEST_F(FrameTest, StepsRunInOrder) {
  EXPECT_EQ(Run(), kPlainFrame);
  EXPECT_EQ(last, FRAME_DONE);
}

TEST_F(FrameTest, PendingScreenStartsBeforeAnimationsAndScripts) {
  SetPendingScreenName("main");
  std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 19};
  EXPECT_EQ(Run(), expected);
  EXPECT_FALSE(HasPendingScreen());
}

TEST_F(FrameTest, ScreenRequestedDuringTheFrameDrawsNothing) {
  static const char* kName = "next";
  SetToolHooks([] { SetPendingScreenName(kName); }, nullptr);
  std::vector<int> expected = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 15, 16};
  EXPECT_EQ(Run(), expected);
  EXPECT_EQ(last, FRAME_SCREEN_PENDING);
  SetToolHooks(nullptr, nullptr);
  auto next = Run();
  ASSERT_GE(next.size(), 4u);
  EXPECT_EQ(next[3], 4);
}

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
    auto steps = Run();
    EXPECT_EQ(last, c.expectResult) << c.escape;
    EXPECT_EQ(InputGate.QuitRequested != 0, c.requestKept) << c.escape;
    if (c.expectResult == FRAME_QUIT) {
      EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    }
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

TEST_F(FrameTest, SlowcompAlternatesClearingAndDrawing) {
  Options.slowcomp = 1;
  Options.normalize_speed = 0;
  auto first = Run();   // phase 0: no clearing, draws
  auto second = Run();  // phase set: clears, draws nothing
  auto third = Run();
  auto has = [](const std::vector<int>& v, int s) {
    for (int x : v)
      if (x == s) return true;
    return false;
  };
  EXPECT_FALSE(has(first, 1));
  EXPECT_TRUE(has(first, 17));
  EXPECT_TRUE(has(second, 1));
  EXPECT_FALSE(has(second, 17));
  EXPECT_EQ(first, third);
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
