// The opcode set as one table: code, variables in; stack, variables, error and result out.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/script/script_fixture.h"

namespace {

// The smallest 32-bit number, -2147483648. It has no positive counterpart, so negating it or
// dividing it by -1 is expected to give the same number again.
constexpr int32_t MIN = static_cast<int32_t>(0x80000000u);

// One row of the table: what a short program starts with and what must hold after a single run.
// The defaults describe a program that reaches its yield without an error, so a row spells out the
// later fields just where it differs.
struct OpCase {
  const char* name;
  std::string code;
  // Variables created and set before the process starts.
  std::vector<std::pair<std::string, int32_t>> varsIn;
  // The whole expected stack, bottom first: "push 1, push 2" would be {1, 2}.
  std::vector<int32_t> stack;
  // Variables checked after the run. Those not listed here are not looked at, so an unexpected
  // change to another variable goes unnoticed.
  std::vector<std::pair<std::string, int32_t>> varsOut;
  int32_t error = 0;
  int32_t result = INTERP_YIELD;
  const char* message = nullptr;  // an error line that must have been reported
  const char* topString = nullptr;  // the text of the handle on top of the stack
  // The name the object is created under. It appears in the error lines, and the selfname row
  // needs a clone's name here because its result is that name.
  const char* object = "t";
};

// A case is listed by its name, not by its bytes (which would make every test's line long).
void PrintTo(const OpCase& c, std::ostream* out) { *out << c.name; }

// Builds code that is too long to write out in a row. The overflow row asks for 101 pushes and
// expects 100 values, so the last push must fail without disturbing the others.
std::string Pushes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "push 1\n";
  return s;
}

