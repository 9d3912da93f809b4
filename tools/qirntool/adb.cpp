// qirntool adb: create, list, read, write and delete items of database files; scramble values.
#include <cstdlib>
#include <cstring>

#include "data/database.h"
#include "data/scrambler.h"
#include "tools/qirntool/commands.h"

namespace {

// Carries out one database operation per run, chosen by the word after "adb". Each handler checks
// its argument count first and gets its own name as argv[0], so its first real argument is
// argv[1]. Item contents pass whole through a byte vector between plain files and the database,
// and an opened database is closed before the result is reported. Scrambling works on plain files
// alone and opens no database.
constexpr const char* kUsage =
    "adb create FILE [--scrambled] [--capacity N] | adb list FILE | adb get FILE NAME OUTFILE |\n"
    "       adb put FILE NAME INFILE | adb delete FILE NAME | adb scramble INFILE OUTFILE";

// Returns null when the database cannot be opened, which every caller checks; otherwise the caller
// must close it.
DbFile* OpenForTool(const char* path, bool write) {
  int flags = DB_OPEN_DAMAGE_FAILS | (write ? DB_OPEN_WRITABLE : DB_OPEN_READ_ONLY);
  return OpenDbFile(path, 100, 0, flags);
}

int Create(int argc, char** argv) {
  if (argc < 2) return ToolUsage(kUsage);
  bool scrambled = false;
  long capacity = 100;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scrambled") == 0) {
      scrambled = true;
    } else if (std::strcmp(argv[i], "--capacity") == 0 && i + 1 < argc) {
      char* end = nullptr;
      capacity = std::strtol(argv[++i], &end, 10);
      // The whole word must be a number: "12x" leaves end at the x and is refused. A number too
      // big for long is clamped by strtol and so fails the upper limit. A --capacity with no value
      // after it ends in the usage text instead.
      if (*end || capacity < 0 || capacity > 1000000) return ToolFail("bad capacity %s", argv[i]);
    } else {
      return ToolUsage(kUsage);
    }
  }
  DbFile* db = CreateDbFile(argv[1], static_cast<int>(capacity), 100, 0);
  if (scrambled) {
    // Set on the open handle while the file still has no items; the index is marked dirty along
    // with it.
    db->flag = 0;
    db->indexDirty = 1;
  }
  CloseDbFile(&db);
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 2) return ToolUsage(kUsage);
  DbFile* db = OpenForTool(argv[1], false);
  if (!db) return ToolFail("cannot open database %s", argv[1]);
  // Lists from the index alone, in index order, without reading any item.
  for (uint32_t i = 0; i < db->count; ++i)
    std::printf("%s\t%u\t%u\n", db->index[i].name, db->index[i].offset, db->index[i].size);
  CloseDbFile(&db);
  return 0;
}

int Get(int argc, char** argv) {
  if (argc != 4) return ToolUsage(kUsage);
  DbFile* db = OpenForTool(argv[1], false);
  if (!db) return ToolFail("cannot open database %s", argv[1]);
  int found = 0;
  int row = FindDbItem(db, argv[2], &found);
  // The row may be used as an index only when found is set.
  if (!found) {
    CloseDbFile(&db);
    return ToolFail("no item %s in %s", argv[2], argv[1]);
  }
  // The buffer must have the item's full size before the read, and that size comes from the index
  // row.
  std::vector<uint8_t> bytes(db->index[row].size);
  int64_t offset = ReadDbItem(db, argv[2], bytes.data(), -1);
  // Closed before the offset is checked, so a failed read releases the database too.
  CloseDbFile(&db);
  if (offset < 0) return ToolFail("cannot read item %s of %s", argv[2], argv[1]);
  if (!WriteToolFile(argv[3], bytes)) return ToolFail("cannot write %s", argv[3]);
  return 0;
}

int Put(int argc, char** argv) {
  if (argc != 4) return ToolUsage(kUsage);
  std::vector<uint8_t> bytes;
  // The input is read before the database is opened for writing, so a missing input file leaves
  // the database untouched.
  if (!ReadToolFile(argv[3], &bytes)) return ToolFail("cannot read %s", argv[3]);
  // The size is passed on as 32 bits; without this check a file of 4294967296 bytes would be
  // stored as size 0.
  if (bytes.size() > UINT32_MAX) return ToolFail("%s is too large", argv[3]);
  DbFile* db = OpenForTool(argv[1], true);
  if (!db) return ToolFail("cannot open database %s", argv[1]);
  int64_t offset = PutDbItem(db, argv[2], bytes.data(), static_cast<uint32_t>(bytes.size()));
  CloseDbFile(&db);
  if (offset < 0) return ToolFail("cannot write item %s of %s", argv[2], argv[1]);
  return 0;
}

int Delete(int argc, char** argv) {
  if (argc != 3) return ToolUsage(kUsage);
  DbFile* db = OpenForTool(argv[1], true);
  if (!db) return ToolFail("cannot open database %s", argv[1]);
  int done = DeleteDbItem(db, argv[2]);
  CloseDbFile(&db);
  if (!done) return ToolFail("no item %s in %s", argv[2], argv[1]);
  return 0;
}

int Scramble(int argc, char** argv) {
  if (argc != 3) return ToolUsage(kUsage);
  std::vector<uint8_t> bytes;
  if (!ReadToolFile(argv[1], &bytes)) return ToolFail("cannot read %s", argv[1]);
  // Source and destination are the same buffer, so the output is as long as the input.
  ScrambleBuffer(bytes.data(), bytes.data(), bytes.size());
  if (!WriteToolFile(argv[2], bytes)) return ToolFail("cannot write %s", argv[2]);
  return 0;
}

}  // namespace

int RunAdbCommand(int argc, char** argv) {
  if (argc < 2) return ToolUsage(kUsage);
  const char* sub = argv[1];
  // Dropping one argument makes the handler's counts include its own name: "adb get FILE NAME
  // OUTFILE" arrives with argc 5, and Get sees 4.
  if (std::strcmp(sub, "create") == 0) return Create(argc - 1, argv + 1);
  if (std::strcmp(sub, "list") == 0) return List(argc - 1, argv + 1);
  if (std::strcmp(sub, "get") == 0) return Get(argc - 1, argv + 1);
  if (std::strcmp(sub, "put") == 0) return Put(argc - 1, argv + 1);
  if (std::strcmp(sub, "delete") == 0) return Delete(argc - 1, argv + 1);
  if (std::strcmp(sub, "scramble") == 0) return Scramble(argc - 1, argv + 1);
  return ToolUsage(kUsage);
}
