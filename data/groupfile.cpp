/*
 * Serves data files to the rest of the program from two places: plain files of the game folder,
 * and members packed in group files. InitGroupFiles reads the group directories into one sorted
 * table, which OpenDataFile searches by halving once no plain file answers to the name. An opened
 * member is a separate stream on its group file plus a table entry with its start and size, and
 * the read, seek, tell and end-of-file calls look the stream up there to keep to that window.
 * Streams therefore have to be closed through CloseDataFile, which keeps the tables in step. The
 * find calls share one search state, so a search should end with CloseDataFind before the next
 * begins.
 */
#include "core/bytes.h"
#include "core/names.h"
#include "data/groupfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/options.h"
#include "data/files.h"
#include "data/scrambler.h"

const uint8_t GROUP_MAGIC[GROUP_MAGIC_SIZE] = {'Q', 'I', 'R', 'N', ' ', 'g', 'r', 'o',
                                               'u', 'p', ' ', 'f', 'i', 'l', 'e', 0x1A};

namespace {

// One directory record as read from a group file (name plain, forced to end within its field).
struct GroupRecord {
  char name[GROUP_NAME_SIZE];
  uint32_t offset;
  uint32_t size;
};

// An entry of the sorted lookup table. `record` indexes GroupState::records and `group` indexes
// Options.groupPaths, so sorting may move entries freely without touching the raw records.
struct GroupDirEntry {
  char name[GROUP_NAME_SIZE];
  int record;
  int group;
};

// The window of a group file that one open member may see. Both numbers are 64-bit, so start +
// size cannot wrap although each comes from a 32-bit field.
struct OpenMemberEntry {
  FILE* stream;
  int64_t start;
  int64_t size;
};

struct PlainFindEntry {
  std::string name;
  uint32_t attributes;
  int64_t size;
  int64_t modified;
};

// State of the one running search: a finished list of plain files with its cursor, then a cursor
// into the group directory.
struct DataFind {
  bool active = false;
  bool groupPart = false;
  std::vector<PlainFindEntry> plain;
  size_t nextPlain = 0;
  int nextMember = 0;
  std::string namePattern;
};

struct GroupState {
  GroupRecord* records = nullptr;  // the raw directory, group after group
  int* recordGroups = nullptr;     // the group file of each record
  int recordCount = 0;
  // Sorted by CompareGroupNames; memberCount entries are in use, which is fewer than recordCount
  // when a later group file repeats a name.
  GroupDirEntry* directory = nullptr;
  int memberCount = 0;
  // Set by the first pass of ScanGroupFiles and compared with the header again in the second.
  bool scrambled[MAX_GROUP_PATHS] = {};
  OpenMemberEntry open[MAX_OPEN_GROUPED_FILES] = {};
  int openCount = 0;
  bool groupFindEnabled = true;
  std::string startFolder;  // the current folder at set-up, ending in "/"
  DataFind find;
};

GroupState g_groups;

// Plain files opened to read get a buffer of their own, large enough that a small file is read
// in one go (and the library's buffer, which it sizes with a stat of its own, is never made),
// and their length as told at the open, which reading through the stream cannot change.
constexpr int MAX_BUFFERED_PLAIN_FILES = 16;
constexpr size_t PLAIN_BUFFER_SIZE = 16384;

// A null `stream` marks a free slot.
struct PlainOpenEntry {
  FILE* stream;
  int64_t length;
};

// Apart from GroupState on purpose: FreeGroupFiles leaves plain streams open, and a buffer stays
// its stream's until CloseDataFile.
struct PlainStreams {
  // Slot i owns buffers[i], so an entry must not move to another index while its stream is open.
  PlainOpenEntry open[MAX_BUFFERED_PLAIN_FILES] = {};
  alignas(16) char buffers[MAX_BUFFERED_PLAIN_FILES][PLAIN_BUFFER_SIZE];
};

PlainStreams g_plain;

// Called with nullptr it finds a free slot, since free slots hold a null stream.
PlainOpenEntry* FindPlainStream(FILE* stream) {
  for (PlainOpenEntry& e : g_plain.open)
    if (e.stream == stream) return &e;
  return nullptr;
}

// Tracking is optional: when the mode can write, the length is unknown or no slot is free, the
// stream simply keeps the library's buffering and GetDataFileLength asks the system instead.
void TrackPlainStream(FILE* stream, const char* mode, int64_t length) {
  // A stream the library hands out again was closed without CloseDataFile: its entry is stale.
  if (PlainOpenEntry* stale = FindPlainStream(stream)) stale->stream = nullptr;
  if (mode[0] != 'r' || std::strchr(mode, '+') || length < 0) return;
  PlainOpenEntry* slot = FindPlainStream(nullptr);
  if (!slot) return;
  const size_t index = static_cast<size_t>(slot - g_plain.open);
  // setvbuf is only valid before other operations on the stream, so this has to stay ahead of the
  // seek below; the slot is taken only once it has succeeded.
  if (setvbuf(stream, g_plain.buffers[index], _IOFBF, PLAIN_BUFFER_SIZE) != 0) return;
  *slot = PlainOpenEntry{stream, length};
  // A new stream does not know its position until it seeks, and until then every seek, even
  // one within what it has buffered, reads the file again: it learns it at once.
  fseeko(stream, 0, SEEK_SET);
}

// Member names fold case and read "\\" as "/".
int FoldName(unsigned char c) { return c == '\\' ? '/' : FoldAscii(c); }

int64_t FileLength(FILE* f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return -1;
  return st.st_size;
}

// Reads and checks the header of a group file: its member count, and whether it is scrambled.
uint32_t ReadGroupHeader(FILE* f, bool* scrambled) {
  uint8_t header[GROUP_HEADER_SIZE];
  if (fseeko(f, 0, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, f) != sizeof header)
    Fatal("cannot read group header\n");
  uint8_t scrambledMagic[GROUP_MAGIC_SIZE];
  // The scrambled form is computed rather than stored. The key phrase restarts at each call, so it
  // lines up with the first byte of the file.
  ScrambleBuffer(scrambledMagic, GROUP_MAGIC, GROUP_MAGIC_SIZE);
  if (std::memcmp(header, GROUP_MAGIC, GROUP_MAGIC_SIZE) == 0) {
    *scrambled = false;
  } else if (std::memcmp(header, scrambledMagic, GROUP_MAGIC_SIZE) == 0) {
    *scrambled = true;
  } else {
    Fatal("invalid group file, cannot proceed\n");
  }
  // The numeric fields are read as they stand in both kinds of file; only the magic text and the
  // member names are ever scrambled.
  if (GetU32(header + 20) != GROUP_MAGIC2) Fatal("invalid group file, cannot proceed\n");
  if (GetU32(header + 16) != GROUP_HEADER_SIZE || GetU32(header + 24) != GROUP_VERSION)
    Fatal("incompatible group file version, cannot proceed\n");
  uint32_t count = GetU32(header + 28);
  // The directory must lie inside the file before anything is allocated for it.
  int64_t length = FileLength(f);
  // Done in 64 bits so that a huge count cannot wrap. For example, 100 members need 44 + 100 * 49
  // = 4944 bytes.
  if (length < 0 || GROUP_HEADER_SIZE + static_cast<int64_t>(count) * GROUP_RECORD_SIZE > length)
    Fatal("cannot read group directory\n");
  // The stream is left just behind the header, where ScanGroupFiles goes on to read the directory.
  return count;
}

// Binary search over the first `entries` entries, which must already be sorted; returns the index
// or -1, also for an empty table.
int FindInDirectory(const char* name, int entries) {
  int low = 0, high = entries - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    int c = CompareGroupNames(g_groups.directory[mid].name, name);
    if (c == 0) return mid;
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

// Works in two passes: the first adds up the member counts so that the tables are allocated once,
// the second opens each group file again and fills them.
void ScanGroupFiles() {
  int paths = std::clamp(Options.groupPathCount, 0, MAX_GROUP_PATHS);
  int64_t total = 0;
  for (int g = 0; g < paths; ++g) {
    const char* path = Options.groupPaths[g];
    FILE* f = std::fopen(path, "rb");
    if (!f) Fatal("cannot read group file: %s\n", path);
    total += ReadGroupHeader(f, &g_groups.scrambled[g]);
    std::fclose(f);
    Log(LOG_INFO, "scanned group file: '%s'\n", path);
  }
  // Keeps the record indices, which are ints, and the byte counts within range: the limit is
  // 2147483647 / 49 = 43826196 members.
  if (total > INT32_MAX / GROUP_RECORD_SIZE) Fatal("out of memory allocating grp file directory\n");
  // At least one slot, because calloc may return null for zero items and that would pass for a
  // lack of memory.
  size_t slots = static_cast<size_t>(std::max<int64_t>(total, 1));
  g_groups.records = static_cast<GroupRecord*>(std::calloc(slots, sizeof(GroupRecord)));
  g_groups.recordGroups = static_cast<int*>(std::calloc(slots, sizeof(int)));
  g_groups.directory = static_cast<GroupDirEntry*>(std::calloc(slots, sizeof(GroupDirEntry)));
  if (!g_groups.records || !g_groups.recordGroups || !g_groups.directory)
    Fatal("out of memory allocating grp file directory\n");
  int entered = 0;
  for (int g = 0; g < paths; ++g) {
    const char* path = Options.groupPaths[g];
    FILE* f = std::fopen(path, "rb");
    if (!f) Fatal("cannot read group file: %s\n", path);
    bool scrambled = false;
    uint32_t count = ReadGroupHeader(f, &scrambled);
    // The file has been opened anew and may differ from the first pass; a larger count would write
    // past the tables.
    if (scrambled != g_groups.scrambled[g] || g_groups.recordCount + static_cast<int64_t>(count) > total)
      Fatal("cannot read group directory\n");
    int64_t length = FileLength(f);
    size_t bytes = static_cast<size_t>(count) * GROUP_RECORD_SIZE;
    auto* raw = static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes, 1)));
    if (!raw) Fatal("out of memory allocating grp file directory\n");
    if (std::fread(raw, 1, bytes, f) != bytes) Fatal("cannot read group directory\n");
    // Duplicates are looked for only among the members of earlier group files (sorted so far).
    int earlier = entered;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* r = raw + static_cast<size_t>(i) * GROUP_RECORD_SIZE;
      // Counts duplicates too, so records keeps the raw order while `entered` counts only the
      // names that can be found.
      int index = g_groups.recordCount++;
      GroupRecord& rec = g_groups.records[index];
      g_groups.recordGroups[index] = g;
      // A name that fills its field has no terminating zero; stopping at 32 characters leaves room
      // for the one added below.
      size_t nameLength = strnlen(reinterpret_cast<const char*>(r), GROUP_NAME_SIZE - 1);
      std::memcpy(rec.name, r, nameLength);
      rec.name[nameLength] = 0;
      // The length is taken before unscrambling, which works because the key is 7-bit: a 7-bit
      // character XOR a key byte XOR 0xFF has its top bit set and is never zero. With a key byte
      // of 0x20, 0x41 would become 0x9E.
      if (scrambled) ScrambleBuffer(rec.name, rec.name, nameLength);
      rec.offset = GetU32(r + 33);
      rec.size = GetU32(r + 37);
      // Checked in 64 bits so that offset plus size cannot wrap. Later reads rely on the member
      // lying wholly inside the file.
      if (static_cast<int64_t>(rec.offset) + rec.size > length) Fatal("invalid group file, cannot proceed\n");
      // The group file named first in the options wins; a later member of the same name keeps its
      // raw record but gets no directory entry.
      if (earlier > 0 && FindInDirectory(rec.name, earlier) >= 0) {
        Log(LOG_ALWAYS, "Another version of file: %s\n", rec.name);
        continue;
      }
      GroupDirEntry& e = g_groups.directory[entered++];
      std::memcpy(e.name, rec.name, sizeof e.name);
      e.record = index;
      e.group = g;
    }
    std::free(raw);
    // Sorted after each group file, not once at the end, because the duplicate search for the next
    // file needs the entries so far in order.
    std::stable_sort(g_groups.directory, g_groups.directory + entered,
                     [](const GroupDirEntry& a, const GroupDirEntry& b) { return CompareGroupNames(a.name, b.name) < 0; });
    std::fclose(f);
    Log(LOG_INFO, "read directory of group file: '%s'\n", path);
  }
  g_groups.memberCount = entered;
  Log(LOG_INFO, "number of files in all groups: %d\n", entered);
}

