// The interpreter's loop: sleeping, stopping, yielding, the message pump, temporary strings,
// string handles and the error report.
#include "tests/script/script_fixture.h"

namespace {

// Runs small scripts, written as assembly text, directly through InterpretProcess and looks at
// what each call leaves behind: its result, the process state, stack and sleep count, and the
// error lines. Start turns the text into an object and makes a process at entry 0, but executes
// nothing yet. A process that yielded goes on when InterpretProcess is called on it again.
struct InterpreterTest : ScriptFixture {
  Process* Start(const std::string& code, const std::string& name = "t") {
    int i = CreateProcess(Object(name, code), 0, 0);
    EXPECT_GE(i, 0);
    return P(i);
  }
};

TEST_F(InterpreterTest, SleepCountYieldsWithoutRunning) {
  Process* p = Start("push 1\nyield");
  p->sleep = 2;
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  EXPECT_EQ(p->sleep, 1);
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  EXPECT_EQ(p->sleep, 0);
  EXPECT_EQ(p->depth, 0);
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  EXPECT_EQ(p->depth, 1);
}

TEST_F(InterpreterTest, SleepResumesInTheNPlusFirstCall) {
  Process* p = Start("sleep 2\npush 1\nyield");
  int calls = 0;
  // The depth stays 0 until the push runs, and the limit of 10 ends the loop if it never does.
  // Call 1 sets the count to 2, calls 2 and 3 bring it to 0, call 4 runs the push.
  do {
    EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
    ++calls;
  } while (p->depth == 0 && calls < 10);
  EXPECT_EQ(calls, 4);  // went to sleep in the first, resumed in the (2 + 1)th after it
}

TEST_F(InterpreterTest, NegativeSleepIsNoSleep) {
  Process* p = Start("sleep -3\npush 1\nyield");
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  EXPECT_EQ(Stack(p), std::vector<int32_t>{1});
  EXPECT_EQ(p->sleep, 0);
}

TEST_F(InterpreterTest, StoppedInterpreterYieldsAndKeepsSleep) {
  Process* p = Start("push 1\nyield");
  // A stopped interpreter returns before it touches the sleep count, so 3 survives both calls.
  p->sleep = 3;
  ToggleInterpreterStop();
  EXPECT_EQ(LastError(), "toggle");
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  EXPECT_EQ(p->sleep, 3);
  ToggleInterpreterStop();
  p->sleep = 0;
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  EXPECT_EQ(p->depth, 1);
}

TEST_F(InterpreterTest, YieldResumesAfterTheYield) {
  Process* p = Start("push 1\nyield\npush 2\nstop");
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  EXPECT_EQ(InterpretProcess(p), INTERP_ENDED);
  EXPECT_EQ(p->state, PS_DONE);
  EXPECT_EQ(Stack(p), (std::vector<int32_t>{1, 2}));
}

TEST_F(InterpreterTest, PumpsOneMessageEveryHundredInstructions) {
  // A count of n runs 4n + 4 instructions with the leading jump: 96 for 23, 100 for 24.
  // The count starts anew at every call.
  const std::string loop = "push \"i\"\nassign\nL:\npredec \"i\"\njz E\njmp L\nE:\nyield";
  // Four instructions precede the loop: the leading jump, two pushes and the assign. A full pass
  // takes four, the last pass three as it leaves at jz, and the yield one, so 23 gives 4 + 22 * 4
  // + 3 + 1 = 96.
  Process* p = Start("push 23\n" + loop);
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  EXPECT_EQ(GetPumpCount(), 0);
  Process* q = Start("push 24\n" + loop, "u");
  EXPECT_EQ(InterpretProcess(q), INTERP_YIELD);
  EXPECT_EQ(GetPumpCount(), 1);
  // The pump count adds up over the runs. Had instructions been carried over from call to call,
  // the total here would be (96 + 100 + 1004) / 100 = 12, not 11.
  Process* r = Start("push 250\n" + loop, "w");
  EXPECT_EQ(InterpretProcess(r), INTERP_YIELD);
  EXPECT_EQ(GetPumpCount(), 1 + 10);  // 1004 instructions
}

TEST_F(InterpreterTest, TemporaryStringsRotateThroughTen) {
  std::string code;
  for (int i = 0; i < 11; ++i) code += "strcopy \"s" + std::to_string(i) + "\"\n";
  Process* p = Start(code + "yield");
  EXPECT_EQ(InterpretProcess(p), INTERP_YIELD);
  std::vector<int32_t> expected = {-2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -2};
  EXPECT_EQ(Stack(p), expected);
  EXPECT_STREQ(GetObjectString(-2), "s10");  // the eleventh overwrote the first
  EXPECT_STREQ(GetObjectString(-11), "s9");
}

TEST_F(InterpreterTest, StringHandlesOutsideTheTablesNameNothing) {
  Process* p = Start("push \"a\"\npush \"b\"\nyield");
  InterpretProcess(p);
  EXPECT_STREQ(GetObjectString(1), "b");
  EXPECT_EQ(GetObjectString(2), nullptr);  // the string count
  // Temporary handles end at -11 and the object's own strings begin at 0, so -1 falls between the
  // two ranges and -12 lies just past the temporaries.
  EXPECT_EQ(GetObjectString(-1), nullptr);
  EXPECT_EQ(GetObjectString(-12), nullptr);
  EXPECT_EQ(GetObjectString(1000), nullptr);
}

TEST_F(InterpreterTest, ErrorNamesTheOpcodeOffsetAndObject) {
  // Offset 22 is the first instruction of an object without strings; the add is at 24.
  Process* p = Start("push 1\nadd", "lamp");
  EXPECT_EQ(InterpretProcess(p), INTERP_ENDED);
  std::vector<std::string> e = Errors();
  ASSERT_EQ(e.size(), 2u);
  // The cause is logged first and the place second, with 24 printed as four hex digits, 0018.
  EXPECT_EQ(e[0], "stack underflow");
  EXPECT_EQ(e[1], "Error 2 encountered at addr 0018 in object 'lamp'");
}

TEST_F(InterpreterTest, TooManyGlobalsIsErrorFive) {
  char name[16];
  for (int i = 0; i < MAX_GLOBAL_VARS; ++i) {
    std::snprintf(name, sizeof name, "v%d", i);
    ASSERT_GE(AddGlobalVar(name), 0);
  }
  Process* p = Start("push 1\npush \"fresh\"\nassign\npush 2");
  EXPECT_EQ(InterpretProcess(p), INTERP_ENDED);
  EXPECT_EQ(GetInterpreterError(), IERR_TOO_MANY_GLOBALS);
  std::vector<std::string> e = Errors();
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e[e.size() - 2], "Too many global variables");
  EXPECT_EQ(p->depth, 0);  // the push after the assignment never ran
}

