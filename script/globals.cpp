#include "script/globals.h"

#include <cstring>

#include "core/diagnostics.h"
#include "script/interpreter.h"

namespace {

struct GlobalVarState {
  GlobalVar table[MAX_GLOBAL_VARS];
  int32_t index[MAX_GLOBAL_VARS];
  uint64_t prefix[MAX_GLOBAL_VARS];  // the first 8 folded bytes of each indexed name, for the search
  int count;    // records in use
  int indexed;  // index entries in use: count, less the duplicate names of a loaded table
};
GlobalVarState g_vars;

// A-Z mapped to a-z, every other byte as it is.
struct FoldTable {
  unsigned char map[256];
  constexpr FoldTable() : map() {
    for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  }
};
constexpr FoldTable kFold;
inline unsigned char Fold(unsigned char c) { return kFold.map[c]; }

// The first 8 bytes of a name, folded, zero-padded and packed so that comparing two packed
// values orders them as the bytes do; the second value is set when the name ends within them.
uint64_t Prefix(const char* name, bool* ends) {
  uint64_t v = 0;
  *ends = false;
  int i = 0;
  for (; i < 8 && !*ends; ++i) {
    unsigned char c = Fold(static_cast<unsigned char>(name[i]));
    if (c == 0) *ends = true;
    v = v << 8 | c;
  }
  return v << (8 * (8 - i));
}

// Inserts record number at index position slot (the slot is known to be free of that name).
void InsertIntoIndex(int slot, int indexed, int number) {
  size_t move = static_cast<size_t>(indexed - slot);
  std::memmove(&g_vars.index[slot + 1], &g_vars.index[slot], sizeof(int32_t) * move);
  std::memmove(&g_vars.prefix[slot + 1], &g_vars.prefix[slot], sizeof(uint64_t) * move);
  g_vars.index[slot] = number;
  bool ends;
  g_vars.prefix[slot] = Prefix(g_vars.table[number].name, &ends);
}

// The binary search over the first n index entries: by the packed prefixes, and by the rest
// of the names only when the prefixes are equal.
int SearchIndex(const char* name, int n, int* found) {
  bool ends;
  const uint64_t key = Prefix(name, &ends);
  int low = 0, high = n - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    uint64_t k = g_vars.prefix[middle];
    int c = k < key ? -1 : k > key ? 1 : ends ? 0 : CompareNames(g_vars.table[g_vars.index[middle]].name + 8, name + 8);
    if (c == 0) {
      *found = 1;
      return middle;
    }
    if (c < 0) low = middle + 1;
    else high = middle - 1;
  }
  *found = 0;
  return low;
}

}  // namespace

int CompareNames(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    unsigned char cx = Fold(*x), cy = Fold(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

int FindGlobalVarSlot(const char* name, int* found) { return SearchIndex(name, g_vars.indexed, found); }

int FindGlobalVar(const char* name) {
  if (!name) return -1;
  int found;
  int slot = SearchIndex(name, g_vars.indexed, &found);
  return found ? g_vars.index[slot] : -1;
}

int AddGlobalVar(const char* name) {
  if (!name) return -1;
  // An existing name is found even in a full table, so that writing it does not fail.
  int found;
  int slot = SearchIndex(name, g_vars.indexed, &found);
  if (found) return g_vars.index[slot];
  if (g_vars.count >= MAX_GLOBAL_VARS) return -1;
  if (std::strlen(name) >= GLOBAL_NAME_SIZE) {
    // Refused rather than stored under a cut name, which would break the index's order.
    ReportError("Too long ident: %s\n", name);
    return -1;
  }
  int number = g_vars.count;
  GlobalVar& v = g_vars.table[number];
  std::memset(v.name, 0, sizeof v.name);
  CopyIdent(v.name, name);
  v.value = 0;
  InsertIntoIndex(slot, g_vars.indexed, number);
  ++g_vars.indexed;
  ++g_vars.count;
  return number;
}

int32_t GetGlobalVarValue(int number) {
  return (number >= 0 && number < g_vars.count) ? g_vars.table[number].value : 0;
}

void SetGlobalVarValue(int number, int32_t value) {
  if (number >= 0 && number < g_vars.count) g_vars.table[number].value = value;
}

const GlobalVar* GetGlobalVarRecord(int number) {
  return (number >= 0 && number < g_vars.count) ? &g_vars.table[number] : nullptr;
}

void GetGlobalVarTable(int* count, const GlobalVar** table, int* recordSize) {
  if (count) *count = g_vars.count;
  if (table) *table = g_vars.table;
  if (recordSize) *recordSize = GLOBAL_RECORD_SIZE;
}

int GetGlobalVarCount() { return g_vars.count; }

void ClearGlobalVars() {
  g_vars.count = 0;
  g_vars.indexed = 0;
}

void RebuildGlobalVarIndex() {
  // The index holds only the records inserted so far, so it never holds an unwritten entry;
  // a record whose name is already indexed stays out of it.
  int n = g_vars.count;
  int indexed = 0;
  for (int number = 0; number < n; ++number) {
    int found;
    int slot = SearchIndex(g_vars.table[number].name, indexed, &found);
    if (found) continue;
    InsertIntoIndex(slot, indexed, number);
    ++indexed;
  }
  g_vars.indexed = indexed;
}

size_t GetGlobalVarsRecordSize() { return 4 + size_t{GLOBAL_RECORD_SIZE} * static_cast<size_t>(g_vars.count); }

size_t EncodeGlobalVars(uint8_t* buffer, size_t capacity) {
  size_t size = GetGlobalVarsRecordSize();
  if (!buffer || capacity < size) return 0;
  uint32_t n = static_cast<uint32_t>(g_vars.count);
  uint8_t* p = buffer;
  for (int k = 0; k < 4; ++k) *p++ = static_cast<uint8_t>(n >> (8 * k));
  for (int i = 0; i < g_vars.count; ++i) {
    std::memcpy(p, g_vars.table[i].name, GLOBAL_NAME_SIZE);
    p += GLOBAL_NAME_SIZE;
    uint32_t v = static_cast<uint32_t>(g_vars.table[i].value);
    for (int k = 0; k < 4; ++k) *p++ = static_cast<uint8_t>(v >> (8 * k));
  }
  return size;
}

int DecodeGlobalVars(const uint8_t* record, size_t size) {
  if (!record || size < 4) return 0;
  uint32_t n = uint32_t{record[0]} | uint32_t{record[1]} << 8 | uint32_t{record[2]} << 16 | uint32_t{record[3]} << 24;
  if (n > MAX_GLOBAL_VARS) n = MAX_GLOBAL_VARS;
  size_t held = (size - 4) / GLOBAL_RECORD_SIZE;
  if (n > held) {
    Log(LOG_ERROR, "Variable record holds %u of %u variables.\n", static_cast<unsigned>(held), static_cast<unsigned>(n));
    n = static_cast<uint32_t>(held);
  }
  const uint8_t* p = record + 4;
  for (uint32_t i = 0; i < n; ++i, p += GLOBAL_RECORD_SIZE) {
    GlobalVar& v = g_vars.table[i];
    std::memcpy(v.name, p, GLOBAL_NAME_SIZE);
    v.name[GLOBAL_NAME_SIZE - 1] = 0;
    const uint8_t* q = p + GLOBAL_NAME_SIZE;
    v.value = static_cast<int32_t>(uint32_t{q[0]} | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16 | uint32_t{q[3]} << 24);
  }
  g_vars.count = static_cast<int>(n);
  RebuildGlobalVarIndex();
  return 1;
}
