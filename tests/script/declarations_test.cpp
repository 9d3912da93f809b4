// Handler declarations and the process attributes that opcodes set.
#include "tests/script/script_fixture.h"

namespace {

// Runs short assembled scripts in a fresh process and checks what their opcodes leave behind:
// handler entries and tables on the screen object, attributes on the process. RunDeclarations
// builds the object, runs it up to its yield, and keeps the process in `last` so that a test can
// read both sides afterwards. Scripts passed to it must therefore end in a yield; any other result
// fails the expectation there.
struct DeclarationsTest : ScriptFixture {
  ScreenObject* RunDeclarations(const std::string& name, const std::string& code, int withCount = 0) {
    ScreenObject* o = Object(name, code, withCount);
    int i = CreateProcess(o, 0, 0);
    EXPECT_EQ(InterpretProcess(P(i)), INTERP_YIELD);
    last = P(i);
    return o;
  }
  Process* last = nullptr;
};

TEST_F(DeclarationsTest, EachHandlerRecordsItsBody) {
  ScreenObject* o = RunDeclarations("t",
      "info {\nstop\n}\nuse {\nstop\n}\nwithdefault {\nstop\n}\nmove {\nstop\n}\nthrow {\nstop\n}\n"
      "useon {\nstop\n}\ndoubleinfo {\nstop\n}\ndoubleuse {\nstop\n}\ndoublemove {\nstop\n}\nbody {\nstop\n}\n"
      "trap \"dark\" {\nstop\n}\nyield");
  // The code starts at 22 (no strings would be 22; one string "dark" moves it by 4 + 5).
  const int32_t start = 22 + 4 + 5;
  const int32_t entries[] = {o->infoEntry, o->useEntry, o->withDefaultEntry, o->moveEntry, o->throwEntry,
                             o->useonEntry, o->doubleInfoEntry, o->doubleUseEntry, o->doubleMoveEntry, o->bodyEntry};
  // With start at 31, info's stop is at 34 and use's at 38, four bytes on, up to 70 for body. The
  // order of `entries` must match the order of the declarations in the script.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(entries[k], start + 3 + k * 4) << k;  // each: opcode, len, stop
  // The ten handlers end at 71; two bytes of push and three of trap header put the trap body at
  // 76.
  EXPECT_EQ(o->trapEntry, start + 40 + 2 + 3);  // after the push of "dark"
  EXPECT_EQ(last->ip, o->trapEntry + 1 + 1);  // the yield after the trap body ran
  EXPECT_EQ(last->depth, 0);
}

TEST_F(DeclarationsTest, BodyRunsInItsOwnProcessWhenFresh) {
  ScreenObject* o = Object("t", "body {\npreinc \"ran\"\ndrop\nstop\n}\npreinc \"after\"\ndrop\nyield");
  // Set before the process runs, which is why this test does not go through RunDeclarations. The
  // body's process is expected in the slot right after the declaring one.
  o->runBody = 1;
  int i = CreateProcess(o, 0, 0);
  EXPECT_EQ(InterpretProcess(P(i)), INTERP_YIELD);
  EXPECT_EQ(GetGlobalVarValue(FindGlobalVar("ran")), 1);
  EXPECT_EQ(GetGlobalVarValue(FindGlobalVar("after")), 1);
  EXPECT_EQ(P(i + 1)->state, PS_FREE);  // the body's process ended and was freed
  o->runBody = 0;
  // Rewinding runs the same declarations again; with runBody now 0, "ran" must stay at 1.
  P(i)->ip = 0;
  EXPECT_EQ(InterpretProcess(P(i)), INTERP_YIELD);
  EXPECT_EQ(GetGlobalVarValue(FindGlobalVar("ran")), 1);  // not run again
}

// The table has room for two entries. "KEY" matches "key" without regard to case and takes no
// slot, so "oil" gets the second one; "rope" then finds the table full and is dropped without an
// interpreter error.
TEST_F(DeclarationsTest, WithTableKeepsTheFirstAndStopsWhenFull) {
  ScreenObject* o = RunDeclarations("t",
      "with \"key\" {\nstop\n}\nwith \"KEY\" {\nstop\n}\nwith \"oil\" {\nstop\n}\nwith \"rope\" {\nstop\n}\nyield", 2);
  ASSERT_NE(o->withTable, nullptr);
  EXPECT_STREQ(o->withTable[0].name, "key");
  EXPECT_STREQ(o->withTable[1].name, "oil");
  EXPECT_LT(o->withTable[0].entry, o->withTable[1].entry);
  EXPECT_EQ(GetInterpreterError(), 0);
}

// A duplicate is reported but still linked, so F1, SPACE, f1 gives the chain 59, 57, 59. The
// unknown key is reported and adds no node.
TEST_F(DeclarationsTest, OnkeyChainsNewestFirstAndReportsDuplicates) {
  ScreenObject* o = RunDeclarations("t",
      "onkey \"F1\" {\nstop\n}\nonkey \"SPACE\" {\nstop\n}\nonkey \"f1\" {\nstop\n}\nonkey \"nokey\" {\nstop\n}\nyield");
  std::vector<std::string> e = Errors();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], "Duplicate handler 'onkey f1' in object t");
  EXPECT_EQ(e[1], "Unknown key code nokey in object t.");
  ASSERT_NE(o->onKeys, nullptr);
  EXPECT_EQ(o->onKeys->scanCode, 59u);  // F1, the newest
  ASSERT_NE(o->onKeys->next, nullptr);
  EXPECT_EQ(o->onKeys->next->scanCode, 57u);  // SPACE
  ASSERT_NE(o->onKeys->next->next, nullptr);
  EXPECT_EQ(o->onKeys->next->next->scanCode, 59u);
  EXPECT_EQ(o->onKeys->next->next->next, nullptr);
}

