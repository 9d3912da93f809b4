#include <gtest/gtest.h>

#include <cstring>

#include "core/diagnostics.h"
#include "core/options.h"
#include "tests/fixtures/expect_fatal.h"
#include "tests/fixtures/temp_folder.h"

namespace {

struct DiagnosticsTest : ::testing::Test {
  void SetUp() override {
    ResetOptions();
    ResetDiagnostics();
  }
};

TEST_F(DiagnosticsTest, TwoLinesTakeTwoEntries) {
  ReportError("first\nsecond\n");
  EXPECT_EQ(GetErrorRingIndex(), 2);
  EXPECT_STREQ(GetErrorLine(1), "first");
  EXPECT_STREQ(GetErrorLine(2), "second");
}

TEST_F(DiagnosticsTest, EmptyMiddleLineKeepsItsEntry) {
  ReportError("a\n\nlast");
  EXPECT_EQ(GetErrorRingIndex(), 3);
  EXPECT_STREQ(GetErrorLine(1), "a");
  EXPECT_STREQ(GetErrorLine(2), "");
  EXPECT_STREQ(GetErrorLine(3), "last");
}

TEST_F(DiagnosticsTest, EleventhErrorOverwritesTheFirst) {
  for (int i = 0; i < 11; ++i) ReportError("e%d", i);
  // The first went to entry 1, the eleventh wraps to entry 1 again.
  EXPECT_EQ(GetErrorRingIndex(), 1);
  EXPECT_STREQ(GetErrorLine(1), "e10");
  EXPECT_STREQ(GetErrorLine(2), "e1");
}

TEST_F(DiagnosticsTest, LineLastsFiveHundredReads) {
  ReportError("x");
  EXPECT_EQ(GetErrorLine(10), nullptr);
  EXPECT_EQ(GetErrorLine(-1), nullptr);
  for (int i = 0; i < 500; ++i) ASSERT_STREQ(GetErrorLine(1), "x") << i;
  EXPECT_STREQ(GetErrorLine(1), "");
}

TEST_F(DiagnosticsTest, LogWithoutStreamOrAboveLevelDoesNothing) {
  Options.loglevel = 5;
  Log(LOG_ERROR, "hello");
  EXPECT_STREQ(GetLastLogLine(), "");
  TempFolder folder;
  ASSERT_TRUE(OpenLogFile((folder / "log.txt").c_str()));
  Options.loglevel = 1;
  Log(LOG_ERROR, "hidden");
  EXPECT_STREQ(GetLastLogLine(), "");
  Log(LOG_FATAL, "shown %d", 7);
  EXPECT_STREQ(GetLastLogLine(), "shown 7");
  ResetDiagnostics();
}

TEST(DiagnosticsDeathTest, FatalPrintsAndExitsWithOne) {
  EXPECT_FATAL(Fatal("Cannot open file %s.", "data.adb"), "Cannot open file data.adb.");
}

TEST(Diagnostics, FpuDescriptionNamesExtendedPrecision) {
  char buf[1000];
  DescribeFpuControlWord(buf, sizeof buf);
  EXPECT_NE(std::strstr(buf, "Precision: extended(64bit)"), nullptr) << buf;
  EXPECT_EQ(std::strncmp(buf, "FPU control word is set to: 0x", 30), 0);
}

}  // namespace
