#include "tests/platform/platform_fixture.h"

namespace {

int g_leftClicks, g_leftDoubles;
int32_t WantsInput() { return 1; }
int32_t CountLeft() { return ++g_leftClicks, 0; }
int32_t CountLeftDouble() { return ++g_leftDoubles, 0; }
HandlerNode g_leftNode{WantsInput, CountLeft, nullptr, nullptr};
HandlerNode g_doubleNode{WantsInput, CountLeftDouble, nullptr, nullptr};

class WindowProcTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    g_leftClicks = g_leftDoubles = 0;
    g_leftNode.next = g_doubleNode.next = nullptr;
    AddInputHandler(&g_leftNode, GetInputRoot(ROOT_LEFT));
    AddInputHandler(&g_doubleNode, GetInputRoot(ROOT_LEFT_DOUBLE));
  }
  static HostMessage Message(uint32_t type, int x = 0, int y = 0) {
    HostMessage m{};
    m.type = type;
    m.window = 1;
    m.x = x;
    m.y = y;
    return m;
  }
  static HostMessage Activate(int activating, int minimised) {
    HostMessage m = Message(HM_ACTIVATE);
    m.activating = activating;
    m.minimised = minimised;
    return m;
  }
  static HostMessage Size(int type) {
    HostMessage m = Message(HM_SIZE);
    m.sizeType = type;
    return m;
  }
};

TEST_F(WindowProcTest, ActivationFullScreen) {
  OpenWindow(1);
  struct Case {
    HostMessage message;
    int before, after;
  };
  const Case cases[] = {
      {Activate(1, 0), 0, 1},
      {Activate(0, 0), 0, 1},  // full screen only a minimised window stops the game
      {Activate(0, 1), 1, 0},
      {Activate(1, 1), 1, 0},
      {Size(HS_MINIMISED), 1, 0},
      {Size(HS_MAXHIDE), 1, 0},
      {Size(HS_RESTORED), 0, 1},
      {Size(HS_MAXIMISED), 0, 1},
  };
  for (const Case& c : cases) {
    Entry.WindowActive = c.before;
    MainWindowProc(c.message);
    EXPECT_EQ(Entry.WindowActive, c.after) << c.message.type << " " << c.message.sizeType;
  }
}

// In a window the pointer decides whether the game runs: the focus changes nothing, a
// minimised activation runs it and the main window named as the other window stops it.
TEST_F(WindowProcTest, ActivationInAWindow) {
  OpenWindow(0);
  HostMessage fromMain = Activate(0, 0);
  fromMain.otherWindow = 1;
  HostMessage fromOther = Activate(1, 0);
  fromOther.otherWindow = 7;
  struct Case {
    HostMessage message;
    int before, after;
  };
  const Case cases[] = {
      {Activate(1, 0), 0, 0},
      {Activate(0, 0), 1, 1},
      {Activate(1, 1), 0, 1},
      {Activate(0, 1), 0, 1},
      {fromMain, 1, 0},
      {fromOther, 0, 0},
      {Size(HS_MINIMISED), 1, 0},
      {Size(HS_MAXHIDE), 1, 0},
      {Size(HS_RESTORED), 0, 1},
      {Size(HS_MAXIMISED), 0, 1},
  };
  for (const Case& c : cases) {
    Entry.WindowActive = c.before;
    MainWindowProc(c.message);
    EXPECT_EQ(Entry.WindowActive, c.after) << c.message.type << " " << c.message.sizeType;
  }
}

