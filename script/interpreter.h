// The interpreter: runs one process's bytecode until it yields, waits, ends, fails or asks
// the process runner for something (a result code with its request registers).
#pragma once
#include <cstdint>

#include "script/object_code.h"
#include "script/process.h"

constexpr int TEMP_STRING_COUNT = 10;
constexpr int TEMP_STRING_SIZE = 32;
constexpr int PUMP_INTERVAL = 100;

enum InterpError : int32_t {
  IERR_NONE = 0,
  IERR_STACK_OVERFLOW = 1,
  IERR_STACK_UNDERFLOW = 2,
  IERR_INVALID_CODE = 3,
  IERR_DIVISION_BY_ZERO = 4,
  IERR_TOO_MANY_GLOBALS = 5,
};

enum InterpResult : int32_t {
  INTERP_ENDED = 2,
  INTERP_YIELD = 5,
  INTERP_LOAD_SCREEN = 6,
  INTERP_LOAD_SUBSCREEN = 7,
  INTERP_ADD_OBJECT = 8,
  INTERP_ADD_CLONE = 9,
  INTERP_INVENTORY_INSERT = 10,
  INTERP_MOUSE_AREA = 11,
  INTERP_ADD_OBJECT_WAIT = 12,
  INTERP_NEW_GAME = 13,
  INTERP_LOAD_GAME = 14,
  INTERP_INVENTORY_DISABLE = 15,
  INTERP_INVENTORY_DISABLE_YIELD = 16,
  INTERP_RETURN = 17,
};

// The request registers that the runner reads after a request result.
struct RequestRegisters {
  char RequestName[TEMP_STRING_SIZE];
  char RequestName2[TEMP_STRING_SIZE];
  int32_t RequestValue1;
  int32_t RequestValue2;
};
extern RequestRegisters Request;

int32_t InterpretProcess(Process* process);
// True while a call of the interpreter runs the object's code (also one that is about to stop
// because its process was killed): the object must not be freed until that call returns.
bool IsObjectCodeRunning(const ScreenObject* object);

// Stack of the current process.
int32_t PushValue(int32_t value);  // -1 and error 1 when full (nothing is pushed)
int32_t PopValue();                // 0 and error 2 when empty
int32_t PeekValue();               // 0 when empty

// Temporary strings: the buffer of the next handle, and pushing that handle.
char* GetTempString();
void PushTempString();

// The string a handle names, against the current process's string table; nullptr for none.
const char* GetObjectString(StringHandle handle);

int FindGlobalVarByHandle(StringHandle handle);
int32_t GetGlobalVarByHandle(StringHandle handle);
void SetGlobalVarByHandle(StringHandle handle, int32_t value);
// By name: the same reports and errors as the handle forms.
int32_t GetGlobalVarByName(const char* name);
int SetGlobalVarByName(const char* name, int32_t value);  // the number, or -1

// Copies an identifier of at most 31 characters and terminates it; a longer one is
// reported and leaves the destination as it was; nullptr does nothing.
void CopyIdent(char* destination, const char* source);
// The dot of a clone suffix (".12" of "door.12"), or nullptr.
const char* FindCloneSuffix(const char* name);

void ToggleInterpreterStop();
int IsInterpreterStopped();
// Window messages let through in the middle of scripts since the reset.
int64_t GetPumpCount();
void SetInterpreterError(int32_t code);
int32_t GetInterpreterError();
// A builtin's status: negative fails the process before its next instruction.
void SetBuiltinStatus(int32_t status);

// Everything back to the state at start (for tests).
void ResetInterpreter();
