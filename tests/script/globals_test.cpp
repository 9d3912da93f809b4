// Global variables: the case-blind sorted index, numbers, the 10,000 limit and the save record.
#include <cstring>
#include <vector>

#include "core/diagnostics.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include <gtest/gtest.h>

namespace {

// Checks the table of global script variables: each has a fixed number, its place in order of
// creation, and is found by name through a separate index sorted without regard to case. The table
// outlives a test, so the fixture clears it first and numbering starts at 0. Tests add names and
// read values back by number; the save tests work on raw bytes built by hand, whose count may
// disagree with the entries behind it.
struct GlobalsTest : ::testing::Test {
  void SetUp() override {
    ResetDiagnostics();
    ResetInterpreter();
    ClearGlobalVars();
  }
  // Builds a record as bytes: a 4-byte count, lowest byte first, then 36 bytes a variable. The
  // count is passed separately so that a test can make it lie.
  static std::vector<uint8_t> RecordOf(const std::vector<std::pair<const char*, int32_t>>& vars, uint32_t count) {
    std::vector<uint8_t> r;
    for (int k = 0; k < 4; ++k) r.push_back(static_cast<uint8_t>(count >> (8 * k)));
    for (const auto& [name, value] : vars) {
      char field[GLOBAL_NAME_SIZE] = {};
      // A name that fills the field leaves no closing zero, which the loading test depends on.
      std::memcpy(field, name, std::min(std::strlen(name), sizeof field));
      r.insert(r.end(), field, field + sizeof field);
      for (int k = 0; k < 4; ++k) r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * k)));
    }
    return r;
  }
};

TEST_F(GlobalsTest, NamesIgnoreCaseAndNumbersFollowCreation) {
  int key = AddGlobalVar("Key");
  EXPECT_EQ(key, 0);
  EXPECT_EQ(FindGlobalVar("KEY"), 0);
  EXPECT_EQ(AddGlobalVar("kEy"), 0);
  EXPECT_EQ(AddGlobalVar("door"), 1);
  EXPECT_EQ(GetGlobalVarCount(), 2);
  EXPECT_STREQ(GetGlobalVarRecord(0)->name, "Key");  // the first spelling stays
  EXPECT_EQ(FindGlobalVar("nothing"), -1);
}

TEST_F(GlobalsTest, IndexOrderMapsCaseFirst) {
  // The creation numbers are aa 0, B 1, a_b 2, a 3, Ab 4, so no slot equals its name's number by
  // chance. Folding to upper case would put '_' after the letters and give a, aa, Ab, a_b, B.
  for (const char* n : {"aa", "B", "a_b", "a", "Ab"}) AddGlobalVar(n);
  // Expected order by lower-case bytes: a, a_b, aa, ab, b.
  const char* order[] = {"a", "a_b", "aa", "Ab", "B"};
  for (int i = 0; i < 5; ++i) {
    int found = 0;
    EXPECT_EQ(FindGlobalVarSlot(order[i], &found), i) << order[i];
    EXPECT_EQ(found, 1);
  }
  // Starts at 1 so that the call has to write 0. The slot returned for a missing name is the place
  // it would take in the order.
  int found = 1;
  EXPECT_EQ(FindGlobalVarSlot("a`", &found), 2);  // '`' sorts after '_' and before 'a'

  EXPECT_EQ(found, 0);
}

TEST_F(GlobalsTest, ValuesByNumberIgnoreOutOfRange) {
  int n = AddGlobalVar("x");
  SetGlobalVarValue(n, 42);
  SetGlobalVarValue(5, 9);
  SetGlobalVarValue(-1, 9);
  EXPECT_EQ(GetGlobalVarValue(n), 42);
  EXPECT_EQ(GetGlobalVarValue(5), 0);
  EXPECT_EQ(GetGlobalVarValue(-1), 0);
  EXPECT_EQ(GetGlobalVarRecord(1), nullptr);
}

TEST_F(GlobalsTest, ClearStartsAtRecordZeroAgain) {
  AddGlobalVar("a");
  AddGlobalVar("b");
  ClearGlobalVars();
  EXPECT_EQ(FindGlobalVar("a"), -1);
  EXPECT_EQ(AddGlobalVar("c"), 0);
}

