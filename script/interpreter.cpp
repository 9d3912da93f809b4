#include "script/interpreter.h"

#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "scenes/screen.h"
#include "platform/entry.h"
#include "script/globals.h"
#include "script/ops.h"

InterpreterState Interp = {0, 1, 0, nullptr, {}, -2, 0};
RequestRegisters Request;

namespace {

constexpr int32_t INT32_MIN_VALUE = static_cast<int32_t>(0x80000000u);

inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

void ReportStackUnderflow() {
  ReportError("stack underflow\n");
  Interp.error = IERR_STACK_UNDERFLOW;
}

// Quotient and remainder, defined for every pair but b = 0: INT_MIN / -1 gives INT_MIN, 0.
inline int32_t Quotient(int32_t a, int32_t b) { return (b == -1) ? Wrap(0u - static_cast<uint32_t>(a)) : a / b; }
inline int32_t Remainder(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

inline bool DivisionByZero(int32_t b) {
  if (b != 0) return false;
  ReportError("division by zero\n");
  Interp.error = IERR_DIVISION_BY_ZERO;
  return true;
}

// The number of the variable a handle names, reading its value; -1 (reported, value 0)
// when it does not exist.
int ReadVar(StringHandle h, int32_t* value) {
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

void WriteVar(int number, StringHandle h, int32_t value) {
  if (number >= 0) SetGlobalVarValue(number, value);
  else SetGlobalVarByHandle(h, value);
}

// x op k for the compound assignments 52..61; false on a division by zero.
bool Compound(int op, int32_t x, int32_t k, int32_t* out) {
  uint32_t ux = static_cast<uint32_t>(x), uk = static_cast<uint32_t>(k);
  switch (op) {
    case 52: *out = Wrap(ux + uk); return true;
    case 53: *out = Wrap(ux - uk); return true;
    case 54: *out = Wrap(ux * uk); return true;
    case 55: if (DivisionByZero(k)) return false; *out = Quotient(x, k); return true;
    case 56: if (DivisionByZero(k)) return false; *out = Remainder(x, k); return true;
    case 57: *out = Wrap(ux << (uk & 31)); return true;
    case 58: *out = x >> (k & 31); return true;
    case 59: *out = x & k; return true;
    case 60: *out = x | k; return true;
    default: *out = x ^ k; return true;
  }
}

}  // namespace

const char* ProcessObjectName(const Process* p) { return (p && p->object) ? p->object->name : ""; }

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

char* GetTempString() { return Interp.temp[-2 - Interp.nextTemp]; }

void PushTempString() {
  PushValue(Interp.nextTemp);
  Interp.nextTemp = Interp.nextTemp <= -(TEMP_STRING_COUNT + 1) ? -2 : Interp.nextTemp - 1;
}

const char* GetObjectString(StringHandle h) {
  if (h <= -2 && h >= -(TEMP_STRING_COUNT + 1)) return Interp.temp[-2 - h];
  const Process* p = Interp.current;
  if (!p) return nullptr;
  return GetTableString(p->strings, p->stringCount, h);
}

const char* PopString() { return GetObjectString(PopValue()); }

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

void CopyIdent(char* destination, const char* source) {
  if (!source) return;
  size_t n = std::strlen(source);
  if (n > TEMP_STRING_SIZE - 1) {
    ReportError("Too long ident: %s\n", source);
    return;
  }
  std::memcpy(destination, source, n + 1);
}

const char* FindCloneSuffix(const char* name) {
  if (!name) return nullptr;
  size_t n = std::strlen(name);
  size_t i = n;
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  if (i == n || i < 2 || name[i - 1] != '.') return nullptr;  // digits, after a dot that is not first
  return name + i - 1;
}

void ToggleInterpreterStop() {
  ReportError("toggle");
  Interp.stopped = !Interp.stopped;
}

int IsInterpreterStopped() { return Interp.stopped; }
int64_t GetPumpCount() { return Interp.pumps; }
void SetInterpreterError(int32_t code) { Interp.error = code; }
int32_t GetInterpreterError() { return Interp.error; }
void SetBuiltinStatus(int32_t status) { Interp.status = status; }

void ResetInterpreter() {
  Interp.error = 0;
  Interp.status = 1;
  Interp.stopped = 0;
  Interp.current = nullptr;
  std::memset(Interp.temp, 0, sizeof Interp.temp);
  Interp.nextTemp = -2;
  Interp.pumps = 0;
  std::memset(&Request, 0, sizeof Request);
}

bool ReadI16Operand(Process* p, int32_t* out) {
  if (p->ip > p->codeLength - 2) {
    ReportError("Invalid instruction pointer in object %s\n", ProcessObjectName(p));
    Interp.error = IERR_INVALID_CODE;
    return false;
  }
  *out = static_cast<int16_t>(p->code[p->ip] | p->code[p->ip + 1] << 8);
  p->ip += 2;
  return true;
}

int32_t InterpretProcess(Process* p) {
reenter:
  int instructions = 0;
  int32_t failAt = p->ip;
  Interp.status = 1;
  Interp.error = 0;
  if (Interp.stopped) return INTERP_YIELD;
  if (p->sleep > 0) {
    --p->sleep;
    return INTERP_YIELD;
  }
  Interp.current = p;
  const uint8_t* code = p->code;
  const int32_t length = p->codeLength;
  int32_t* stack = p->stack;
  for (;;) {
    if (Interp.error != 0) {
    failed:
      ReportError("Error %d encountered at addr %04x in object '%s'\n", Interp.error, static_cast<unsigned>(failAt),
                  ProcessObjectName(p));
      p->state = PS_ERROR;
      return INTERP_ENDED;
    }
    if (p->sleep > 0 || Interp.stopped) return INTERP_YIELD;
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
      ReportError("Invalid instruction pointer in object %s\n", ProcessObjectName(p));
      Interp.error = IERR_INVALID_CODE;
      continue;
    }
    failAt = ip;
    int op = code[ip];
    p->ip = ++ip;
    if (Interp.status < 0) {
      p->state = PS_ERROR;
      return INTERP_ENDED;
    }
    int32_t r = OP_CONTINUE;
    switch (op) {
      case 8: {  // the leading jump: u16 unused, then the distance
        int32_t d;
        if (ip > length - 2) {
          ReportError("Invalid instruction pointer in object %s\n", ProcessObjectName(p));
          Interp.error = IERR_INVALID_CODE;
          break;
        }
        p->ip += 2;
        if (ReadI16Operand(p, &d)) p->ip += d;
        break;
      }
      case 11: {
        int32_t d;
        if (!ReadI16Operand(p, &d)) break;
        if (PopValue() == 0) p->ip += d;
        break;
      }
      case 12: {
        int32_t d;
        if (ReadI16Operand(p, &d)) p->ip += d;
        break;
      }
      case 13: PopValue(); break;
      case 14: {
        int32_t v = PeekValue();
        if (Interp.error == 0) PushValue(v);
        break;
      }
      case 15:
        p->state = PS_DONE;
        r = INTERP_ENDED;
        break;
      case 16: r = INTERP_YIELD; break;
      case 17:
        if (ip > length - 4) {
          ReportError("Invalid instruction pointer in object %s\n", ProcessObjectName(p));
          Interp.error = IERR_INVALID_CODE;
          break;
        }
        p->ip += 4;
        PushValue(Wrap(uint32_t{code[ip]} | uint32_t{code[ip + 1]} << 8 | uint32_t{code[ip + 2]} << 16 |
                       uint32_t{code[ip + 3]} << 24));
        break;
      case 18:
      case 20: {
        int32_t k;
        if (ReadI16Operand(p, &k)) PushValue(k);
        break;
      }
      case 19:
      case 21:
        if (ip > length - 1) {
          ReportError("Invalid instruction pointer in object %s\n", ProcessObjectName(p));
          Interp.error = IERR_INVALID_CODE;
          break;
        }
        p->ip += 1;
        PushValue(static_cast<int8_t>(code[ip]));
        break;
      case 22: {
        int32_t h = PopValue();
        PushValue(GetGlobalVarByHandle(h));
        break;
      }
      case 23: {
        if (ip > length - 2) {
          ReportError("Invalid instruction pointer in object %s\n", ProcessObjectName(p));
          Interp.error = IERR_INVALID_CODE;
          break;
        }
        p->ip += 2;
        PushValue(GetGlobalVarByHandle(code[ip] | code[ip + 1] << 8));
        break;
      }
      case 24:
        if (ip > length - 1) {
          ReportError("Invalid instruction pointer in object %s\n", ProcessObjectName(p));
          Interp.error = IERR_INVALID_CODE;
          break;
        }
        p->ip += 1;
        PushValue(GetGlobalVarByHandle(code[ip]));
        break;
      case 25: case 26: case 27: case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 35:
      case 36: case 37: case 38: case 40: case 41: case 42: case 43: {
        int32_t b, a;
        if (p->depth >= 2) {  // the common case without the checks of PopValue
          b = stack[--p->depth];
          a = stack[--p->depth];
        } else {
          b = PopValue();
          a = PopValue();
        }
        uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        int32_t v;
        switch (op) {
          case 25: v = a == b; break;
          case 26: v = a != b; break;
          case 27: v = a > b; break;
          case 28: v = a < b; break;
          case 29: v = a >= b; break;
          case 30: v = a <= b; break;
          case 31: v = Wrap(ua + ub); break;
          case 32: v = Wrap(ua - ub); break;
          case 33: v = Wrap(ua * ub); break;
          case 34: if (DivisionByZero(b)) goto next; v = Quotient(a, b); break;
          case 35: if (DivisionByZero(b)) goto next; v = Remainder(a, b); break;
          case 36: v = a & b; break;
          case 37: v = a | b; break;
          case 38: v = a ^ b; break;
          case 40: v = Wrap(ua << (ub & 31)); break;
          case 41: v = a >> (b & 31); break;
          case 42: v = (a != 0) & (b != 0); break;
          default: v = (a != 0) | (b != 0); break;
        }
        if (p->depth < PROCESS_STACK_DEPTH) stack[p->depth++] = v;
        else PushValue(v);
        break;
      }
      case 39: PushValue(~PopValue()); break;
      case 44: PushValue(PopValue() == 0); break;
      case 45: PushValue(Wrap(0u - static_cast<uint32_t>(PopValue()))); break;
      case 46: case 47: case 48: case 49: {
        int32_t h = PopValue();
        int32_t x;
        int n = ReadVar(h, &x);
        int32_t y = Wrap(static_cast<uint32_t>(x) + ((op == 46 || op == 48) ? 1u : 0xFFFFFFFFu));
        WriteVar(n, h, y);
        PushValue(op <= 47 ? y : x);
        break;
      }
      case 50: case 51: {
        int32_t h = PopValue();
        int32_t k = op == 50 ? PeekValue() : PopValue();
        SetGlobalVarByHandle(h, k);
        break;
      }
      case 52: case 53: case 54: case 55: case 56: case 57: case 58: case 59: case 60: case 61: {
        int32_t h = PopValue();
        int32_t k = PeekValue();
        int32_t x, y;
        int n = ReadVar(h, &x);
        if (Compound(op, x, k, &y)) WriteVar(n, h, y);
        break;
      }
      case 62: case 63: case 64: case 65: case 66: case 67: case 68:
      case 204: case 205: case 212: case 213: case 214: case 232:
        r = ExecDeclarationOp(p, op);
        break;
      case 79: case 80: case 82: case 83: case 114: case 122: case 130: case 131: case 132: case 133:
      case 134: case 135: case 136: case 137: case 138: case 139: case 140: case 141: case 147: case 148:
      case 159: case 160: case 162: case 165: case 173: case 174: case 175: case 178: case 179: case 180:
      case 181: case 182: case 183: case 184: case 185: case 190: case 193: case 194: case 197: case 203:
      case 209: case 226: case 243: case 244: case 245: case 250:
        r = ExecProcessOp(p, op);
        break;
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 10: case 70: case 84:
      case 254: case 255:
        ReportError("Invalid opcode encountered in object %s\n", ProcessObjectName(p));
        Interp.error = IERR_INVALID_CODE;
        break;
      default:
        r = ExecBuiltinOp(p, op);
        break;
    }
  next:
    if (r == OP_CONTINUE) continue;
    if (r == OP_REENTER) goto reenter;
    // An error raised by an opcode that also gives a result still ends the process.
    if (Interp.error != 0) goto failed;
    return r;
  }
}
