// Global variables: named i32 values of the whole game, found through an index sorted by
// name without regard to case. A variable's number is its place in the table.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MAX_GLOBAL_VARS = 10000;
constexpr int GLOBAL_NAME_SIZE = 32;
constexpr int GLOBAL_RECORD_SIZE = 36;  // in the savegame record

struct GlobalVar {
  char name[GLOBAL_NAME_SIZE];
  int32_t value;
};

int FindGlobalVar(const char* name);                 // number, or -1
int FindGlobalVarSlot(const char* name, int* found);  // index position
int AddGlobalVar(const char* name);                  // number, or -1 when the table is full
int32_t GetGlobalVarValue(int number);
void SetGlobalVarValue(int number, int32_t value);
const GlobalVar* GetGlobalVarRecord(int number);
void GetGlobalVarTable(int* count, const GlobalVar** table, int* recordSize);
void ClearGlobalVars();
void RebuildGlobalVarIndex();
int GetGlobalVarCount();

// Compares names as unsigned bytes after mapping A-Z to a-z.
int CompareNames(const char* a, const char* b);

// The savegame record "__qirn_v": count, then count records of a 32-byte name and an i32.
size_t GetGlobalVarsRecordSize();
size_t EncodeGlobalVars(uint8_t* buffer, size_t capacity);  // 0 when it does not fit
// Replaces the table from a record of size bytes: the count is cut to 10,000 and to the
// records the size holds; names are forced to end within their field. 0 when the record
// has no count.
int DecodeGlobalVars(const uint8_t* record, size_t size);

// The same by number, for the engine's own readers and writers (phase and talk variables).
inline int32_t GetGlobalVariable(int32_t number) { return GetGlobalVarValue(number); }
inline void SetGlobalVariable(int32_t number, int32_t value) { SetGlobalVarValue(number, value); }