// A window that lost the focus runs on while the pointer is over it, and stops once the pointer
// leaves it; minimised it stops, and restored it runs.
TEST_F(WindowProcTest, AWindowWithoutTheFocusRunsWhileThePointerIsOverIt) {
  setenv("QIRN_EVENTS", QIRN_SOURCE_DIR "/tests/platform/fixtures/deactivate.events", 1);
  ResetHost();
  OpenWindow(0);
  HostMessage m;
  HostBeginFrame(1);  // the script takes the focus away
  while (HostPeekMessage(&m, 1)) MainWindowProc(m);
  EXPECT_EQ(HostHasFocus(), 0);
  EXPECT_EQ(Entry.WindowActive, 1);
  MainWindowProc(Message(HM_MOUSEMOVE, 900, 300));
  EXPECT_EQ(Entry.WindowActive, 0);
  MainWindowProc(Message(HM_MOUSEMOVE, 320, 240));
  EXPECT_EQ(Entry.WindowActive, 1);
  MainWindowProc(Activate(0, 1));
  MainWindowProc(Size(HS_MINIMISED));
  EXPECT_EQ(Entry.WindowActive, 0);
  MainWindowProc(Size(HS_RESTORED));
  EXPECT_EQ(Entry.WindowActive, 1);
}

TEST_F(WindowProcTest, ClicksAndDoubleClicksDispatchOnRelease) {
  OpenWindow(1);
  MainWindowProc(Message(HM_LBUTTONDOWN, 10, 20));
  EXPECT_EQ(g_leftClicks, 0);
  MainWindowProc(Message(HM_LBUTTONUP, 11, 21));
  EXPECT_EQ(g_leftClicks, 1);
  EXPECT_EQ(Input.RawMouseX, 11);
  EXPECT_EQ(Input.RawMouseY, 21);
  MainWindowProc(Message(HM_LBUTTONDBLCLK, 11, 21));
  MainWindowProc(Message(HM_LBUTTONUP, 11, 21));
  EXPECT_EQ(g_leftClicks, 1);
  EXPECT_EQ(g_leftDoubles, 1);
  // The double-click message is remembered until the next press.
  MainWindowProc(Message(HM_LBUTTONUP, 11, 21));
  EXPECT_EQ(g_leftDoubles, 2);
  MainWindowProc(Message(HM_LBUTTONDOWN, 11, 21));
  MainWindowProc(Message(HM_LBUTTONUP, 11, 21));
  EXPECT_EQ(g_leftClicks, 2);

  // An inactive game takes no pointer input.
  Entry.WindowActive = 0;
  MainWindowProc(Message(HM_LBUTTONUP, 50, 60));
  EXPECT_EQ(g_leftClicks, 2);
  EXPECT_EQ(Input.RawMouseX, 11);
}

TEST_F(WindowProcTest, PointerOutsideAWindow) {
  OpenWindow(0);
  // Inside the client area (its far edge included) the pointer is captured.
  MainWindowProc(Message(HM_MOUSEMOVE, 640, 480));
  EXPECT_EQ(HostHasCapture(), 1);
  EXPECT_EQ(Input.RawMouseX, 640);
  // Over the title bar: the capture goes, nothing else happens.
  MainWindowProc(Message(HM_LBUTTONUP, 100, -10));
  EXPECT_EQ(HostHasCapture(), 0);
  EXPECT_EQ(Entry.WindowActive, 1);
  EXPECT_EQ(g_leftClicks, 0);
  // Released outside the window altogether: not dispatched, and the game stops.
  MainWindowProc(Message(HM_LBUTTONUP, 700, 300));
  EXPECT_EQ(g_leftClicks, 0);
  EXPECT_EQ(Entry.WindowActive, 0);
  EXPECT_EQ(Input.RawMouseX, 640);
  // Back inside, the game runs again and the release counts.
  MainWindowProc(Message(HM_LBUTTONUP, 320, 240));
  EXPECT_EQ(Entry.WindowActive, 1);
  EXPECT_EQ(g_leftClicks, 1);
}

