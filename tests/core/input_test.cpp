/*
 * Drives the event ring, the handler trees, the hot keys, the exchange of tools and the text input
 * without any device. A test writes a scan code or key into Input, dispatches a root or passes an
 * event on, and then compares the drained events, the gate's flags or the text buffer. All of
 * these are global state, so the fixture resets input, gate and key bindings before each test.
 * Handler nodes are locals that the roots only point to, so they must stay alive while a root is
 * dispatched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/input.h"
#include "core/keys.h"
#include "platform/os_services.h"
#include "scenes/input_gate.h"
#include "tests/fixtures/expect_fatal.h"

namespace {

struct InputTest : ::testing::Test {
  void SetUp() override {
    ResetInputState();
    ResetInputGate();
    ResetKeyBindings();
  }
  // Takes events, oldest first, until none is left. This also makes room in the three-entry ring
  // for the next step of a test.
  std::vector<InputEvent> Drain() {
    std::vector<InputEvent> out;
    InputEvent ev;
    while (PopEvent(&ev)) out.push_back(ev);
    return out;
  }
};

TEST_F(InputTest, RingKeepsThreeAndDropsTheFourth) {
  // The fourth post is lost and does not push out the oldest: types 1, 2 and 3 remain.
  for (uint32_t i = 1; i <= 4; ++i) PostEvent(i, static_cast<int32_t>(i), 0, 0);
  auto evs = Drain();
  ASSERT_EQ(evs.size(), 3u);
  EXPECT_EQ(evs[0].type, 1u);
  EXPECT_EQ(evs[2].type, 3u);
  // After draining, the ring wraps and takes three again.
  for (uint32_t i = 5; i <= 7; ++i) PostEvent(i, 0, 0, 0);
  EXPECT_EQ(Drain().size(), 3u);
}

// Counts the calls of each action. The counters are shared between tests, so a test that reads
// them clears them first.
int g_calls[3];
int32_t Yes() { return 1; }
int32_t No() { return 0; }
// The comma counts the call and then returns 10. Each action has its own result, so the value from
// the dispatch tells which one ran.
int32_t Act0() { return ++g_calls[0], 10; }
int32_t Act1() { return ++g_calls[1], 11; }

TEST_F(InputTest, NewestChildIsTriedFirstAndOnlyTheFirstMatchActs) {
  std::memset(g_calls, 0, sizeof g_calls);
  HandlerNode older = {Yes, Act0, nullptr, nullptr};
  HandlerNode newer = {Yes, Act1, nullptr, nullptr};
  HandlerNode refusing = {No, Act0, nullptr, nullptr};
  HandlerNode* root = GetInputRoot(ROOT_LEFT);
  // The nodes are tried in reverse order of adding: the refusing one says no, the newer one acts
  // and returns 11, and the older one never acts although it would accept.
  AddInputHandler(&older, root);
  AddInputHandler(&newer, root);
  AddInputHandler(&refusing, root);
  EXPECT_EQ(DispatchInput(root), 11);
  EXPECT_EQ(g_calls[1], 1);
  EXPECT_EQ(g_calls[0], 0);
}

TEST_F(InputTest, NodeWithoutActionPassesToItsChildren) {
  std::memset(g_calls, 0, sizeof g_calls);
  HandlerNode child = {Yes, Act0, nullptr, nullptr};
  HandlerNode group = {Yes, nullptr, nullptr, nullptr};
  // The group accepts but has no action of its own, so the dispatch goes on to its child and
  // returns the child's 10.
  AddInputHandler(&child, &group);
  AddInputHandler(&group, GetInputRoot(ROOT_RIGHT));
  EXPECT_EQ(DispatchInput(GetInputRoot(ROOT_RIGHT)), 10);
  // No child wants it: result 1.
  HandlerNode lone = {No, Act0, nullptr, nullptr};
  AddInputHandler(&lone, GetInputRoot(ROOT_MIDDLE));
  EXPECT_EQ(DispatchInput(GetInputRoot(ROOT_MIDDLE)), 1);
}

TEST_F(InputTest, KeyWithoutKeyboardHandlerPostsOnlyARawKey) {
  InstallHotKeys();
  // Without the handler, ESCAPE is neither matched against the quit key nor posted as a key at the
  // mouse; the raw key is the only event.
  RemoveKeyboardHandler();
  Input.LastScanCode = 1;  // ESCAPE, the quit key
  DispatchInput(GetInputRoot(ROOT_KEYBOARD));
  auto evs = Drain();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].type, static_cast<uint32_t>(EV_RAW_KEY));
  EXPECT_EQ(evs[0].key, 1u);
  EXPECT_EQ(InputGate.QuitRequested, 0);
}

TEST_F(InputTest, KeyAtMouseIsPostedOnlyWhileNoToolIsActive) {
  InstallHotKeys();
  Input.MouseX = 12;
  Input.MouseY = 34;
  Input.LastScanCode = 30;  // A: no hot key
  DispatchInput(GetInputRoot(ROOT_KEYBOARD));
  auto evs = Drain();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].type, static_cast<uint32_t>(EV_KEY_AT_MOUSE));
  EXPECT_EQ(evs[0].x, 12);
  EXPECT_EQ(evs[0].y, 34);
  // A frame hook alone, even an empty one, counts as an active tool.
  SetToolHooks([] {}, nullptr);
  DispatchInput(GetInputRoot(ROOT_KEYBOARD));
  EXPECT_TRUE(Drain().empty());
}

TEST_F(InputTest, GrabIsTriedBeforeQuitAndQuitNeedsTheUser) {
  InstallHotKeys();
  Input.LastScanCode = 1;
  DispatchInput(GetInputRoot(ROOT_KEYBOARD));
  EXPECT_EQ(InputGate.QuitRequested, 1);
  // Empties the ring so that old events do not add to the count of two expected at the end.
  Drain();

  InputGate.QuitRequested = 0;
  // The quit key still matches, but the request is not raised while the user is disabled.
  InputGate.user_enabled = 0;
  DispatchInput(GetInputRoot(ROOT_KEYBOARD));
  EXPECT_EQ(InputGate.QuitRequested, 0);
  Drain();

  // Both bindings on the same key: only the grab acts.
  InputGate.user_enabled = 1;
  ASSERT_EQ(SetKeyBinding(KB_GRAB, "ESCAPE"), 1);
  DispatchInput(GetInputRoot(ROOT_KEYBOARD));
  auto evs = Drain();
  // Two events come from one key press, the grab being the second. The quit flag stays 0 because
  // the matching ends with the grab.
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[1].type, static_cast<uint32_t>(EV_GRAB));
  EXPECT_EQ(InputGate.QuitRequested, 0);
}

TEST_F(InputTest, UnboundHotKeySlotsMatchNoKey) {
  InstallHotKeys();
  // Zero marks an unbound slot and is also the scan code of an unnamed key. A plain comparison
  // would make such a key trigger quit or grab.
  KeyBindings[KB_QUIT] = 0;  // grab is unbound by default
  Input.LastScanCode = 0;    // a key the host could not name
  DispatchInput(GetInputRoot(ROOT_KEYBOARD));
  auto evs = Drain();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].type, static_cast<uint32_t>(EV_KEY_AT_MOUSE));
  EXPECT_EQ(InputGate.QuitRequested, 0);
}

void FrameHook() {}
void EventHook(InputEvent*) {}

TEST_F(InputTest, RemoveAndInstallToolRestoresListsAndHooks) {
  HandlerNode a = {Yes, Act0, nullptr, nullptr}, b = {Yes, Act1, nullptr, nullptr};
  AddInputHandler(&a, GetInputRoot(ROOT_LEFT));
  AddInputHandler(&b, GetInputRoot(ROOT_KEYBOARD));
  SetToolHooks(FrameHook, EventHook);
  Tool saved{};
  // Moves the handler lists and both hooks into the saved tool and leaves the roots empty, so the
  // same nodes can be put back afterwards.
  RemoveTool(&saved);
  EXPECT_TRUE(IsNoToolActive());
  for (int i = 0; i < INPUT_ROOT_COUNT; ++i) EXPECT_EQ(GetInputRoot(i)->firstChild, nullptr);
  InstallTool(&saved);
  EXPECT_EQ(GetInputRoot(ROOT_LEFT)->firstChild, &a);
  EXPECT_EQ(GetInputRoot(ROOT_KEYBOARD)->firstChild, &b);
  EXPECT_EQ(Input.frameHook, &FrameHook);
  EXPECT_EQ(Input.eventHook, &EventHook);
}

TEST(InputDeathTest, NullToolIsFatal) {
  EXPECT_FATAL(RemoveTool(nullptr), "");
  EXPECT_FATAL(InstallTool(nullptr), "");
}

TEST_F(InputTest, KeyWithoutCharacterYieldsZeroThenItsScanCode) {
  // The scan code sits in the high byte and the character in the low one: 59 * 256 = 0x3B00 has
  // character 0. The first read returns that 0 and keeps the key pending, the second returns 59
  // and clears it.
  Input.LastKey = 59 * 256;  // F1
  EXPECT_EQ(IsKeyAvailable(), 1);
  EXPECT_EQ(GetKeyChar(), 0);
  EXPECT_EQ(IsKeyAvailable(), 1);
  EXPECT_EQ(GetKeyChar(), 59);
  EXPECT_EQ(IsKeyAvailable(), 0);
}

// The text input, driven as the frame drives it: one key, one raw-key event.
struct TextInputTest : InputTest {
  void Start(const char* preset) {
    // The preset must be in the buffer before the start, which takes its text from there.
    std::snprintf(GetTextInputBuffer(), TEXT_INPUT_SIZE, "%s", preset);
    StartTextInput();
  }
  void Type(int ch, int scan = 30) {
    // Packs the key as LastKey expects it: 'x' (120) with scan code 30 gives 30 * 256 + 120 =
    // 7800. The mask keeps a negative character value from changing the scan byte.
    Input.LastKey = static_cast<uint16_t>(scan * 256 + (ch & 0xFF));
    InputEvent ev{EV_RAW_KEY, 0, 0, static_cast<uint32_t>(scan)};
    PassEventToTool(&ev);
  }
  std::string Text() const {  // the text without the cursor mark
    std::string s;
    for (int i = 0; i < TEXT_INPUT_SIZE && Input.TextInputBuffer[i]; ++i)
      if (Input.TextInputBuffer[i] != TEXT_CURSOR_MARK) s += Input.TextInputBuffer[i];
    return s;
  }
};

TEST_F(TextInputTest, FirstPrintableKeyReplacesThePreset) {
  Start("slot one");
  // The keyboard handler is off while text is entered, so typed keys do not act as hot keys.
  EXPECT_EQ(Input.KeyboardHandlerInstalled, 0);
  Type('x');
  Type('y');
  EXPECT_EQ(Text(), "xy");
  EXPECT_EQ(Input.TextInputCursor, 2);
  EXPECT_EQ(Input.TextInputBuffer[2], TEXT_CURSOR_MARK);
}

TEST_F(TextInputTest, BackspaceFirstClearsThePreset) {
  Start("slot one");
  Type(8, 14);
  EXPECT_EQ(Text(), "");
  Type('a');
  Type('b');
  // Once typing has begun, backspace removes one character and no longer the whole text: "ab"
  // becomes "a".
  Type(8, 14);
  EXPECT_EQ(Text(), "a");
}

// Enter and Escape end the input with one EV_TEXT_DONE, which the next frame takes and answers
// with the done callback, the text as it was left.
TEST_F(TextInputTest, EnterKeepsAndEscapeEmptiesTheText) {
  // The callback is a lambda without captures and can reach only static variables. They outlive
  // the test, hence the explicit zero below.
  static int done;
  static std::string textAtDone;
  done = 0;
  Input.TextInputDoneCallback = [] {
    ++done;
    textAtDone = Input.TextInputBuffer;
  };
  ResetFrameLoop();
  FrameLoop.FrameClock = GetPerfCounter();
  struct Case {
    int character, scan;
    const char* text;
  } cases[] = {{13, 28, "!"}, {27, 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    Start("name");
    Type('!');  // replaces the preset
    Type(c.character, c.scan);
    // Compares the raw buffer, not Text(), so a cursor mark left behind would fail the test.
    EXPECT_EQ(std::string(Input.TextInputBuffer), c.text);
    EXPECT_EQ(Input.KeyboardHandlerInstalled, 1);
    const int before = done;
    FrameTick();
    EXPECT_EQ(done, before + 1);
    EXPECT_EQ(textAtDone, c.text);
    FrameTick();  // nothing more follows
    EXPECT_EQ(done, before + 1);
    EXPECT_TRUE(Drain().empty());
  }
  EXPECT_EQ(done, 2);
}

TEST_F(TextInputTest, TextStaysTerminatedAtItsLimitAndTheMarkCannotBeTyped) {
  Start("");
  // More keys than the buffer holds; the surplus ones are dropped.
  for (int i = 0; i < 1200; ++i) Type('a' + i % 26);
  Type(TEXT_CURSOR_MARK);
  std::string text = Text();
  // The buffer keeps its terminating zero and the mark at every length.
  EXPECT_EQ(text.size(), static_cast<size_t>(TEXT_INPUT_SIZE - 2));
  // A text of n characters has its mark at n and its zero at n + 1, so n can be at most
  // TEXT_INPUT_SIZE - 2.
  EXPECT_EQ(Input.TextInputBuffer[TEXT_INPUT_SIZE - 2], TEXT_CURSOR_MARK);
  EXPECT_EQ(Input.TextInputBuffer[TEXT_INPUT_SIZE - 1], 0);
  EXPECT_EQ(text.find(TEXT_CURSOR_MARK), std::string::npos);
}

}  // namespace