// The pointer is good only until the next CloseDataFile, which shifts the table.
OpenMemberEntry* FindOpenMember(FILE* stream) {
  for (int i = 0; i < g_groups.openCount; ++i)
    if (g_groups.open[i].stream == stream) return &g_groups.open[i];
  return nullptr;
}

// True for absolute names, drive names and names with a ".." component: "/a", "\a", "c:a" and
// "a/../b" are refused, while "a..b" passes.
bool IsRefusedName(const char* name) {
  if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return true;
  for (const char* p = name; *p;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

}  // namespace

// The directory sort and FindInDirectory both depend on this order, so a change here affects both.
// A zero ends the comparison only when both names end together.
int CompareGroupNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = FoldName(static_cast<unsigned char>(*a));
    int cb = FoldName(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

// Starts by freeing, so it may be called again to rescan; this closes members still open, and
// their handles must not be used afterwards.
int InitGroupFiles() {
  FreeGroupFiles();
  char cwd[GAME_PATH_SIZE];
  if (getcwd(cwd, sizeof cwd)) g_groups.startFolder = std::string(cwd) + "/";
  ScanGroupFiles();
  return 1;
}

// The streams are closed before the table that lists them is reset. The fresh state has null
// pointers, which makes a second call harmless, and it also drops a running find and enables group
// lookup again.
void FreeGroupFiles() {
  for (int i = 0; i < g_groups.openCount; ++i) std::fclose(g_groups.open[i].stream);
  std::free(g_groups.records);
  std::free(g_groups.recordGroups);
  std::free(g_groups.directory);
  g_groups = GroupState{};
}

int GetGroupMemberCount() { return g_groups.memberCount; }

// A refused name skips both lookups and ends in the same "not found" report as a missing one.
FILE* OpenDataFile(const char* name, const char* mode) {
  if (!name || !*name) return nullptr;
  bool refused = IsRefusedName(name);
  if (!refused) {
    int64_t length = -1;
    if (FILE* plain = OpenGameFile(name, mode, &length)) {
      TrackPlainStream(plain, mode, length);
      return plain;
    }
  }
  // Tested ahead of the lookup, so the entry added at the end has room.
  if (g_groups.openCount >= MAX_OPEN_GROUPED_FILES) Fatal("too many internally opened files\n");
  int found = refused ? -1 : FindInDirectory(name, g_groups.memberCount);
  if (found < 0) {
    ReportError("Error: %s not found in group file directories\n", name);
    return nullptr;
  }
  if (!mode || std::strcmp(mode, "rb") != 0) {
    Log(LOG_FATAL, "trying to open grouped file with mode different from 'rb'\n");
    return nullptr;
  }
  const GroupDirEntry& e = g_groups.directory[found];
  const GroupRecord& rec = g_groups.records[e.record];
  // Each open member gets its own stream, so members of one group file keep separate positions.
  FILE* stream = std::fopen(Options.groupPaths[e.group], "rb");
  if (!stream) return nullptr;
  if (fseeko(stream, rec.offset, SEEK_SET) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  g_groups.open[g_groups.openCount++] = OpenMemberEntry{stream, rec.offset, rec.size};
  return stream;
}

size_t ReadDataFile(void* buffer, size_t itemSize, size_t itemCount, FILE* stream) {
  const OpenMemberEntry* m = FindOpenMember(stream);
  if (!m) return std::fread(buffer, itemSize, itemCount, stream);
  if (itemSize == 0 || itemCount == 0) return 0;
  int64_t left = m->start + m->size - static_cast<int64_t>(ftello(stream));
  if (left <= 0) return 0;
  // Rounds down to whole items: with 10 bytes left and items of 4, two are read and the last 2
  // bytes stay unread.
  size_t fit = static_cast<size_t>(left) / itemSize;
  size_t n = std::min(itemCount, fit);
  if (n == 0) return 0;
  return std::fread(buffer, itemSize, n, stream);
}

// For a member the request is turned into an absolute position in the group file: with start 1000
// and size 200, SEEK_END and -50 give 1150. A position past the member's end is accepted;
// ReadDataFile then returns 0 there.
int SeekDataFile(FILE* stream, int64_t offset, int origin) {
  const OpenMemberEntry* m = FindOpenMember(stream);
  if (!m) return fseeko(stream, offset, origin) == 0 ? 0 : -1;
  int64_t target;
  if (origin == SEEK_SET) {
    target = m->start + offset;
  } else if (origin == SEEK_CUR) {
    target = static_cast<int64_t>(ftello(stream)) + offset;
  } else if (origin == SEEK_END) {
    target = m->start + m->size + offset;
  } else {
    return -1;
  }
  // The member is all that the handle sees: nothing before its start.
  if (target < m->start) return -1;
  return fseeko(stream, target, SEEK_SET) == 0 ? 0 : -1;
}

int64_t TellDataFile(FILE* stream) {
  const OpenMemberEntry* m = FindOpenMember(stream);
  int64_t position = ftello(stream);
  if (!m || position < 0) return position;
  return position - m->start;
}

int64_t GetDataFileLength(FILE* stream) {
  if (const OpenMemberEntry* m = FindOpenMember(stream)) return m->size;
  // The null test matters because FindPlainStream(nullptr) would return a free slot.
  if (const PlainOpenEntry* p = stream ? FindPlainStream(stream) : nullptr) return p->length;
  return FileLength(stream);
}

// The two kinds differ in timing: a member is at its end as soon as its last byte is read, a plain
// stream only after a read has run into the end.
int IsDataFileEof(FILE* stream) {
  const OpenMemberEntry* m = FindOpenMember(stream);
  if (!m) return std::feof(stream);
  return m->start + m->size - static_cast<int64_t>(ftello(stream)) <= 0;
}

void CloseDataFile(FILE* stream) {
  if (!stream) return;
  for (int i = 0; i < g_groups.openCount; ++i) {
    if (g_groups.open[i].stream != stream) continue;
    // Closes the gap so that the used entries stay contiguous: closing index 1 of 4 moves 4 - 1 -
    // 1 = 2 entries down.
    std::memmove(&g_groups.open[i], &g_groups.open[i + 1], (g_groups.openCount - i - 1) * sizeof(OpenMemberEntry));
    g_groups.openCount--;
    break;
  }
  PlainOpenEntry* plain = FindPlainStream(stream);
  std::fclose(stream);
  // Only now may another stream have the buffer.
  if (plain) plain->stream = nullptr;
}

// A single pass without backtracking. "*" takes everything up to a dot or the end, so "*.map"
// matches "e1l1.map" but not "a.b.map", and "*1.map" matches neither.
int MatchDosPattern(const char* pattern, const char* name) {
  const char* p = pattern;
  const char* n = name;
  while (*p) {
    if (*p == '*') {
      while (*n && *n != '.') ++n;
      ++p;
    } else if (*p == '?') {
      if (!*n) return 0;
      ++n;
      ++p;
    } else {
      if (FoldName(static_cast<unsigned char>(*p)) != FoldName(static_cast<unsigned char>(*n)) || !*n) return 0;
      ++n;
      ++p;
    }
  }
  return *n == 0;
}

namespace {

void FillPlain(const PlainFindEntry& e, DataFindRecord* record) {
  record->attributes = e.attributes;
  record->size = e.size;
  record->modified = e.modified;
  std::snprintf(record->name, sizeof record->name, "%s", e.name.c_str());
}

// Hands out the plain files first, then walks on through the directory from nextMember, skipping
// names that do not match. Once both are used up, further calls keep returning DATA_FIND_DONE.
int NextFindResult(DataFindRecord* record) {
  DataFind& f = g_groups.find;
  if (!f.active) return DATA_FIND_DONE;
  if (f.nextPlain < f.plain.size()) {
    FillPlain(f.plain[f.nextPlain++], record);
    return 0;
  }
  while (f.groupPart && f.nextMember < g_groups.memberCount) {
    const GroupDirEntry& e = g_groups.directory[f.nextMember++];
    if (!MatchDosPattern(f.namePattern.c_str(), e.name)) continue;
    record->attributes = 0;
    record->size = g_groups.records[e.record].size;
    std::snprintf(record->name, sizeof record->name, "%s", e.name);
    return 0;
  }
  return DATA_FIND_DONE;
}

}  // namespace

int FindFirstDataFile(const char* pattern, uint32_t attributeMask, DataFindRecord* record) {
  DataFind& f = g_groups.find;
  // A find stays active even after DATA_FIND_DONE, until CloseDataFind. Starting another before
  // that counts as nested and turns group results off until FreeGroupFiles resets the state.
  if (f.active) {
    Log(LOG_FATAL, "nested find file detected, sorry");
    g_groups.groupFindEnabled = false;
  }
  f = DataFind{};
  f.active = true;
  std::string text = pattern ? pattern : "";
  for (char& c : text)
    if (c == '\\') c = '/';
  // Splits at the last slash, which stays with the folder: "maps\*.map" gives "maps/" and "*.map".
  size_t slash = text.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  f.namePattern = slash == std::string::npos ? text : text.substr(slash + 1);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir) {
    while (dirent* d = readdir(dir)) {
      if (!MatchDosPattern(f.namePattern.c_str(), d->d_name)) continue;
      struct stat st;
      // Entries that cannot be examined, such as a link to a missing file, are left out.
      if (stat((folder + d->d_name).c_str(), &st) != 0) continue;
      uint32_t attributes = S_ISDIR(st.st_mode) ? DATA_ATTR_SUBDIR : DATA_ATTR_ARCHIVE;
      if (access((folder + d->d_name).c_str(), W_OK) != 0) attributes |= DATA_ATTR_READONLY;
      // One shared bit is enough, so a mask with the read-only bit also brings in folders that
      // cannot be written.
      if (!(attributes & attributeMask)) continue;
      f.plain.push_back(PlainFindEntry{d->d_name, attributes, static_cast<int64_t>(st.st_size),
                                       static_cast<int64_t>(st.st_mtime)});
    }
    closedir(dir);
  }
  // readdir promises no order; sorting by bytes makes the results repeatable.
  std::sort(f.plain.begin(), f.plain.end(),
            [](const PlainFindEntry& a, const PlainFindEntry& b) { return a.name < b.name; });
  f.groupPart = g_groups.groupFindEnabled && (folder.empty() || folder == g_groups.startFolder);
  return NextFindResult(record);
}

int FindNextDataFile(DataFindRecord* record) { return NextFindResult(record); }

void CloseDataFind() { g_groups.find = DataFind{}; }