TEST_F(InterpreterTest, FindCloneSuffix) {
  struct Row { const char* name; int at; };
  // The position is that of the last dot. A suffix needs at least one digit and nothing but
  // digits, and some name must stand before the dot.
  const Row rows[] = {{"door.12", 4}, {"door.3", 4}, {"a.b.7", 3}, {"door", -1}, {"door.", -1},
                      {".12", -1}, {"door.1x", -1}, {"x.0", 1}};
  for (const Row& r : rows) {
    const char* s = FindCloneSuffix(r.name);
    EXPECT_EQ(s ? static_cast<int>(s - r.name) : -1, r.at) << r.name;
  }
}

TEST_F(InterpreterTest, CopyIdentRefusesLongNames) {
  char dst[32] = "old";
  CopyIdent(dst, "abcdefghijklmnopqrstuvwxyz01234");  // 31: fits
  EXPECT_STREQ(dst, "abcdefghijklmnopqrstuvwxyz01234");
  CopyIdent(dst, "abcdefghijklmnopqrstuvwxyz012345");
  EXPECT_EQ(LastError(), "Too long ident: abcdefghijklmnopqrstuvwxyz012345");
  EXPECT_STREQ(dst, "abcdefghijklmnopqrstuvwxyz01234");
  CopyIdent(dst, nullptr);
  EXPECT_STREQ(dst, "abcdefghijklmnopqrstuvwxyz01234");
}

}  // namespace

