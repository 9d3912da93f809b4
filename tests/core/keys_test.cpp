/*
 * Checks the lookup from key names to scan codes, the slots that hold those codes, and the
 * keywords that let a definition line fill a slot. SetKeyBinding looks a name up and stores its
 * code, and ParseDefinitionLine reaches the same slots through registered keywords. Bindings,
 * options and the keyword list are global, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/keys.h"
#include "core/keywords.h"
#include "core/options.h"

namespace {

struct KeysTest : ::testing::Test {
  void SetUp() override {
    ResetOptions();
    FreeKeywords();
    ClearKeyBindings();
  }
  void TearDown() override {
    FreeKeywords();
    ClearKeyBindings();
    ResetOptions();
  }
  // The parser takes a writable line, so the literal is copied first; text beyond 99 characters
  // would be cut.
  int Parse(const char* text) {
    char line[100];
    std::snprintf(line, sizeof line, "%s", text);
    return ParseDefinitionLine(line);
  }
};

TEST_F(KeysTest, NamesGiveScanCodes) {
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"ESCAPE", 1},  {"escape", 1},      {"1", 2},          {"0", 11},         {"NUM_5", 76},
      {"F1", 59},     {"F10", 68},        {"f4", 62},        {"SHIFT_L", 42},   {"DELETE", 83},
      {"Q", 16},      {"BKSPACE", 14},    {"GreyPlus", 78},  {"END", 79},       {"ESCAPE and more", 1},
      {"F11", -1},    {"Q1", -1},         {"", -1},          {"ESC", -1},       {"SHIFT", -1},
      {"A\xe1", -1},  {"F2;x", 60},
  };
  // Case is ignored, and a name must end at a byte that cannot continue a word: "F2;x" gives 60,
  // while "Q1" and "A" followed by 0xE1 give -1.
  for (const auto& c : cases) EXPECT_EQ(GetKeyCodeByName(c.name), c.code) << c.name;
}

TEST_F(KeysTest, EveryNameFindsItsOwnCode) {
  // No name is cut off by an earlier one ("F1" before "F10").
  for (int i = 0; i < KEY_NAME_COUNT; ++i) {
    EXPECT_LT(std::strlen(KeyNames[i]), static_cast<size_t>(KEY_NAME_SIZE));
    EXPECT_EQ(GetKeyCodeByName(KeyNames[i]), i + 1) << KeyNames[i];
  }
  EXPECT_STREQ(KeyNames[0], "ESCAPE");
  EXPECT_STREQ(KeyNames[57 - 1], "SPACE");
  EXPECT_STREQ(KeyNames[KEY_NAME_COUNT - 1], "DELETE");
}

TEST_F(KeysTest, SetKeyBindingKeepsSlotOnUnknownName) {
  EXPECT_EQ(SetKeyBinding(KB_LOAD, "F3"), 1);
  EXPECT_EQ(KeyBindings[KB_LOAD], 61u);
  EXPECT_EQ(SetKeyBinding(KB_LOAD, "F13"), 0);
  EXPECT_EQ(KeyBindings[KB_LOAD], 61u);
}

TEST_F(KeysTest, ResetKeyBindingsBindsEscapeAndTheKeywordsAreRegisteredOnce) {
  // Stale codes in two slots, one of them the last, make the clearing visible.
  KeyBindings[KB_GRAB] = 5;
  KeyBindings[KEY_BINDING_SLOTS - 1] = 5;
  Options.debugging = 0;
  ResetKeyBindings();
  EXPECT_EQ(KeywordList, nullptr);  // a reset registers nothing
  RegisterKeyBindingKeywords();
  EXPECT_EQ(KeyBindings[KB_QUIT], 1u);
  for (int i = 0; i < KEY_BINDING_SLOTS; ++i) {
    if (i != KB_QUIT) {
      ASSERT_EQ(KeyBindings[i], 0u) << i;
    }
  }
  EXPECT_EQ(Options.debugging, 1);
  // A second registration would show here as a repeated name.
  std::string names;
  for (Keyword* k = KeywordList; k; k = k->next) names += std::string(k->name) + " ";
  EXPECT_EQ(names, "debugging grab quit ");

  // F11 is no known key, so the line is refused and the slot keeps 1.
  EXPECT_EQ(Parse("quit = F11"), 0);
  EXPECT_EQ(KeyBindings[KB_QUIT], 1u);
  EXPECT_EQ(Parse("QUIT=f4 ; alt-f4 feel"), 1);
  EXPECT_EQ(KeyBindings[KB_QUIT], 62u);
  EXPECT_EQ(Parse("grab=SHIFT_L"), 1);
  EXPECT_EQ(KeyBindings[KB_GRAB], 42u);
  EXPECT_EQ(Parse("grab=nothing"), 0);
  EXPECT_EQ(KeyBindings[KB_GRAB], 42u);
  EXPECT_EQ(Parse("debugging=0x10"), 1);
  EXPECT_EQ(Options.debugging, 16);
}

}  // namespace
