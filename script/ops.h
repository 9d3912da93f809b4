// Shared by the interpreter loop and the opcode families (not for other subsystems).
#pragma once
#include <cstdint>

#include "script/interpreter.h"
#include "script/opcodes.h"
#include "script/process.h"

// What an opcode family gives back to the loop: go on, re-enter the prologue, or a result.
constexpr int32_t OP_CONTINUE = 0;
constexpr int32_t OP_REENTER = -1;

// One call of the interpreter, on the C stack: whose code it runs, and the state it found, which
// it gives back when it returns into another call (a builtin ran code in the middle of a script).
struct RunFrame {
  const Process* process;
  uint32_t generation;  // of the process's slot when the call began
  const ScreenObject* object;
  Process* savedCurrent;
  int32_t savedError;
  int32_t savedStatus;
  RunFrame* outer;
};

struct InterpreterState {
  int32_t error;
  int32_t status;
  int32_t stopped;
  Process* current;
  char temp[TEMP_STRING_COUNT][TEMP_STRING_SIZE];
  int32_t nextTemp;
  int64_t pumps;  // messages let through since the reset (for tests)
  RunFrame* frames;  // the innermost call, or none
};
extern InterpreterState Interp;

const char* ProcessObjectName(const Process* p);

// Reports "Invalid instruction pointer" and sets error 3: the one report of code read past its end.
void FailInvalidInstructionPointer(const Process* p);

// Reads the inline operand of `size` bytes (little-endian) at the process's ip in its code
// image (`code`, `length` bytes: the interpreter passes its own copies) and advances past it;
// false (reported) when the code ends first.
inline bool ReadOperandOf(Process* p, const uint8_t* code, int32_t length, int size, uint32_t* raw) {
  const int32_t at = p->ip;
  if (at > length - size) {
    FailInvalidInstructionPointer(p);
    return false;
  }
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= uint32_t{code[at + i]} << (8 * i);
  p->ip = at + size;
  *raw = v;
  return true;
}

// The inline operands by their types, read through ReadOperandOf.
struct OperandReader {
  Process* p;
  const uint8_t* code;
  int32_t length;
  explicit OperandReader(Process* process) : p(process), code(process->code), length(process->codeLength) {}
  OperandReader(Process* process, const uint8_t* image, int32_t bytes) : p(process), code(image), length(bytes) {}
  bool I32(int32_t* out) { return Read(4, out, [](uint32_t v) { return static_cast<int32_t>(v); }); }
  bool I16(int32_t* out) { return Read(2, out, [](uint32_t v) { return int32_t{static_cast<int16_t>(v)}; }); }
  bool U16(int32_t* out) { return Read(2, out, [](uint32_t v) { return static_cast<int32_t>(v); }); }
  bool I8(int32_t* out) { return Read(1, out, [](uint32_t v) { return int32_t{static_cast<int8_t>(v)}; }); }
  bool U8(int32_t* out) { return Read(1, out, [](uint32_t v) { return static_cast<int32_t>(v); }); }

 private:
  template <typename F>
  bool Read(int size, int32_t* out, F convert) {
    uint32_t v;
    if (!ReadOperandOf(p, code, length, size, &v)) return false;
    *out = convert(v);
    return true;
  }
};

inline bool ReadI16Operand(Process* p, int32_t* out) { return OperandReader(p).I16(out); }

// Pops a string handle and resolves it (nullptr for none).
const char* PopString();
// Pops an object-name handle: none or empty means the running object.
const char* PopObjectName(Process* p);

int32_t ExecDeclarationOp(Process* p, int op);  // handler declarations
int32_t ExecProcessOp(Process* p, int op);      // attributes, strings, clone variables, values, requests
int32_t ExecBuiltinOp(Process* p, int op);      // the builtin calls