TEST_F(GlobalsTest, TableHoldsTenThousand) {
  char name[16];
  for (int i = 0; i < MAX_GLOBAL_VARS; ++i) {
    // 7919 shares no factor with 10,000, so the remainders take every value once: 0, 7919, 5838
    // and so on. No name repeats.
    std::snprintf(name, sizeof name, "v%05d", (i * 7919) % MAX_GLOBAL_VARS);  // created out of order
    ASSERT_EQ(AddGlobalVar(name), i);
  }
  EXPECT_EQ(AddGlobalVar("one_more"), -1);
  // A full table still gives the number of an existing name, so writing it works.
  EXPECT_EQ(AddGlobalVar("v00007"), FindGlobalVar("V00007"));
  for (int i = 0; i < MAX_GLOBAL_VARS; i += 997) {
    std::snprintf(name, sizeof name, "v%05d", (i * 7919) % MAX_GLOBAL_VARS);
    EXPECT_EQ(FindGlobalVar(name), i);
  }
}

TEST_F(GlobalsTest, LongNamesAreRefused) {
  EXPECT_EQ(AddGlobalVar("abcdefghijklmnopqrstuvwxyz012345"), -1);
  EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "Too long ident: abcdefghijklmnopqrstuvwxyz012345");
  EXPECT_EQ(GetGlobalVarCount(), 0);
  EXPECT_GE(AddGlobalVar("abcdefghijklmnopqrstuvwxyz01234"), 0);
}

TEST_F(GlobalsTest, SaveRecordRoundTrip) {
  SetGlobalVarValue(AddGlobalVar("zeta"), -5);
  SetGlobalVarValue(AddGlobalVar("Alpha"), 7);
  std::vector<uint8_t> r(GetGlobalVarsRecordSize());
  ASSERT_EQ(r.size(), 4u + 2 * 36);
  ASSERT_EQ(EncodeGlobalVars(r.data(), r.size()), r.size());
  // Entries follow creation, not the index: zeta stays first although Alpha sorts before it.
  EXPECT_EQ(r, RecordOf({{"zeta", -5}, {"Alpha", 7}}, 2));
  ClearGlobalVars();
  ASSERT_EQ(DecodeGlobalVars(r.data(), r.size()), 1);
  EXPECT_EQ(FindGlobalVar("ALPHA"), 1);
  EXPECT_EQ(GetGlobalVarValue(0), -5);
  EXPECT_EQ(AddGlobalVar("beta"), 2);
}

TEST_F(GlobalsTest, LoadedRecordIsBoundedAndTerminated) {
  // The count says 20000 but the record holds three; one name fills its field without a
  // zero; one name repeats another.
  std::vector<uint8_t> r = RecordOf({{"b", 1}, {"abcdefghijklmnopqrstuvwxyz0123456789", 2}, {"B", 3}}, 20000);
  // The bytes behind the count hold 108 / 36 = 3 whole entries, which caps the 20000.
  ASSERT_EQ(DecodeGlobalVars(r.data(), r.size()), 1);
  EXPECT_EQ(GetGlobalVarCount(), 3);
  // The field's last byte becomes the zero, so 32 stored characters shrink to 31.
  EXPECT_EQ(std::strlen(GetGlobalVarRecord(1)->name), 31u);
  EXPECT_EQ(FindGlobalVar("abcdefghijklmnopqrstuvwxyz01234"), 1);
  EXPECT_EQ(FindGlobalVar("b"), 0);  // the repeated name stays out of the index
  EXPECT_EQ(GetGlobalVarValue(2), 3);
  // New numbers follow the record count of 3, not the two names in the index.
  EXPECT_EQ(AddGlobalVar("c"), 3);
  EXPECT_EQ(FindGlobalVar("c"), 3);
  const uint8_t shortRecord[3] = {1, 0, 0};
  EXPECT_EQ(DecodeGlobalVars(shortRecord, sizeof shortRecord), 0);
}

TEST_F(GlobalsTest, CountAboveTheLimitLoadsTenThousand) {
  std::vector<std::pair<const char*, int32_t>> vars;
  std::vector<std::string> names;
  for (int i = 0; i < MAX_GLOBAL_VARS + 5; ++i) names.push_back("n" + std::to_string(i));
  // Pointers are taken only once names has stopped growing, since a reallocation would leave them
  // dangling.
  for (const std::string& n : names) vars.push_back({n.c_str(), 1});
  std::vector<uint8_t> r = RecordOf(vars, MAX_GLOBAL_VARS + 5);
  ASSERT_EQ(DecodeGlobalVars(r.data(), r.size()), 1);
  EXPECT_EQ(GetGlobalVarCount(), MAX_GLOBAL_VARS);
  EXPECT_EQ(FindGlobalVar("n10000"), -1);
}

}  // namespace
