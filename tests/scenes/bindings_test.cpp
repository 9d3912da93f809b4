// Input bindings: the keywords, their defaults, and the events the binding nodes post.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/input.h"
#include "core/keys.h"
#include "core/keywords.h"
#include "scenes/bindings.h"
#include "scenes/input_gate.h"

namespace {

// Definition lines go through the keyword parser and input roots are dispatched directly, so the
// bindings are checked without a window or host messages. Whatever a dispatch leaves in the event
// queue is flattened into a string, which lets one comparison cover the type, position, number and
// order of the events. The state involved is global, so the fixture resets it before each test.
constexpr uint32_t F2 = 60, F3 = 61, F5 = 63;

struct BindingsTest : ::testing::Test {
  void SetUp() override {
    ResetInputState();
    FreeKeywords();
    ClearKeyBindings();
    ResetUserBindings();
    ResetInputGate();
    RegisterUserBindings();
    Input.KeyboardHandlerInstalled = 1;
  }
  void TearDown() override { FreeKeywords(); }
  static int Line(const char* text) {
    // The parser gets a writable copy of the literal, cut to 249 characters if longer.
    char line[250];
    std::snprintf(line, sizeof line, "%s", text);
    return ParseDefinitionLine(line);
  }
  // The events one dispatch to a root posts, as "type@x,y" words.
  static std::string Dispatch(int root) {
    // Leftovers from an earlier dispatch would otherwise show up in this result.
    ClearEventQueue();
    DispatchToChildren(GetInputRoot(root));
    std::string out;
    InputEvent ev;
    while (PopEvent(&ev)) out += std::to_string(ev.type) + "@" + std::to_string(ev.x) + "," + std::to_string(ev.y) + " ";
    return out;
  }
  static std::string Key(uint32_t scan) {
    // The scan code is set directly, without key translation, so LastKey plays no part here.
    Input.LastScanCode = scan;
    return Dispatch(ROOT_KEYBOARD);
  }
};

TEST_F(BindingsTest, ClicksPostTheBoundEventAtThePointer) {
  Input.MouseX = 320;
  Input.MouseY = 240;
  const std::pair<int, const char*> roots[] = {
      {ROOT_LEFT, "3@320,240 "},         {ROOT_RIGHT, "4@320,240 "},        {ROOT_MIDDLE, "17@320,240 "},
      {ROOT_LEFT_DOUBLE, "11@320,240 "}, {ROOT_RIGHT_DOUBLE, "12@320,240 "}, {ROOT_MIDDLE_DOUBLE, "13@320,240 "},
  };
  for (auto& [root, posted] : roots) EXPECT_EQ(Dispatch(root), posted) << root;
  InputGate.user_enabled = 0;  // clicks are posted anyway: the actions check the gate
  EXPECT_EQ(Dispatch(ROOT_LEFT), "3@320,240 ");
}

TEST_F(BindingsTest, ButtonKeywordsSetBothEventsOfTheButton) {
  struct {
    const char* line;
    int root, rootDouble;
    uint32_t single, dbl;
  } cases[] = {
      {"leftbutton=M", ROOT_LEFT, ROOT_LEFT_DOUBLE, 17, 13},
      {"leftbutton=m", ROOT_LEFT, ROOT_LEFT_DOUBLE, 3, 11},  // upper case only
      {"leftbutton=X", ROOT_LEFT, ROOT_LEFT_DOUBLE, 3, 11},
      {"rightbutton=I", ROOT_RIGHT, ROOT_RIGHT_DOUBLE, 3, 11},
      {"centerbutton=U", ROOT_MIDDLE, ROOT_MIDDLE_DOUBLE, 4, 12},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Back to the defaults for each row: after "M" has set 17 and 13, the "m" row could not
    // otherwise expect 3 and 11.
    ResetUserBindings();
    // An unrecognised letter still returns 1; only the posted events show that it changed nothing.
    EXPECT_EQ(Line(c.line), 1);
    EXPECT_EQ(Dispatch(c.root), std::to_string(c.single) + "@0,0 ");
    EXPECT_EQ(Dispatch(c.rootDouble), std::to_string(c.dbl) + "@0,0 ");
  }
}

TEST_F(BindingsTest, MoveActionKeyword) {
  EXPECT_EQ(GetMoveActionSetting(), 3);
  EXPECT_EQ(Line("moveaction=Use"), 1);
  EXPECT_EQ(GetMoveActionSetting(), 4);
  EXPECT_EQ(Line("moveaction=x"), 1);
  // The unknown value keeps the 4 set just before instead of falling back to the initial 3.
  EXPECT_EQ(GetMoveActionSetting(), 4);
  EXPECT_EQ(Line("moveaction=I"), 1);
  EXPECT_EQ(GetMoveActionSetting(), 3);
}

TEST_F(BindingsTest, KeyKeywordsBindTheirSlotsAndRefuseOtherWords) {
  EXPECT_EQ(KeyBindings[KB_LOAD], F3);
  EXPECT_EQ(KeyBindings[KB_SAVE], F2);
  const std::pair<const char*, int> keywords[] = {
      {"use_key", KB_USE},   {"info_key", KB_INFO},     {"move_key", KB_MOVE},       {"testmove_key", KB_TESTMOVE},
      {"load_key", KB_LOAD}, {"save_key", KB_SAVE},     {"options_key", KB_OPTIONS}, {"inventory_key", KB_INVENTORY},
  };
  for (auto& [word, slot] : keywords) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Line((std::string(word) + "=F5").c_str()), 1);
    EXPECT_EQ(KeyBindings[slot], F5);
    // Unlike the button keywords, an unknown key name makes the line return 0, and the slot keeps
    // F5.
    EXPECT_EQ(Line((std::string(word) + "=NOKEY").c_str()), 0);
    EXPECT_EQ(KeyBindings[slot], F5);
  }
}

TEST_F(BindingsTest, LoadSaveAndOptionsKeysPostOnlyWhileTheUserIsEnabled) {
  KeyBindings[KB_OPTIONS] = F5;
  // Every key is also posted for the onkey handlers first (no tool active).
  EXPECT_EQ(Key(F3), "10@0,0 5@0,0 ");
  EXPECT_EQ(Key(F2), "10@0,0 6@0,0 ");
  EXPECT_EQ(Key(F5), "10@0,0 8@0,0 ");
  EXPECT_EQ(Key(30), "10@0,0 ");
  InputGate.user_enabled = 0;
  EXPECT_EQ(Key(F3), "10@0,0 ");
  EXPECT_EQ(Key(F2), "10@0,0 ");
  // With the gate open again, only the empty slot can explain the missing event 8 below.
  InputGate.user_enabled = 1;
  KeyBindings[KB_OPTIONS] = 0;
  EXPECT_EQ(Key(0), "10@0,0 ");  // an unbound slot matches no key
}

}  // namespace
