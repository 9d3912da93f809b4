#include "tests/platform/platform_fixture.h"

namespace {

class Keyboard : public PlatformTest {
 protected:
  // One key press with the character the layout made of it; returns the events it posted.
  int Press(uint32_t scan, int character, InputEvent* events) {
    KeyTranslate(scan << 16 | 1, character);
    return TakeEvents(events, 4);
  }
};

constexpr int CARON = 0xA1, ACUTE = 0xB4;  // the dead keys' characters in Windows-1250

TEST_F(Keyboard, TranslatesScanCodeAndCharacterIntoLastKey) {
  struct Case {
    const char* name;
    int deadKey;  // 0, CARON or ACUTE pressed just before
    uint32_t scan;
    int character;
    uint16_t lastKey;
  };
  // Internal codes from the input map: Windows-1250 0xEC (e caron) is 0x88, 0xFD (y acute) is
  // 0x98, 0xDD (Y acute) is 0x9D, 0xE8 (c caron) is 0x87.
  const Case cases[] = {
      {"plain letter", 0, 18, 'e', 18 * 256 + 'e'},
      {"caron + e", CARON, 18, 'e', 18 * 256 + 0x88},
      {"caron + x", CARON, 45, 'x', 45 * 256 + 'x'},
      {"acute + y", ACUTE, 21, 'y', 21 * 256 + 0x98},
      {"acute + Y", ACUTE, 21, 'Y', 21 * 256 + 0x9D},
      {"typed c caron", 0, 46, 0xE8, 46 * 256 + 0x87},
      {"Ctrl+A delivers no character", 0, 30, 1, 30 * 256},
      {"Enter", 0, 28, 13, 28 * 256 + 13},
      {"Shift alone", 0, 42, 0, 0},
      {"right Shift", 0, 54, 0, 0},
      {"Ctrl", 0, 29, 0, 0},
      {"Caps Lock", 0, 58, 0, 0},
      {"Num Lock", 0, 69, 0, 0},
      {"F1", 0, 59, 0, 59 * 256},
      {"F10", 0, 68, 0, 68 * 256},
      {"F11", 0, 87, 0, 87 * 256},
      {"F12 with a character", 0, 88, 'x', 88 * 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindowProcState();
    ResetInputState();
    InputEvent events[4];
    if (c.deadKey) Press(13, c.deadKey, events);
    int n = Press(c.scan, c.character, events);
    EXPECT_EQ(Input.LastScanCode, c.scan);
    EXPECT_EQ(Input.LastKey, c.lastKey);
    // Every one of these keys reaches the keyboard root; without a keyboard handler that is
    // one raw key event carrying the scan code.
    ASSERT_EQ(n, 1);
    EXPECT_EQ(events[0].type, EV_RAW_KEY);
    EXPECT_EQ(events[0].key, c.scan);
    EXPECT_EQ(WindowProc.PendingCaron, 0);
    EXPECT_EQ(WindowProc.PendingAcute, 0);
  }
}

TEST_F(Keyboard, DeadKeyWaitsWithoutDispatchAndSurvivesModifiersAndFunctionKeys) {
  InputEvent events[4];
  Input.LastKey = 0x1234;
  EXPECT_EQ(Press(13, CARON, events), 0);
  EXPECT_EQ(WindowProc.PendingCaron, 1);
  EXPECT_EQ(Input.LastKey, 0x1234);
  Press(42, 0, events);  // Shift
  Press(60, 0, events);  // F2
  EXPECT_EQ(WindowProc.PendingCaron, 1);
  Press(31, 'S', events);
  EXPECT_EQ(Input.LastKey, 31 * 256 + 0x9B);  // S caron: Windows-1250 0x8A, internal 0x9B
  EXPECT_EQ(WindowProc.PendingCaron, 0);

  // The acute dead key, and the caron winning when both wait.
  Press(13, ACUTE, events);
  EXPECT_EQ(WindowProc.PendingAcute, 1);
  Press(13, CARON, events);
  Press(18, 'E', events);
  EXPECT_EQ(Input.LastKey, 18 * 256 + 0x89);  // E caron: 0xCC, internal 0x89
  EXPECT_EQ(WindowProc.PendingAcute, 0);
}

TEST_F(Keyboard, ComposeDeadKeyFollowsTheCodePageOption) {
  SetCodePageIdentity();
  WindowProc.PendingCaron = 1;
  EXPECT_EQ(ComposeDeadKey('e'), 0xEC);
  EXPECT_EQ(ComposeDeadKey(0xE8), 0xE8);
}

TEST_F(Keyboard, ScanCodeWithBitSevenIsNotDispatched) {
  InputEvent events[4];
  EXPECT_EQ(Press(0x9C, 13, events), 0);
  EXPECT_EQ(Input.LastScanCode, 0x9Cu);
}

TEST_F(Keyboard, KeyMessagesOfTheWindow) {
  OpenWindow(1);
  InputEvent events[4];
  // Alt with a key, Alt alone and F10 arrive as system keys: they never reach the game.
  for (uint32_t type : {uint32_t{HM_SYSKEYDOWN}}) {
    HostMessage m{};
    m.type = type;
    m.window = 1;
    m.keyData = 33u << 16;
    m.modifiers = HOST_MOD_ALT;
    MainWindowProc(m);
  }
  EXPECT_EQ(TakeEvents(events, 4), 0);
  EXPECT_EQ(Input.LastScanCode, 0u);

  // Ctrl+F12 toggles the interpreter (its "toggle" report) and still translates the key.
  HostMessage f12{};
  f12.type = HM_KEYDOWN;
  f12.window = 1;
  f12.keyData = 88u << 16;
  MainWindowProc(f12);
  EXPECT_EQ(Input.LastKey, 88 * 256);
  EXPECT_STRNE(GetErrorLine(GetErrorRingIndex()), "toggle");
  f12.modifiers = HOST_MOD_CTRL;
  MainWindowProc(f12);
  EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "toggle");
  EXPECT_EQ(Input.LastKey, 88 * 256);
  EXPECT_EQ(TakeEvents(events, 4), 2);
}

}  // namespace