TEST_F(WindowProcTest, FilmTakesKeysAndPressesAsSkip) {
  OpenWindow(1);
  SetFilmPlayingForTest(1);
  HostMessage key = Message(HM_KEYDOWN);
  key.keyData = 57u << 16;
  key.character = ' ';
  MainWindowProc(key);
  EXPECT_EQ(GetFilmSkipRequest(), 1);
  EXPECT_EQ(Input.LastScanCode, 0u);
  InputEvent events[4];
  EXPECT_EQ(TakeEvents(events, 4), 0);

  for (uint32_t press : {uint32_t{HM_LBUTTONDOWN}, uint32_t{HM_RBUTTONDBLCLK}, uint32_t{HM_MBUTTONDOWN}}) {
    ClearFilmSkipRequestForTest();
    MainWindowProc(Message(press, 5, 5));
    EXPECT_EQ(GetFilmSkipRequest(), 1) << press;
  }
  // Moves and releases are ignored while the film plays.
  ClearFilmSkipRequestForTest();
  MainWindowProc(Message(HM_MOUSEMOVE, 30, 40));
  MainWindowProc(Message(HM_LBUTTONUP, 30, 40));
  EXPECT_EQ(GetFilmSkipRequest(), 0);
  EXPECT_EQ(Input.RawMouseX, 0);
  EXPECT_EQ(g_leftClicks, 0);
}

TEST_F(WindowProcTest, PointerShape) {
  OpenWindow(1);
  struct Case {
    int cursorHidden, active, shape;
  };
  const Case cases[] = {{1, 1, HC_NONE}, {0, 1, HC_WAIT}, {1, 0, HC_ARROW}, {0, 0, HC_ARROW}};
  for (const Case& c : cases) {
    Entry.CursorHidden = c.cursorHidden;
    Entry.WindowActive = c.active;
    EXPECT_EQ(MainWindowProc(Message(HM_SETCURSOR)), 1);
    EXPECT_EQ(HostGetCursorShape(), c.shape);
  }
}

TEST_F(WindowProcTest, CloseDestroysTheWindowAndEndsTheLoop) {
  OpenWindow(1);
  HostPostClose();
  HostMessage m;
  ASSERT_TRUE(HostPeekMessage(&m, 1));
  ASSERT_EQ(m.type, uint32_t{HM_CLOSE});
  MainWindowProc(m);
  EXPECT_EQ(HostGetMainWindow(), 0);
  ASSERT_TRUE(HostPeekMessage(&m, 1));
  EXPECT_EQ(m.type, uint32_t{HM_DESTROY});
  MainWindowProc(m);
  EXPECT_EQ(Entry.MainWindow, 0);
  ASSERT_TRUE(HostPeekMessage(&m, 1));
  EXPECT_EQ(m.type, uint32_t{HM_QUIT});
  EXPECT_FALSE(HostPeekMessage(&m, 1));
}

TEST_F(WindowProcTest, PumpMessageKeepsTheQuitMessage) {
  OpenWindow(1);
  EXPECT_EQ(PumpMessage(), 0);
  HostPostQuit(0);
  EXPECT_EQ(PumpMessage(), 1);
  EXPECT_EQ(PumpMessage(), 1);
  HostMessage m;
  ASSERT_TRUE(HostPeekMessage(&m, 1));
  EXPECT_EQ(m.type, uint32_t{HM_QUIT});
  // Other messages go to the window first; the quit comes when nothing else waits.
  HostPostQuit(0);
  HostMessage move = Message(HM_MOUSEMOVE, 7, 8);
  HostPostMessage(move);
  EXPECT_EQ(PumpMessage(), 0);
  EXPECT_EQ(Input.RawMouseX, 7);
  EXPECT_EQ(PumpMessage(), 1);
}

TEST_F(WindowProcTest, IsPointInWindow) {
  EXPECT_EQ(IsPointInWindow(0, 0, 0), 0);
  OpenWindow(0);
  EXPECT_EQ(IsPointInWindow(1, 0, 0), 1);
  EXPECT_EQ(IsPointInWindow(1, -4, -28), 1);  // the frame's corner: edges count
  EXPECT_EQ(IsPointInWindow(1, 644, 484), 1);
  EXPECT_EQ(IsPointInWindow(1, 645, 100), 0);
  EXPECT_EQ(IsPointInWindow(1, 100, -29), 0);
  EXPECT_EQ(IsPointInWindow(0, 10, 10), 0);
}

}  // namespace
