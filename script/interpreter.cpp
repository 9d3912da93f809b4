/*
 * Runs the bytecode of script processes on a small stack machine and gives the opcode handlers
 * their helpers for values, strings and global variables. InterpretProcess links a frame for the
 * call and hands over to Interpret, which fetches, decodes and executes until the process yields,
 * ends or fails. The instruction pointer and value stack live in the process, so a later call
 * resumes where the last one left off. Helpers report trouble by setting `Interp.error` and
 * returning a harmless value, and the loop turns that error into the end of the process. Calls can
 * nest, since an engine opcode may run another process, and the frames keep each level's state
 * apart.
 */
#include "script/interpreter.h"

#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "scenes/screen.h"
#include "platform/entry.h"
#include "script/globals.h"
#include "script/opcodes.h"
#include "script/ops.h"

// Status 1 means no failed builtin, because only a negative status ends a process. The next
// temporary string handle starts at -2, which is slot 0.
InterpreterState Interp = {0, 1, 0, nullptr, {}, -2, 0, nullptr};
RequestRegisters Request;

namespace {

constexpr int32_t INT32_MIN_VALUE = static_cast<int32_t>(0x80000000u);

// Sums and products are formed as unsigned and brought back here, because signed overflow is
// undefined in C++: 2147483647 + 1 becomes -2147483648.
inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

void ReportStackUnderflow() {
  ReportError("stack underflow\n");
  Interp.error = IERR_STACK_UNDERFLOW;
}

// Quotient and remainder, defined for every pair but b = 0: INT_MIN / -1 gives INT_MIN, 0.
inline int32_t Quotient(int32_t a, int32_t b) { return (b == -1) ? Wrap(0u - static_cast<uint32_t>(a)) : a / b; }
// INT_MIN % -1 overflows in C++ although the remainder by -1 is 0 for every a, so that divisor is
// never handed to the operator.
inline int32_t Remainder(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

// True means the error is already raised; the caller must then skip its division and leave its
// result unused.
inline bool DivisionByZero(int32_t b) {
  if (b != 0) return false;
  ReportError("division by zero\n");
  Interp.error = IERR_DIVISION_BY_ZERO;
  return true;
}

// The number of the variable a handle names, reading its value; -1 (reported, value 0)
// when it does not exist.
int ReadVar(StringHandle h, int32_t* value) {
  // A missing variable is reported without setting `Interp.error`, so the script goes on with the
  // value 0.
  const char* name = GetObjectString(h);
  int n = FindGlobalVar(name);
  if (n < 0) {
    ReportError("Global variable %s used before definition\n", name ? name : "");
    *value = 0;
  } else {
    *value = GetGlobalVarValue(n);
  }
  return n;
}

// Takes the number ReadVar found, which spares a second search. With -1 it goes by name and
// creates the variable, so an increment of an undefined one reports it and then stores 1.
void WriteVar(int number, StringHandle h, int32_t value) {
  if (number >= 0) SetGlobalVarValue(number, value);
  else SetGlobalVarByHandle(h, value);
}

// x op k for the compound assignments; false on a division by zero.
bool Compound(int op, int32_t x, int32_t k, int32_t* out) {
  uint32_t ux = static_cast<uint32_t>(x), uk = static_cast<uint32_t>(k);
  switch (op) {
    case OP_ADD_ASSIGN: *out = Wrap(ux + uk); return true;
    case OP_SUB_ASSIGN: *out = Wrap(ux - uk); return true;
    case OP_MUL_ASSIGN: *out = Wrap(ux * uk); return true;
    case OP_DIV_ASSIGN: if (DivisionByZero(k)) return false; *out = Quotient(x, k); return true;
    case OP_MOD_ASSIGN: if (DivisionByZero(k)) return false; *out = Remainder(x, k); return true;
    // The count is cut to 0..31, since shifting by 32 or more is undefined in C++: a count of 33
    // shifts by 1.
    case OP_SHL_ASSIGN: *out = Wrap(ux << (uk & 31)); return true;
    case OP_SHR_ASSIGN: *out = x >> (k & 31); return true;
    case OP_AND_ASSIGN: *out = x & k; return true;
    case OP_OR_ASSIGN: *out = x | k; return true;
    default: *out = x ^ k; return true;  // OP_XOR_ASSIGN
  }
}

}  // namespace

// Gives "" rather than null for a process without an object, so the result can go straight into a
// %s.
const char* ProcessObjectName(const Process* p) { return (p && p->object) ? p->object->name : ""; }

// A full stack, or no current process, stores nothing and raises the error. The loop sees it
// before it fetches another instruction, so callers need not test the -1, which is also a valid
// value.
int32_t PushValue(int32_t value) {
  Process* p = Interp.current;
  if (!p || p->depth >= PROCESS_STACK_DEPTH) {
    ReportError("stack overflow\n");
    Interp.error = IERR_STACK_OVERFLOW;
    return -1;
  }
  p->stack[p->depth++] = value;
  return value;
}

// On an empty stack the 0 is only a filler: the caller finishes its opcode with it, and the error
// ends the process afterwards.
int32_t PopValue() {
  Process* p = Interp.current;
  if (!p || p->depth <= 0) {
    ReportStackUnderflow();
    return 0;
  }
  return p->stack[--p->depth];
}

int32_t PeekValue() {
  Process* p = Interp.current;
  if (!p || p->depth <= 0) {
    ReportStackUnderflow();
    return 0;
  }
  return p->stack[p->depth - 1];
}

// The slot that the next PushTempString will hand out. Fill it first and push afterwards, because
// the push moves on to another slot: handle -2 is slot 0, handle -5 is slot 3.
char* GetTempString() { return Interp.temp[-2 - Interp.nextTemp]; }

// The slots form a ring shared by all processes. After the last handle, -(TEMP_STRING_COUNT + 1),
// the next is -2 again, so a string's slot comes up for reuse after TEMP_STRING_COUNT pushes and
// its text must not be kept by handle for long.
void PushTempString() {
  PushValue(Interp.nextTemp);
  Interp.nextTemp = Interp.nextTemp <= -(TEMP_STRING_COUNT + 1) ? -2 : Interp.nextTemp - 1;
}

// Handles from -2 down to -(TEMP_STRING_COUNT + 1) name temporary slots and work without a
// process. Other handles are looked up in the string table of the current process, so the same
// number can mean different text in another process.
const char* GetObjectString(StringHandle h) {
  if (h <= -2 && h >= -(TEMP_STRING_COUNT + 1)) return Interp.temp[-2 - h];
  const Process* p = Interp.current;
  if (!p) return nullptr;
  return GetTableString(p->strings, p->stringCount, h);
}

const char* PopString() { return GetObjectString(PopValue()); }

// An empty or missing name on the stack stands for the process's own object.
const char* PopObjectName(Process* p) {
  const char* s = PopString();
  return (s && *s) ? s : ProcessObjectName(p);
}

int FindGlobalVarByHandle(StringHandle h) { return FindGlobalVar(GetObjectString(h)); }

int32_t GetGlobalVarByHandle(StringHandle h) { return GetGlobalVarByName(GetObjectString(h)); }

void SetGlobalVarByHandle(StringHandle h, int32_t value) { SetGlobalVarByName(GetObjectString(h), value); }

int32_t GetGlobalVarByName(const char* name) {
  int n = FindGlobalVar(name);
  if (n < 0) {
    ReportError("Global variable %s used before definition\n", name ? name : "");
    return 0;
  }
  return GetGlobalVarValue(n);
}

// Creates the variable when it is new. Only a full table raises an error that ends the process; a
// null name or one that is too long gives -1 and lets the script go on. Names already in a full
// table can still be written.
int SetGlobalVarByName(const char* name, int32_t value) {
  if (!name) return -1;
  int n = AddGlobalVar(name);
  if (n < 0) {
    if (GetGlobalVarCount() >= MAX_GLOBAL_VARS) {
      ReportError("Too many global variables\n");
      Interp.error = IERR_TOO_MANY_GLOBALS;
    }
    return -1;
  }
  SetGlobalVarValue(n, value);
  return n;
}

// The limit is that of a temporary string, so a caller with a smaller buffer must check the length
// first, as AddGlobalVar does. A null or overlong source leaves the destination untouched.
void CopyIdent(char* destination, const char* source) {
  if (!source) return;
  size_t n = std::strlen(source);
  if (n > TEMP_STRING_SIZE - 1) {
    ReportError("Too long ident: %s\n", source);
    return;
  }
  std::memcpy(destination, source, n + 1);
}

// Returns a pointer into `name` at the dot: "door.12" gives ".12". "door", "door." and ".12" give
// null, as they lack digits, or a name before the dot.
const char* FindCloneSuffix(const char* name) {
  if (!name) return nullptr;
  size_t n = std::strlen(name);
  size_t i = n;
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  if (i == n || i < 2 || name[i - 1] != '.') return nullptr;  // digits, after a dot that is not first
  return name + i - 1;
}

// While stopped, Interpret yields before it touches a process, so sleep counters stand still too.
void ToggleInterpreterStop() {
  ReportError("toggle");
  Interp.stopped = !Interp.stopped;
}

int IsInterpreterStopped() { return Interp.stopped; }
int64_t GetPumpCount() { return Interp.pumps; }
void SetInterpreterError(int32_t code) { Interp.error = code; }
int32_t GetInterpreterError() { return Interp.error; }
void SetBuiltinStatus(int32_t status) { Interp.status = status; }

// Restores the starting values above and clears the request registers; global variables are kept.
// Dropping the frame list makes IsObjectCodeRunning answer false for every object, even if a run
// is still on the call stack.
void ResetInterpreter() {
  Interp.error = 0;
  Interp.status = 1;
  Interp.stopped = 0;
  Interp.current = nullptr;
  std::memset(Interp.temp, 0, sizeof Interp.temp);
  Interp.nextTemp = -2;
  Interp.pumps = 0;
  Interp.frames = nullptr;
  std::memset(&Request, 0, sizeof Request);
}

void FailInvalidInstructionPointer(const Process* p) {
  ReportError("Invalid instruction pointer in object %s\n", ProcessObjectName(p));
  Interp.error = IERR_INVALID_CODE;
}

namespace {

// After an opcode that called into the engine, which may have run other code or freed this
// code: whether the process may go on. It may not when its slot was freed or taken again (its
// screen went), when it was killed (its object was freed or built anew: that kills its
// processes first), or when its object's code went elsewhere (moved to another object): then
// its code must not be read again.
inline bool MayGoOn(Process* p, uint32_t generation) {
  if (p->generation != generation || p->state == PS_FREE) return false;
  if (p->state != PS_ACTIVE && p->state != PS_PASSIVE) return false;
  if (!p->object || !p->object->code) {
    p->state = PS_DONE;
    return false;
  }
  return true;
}

int32_t Interpret(Process* p, const uint32_t generation);

}  // namespace

// Searches all nested runs, innermost first. The generation must match because a process slot can
// be freed and taken again while its old frame is still linked.
bool IsObjectCodeRunning(const ScreenObject* o) {
  if (!o) return false;
  for (const RunFrame* f = Interp.frames; f; f = f->outer)
    if (f->object == o && f->process->generation == f->generation && f->process->state != PS_FREE) return true;
  return false;
}

// The frame lives on the C++ stack, so it must be unlinked before returning. The outermost call
// restores nothing, which leaves its error and status readable by the caller.
int32_t InterpretProcess(Process* p) {
  RunFrame frame{p, p->generation, p->object, Interp.current, Interp.error, Interp.status, Interp.frames};
  Interp.frames = &frame;
  const int32_t r = Interpret(p, frame.generation);
  Interp.frames = frame.outer;
  if (frame.outer) {  // back inside a builtin of another call: that call's state as it was
    Interp.current = frame.savedCurrent;
    Interp.error = frame.savedError;
    Interp.status = frame.savedStatus;
  }
  return r;
}

namespace {

// Runs until something gives a result other than OP_CONTINUE. `code`, `length` and `stack` are
// copies taken at entry, which is why every opcode that calls into the engine is followed by
// MayGoOn before the loop reads them again.
int32_t Interpret(Process* p, const uint32_t generation) {
reenter:
  int instructions = 0;
  int32_t failAt = p->ip;
  Interp.status = 1;
  Interp.error = 0;
  if (Interp.stopped) return INTERP_YIELD;
  // One call is used up per unit of sleep: with 3, three calls only count down and the fourth
  // executes.
  if (p->sleep > 0) {
    --p->sleep;
    return INTERP_YIELD;
  }
  Interp.current = p;
  const uint8_t* code = p->code;
  const int32_t length = p->codeLength;
  int32_t* stack = p->stack;
  OperandReader operand(p, code, length);
  for (;;) {
    // Checked before each fetch, so an error left by a push, pop or division stops the process
    // before another opcode runs. `failAt` still holds the address of the instruction that caused
    // it.
    if (Interp.error != 0) {
    failed:
      ReportError("Error %d encountered at addr %04x in object '%s'\n", Interp.error, static_cast<unsigned>(failAt),
                  ProcessObjectName(p));
      p->state = PS_ERROR;
      return INTERP_ENDED;
    }
    // An opcode that set a sleep ends this call at once; the countdown begins with the next call.
    if (p->sleep > 0 || Interp.stopped) return INTERP_YIELD;
    // Keeps platform messages flowing while a script loops without yielding.
    if (++instructions >= PUMP_INTERVAL) {
      PumpMessage();
      ++Interp.pumps;
      instructions = 0;
    }
    int32_t ip = p->ip;
    // A failed builtin as the code's last instruction ends the process as quietly as any other.
    if (ip >= length && ip >= 0 && Interp.status < 0) {
      p->state = PS_ERROR;
      return INTERP_ENDED;
    }
    if (ip < 0 || ip >= length) {
      // Reported at the instruction that sent it there (the jump, or the code's last one).
      FailInvalidInstructionPointer(p);
      // Goes back to the error check at the top, which ends the process.
      continue;
    }
    failAt = ip;
    int op = code[ip];
    p->ip = ++ip;
    // A builtin that set a negative status is noticed here, at the following instruction, and ends
    // the process without a report.
    if (Interp.status < 0) {
      p->state = PS_ERROR;
      return INTERP_ENDED;
    }
    int32_t r = OP_CONTINUE;
    switch (op) {
      case OP_HEADER_JUMP: {  // u16 unused, then the distance
        int32_t unused, d;
        // The distance is added after the operands are read, and not at all if either read fails.
        if (operand.U16(&unused) && operand.I16(&d)) p->ip += d;
        break;
      }
      case OP_JUMP_IF_ZERO: {
        int32_t d;
        if (!operand.I16(&d)) break;
        if (PopValue() == 0) p->ip += d;
        break;
      }
      case OP_JUMP: {
        int32_t d;
        if (operand.I16(&d)) p->ip += d;
        break;
      }
      case OP_DROP: PopValue(); break;
      case OP_DUP: {
        int32_t v = PeekValue();
        // Without this test an empty stack would gain the filler 0 from PeekValue.
        if (Interp.error == 0) PushValue(v);
        break;
      }
      case OP_END:
        p->state = PS_DONE;
        r = INTERP_ENDED;
        break;
      case OP_YIELD: r = INTERP_YIELD; break;
      case OP_PUSH32: {
        int32_t k;
        if (operand.I32(&k)) PushValue(k);
        break;
      }
      case OP_PUSH16:
      case OP_PUSH16_B: {
        int32_t k;
        if (operand.I16(&k)) PushValue(k);
        break;
      }
      case OP_PUSH8:
      case OP_PUSH8_B: {
        int32_t k;
        if (operand.I8(&k)) PushValue(k);
        break;
      }
      case OP_GET_VAR: {
        int32_t h = PopValue();
        PushValue(GetGlobalVarByHandle(h));
        break;
      }
      case OP_GET_VAR16: {
        int32_t h;
        if (operand.U16(&h)) PushValue(GetGlobalVarByHandle(h));
        break;
      }
      case OP_GET_VAR8: {
        int32_t h;
        if (operand.U8(&h)) PushValue(GetGlobalVarByHandle(h));
        break;
      }
      case OP_EQ: case OP_NE: case OP_GT: case OP_LT: case OP_GE: case OP_LE: case OP_ADD: case OP_SUB:
      case OP_MUL: case OP_DIV: case OP_MOD: case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR:
      case OP_LAND: case OP_LOR: {
        int32_t b, a;
        if (p->depth >= 2) {  // the common case without the checks of PopValue
          // The right operand was pushed last and comes off first: pushing 7, then 2, makes OP_SUB
          // give 5.
          b = stack[--p->depth];
          a = stack[--p->depth];
        } else {
          b = PopValue();
          a = PopValue();
        }
        uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        int32_t v;
        switch (op) {
          case OP_EQ: v = a == b; break;
          case OP_NE: v = a != b; break;
          case OP_GT: v = a > b; break;
          case OP_LT: v = a < b; break;
          case OP_GE: v = a >= b; break;
          case OP_LE: v = a <= b; break;
          case OP_ADD: v = Wrap(ua + ub); break;
          case OP_SUB: v = Wrap(ua - ub); break;
          case OP_MUL: v = Wrap(ua * ub); break;
          // By zero nothing is pushed; the jump leads back to the error check at the top of the
          // loop.
          case OP_DIV: if (DivisionByZero(b)) goto next; v = Quotient(a, b); break;
          case OP_MOD: if (DivisionByZero(b)) goto next; v = Remainder(a, b); break;
          case OP_AND: v = a & b; break;
          case OP_OR: v = a | b; break;
          case OP_XOR: v = a ^ b; break;
          case OP_SHL: v = Wrap(ua << (ub & 31)); break;
          case OP_SHR: v = a >> (b & 31); break;
          // Both operands are already evaluated and popped, so there is no short circuit; the
          // result is 0 or 1.
          case OP_LAND: v = (a != 0) & (b != 0); break;
          default: v = (a != 0) | (b != 0); break;  // OP_LOR
        }
        if (p->depth < PROCESS_STACK_DEPTH) stack[p->depth++] = v;
        else PushValue(v);
        break;
      }
      case OP_NOT: PushValue(~PopValue()); break;
      case OP_LNOT: PushValue(PopValue() == 0); break;
      case OP_NEG: PushValue(Wrap(0u - static_cast<uint32_t>(PopValue()))); break;
      case OP_PRE_INC: case OP_PRE_DEC: case OP_POST_INC: case OP_POST_DEC: {
        int32_t h = PopValue();
        int32_t x;
        int n = ReadVar(h, &x);
        bool up = op == OP_PRE_INC || op == OP_POST_INC;
        // Adding 0xFFFFFFFF as unsigned subtracts 1 with wraparound.
        int32_t y = Wrap(static_cast<uint32_t>(x) + (up ? 1u : 0xFFFFFFFFu));
        WriteVar(n, h, y);
        // The prefix forms leave the new value on the stack, the postfix forms the old one: from
        // 5, ++ leaves 6 or 5.
        PushValue(op == OP_PRE_INC || op == OP_PRE_DEC ? y : x);
        break;
      }
      // The variable's handle lies on top with the value beneath it. OP_ASSIGN_KEEP leaves the
      // value for the surrounding expression, OP_ASSIGN removes it.
      case OP_ASSIGN_KEEP: case OP_ASSIGN: {
        int32_t h = PopValue();
        int32_t k = op == OP_ASSIGN_KEEP ? PeekValue() : PopValue();
        SetGlobalVarByHandle(h, k);
        break;
      }
      case OP_ADD_ASSIGN: case OP_SUB_ASSIGN: case OP_MUL_ASSIGN: case OP_DIV_ASSIGN: case OP_MOD_ASSIGN:
      case OP_SHL_ASSIGN: case OP_SHR_ASSIGN: case OP_AND_ASSIGN: case OP_OR_ASSIGN: case OP_XOR_ASSIGN: {
        int32_t h = PopValue();
        int32_t k = PeekValue();
        int32_t x, y;
        int n = ReadVar(h, &x);
        // After a division by zero the variable keeps its old value.
        if (Compound(op, x, k, &y)) WriteVar(n, h, y);
        break;
      }
      case OP_BODY: case OP_INFO: case OP_USE: case OP_WITH_DEFAULT: case OP_WITH: case OP_MOVE: case OP_TRAP:
      case OP_THROW: case OP_USEON: case OP_DOUBLEUSE: case OP_DOUBLEINFO: case OP_DOUBLEMOVE: case OP_ONKEY: {
        r = ExecDeclarationOp(p, op);
        // Comes before `r` and `Interp.error` are looked at, since after nested code or a freed
        // slot neither may concern this process any more.
        if (!MayGoOn(p, generation)) return INTERP_ENDED;
        break;
      }
      case OP_ADD_OBJECT: case OP_ADD_CLONE: case OP_LOAD_SCREEN: case OP_LOAD_SUB_SCREEN: case OP_INVENTORY_INSERT:
      case OP_PRELOAD: case OP_SLEEP: case OP_RESET_ATTR: case OP_SET_Z: case OP_SET_CYCLES: case OP_SET_RANDOM:
      case OP_SET_PERIODIC: case OP_SET_VOLUME: case OP_SET_XY: case OP_SET_PHASE_VAR: case OP_SET_LOOP:
      case OP_SET_SPEED: case OP_ADD_OBJECT_TO_SCREEN: case OP_ARG_X: case OP_ARG_Y: case OP_LOAD_GAME:
      case OP_SAVE_GAME: case OP_NEW_GAME: case OP_DISABLE_INVENTORY: case OP_SET_DELAY: case OP_RANDOM:
      case OP_SET_PRIORITY: case OP_STR_COPY: case OP_CLONE_NAME: case OP_SELF_NAME: case OP_GET_CLONE_VAR:
      case OP_SET_CLONE_VAR: case OP_CLONE_NUMBER: case OP_NOP: case OP_SET_WH: case OP_GET_SLOT_OBJECT_NAME:
      case OP_SET_SCROLL_FACTOR: case OP_SET_LIMITED_MODE: case OP_SET_AMBIENT: case OP_SET_RESOURCE:
      case OP_SET_MOUSE_AREA_STATE: case OP_SET_SHADOW: case OP_RUN_DIALOG: case OP_SET_COLOUR:
      case OP_VAR_EXISTS: case OP_SET_TEXT: {
        r = ExecProcessOp(p, op);
        if (!MayGoOn(p, generation)) return INTERP_ENDED;
        break;
      }
      default: {  // the builtin calls; an invalid opcode is reported there
        r = ExecBuiltinOp(p, op);
        if (!MayGoOn(p, generation)) return INTERP_ENDED;
        break;
      }
    }
  next:
    if (r == OP_CONTINUE) continue;
    // Starting over reads the code pointer and length from the process again, and clears the error
    // and status, so an error must be caught before the jump.
    if (r == OP_REENTER) {
      // The opcode's own error (too few arguments) ends the process as any other does.
      if (Interp.error != 0) goto failed;
      goto reenter;
    }
    // An error raised by an opcode that also gives a result still ends the process.
    if (Interp.error != 0) goto failed;
    return r;
  }
}

}  // namespace