namespace {

// Random code of the control, arithmetic, variable, declaration, attribute and string
// opcodes, with random operands: every run stays inside the code and its stack (the
// sanitizers watch), and ends, yields or fails with one of the interpreter's errors.
TEST_F(InterpreterTest, RandomCodeStaysInsideItsBuffers) {
  std::vector<int> ops;
  for (int op = 8; op <= 68; ++op)
    if (IsValidOpcode(op)) ops.push_back(op);
  for (int op : {122, 130, 131, 132, 136, 137, 138, 139, 140, 147, 173, 178, 179, 180, 181, 182, 183, 185, 244, 245, 250})
    ops.push_back(op);
  ops.push_back(9);
  // The fixed seed gives the same 400 programs each time, so the number in a failure message finds
  // its program again. The upper 16 bits are used because the low bits of such a generator repeat
  // quickly.
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int program = 0; program < 400; ++program) {
    std::string code = "string \"a\"\nstring \"b\"\nbytes";
    int n = 1 + static_cast<int>(next() % 60);
    for (int k = 0; k < n; ++k) {
      // Two draws in three pick a listed opcode, the rest any byte from 0 to 255, which may end up
      // as an operand or an invalid opcode.
      code += " " + std::to_string(next() % 3 ? ops[next() % ops.size()] : next() % 256);
    }
    ResetProcessTable();
    ClearGlobalVars();
    ScreenObject* o = Object("r", code, static_cast<int>(next() % 3));
    Process* p = P(CreateProcess(o, 0, 0));
    for (int call = 0; call < 3 && p->state == PS_ACTIVE; ++call) {
      int32_t r = InterpretProcess(p);
      ASSERT_TRUE(r == INTERP_ENDED || (r >= INTERP_YIELD && r <= INTERP_RETURN)) << program << " gave " << r;
      ASSERT_GE(p->depth, 0);
      ASSERT_LE(p->depth, PROCESS_STACK_DEPTH);
      // Without this a random sleep would use up the remaining calls by counting down.
      p->sleep = 0;
    }
    // Processes go before their object, since a removed object lingers while its code is still
    // running, and the next program uses the name r again.
    ResetProcessTable();
    RemoveScreenObject(o, screen);
  }
}

}  // namespace

namespace {

TEST_F(InterpreterTest, FailingPictureBuiltinEndsTheProcessBeforeItsNextInstruction) {
  Process* p = Start("SetObjectPicture \"no such picture\"\npreinc \"after\"\nyield");
  EXPECT_EQ(InterpretProcess(p), INTERP_ENDED);
  EXPECT_EQ(p->state, PS_ERROR);
  // preinc would have created the variable, so its absence shows that nothing ran after the
  // failure.
  EXPECT_EQ(FindGlobalVar("after"), -1);
  for (const std::string& line : Errors()) EXPECT_EQ(line.find("encountered at addr"), std::string::npos) << line;
  ClearErrorRing();
  // With nothing behind the builtin, a loop that went on would leave the code and report the
  // instruction pointer, so the failed state has to be noticed before the next fetch.
  Process* q = Start("SetObjectPicture \"no such picture\"", "u");  // the code's last instruction
  EXPECT_EQ(InterpretProcess(q), INTERP_ENDED);
  EXPECT_EQ(q->state, PS_ERROR);
  for (const std::string& line : Errors()) EXPECT_EQ(line.find("Invalid instruction pointer"), std::string::npos) << line;
}

}  // namespace
