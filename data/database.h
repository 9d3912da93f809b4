// Database files (.adb): a header, an index of named items sorted by name, and a data area.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr uint32_t DB_MAGIC = 666;
constexpr int DB_NAME_WIDTH = 31;
constexpr int DB_HEADER_SIZE = 20;
constexpr int DB_ROW_SIZE = 40;
constexpr int DB_PATH_SIZE = 4096;

// Open modes (the last argument of OpenDbFile).
enum DbOpenFlags {
  DB_OPEN_DEFAULT = 0,
  // Never written: opened "rb", every write operation fails. "data.adb" is always opened so.
  DB_OPEN_READ_ONLY = 1,
  // A damaged file (not a database, index not fitting the file or out of name order) gives
  // nullptr instead of Fatal.
  DB_OPEN_DAMAGE_FAILS = 2,
  // Opens even "data.adb" for writing (the data tools).
  DB_OPEN_WRITABLE = 4,
};

// One index row: 40 bytes in the file (offset, 31 name bytes, a zero, size).
struct DbIndexEntry {
  uint32_t offset;  // from the start of the data area
  char name[DB_NAME_WIDTH + 1];
  uint32_t size;
};

struct DbFreeRange {
  uint32_t offset;
  uint32_t size;
};

struct DbFile {
  char name[DB_PATH_SIZE];  // the path as given
  uint32_t flag;            // 1 plain values, 0 scrambled text and file-name values
  uint32_t count;
  uint32_t dataStart;       // file offset of the data area
  uint32_t freeListOn;      // 0 after an inconsistency: new space only at the end
  uint32_t dataSize;
  FILE* stream;
  int64_t knownPosition;    // data offset at which the stream stands, -1 unknown
  uint8_t lastOperation;    // DB_OP_READ, DB_OP_WRITE, DB_OP_NONE
  DbIndexEntry* index;      // capacity rows
  uint32_t freeCount;
  DbFreeRange* freeList;    // capacity ranges, sorted by offset
  uint32_t indexDirty;
  uint32_t capacity;
  uint32_t growStep;
  uint8_t* cache;
  uint32_t cacheDirty;
  uint32_t cacheSize;
  uint32_t cacheStart;      // always 0
  uint32_t readOnly;
  uint32_t memoryOnly;      // held in `cache` only, never in a file (CreateMemoryDbFile)
};

enum DbOperation : uint8_t { DB_OP_READ = 0, DB_OP_WRITE = 1, DB_OP_NONE = 2 };

// A new file (an existing one is replaced): flag 1, no items, `capacity` empty rows.
DbFile* CreateDbFile(const char* name, int capacity, int growStep, int cacheSize);
// An existing file, or nullptr when it cannot be opened. cacheSize -1 holds the whole file.
DbFile* OpenDbFile(const char* name, int growStep, int cacheSize, int flags = DB_OPEN_DEFAULT);
// A database held in memory only (a savegame being built, written out whole by the caller):
// its data area is a buffer of dataCapacity bytes, its index never grows, and a write that
// would pass either fails as a write to a full disk does. nullptr when memory is short.
DbFile* CreateMemoryDbFile(const char* name, int capacity, uint32_t dataCapacity);
// The whole file image of a database: for one held in memory its header, all `capacity`
// index rows and its data area; for a file opened read-only the file's bytes, read again
// through the handle's own stream (so they are the bytes that were checked at the open).
// 1, or 0 when the bytes cannot be had.
int GetDbFileImage(DbFile* db, std::vector<uint8_t>* out);
// Writes what is dirty, closes and frees the handle, clears *db.
void CloseDbFile(DbFile** db);
// The same without writing anything.
void DiscardDbFile(DbFile** db);

// The row of `name` (*found 1) or the row before which it would go (*found 0). Names longer
// than 31 characters are cut; names compare without regard to case.
int FindDbItem(DbFile* db, const char* name, int* found);
// Reads `size` bytes (-1: the whole item) from the item's start. The item's offset, or -1 when
// there is no such item or the read fails.
int64_t ReadDbItem(DbFile* db, const char* name, void* buffer, int64_t size);
// Adds the item and writes it: its offset, or -1 when the name exists or the write fails.
int64_t WriteNewDbItem(DbFile* db, const char* name, const void* buffer, uint32_t size);
// Adds the item or resizes the existing one, then writes it: its offset, or -1 on failure.
int64_t PutDbItem(DbFile* db, const char* name, const void* buffer, uint32_t size);
// Adds a row with allocated space, nothing written: the row, or -1 when the name exists.
int AddDbItemEntry(DbFile* db, const char* name, uint32_t size);
// Gives the item the new size (its old bytes are not kept when it moves) or adds it: the row.
int ResizeDbItemEntry(DbFile* db, const char* name, uint32_t size);
// Zero-fills and frees the item and removes its row: 1, or 0 when there is no such item.
int DeleteDbItem(DbFile* db, const char* name);

// Bytes of the data area: size, or 0 when the transfer fails.
uint32_t ReadDbData(DbFile* db, uint32_t offset, void* buffer, uint32_t size);
uint32_t WriteDbData(DbFile* db, uint32_t offset, const void* buffer, uint32_t size);
void ZeroDbData(DbFile* db, uint32_t offset, uint32_t size);

// Name order of the index: unsigned bytes after mapping A-Z to a-z, at most 31 characters.
int CompareDbNames(const char* a, const char* b);
