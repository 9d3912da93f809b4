// Shared by the interpreter loop and the opcode families (not for other subsystems).
#pragma once
#include <cstdint>

#include "script/interpreter.h"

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

// Inline operands: each checks that the operand lies inside the code first (error 3).
bool ReadI16Operand(Process* p, int32_t* out);

// Pops a string handle and resolves it (nullptr for none).
const char* PopString();
// Pops an object-name handle: none or empty means the running object.
const char* PopObjectName(Process* p);

int32_t ExecDeclarationOp(Process* p, int op);  // handler declarations
int32_t ExecProcessOp(Process* p, int op);      // attributes, strings, clone variables, values, requests
int32_t ExecBuiltinOp(Process* p, int op);      // the builtin calls