TEST_F(DeclarationsTest, AttributesSetAndReset) {
  RunDeclarations("t",
      "setz 3\nsetcycles 4\nsetrandom 5\nsetperiodic 6\nsetvolume 150 -300\nsetxy 7 8\nsetwh 9 10\n"
      "setspeed 50\nsetdelay 12\nsetpriority 2\npreload\nsetambient\nsetresource 4 5\nsetphasevar \"phase\"\n"
      "setloop\nyield");
  const ProcessAttributes& a = last->attr;
  EXPECT_EQ(a.z, 3);
  EXPECT_EQ(a.random, 5);
  EXPECT_EQ(a.periodic, 6);
  // Volume 150 and pan -300 are clamped to 100 and -100.
  EXPECT_EQ(a.volume, 100);
  EXPECT_EQ(a.pan, -100);
  EXPECT_EQ(a.x, 7);
  EXPECT_EQ(a.y, 8);
  EXPECT_EQ(a.w, 9);
  EXPECT_EQ(a.h, 10);
  EXPECT_EQ(a.speed, 50);
  EXPECT_EQ(a.delay, 12);
  EXPECT_EQ(a.priority, 2);
  EXPECT_EQ(a.preload, 1);
  EXPECT_EQ(a.ambient, 1);
  EXPECT_EQ(a.resource, 4);
  EXPECT_EQ(a.tile, 5);
  EXPECT_EQ(a.loop, 1);
  // The later setloop replaces the 4 given by setcycles, so the order in the script matters.
  EXPECT_EQ(a.cycles, 1000000000);
  EXPECT_EQ(a.phaseVar, FindGlobalVar("phase"));
  EXPECT_EQ(GetGlobalVarValue(a.phaseVar), 0);
  last->ip = last->entry = 0;
  Object("u", "setvolume -5 40\nresetattr\nyield");
  int i = CreateProcess(FindScreenObject(screen, "u"), 0, 0);
  // Set by hand so that resetattr has a value to clear that the script itself never wrote.
  P(i)->attr.z = 77;
  InterpretProcess(P(i));
  ProcessAttributes defaults;
  // Comparing the whole structure also catches a field that resetattr leaves out.
  EXPECT_EQ(std::memcmp(&P(i)->attr, &defaults, sizeof defaults), 0);
}

TEST_F(DeclarationsTest, ColourComponentsAreMaskedAndReported) {
  struct Row { int a, b, c; int32_t colour; int reports; };
  // Red is the low byte and blue the third: 255 << 16 is 16711680. Components keep their low eight
  // bits, so 300 becomes 44, -1 becomes 255 and 256 becomes 0, with one report for each component
  // out of range.
  const Row rows[] = {{255, 0, 0, 255, 0}, {0, 0, 255, 16711680, 0}, {300, 0, 0, 44, 1}, {-1, 256, 0, 255, 2}};
  for (const Row& r : rows) {
    // Emptied for each row, since the number of reports is compared per row.
    ClearErrorRing();
    ResetProcessTable();
    RunDeclarations("c", "setcolour " + std::to_string(r.a) + " " + std::to_string(r.b) + " " + std::to_string(r.c) +
                             "\nyield");
    EXPECT_EQ(last->attr.colour, r.colour) << r.a << " " << r.b << " " << r.c;
    EXPECT_EQ(static_cast<int>(Errors().size()), r.reports);
    if (r.reports) {
      EXPECT_EQ(LastError(), "Out of color bounds in c.");
    }
  }
}

TEST_F(DeclarationsTest, TextAttributeKeepsItsOwnCopy) {
  std::string code = "strcopy \"subtitles.txt\"\nsettext\n";
  // Enough copies to reuse the string slot behind handle -2, which then reads "other"; the process
  // must still hold "subtitles.txt".
  for (int i = 0; i < 10; ++i) code += "strcopy \"other\"\ndrop\n";  // ten later strings
  RunDeclarations("t", code + "yield");
  EXPECT_EQ(last->attr.text, -2);
  EXPECT_STREQ(GetObjectString(-2), "other");
  EXPECT_EQ(last->hasText, 1);
  EXPECT_STREQ(last->text, "subtitles.txt");
}

}  // namespace

#include "graphics/pixels.h"

namespace {

TEST_F(DeclarationsTest, ScrollFactorAndShadowPercent) {
  ScreenObject* o = RunDeclarations("t", "setscrollfactor -100\nsetshadow 40\nyield");
  EXPECT_EQ(o->parallax, -100);
  EXPECT_EQ(Shadow.percent, 40);
  // Shadow is global state, so it is put back by hand for the tests that follow.
  Shadow.percent = 0;
}

}  // namespace

namespace {

// Opcodes that take an object's name stand an empty or missing name for the running object.
TEST_F(DeclarationsTest, EmptyObjectNameIsTheRunningObject) {
  RunDeclarations("lamp", "GetObjectX \"\"\nGetObjectX -1\nGetObjectX \"door\"\nyield");
  std::vector<std::string> e = Errors();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0], "Object lamp is not in the scene.");
  EXPECT_EQ(e[1], "Object lamp is not in the scene.");
  EXPECT_EQ(e[2], "Object door was not found.");
  // A failed lookup still pushes 0 and lets the script go on, so three calls leave three zeros.
  EXPECT_EQ(Stack(last), (std::vector<int32_t>{0, 0, 0}));
}

}  // namespace
