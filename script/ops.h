// Shared by the interpreter loop and the opcode families (not for other subsystems).
#pragma once
#include <cstdint>

#include "script/interpreter.h"
#include "script/opcodes.h"
#include "script/process.h"

// What an opcode family gives back to the loop: go on, re-enter the prologue, or a result.
constexpr int32_t OP_CONTINUE = 0;
constexpr int32_t OP_REENTER = -1;

struct InterpreterState {
  int32_t error;
  int32_t status;
  int32_t stopped;
  Process* current;
  char temp[TEMP_STRING_COUNT][TEMP_STRING_SIZE];
  int32_t nextTemp;
  int64_t pumps;  // messages let through since the reset (for tests)
};
extern InterpreterState Interp;

const char* ProcessObjectName(const Process* p);

// Reports "Invalid instruction pointer" and sets error 3: the one report of code read past its end.
void FailInvalidInstructionPointer(const Process* p);

// Reads the inline operand of `size` bytes (little-endian) at the process's ip and advances
// past it; false (reported) when the code ends first.
inline bool ReadOperand(Process* p, int size, uint32_t* raw) {
  if (p->ip > p->codeLength - size) {
    FailInvalidInstructionPointer(p);
    return false;
  }
  const uint8_t* at = p->code + p->ip;
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= uint32_t{at[i]} << (8 * i);
  p->ip += size;
  *raw = v;
  return true;
}
inline bool ReadI32Operand(Process* p, int32_t* out) {
  uint32_t v;
  if (!ReadOperand(p, 4, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}
inline bool ReadI16Operand(Process* p, int32_t* out) {
  uint32_t v;
  if (!ReadOperand(p, 2, &v)) return false;
  *out = static_cast<int16_t>(v);
  return true;
}
inline bool ReadU16Operand(Process* p, int32_t* out) {
  uint32_t v;
  if (!ReadOperand(p, 2, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}
inline bool ReadI8Operand(Process* p, int32_t* out) {
  uint32_t v;
  if (!ReadOperand(p, 1, &v)) return false;
  *out = static_cast<int8_t>(v);
  return true;
}
inline bool ReadU8Operand(Process* p, int32_t* out) {
  uint32_t v;
  if (!ReadOperand(p, 1, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Pops a string handle and resolves it (nullptr for none).
const char* PopString();
// Pops an object-name handle: none or empty means the running object.
const char* PopObjectName(Process* p);

int32_t ExecDeclarationOp(Process* p, int op);  // handler declarations
int32_t ExecProcessOp(Process* p, int op);      // attributes, strings, clone variables, values, requests
int32_t ExecBuiltinOp(Process* p, int op);      // the builtin calls