// Some rows need working out. Shift counts keep their low five bits: 33 acts as 1, and -1 as 31,
// so shl 3 -1 leaves just the top bit, which is MIN. The product 123456789000 keeps its low 32
// bits and reads as -1097262584. In the assignment rows the value is pushed before the name. Code
// addresses in messages start at 0016; push 1 takes two bytes, so a jump behind it is reported at
// 0018. A clone name is cut at 31 characters, which leaves the dot after thirty letters and digits
// but drops the number.
const OpCase kCases[] = {
    // Constants and the stack.
    {"pushes", "push 5\npush -200\npush 100000\npush16b 7\npush8b -3\nyield", {}, {5, -200, 100000, 7, -3}, {}},
    {"push32 extremes", "push32 -2147483648\npush32 2147483647\nyield", {}, {MIN, 2147483647}, {}},
    {"dup and drop", "push 1\ndup\npush 2\ndrop\nyield", {}, {1, 1}, {}},
    {"stop ends", "stop\npush 1", {}, {}, {}, 0, INTERP_ENDED},
    // Jumps.
    {"jz on 0 jumps", "push 0\njz L\npush 1\nL:\nyield", {}, {}, {}},
    {"jz on -1 falls through", "push -1\njz L\npush 1\nL:\nyield", {}, {1}, {}},
    {"jmp", "jmp L\npush 1\nL:\npush 2\nyield", {}, {2}, {}},
    {"jump backward loop", "push 3\npush \"i\"\nassign\nL:\npredec \"i\"\njz E\njmp L\nE:\nget \"i\"\nyield", {}, {0}, {{"i", 0}}},
    // Comparisons.
    {"compare", "eq 3 3\nne 3 3\ngt 2 1\nlt 2 1\nge 2 2\nle 3 2\nyield", {}, {1, 0, 1, 0, 1, 0}, {}},
    {"compare signed", "gt -1 1\nlt -2147483648 0\nyield", {}, {0, 1}, {}},
    // Arithmetic wraps.
    {"add wraps", "add 2147483647 1\nsub -2147483648 1\nyield", {}, {MIN, 2147483647}, {}},
    {"mul low bits", "mul 65536 65536\nmul -3 7\nmul 123456789 1000\nyield", {}, {0, -21, -1097262584}, {}},
    {"div truncates", "div 7 -2\nmod 7 -2\nmod -7 2\ndiv -7 2\nyield", {}, {-3, 1, -1, -3}, {}},
    {"INT_MIN by -1", "div -2147483648 -1\nmod -2147483648 -1\nyield", {}, {MIN, 0}, {}},
    {"div by zero", "push 9\ndiv 1 0\npush 5", {}, {9}, {}, IERR_DIVISION_BY_ZERO, INTERP_ENDED, "division by zero"},
    {"mod by zero", "mod 1 0", {}, {}, {}, IERR_DIVISION_BY_ZERO, INTERP_ENDED, "division by zero"},
    {"bitwise", "and 12 10\nor 12 10\nxor 12 10\nnot 0\nyield", {}, {8, 14, 6, -1}, {}},
    {"shifts use the count AND 31", "shl 1 33\nshr -8 1\nshr -8 33\nshl 1 31\nshl 3 -1\nyield", {}, {2, -4, -4, MIN, MIN}, {}},
    {"logical", "land 2 0\nland 2 -1\nlor 0 3\nlor 0 0\nlnot 0\nlnot 7\nyield", {}, {0, 1, 1, 0, 1, 0}, {}},
    {"neg", "neg 5\nneg -2147483648\nyield", {}, {-5, MIN}, {}},
    // Variables.
    {"getvar forms", "get \"x\"\ngetvar \"x\"\ngetvar16 \"x\"\nyield", {{"x", 7}}, {7, 7, 7}, {{"x", 7}}},
    {"missing variable reads 0", "get \"nope\"\nyield", {}, {0}, {}, 0, INTERP_YIELD,
     "Global variable nope used before definition"},
    {"x = 5 keeps 5", "push 5\npush \"x\"\nassignkeep\nyield", {}, {5}, {{"x", 5}}},
    {"x = 5 plain", "push 5\npush \"x\"\nassign\nyield", {}, {}, {{"x", 5}}},
    {"x += 3 leaves 3", "push 3\npush \"x\"\naddassign\nyield", {{"x", 4}}, {3}, {{"x", 7}}},
    {"postinc", "postinc \"x\"\nyield", {{"x", 7}}, {7}, {{"x", 8}}},
    {"preinc", "preinc \"x\"\nyield", {{"x", 7}}, {8}, {{"x", 8}}},
    {"postdec and predec", "postdec \"x\"\npredec \"y\"\nyield", {{"x", 7}, {"y", 7}}, {7, 6}, {{"x", 6}, {"y", 6}}},
    {"increment wraps", "preinc \"x\"\nyield", {{"x", 2147483647}}, {MIN}, {{"x", MIN}}},
    {"compound family",
     "push 3\npush \"a\"\nsubassign\ndrop\npush 3\npush \"b\"\nmulassign\ndrop\npush 2\npush \"c\"\ndivassign\ndrop\n"
     "push 4\npush \"d\"\nmodassign\ndrop\npush 33\npush \"e\"\nshlassign\ndrop\npush 1\npush \"f\"\nshrassign\ndrop\n"
     "push 6\npush \"g\"\nandassign\ndrop\npush 6\npush \"h\"\norassign\ndrop\npush 6\npush \"i\"\nxorassign\ndrop\nyield",
     {{"a", 10}, {"b", 10}, {"c", 7}, {"d", -7}, {"e", 1}, {"f", -8}, {"g", 10}, {"h", 10}, {"i", 10}},
     {},
     {{"a", 7}, {"b", 30}, {"c", 3}, {"d", -3}, {"e", 2}, {"f", -4}, {"g", 2}, {"h", 14}, {"i", 12}}},
    {"divassign by zero keeps x", "push 0\npush \"x\"\ndivassign", {{"x", 9}}, {0}, {{"x", 9}}, IERR_DIVISION_BY_ZERO,
     INTERP_ENDED, "division by zero"},
    {"a write creates", "push 1\npush \"New\"\nassign\nget \"NEW\"\nyield", {}, {1}, {{"new", 1}}},
    {"varexists", "varexists \"x\"\nvarexists \"y\"\nyield", {{"x", 0}}, {1, 0}, {}},
    // Interpreter errors.
    {"underflow", "push 4\nadd\npush 1", {}, {4}, {}, IERR_STACK_UNDERFLOW, INTERP_ENDED, "stack underflow"},
    {"drop on empty", "drop", {}, {}, {}, IERR_STACK_UNDERFLOW, INTERP_ENDED, "Error 2 encountered at addr 0016 in object 't'"},
    {"overflow", Pushes(101) + "yield", {}, std::vector<int32_t>(100, 1), {}, IERR_STACK_OVERFLOW, INTERP_ENDED,
     "stack overflow"},
    // Every number that is no opcode: below 8, 9, 10, the gaps 70 and 84, above 253.
    {"opcode 0", "bytes 0", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Error 3 encountered at addr 0016 in object 't'"},
    {"opcode 7", "bytes 7", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid opcode encountered in object t"},
    {"opcode 9", "bytes 9", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid opcode encountered in object t"},
    {"opcode 10", "bytes 10", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid opcode encountered in object t"},
    {"opcode 70", "bytes 70", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Error 3 encountered at addr 0016 in object 't'"},
    {"opcode 84", "bytes 84", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid opcode encountered in object t"},
    {"opcode 254", "bytes 254", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid opcode encountered in object t"},
    {"opcode 255", "bytes 255", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid opcode encountered in object t"},
    {"operand past the end", "bytes 17 1 2", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid instruction pointer in object t"},
    {"jump past the end", "jmp 100", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid instruction pointer in object t"},
    {"jump before the start", "jmp -1000", {}, {}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid instruction pointer in object t"},
    {"running off the end", "push 1", {}, {1}, {}, IERR_INVALID_CODE, INTERP_ENDED, "Invalid instruction pointer in object t"},
    {"a jump out of the code is reported at the jump", "push 1\njmp -1000", {}, {1}, {}, IERR_INVALID_CODE, INTERP_ENDED,
     "Error 3 encountered at addr 0018 in object 't'"},
    {"running off the end is reported at the last instruction", "push 1", {}, {1}, {}, IERR_INVALID_CODE, INTERP_ENDED,
     "Error 3 encountered at addr 0016 in object 't'"},
    // Strings and clone variables.
    {"strcopy", "strcopy \"abc\"\nyield", {}, {-2}, {}, 0, INTERP_YIELD, nullptr, "abc"},
    {"selfname", "selfname\nyield", {}, {-2}, {}, 0, INTERP_YIELD, nullptr, "door.3", "door.3"},
    {"clonename", "clonename \"door\" 12\nyield", {}, {-2}, {}, 0, INTERP_YIELD, nullptr, "door.12"},
    {"clonename too long", "clonename \"abcdefghijklmnopqrstuvwxyz0123\" 12\nyield", {}, {-2}, {}, 0, INTERP_YIELD,
     "CloneName too long: abcdefghijklmnopqrstuvwxyz0123.12 in t", "abcdefghijklmnopqrstuvwxyz0123."},
    {"clone variable of a clone", "setclonevar \"door.3\" \"open\" 5\ngetclonevar \"door.3\" \"open\"\nyield", {}, {5, 5},
     {{"door.open.3", 5}}},
    {"clone variable of a plain object", "setclonevar \"door\" \"open\" 6\nyield", {}, {6}, {{"door.open", 6}}},
    {"clone variable never set", "getclonevar \"door.4\" \"open\"\nyield", {}, {0}, {}},
    {"clone variable too long", "setclonevar \"abcdefghijklmnop.7\" \"abcdefghijklmnop\" 5\nyield", {}, {0}, {},
     0, INTERP_YIELD, "SetCloneVar too long: abcdefghijklmnop.abcdefghijklmnop.7 in t"},
    {"clonenumber", "clonenumber\nyield", {}, {0}, {}},
    // Values.
    {"random draws", "random 100\nrandom 100\nrandom 100\nrandom 100\nrandom 100\nyield", {}, {41, 67, 34, 0, 69}, {}},
    {"random of 1 and 0", "random 1\nrandom 0\nrandom -5\nyield", {}, {0, 0, 0}, {}},
    {"handler args", "argx\nargy\nyield", {}, {0, 0}, {}},
    // Requests carry their codes.
    {"load screen", "LoadScreen \"hall\"", {}, {}, {}, 0, INTERP_LOAD_SCREEN},
    {"new game", "NewGame", {}, {}, {}, 0, INTERP_NEW_GAME},
    {"an error with a request still ends", "AddObject", {}, {}, {}, IERR_STACK_UNDERFLOW, INTERP_ENDED, "stack underflow"},
    // System variables through their opcodes.
    {"sysvar set and get", "SetSysVarInt \"TEXT_SPEED\" 12\nGetSysVarInt \"text_speed\"\nyield", {}, {12}, {}},
    {"sysvar get of a string", "GetSysVarInt \"escape_scr\"\nyield", {}, {0}, {}, 0, INTERP_YIELD,
     "Attempt to get non-integer variable to integer"},
};

// Joins the script fixture with one row of the table. Googletest builds a new fixture object for
// each row, so the rows do not depend on their order.
struct OpcodeTable : ScriptFixture, ::testing::WithParamInterface<OpCase> {};

TEST_P(OpcodeTable, Runs) {
  const OpCase& c = GetParam();
  // The variables must exist before the code runs, since a read of an unknown one gives 0 and
  // reports an error line.
  for (const auto& [name, value] : c.varsIn) SetGlobalVarValue(AddGlobalVar(name.c_str()), value);
  ScreenObject* o = Object(c.object, c.code);
  int index = CreateProcess(o, 0, 0);
  // P is given this index next, so a failed creation has to stop the test here.
  ASSERT_GE(index, 0);
  Process* p = P(index);
  // Calls the interpreter directly and not through RunProcess, which would serve a request and
  // carry on. That way a row such as LoadScreen can see the request code itself.
  int32_t result = InterpretProcess(p);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(GetInterpreterError(), c.error);
  // INTERP_ENDED alone does not tell a failure from a normal stop, so the state is checked as
  // well.
  if (c.error) {
    EXPECT_EQ(p->state, PS_ERROR);
  }
  // Compares the full depth, not just the top. This also pins what a failing instruction leaves
  // behind: in the underflow row, add finds a single value and the 4 must still be there
  // afterwards.
  EXPECT_EQ(Stack(p), c.stack);
  for (const auto& [name, value] : c.varsOut) {
    // The lookup ignores case: the row that assigns to "New" finds its result under "new". A
    // variable that was never created gives a negative index and ends the test before the value is
    // read.
    int n = FindGlobalVar(name.c_str());
    ASSERT_GE(n, 0) << name;
    EXPECT_EQ(GetGlobalVarValue(n), value) << name;
  }
  // Looks through all reported lines and not just the last, because one error can write several.
  // An invalid opcode, for example, reports both its address and a line naming the object, and
  // different rows ask for different ones.
  if (c.message) {
    bool found = false;
    for (const std::string& line : Errors()) found = found || line == c.message;
    EXPECT_TRUE(found) << "missing message: " << c.message << "; last: " << LastError();
  }
  // The number on the stack is a handle such as -2, which says nothing about the text behind it,
  // so the handle is resolved and the string compared. The depth check keeps depth - 1 from
  // becoming a negative index.
  if (c.topString) {
    ASSERT_GT(p->depth, 0);
    const char* s = GetObjectString(p->stack[p->depth - 1]);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, c.topString);
  }
}

// Googletest accepts letters, digits and underscores in a parameter name, so other characters are
// replaced: "x = 5 keeps 5" becomes "x___5_keeps_5". Two rows must not differ in punctuation
// alone, or their names would collide, and duplicate names are refused.
std::string CaseName(const ::testing::TestParamInfo<OpCase>& info) {
  std::string s;
  // The cast matters because isalnum is undefined for negative values, which a plain char can
  // have.
  for (const char* q = info.param.name; *q; ++q) s += std::isalnum(static_cast<unsigned char>(*q)) ? *q : '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Ops, OpcodeTable, ::testing::ValuesIn(kCases), CaseName);

}  // namespace

namespace {

// Every valid opcode, given its operands (zeros) and its arguments (1, which is also the handle
// of the string "v", an existing variable), runs without an error and leaves the stack as its
// table entry says; the invalid ones end the process with error 3.
TEST_F(ScriptFixture, EveryOpcodeDecodesWithItsStackEffect) {
  int valid = 0;
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(op);
    // Every opcode starts from an empty process table, no variables and a reset interpreter, so an
    // effect of the previous one cannot change the depth or error seen here.
    ResetProcessTable();
    ClearGlobalVars();
    ResetInterpreter();
    SetGlobalVarValue(AddGlobalVar("v"), 3);
    const OpcodeInfo& info = GetOpcodeInfo(op);
    // The first string is there to take index 0, which gives "v" index 1. The arguments pushed
    // below are all 1, so they work both as plain numbers and as the name of a variable that
    // exists.
    std::string code = "string \"s0\"\nstring \"v\"\n";
    // An entry without a name marks a number that is no opcode. It is written as a raw byte, must
    // fail as invalid code, and is left out of the count.
    if (!info.name) {
      ScreenObject* o = Object("t" + std::to_string(op), code + "bytes " + std::to_string(op));
      EXPECT_EQ(InterpretProcess(P(CreateProcess(o, 0, 0))), INTERP_ENDED);
      EXPECT_EQ(GetInterpreterError(), IERR_INVALID_CODE);
      RemoveScreenObject(o, screen);
      continue;
    }
    ++valid;
    // Supplies the values the opcode removes plus those it leaves in place. With pops 2, keeps 0
    // and pushes 1, two values are pushed here and one must remain.
    for (int k = 0; k < info.pops + info.keeps; ++k) code += "push 1\n";
    code += "op " + std::to_string(op);
    // The operand must be written in full, or the decoder would take the bytes of the following
    // yield for part of it. A header jump has two operand numbers, the other forms with an operand
    // have one.
    if (info.operand == OPND_HEADER_JUMP) code += " 0 0";
    else if (info.operand != OPND_NONE) code += " 0";
    code += "\nyield";
    ScreenObject* o = Object("t" + std::to_string(op), code, 2);
    Process* p = P(CreateProcess(o, 0, 0));
    int32_t r = InterpretProcess(p);
    EXPECT_EQ(GetInterpreterError(), 0) << info.name;
    if (op == OP_END) {
      EXPECT_EQ(r, INTERP_ENDED);
    } else if (r == INTERP_ENDED && (op == 72 || op == 73 || op == 242)) {
      EXPECT_EQ(p->state, PS_ERROR);  // the picture "v" does not exist: the builtin fails the process
    } else if (r == INTERP_YIELD) {
      // A yield normally comes from the instruction appended above, when the opcode has finished
      // and its pushes are on the stack. OP_YIELD and 130 are compared with the kept values alone.
      int expected = op == OP_YIELD || op == 130 ? info.keeps : info.keeps + info.pushes;
      EXPECT_EQ(p->depth, expected) << info.name;
    } else {
      // A request returns before the appended yield is reached, yet the opcode's full stack effect
      // must already be in place.
      EXPECT_GE(r, INTERP_LOAD_SCREEN) << info.name;  // a request
      EXPECT_EQ(p->depth, info.keeps + info.pushes) << info.name;
    }
    // The processes go first, so none refers to the object when it is removed.
    ResetProcessTable();
    RemoveScreenObject(o, screen);
  }
  // Of the 256 numbers, 14 are invalid: 0 to 7, 9, 10, 70, 84, 254 and 255. Adding or removing an
  // opcode changes this count.
  EXPECT_EQ(valid, 242);
}

}  // namespace
