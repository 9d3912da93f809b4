/*
 * Feeds text to the error ring and the log and reads it back, then checks the heap report and the
 * description of the x87 control word. The fixture's reset before each test is what lets the ring
 * tests count entries from 1. Log checks open a file in a temporary folder first, since a message
 * without a stream leaves no trace.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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
  // The newline that ends the text opens no third entry, so the index stops at 2.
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
  // Index 10 is refused and the eleventh report lands on entry 1, so the entries run from 0 to 9:
  // e8 goes to 9, e9 to 0 and e10 to 1.
  EXPECT_EQ(GetErrorLine(10), nullptr);
  EXPECT_EQ(GetErrorLine(-1), nullptr);
  // Reading uses an entry up: 500 reads return the text, and the next one gives an empty string,
  // not the null of a bad index.
  for (int i = 0; i < 500; ++i) ASSERT_STREQ(GetErrorLine(1), "x") << i;
  EXPECT_STREQ(GetErrorLine(1), "");
}

TEST_F(DiagnosticsTest, LogWithoutStreamOrAboveLevelDoesNothing) {
  // Level 5 would let an error through, so the empty last line here comes from the missing stream
  // alone.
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

// The heap description reports the figures the C library keeps and claims no check it did not
// make: no "OK" line.
TEST_F(DiagnosticsTest, HeapStatusReportsFiguresAndNoUncheckedOk) {
  TempFolder folder;
  const std::string path = folder / "log.txt";
  ASSERT_TRUE(OpenLogFile(path.c_str()));
  Options.loglevel = 4;
  LogHeapStatus();
  ClearLogHandle();
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char line[256];
  while (std::fgets(line, sizeof line, f)) text += line;
  std::fclose(f);
  // A reverse search limited to position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(text.rfind("Heap status:\n  heap ", 0), 0u) << text;
  EXPECT_NE(text.find(" in use, "), std::string::npos) << text;
  EXPECT_EQ(text.find("OK"), std::string::npos) << text;
  EXPECT_NE(text.find("not checked"), std::string::npos) << text;
}

#if defined(__x86_64__) || defined(__i386__)
// The start-up's description sets the x87 precision field to 3 and keeps the other fields; the
// words and names are the bit fields' (precision bits 8-9, rounding 10-11, masks 0-5).
TEST(Diagnostics, FpuDescriptionSetsExtendedPrecision) {
  // The control word outlives the test, so it is saved here and loaded again at the end. The loop
  // uses EXPECT, not ASSERT, so that a mismatch still reaches the restore.
  uint16_t saved = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(saved));
  struct Case {
    uint16_t before;
    const char* text;
  } cases[] = {
      {0x027F, "FPU control word is set to: 0x037f, that means:\nPrecision: extended(64bit)\n"
               "Rounding: round to nearest (even)\nException masks: 3f\n"},
      {0x067F, "FPU control word is set to: 0x077f, that means:\nPrecision: extended(64bit)\n"
               "Rounding: round down\nException masks: 3f\n"},
      {0x0C7F, "FPU control word is set to: 0x0f7f, that means:\nPrecision: extended(64bit)\n"
               "Rounding: round toward zero\nException masks: 3f\n"},
  };
  // In 0x067F the precision field is 2 and the rounding field 1 (down). Setting precision to 3
  // gives 0x077F with rounding unchanged.
  for (const Case& c : cases) {
    uint16_t cw = c.before;
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
    char buf[1000];
    DescribeFpuControlWord(buf, sizeof buf);
    EXPECT_STREQ(buf, c.text);
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    EXPECT_EQ(cw, c.before | 0x300);  // left so for the rest of the run
  }
  __asm__ __volatile__("fldcw %0" : : "m"(saved));
}
#endif

}  // namespace
