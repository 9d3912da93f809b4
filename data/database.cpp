#include "core/bytes.h"
#include "core/names.h"
#include "data/database.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "data/files.h"

namespace {

constexpr uint32_t MAX_OLD_NAME_WIDTH = 255;
constexpr uint32_t COPY_PIECE = 1000;
constexpr uint32_t ZERO_PIECE = 100;


// A name as the index stores it: at most 31 characters, zero-padded.
void CutDbName(const char* name, char out[DB_NAME_WIDTH + 1]) {
  std::memset(out, 0, DB_NAME_WIDTH + 1);
  if (name) std::memcpy(out, name, strnlen(name, DB_NAME_WIDTH));
}

bool IsGameDataDbName(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  const char* want = "data.adb";
  for (; *base && *want; ++base, ++want)
    if (FoldAscii(static_cast<unsigned char>(*base)) != *want) return false;
  return !*base && !*want;
}

void EncodeHeader(uint8_t* out, uint32_t flag, uint32_t capacity, uint32_t count) {
  PutU32(out, DB_MAGIC);
  PutU32(out + 4, flag);
  PutU32(out + 8, capacity);
  PutU32(out + 12, count);
  PutU32(out + 16, DB_NAME_WIDTH);
}

void EncodeRow(const DbIndexEntry& e, uint8_t* out) {
  PutU32(out, e.offset);
  std::memcpy(out + 4, e.name, DB_NAME_WIDTH);
  out[4 + DB_NAME_WIDTH] = 0;
  PutU32(out + 36, e.size);
}

DbFile* NewDbFile(const char* name, uint32_t capacity, uint32_t growStep, uint32_t cacheSize) {
  auto* db = static_cast<DbFile*>(std::calloc(1, sizeof(DbFile)));
  if (!db) Fatal("Out of memory creating DB %s main structure.\n", name);
  std::snprintf(db->name, sizeof db->name, "%s", name);
  db->flag = 1;
  db->capacity = capacity;
  db->growStep = growStep;
  db->dataStart = static_cast<uint32_t>(DB_HEADER_SIZE + static_cast<uint64_t>(capacity) * DB_ROW_SIZE);
  db->freeListOn = 1;
  db->indexDirty = 1;
  db->knownPosition = -1;
  db->lastOperation = DB_OP_NONE;
  db->index = static_cast<DbIndexEntry*>(std::calloc(std::max<uint32_t>(capacity, 1), sizeof(DbIndexEntry)));
  if (!db->index) Fatal("Out of memory creating index area for DB %s.\n", name);
  db->freeList = static_cast<DbFreeRange*>(std::calloc(std::max<uint32_t>(capacity, 1), sizeof(DbFreeRange)));
  if (!db->freeList) Fatal("Out of memory creating free index area for DB %s.\n", name);
  if (cacheSize) {
    db->cache = static_cast<uint8_t*>(std::calloc(cacheSize, 1));
    if (db->cache) {
      db->cacheSize = cacheSize;
    } else {
      Log(LOG_ERROR, "Cannot allocate cache for DB %s. Using empty cache.\n", name);
    }
  }
  return db;
}

void FreeDbHandle(DbFile* db) {
  if (db->stream) std::fclose(db->stream);
  std::free(db->cache);
  std::free(db->index);
  std::free(db->freeList);
  std::free(db);
}

// Header and index into `out` from its start, then `extraRows` empty rows (the handle's capacity
// is not changed here). *rowsWritten counts the extra rows that were written.
bool WriteDbIndex(DbFile* db, FILE* out, uint32_t extraRows, uint32_t* rowsWritten) {
  if (rowsWritten) *rowsWritten = 0;
  if (out == db->stream) db->knownPosition = -1;
  if (fseeko(out, 0, SEEK_SET) != 0) return false;
  uint8_t header[DB_HEADER_SIZE];
  EncodeHeader(header, db->flag, db->capacity + extraRows, db->count);
  if (std::fwrite(header, 1, sizeof header, out) != sizeof header) return false;
  uint8_t row[DB_ROW_SIZE];
  for (uint32_t i = 0; i < db->capacity; ++i) {
    EncodeRow(db->index[i], row);
    if (std::fwrite(row, 1, sizeof row, out) != sizeof row) return false;
  }
  std::memset(row, 0, sizeof row);
  for (uint32_t i = 0; i < extraRows; ++i) {
    if (std::fwrite(row, 1, sizeof row, out) != sizeof row) return false;
    if (rowsWritten) ++*rowsWritten;
  }
  return std::fflush(out) == 0;
}

bool WriteDbCache(DbFile* db) {
  if (!db->cache || db->count == 0) return true;
  uint32_t n = std::min(db->dataSize - db->cacheStart, db->cacheSize);
  db->knownPosition = -1;
  if (n == 0) return true;
  if (fseeko(db->stream, static_cast<off_t>(db->dataStart) + db->cacheStart, SEEK_SET) != 0) return false;
  return std::fwrite(db->cache, 1, n, db->stream) == n && std::fflush(db->stream) == 0;
}

// The rewrite of a growth or an update: header and index (with extra empty rows), then the data
// area, the cached part from memory and the rest from the current file.
// The step of a rewrite that failed, which chooses its fatal message.
enum CopyFailure { COPY_FAILED_INDEX, COPY_FAILED_APPEND, COPY_FAILED_CACHE, COPY_FAILED_READ, COPY_FAILED_DATA };

struct CopyJob {
  DbFile* db;
  uint32_t extraRows;
  uint32_t rowsWritten;
  CopyFailure failure;
};

int CopyDbFile(FILE* out, void* context) {
  auto* job = static_cast<CopyJob*>(context);
  DbFile* db = job->db;
  if (!WriteDbIndex(db, out, job->extraRows, &job->rowsWritten)) {
    job->failure = job->rowsWritten < job->extraRows && job->extraRows ? COPY_FAILED_APPEND : COPY_FAILED_INDEX;
    return 0;
  }
  uint32_t cached = db->cache ? std::min(db->dataSize, db->cacheSize) : 0;
  if (cached && std::fwrite(db->cache, 1, cached, out) != cached) {
    job->failure = COPY_FAILED_CACHE;
    return 0;
  }
  db->knownPosition = -1;
  if (cached < db->dataSize) {
    std::fflush(db->stream);
    if (fseeko(db->stream, static_cast<off_t>(db->dataStart) + cached, SEEK_SET) != 0) {
      job->failure = COPY_FAILED_READ;
      return 0;
    }
    uint8_t piece[COPY_PIECE];
    for (uint32_t pos = cached; pos < db->dataSize;) {
      uint32_t n = std::min(COPY_PIECE, db->dataSize - pos);
      if (std::fread(piece, 1, n, db->stream) != n) {
        job->failure = COPY_FAILED_READ;
        return 0;
      }
      if (std::fwrite(piece, 1, n, out) != n) {
        job->failure = COPY_FAILED_DATA;
        return 0;
      }
      pos += n;
    }
  }
  return 1;
}

[[noreturn]] void FailCopy(const CopyJob& job) {
  const DbFile* db = job.db;
  switch (job.failure) {
    case COPY_FAILED_APPEND:
      Fatal("Error appending index of DB file %s (only %d from %d).", db->name, static_cast<int>(job.rowsWritten),
            static_cast<int>(job.extraRows));
    case COPY_FAILED_CACHE: Fatal("Error writing cache of DB file %s.", db->name);
    case COPY_FAILED_READ: Fatal("Error reading cache of DB file %s.", db->name);
    case COPY_FAILED_INDEX:
    case COPY_FAILED_DATA: break;  // a failed data write has the index's message
  }
  Fatal("Error writing index of DB file %s.", db->name);
}

// After a rewrite: the handle's stream on the new file, standing at the data start.
bool ReopenDbStream(DbFile* db) {
  std::fclose(db->stream);
  db->stream = std::fopen(db->name, db->readOnly ? "rb" : "rb+");
  if (!db->stream) return false;
  db->knownPosition = -1;
  db->lastOperation = DB_OP_NONE;
  if (fseeko(db->stream, db->dataStart, SEEK_SET) == 0) db->knownPosition = 0;
  return true;
}

void GrowDbIndex(DbFile* db) {
  Log(LOG_INFO, "Appending DB file %s.\n", db->name);
  // A grow step of 0 would leave the index full; one row is the least a growth adds.
  uint32_t step = std::max<uint32_t>(db->growStep, 1);
  uint32_t newCapacity = db->capacity + step;
  uint64_t newDataStart = DB_HEADER_SIZE + static_cast<uint64_t>(newCapacity) * DB_ROW_SIZE;
  if (newCapacity < db->capacity || newDataStart + db->dataSize > UINT32_MAX)
    Fatal("Error appending index of DB file %s (only %d from %d).", db->name, 0, static_cast<int>(step));
  CopyJob job{db, step, 0, COPY_FAILED_INDEX};
  if (!ReplaceFileAtomically(db->name, CopyDbFile, &job)) FailCopy(job);
  auto* index = static_cast<DbIndexEntry*>(std::realloc(db->index, newCapacity * sizeof(DbIndexEntry)));
  if (!index) Fatal("Out of memory creating index area for DB file %s.\n", db->name);
  std::memset(index + db->capacity, 0, step * sizeof(DbIndexEntry));
  db->index = index;
  auto* freeList = static_cast<DbFreeRange*>(std::realloc(db->freeList, newCapacity * sizeof(DbFreeRange)));
  if (!freeList) Fatal("Out of memory creating free index area for DB %s.\n", db->name);
  db->freeList = freeList;
  db->capacity = newCapacity;
  db->dataStart = static_cast<uint32_t>(newDataStart);
  // The new file holds the current index and cache.
  db->indexDirty = 0;
  db->cacheDirty = 0;
  if (!ReopenDbStream(db)) Fatal("Cannot open DB file %s.\n", db->name);
}

uint32_t AllocDbSpace(DbFile* db, uint32_t size) {
  if (!db->freeListOn) return db->dataSize;
  for (uint32_t i = 0; i < db->freeCount; ++i) {
    DbFreeRange& r = db->freeList[i];
    if (r.size < size) continue;
    uint32_t offset = r.offset;
    if (r.size == size) {
      std::memmove(&db->freeList[i], &db->freeList[i + 1], (db->freeCount - i - 1) * sizeof(DbFreeRange));
      db->freeCount--;
    } else {
      r.offset += size;
      r.size -= size;
    }
    return offset;
  }
  return db->dataSize;
}

void FreeDbSpace(DbFile* db, uint32_t offset, uint32_t size, bool merge) {
  // An empty range frees nothing (the rebuild still enters empty items to find shared offsets).
  if (merge && size == 0) return;
  if (merge && static_cast<uint64_t>(offset) + size == db->dataSize) {
    db->dataSize = offset;
    return;
  }
  if (db->freeCount >= db->capacity || !db->freeListOn) return;
  uint32_t low = 0, high = db->freeCount;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (db->freeList[mid].offset < offset)
      low = mid + 1;
    else
      high = mid;
  }
  uint32_t pos = low;
  bool clash = pos < db->freeCount && db->freeList[pos].offset == offset;
  if (clash) {
    Log(LOG_FATAL, "Database error: two items with the same offset (%i)\n", static_cast<int>(offset));
    db->freeListOn = 0;
  }
  if (merge && !clash) {
    if (pos < db->freeCount && static_cast<uint64_t>(offset) + size == db->freeList[pos].offset) {
      db->freeList[pos].offset = offset;
      db->freeList[pos].size += size;
      return;
    }
    if (pos > 0 && static_cast<uint64_t>(db->freeList[pos - 1].offset) + db->freeList[pos - 1].size == offset) {
      db->freeList[pos - 1].size += size;
      return;
    }
  }
  std::memmove(&db->freeList[pos + 1], &db->freeList[pos], (db->freeCount - pos) * sizeof(DbFreeRange));
  db->freeList[pos] = DbFreeRange{offset, size};
  db->freeCount++;
}

void RebuildDbFreeList(DbFile* db) {
  db->freeCount = 0;
  for (uint32_t i = 0; i < db->count; ++i) FreeDbSpace(db, db->index[i].offset, db->index[i].size, false);
  uint64_t cursor = 0;
  uint32_t out = 0;
  for (uint32_t i = 0; i < db->freeCount; ++i) {
    DbFreeRange used = db->freeList[i];
    // Gaps end at the data area's end: an empty item may stand beyond it, and the space up to
    // it is where new items are placed at the end.
    const uint64_t gapEnd = std::min<uint64_t>(used.offset, db->dataSize);
    if (gapEnd > cursor)
      db->freeList[out++] = DbFreeRange{static_cast<uint32_t>(cursor), static_cast<uint32_t>(gapEnd - cursor)};
    cursor = std::max<uint64_t>(cursor, static_cast<uint64_t>(used.offset) + used.size);
  }
  db->freeCount = out;
}

// Whether two items with bytes share any of them. The free list serves as scratch: it is rebuilt
// afterwards. Sorted by offset, any overlap shows between neighbours.
bool ItemsShareBytes(DbFile* db) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < db->count; ++i)
    if (db->index[i].size) db->freeList[n++] = DbFreeRange{db->index[i].offset, db->index[i].size};
  std::sort(db->freeList, db->freeList + n,
            [](const DbFreeRange& a, const DbFreeRange& b) { return a.offset < b.offset; });
  for (uint32_t i = 1; i < n; ++i) {
    const DbFreeRange& before = db->freeList[i - 1];
    if (static_cast<uint64_t>(before.offset) + before.size > db->freeList[i].offset) return true;
  }
  return false;
}

bool SeekDbStream(DbFile* db, uint32_t offset, uint8_t operation) {
  if (!db->stream) return false;  // a database held in memory has nothing past its buffer
  if (db->knownPosition == offset && db->lastOperation == operation) return true;
  db->lastOperation = operation;
  if (fseeko(db->stream, static_cast<off_t>(db->dataStart) + offset, SEEK_SET) != 0) {
    db->knownPosition = -1;
    return false;
  }
  return true;
}

bool ReadDbStream(DbFile* db, uint32_t offset, uint8_t* buffer, uint32_t size) {
  if (size == 0) return true;
  if (!SeekDbStream(db, offset, DB_OP_READ)) return false;
  db->lastOperation = DB_OP_READ;
  if (std::fread(buffer, 1, size, db->stream) != size) {
    std::clearerr(db->stream);
    db->knownPosition = -1;
    return false;
  }
  db->knownPosition = static_cast<int64_t>(offset) + size;
  return true;
}

bool WriteDbStream(DbFile* db, uint32_t offset, const uint8_t* buffer, uint32_t size) {
  if (size == 0) return true;
  if (!SeekDbStream(db, offset, DB_OP_WRITE)) return false;
  db->lastOperation = DB_OP_WRITE;
  // Flushed at once: bytes outside the cache are in the file after every write.
  if (std::fwrite(buffer, 1, size, db->stream) != size || std::fflush(db->stream) != 0) {
    std::clearerr(db->stream);
    db->knownPosition = -1;
    return false;
  }
  db->knownPosition = static_cast<int64_t>(offset) + size;
  return true;
}

// The part of [offset, offset + size) that lies inside the cache window.
uint32_t CachedPart(const DbFile* db, uint32_t offset, uint32_t size) {
  if (!db->cache || offset >= db->cacheSize) return 0;
  return std::min(size, db->cacheSize - offset);
}

// A damaged file: its fatal message, or (for callers that must survive it) a reported
// error and no handle.
DbFile* RefuseDamagedDb(DbFile* db, FILE* stream, int flags, const char* format, const char* name) {
  if (!(flags & DB_OPEN_DAMAGE_FAILS)) Fatal(format, name);
  ReportError(format, name);
  if (db) {
    FreeDbHandle(db);
  } else if (stream) {
    std::fclose(stream);
  }
  return nullptr;
}

}  // namespace

int CompareDbNames(const char* a, const char* b) {
  for (int i = 0; i < DB_NAME_WIDTH; ++i) {
    int ca = FoldAscii(static_cast<unsigned char>(a[i]));
    int cb = FoldAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
  return 0;
}

DbFile* CreateDbFile(const char* name, int capacity, int growStep, int cacheSize) {
  if (!name || std::strlen(name) >= DB_PATH_SIZE) Fatal("Cannot create DB file %s.\n", name ? name : "");
  DbFile* db = NewDbFile(name, static_cast<uint32_t>(std::max(capacity, 0)), static_cast<uint32_t>(std::max(growStep, 0)),
                         static_cast<uint32_t>(std::max(cacheSize, 0)));
  db->stream = std::fopen(name, "wb+");
  if (!db->stream) Fatal("Cannot create DB file %s.\n", name);
  Log(LOG_INFO, "Creating DB file %s.\n", name);
  if (!WriteDbIndex(db, db->stream, 0, nullptr)) Fatal("Error writing index of DB file %s.", name);
  db->indexDirty = 0;
  if (fseeko(db->stream, db->dataStart, SEEK_SET) == 0) db->knownPosition = 0;
  return db;
}

DbFile* OpenDbFile(const char* name, int growStep, int cacheSize, int flags) {
  if (!name || std::strlen(name) >= DB_PATH_SIZE) {
    Log(LOG_ERROR, "Cannot open DB file %s.\n", name ? name : "");
    return nullptr;
  }
  bool readOnly = (flags & DB_OPEN_READ_ONLY) || (IsGameDataDbName(name) && !(flags & DB_OPEN_WRITABLE));
  FILE* stream = std::fopen(name, readOnly ? "rb" : "rb+");
  if (!stream) {
    Log(LOG_ERROR, "Cannot open DB file %s.\n", name);
    return nullptr;
  }
  Log(LOG_INFO, "Opening DB file %s.\n", name);
  if (fseeko(stream, 0, SEEK_END) != 0) return RefuseDamagedDb(nullptr, stream, flags, "Error reading index of DB file %s.", name);
  off_t fileLength = ftello(stream);
  uint8_t header[DB_HEADER_SIZE];
  if (fileLength < DB_HEADER_SIZE || fseeko(stream, 0, SEEK_SET) != 0 ||
      std::fread(header, 1, sizeof header, stream) != sizeof header || GetU32(header) != DB_MAGIC)
    return RefuseDamagedDb(nullptr, stream, flags, "File %s is not a DB file.\n", name);
  uint32_t flag = GetU32(header + 4);
  uint32_t capacity = GetU32(header + 8);
  uint32_t count = GetU32(header + 12);
  uint32_t width = GetU32(header + 16);
  // The header and the index must fit the file; offsets are 32-bit.
  uint64_t rowSize = static_cast<uint64_t>(width) + 9;
  uint64_t dataStart = DB_HEADER_SIZE + capacity * rowSize;
  if (width == 0 || width > MAX_OLD_NAME_WIDTH || count > capacity || dataStart > static_cast<uint64_t>(fileLength) ||
      static_cast<uint64_t>(fileLength) > UINT32_MAX)
    return RefuseDamagedDb(nullptr, stream, flags, "Error reading index of DB file %s.", name);
  if (cacheSize < 0) cacheSize = static_cast<int>(std::min<off_t>(fileLength, INT32_MAX));
  DbFile* db = NewDbFile(name, capacity, static_cast<uint32_t>(std::max(growStep, 0)), static_cast<uint32_t>(cacheSize));
  db->stream = stream;
  db->readOnly = readOnly;
  db->indexDirty = 0;
  db->count = count;
  db->dataStart = static_cast<uint32_t>(dataStart);
  db->flag = flag;
  db->dataSize = static_cast<uint32_t>(fileLength - static_cast<off_t>(dataStart));
  // The used rows, taken apart field by field in whatever name width the file has.
  if (count) {
    size_t bytes = static_cast<size_t>(count * rowSize);
    auto* rows = static_cast<uint8_t*>(std::malloc(bytes));
    if (!rows) Fatal("Out of memory creating index area for DB %s.\n", name);
    bool ok = fseeko(stream, DB_HEADER_SIZE, SEEK_SET) == 0 && std::fread(rows, 1, bytes, stream) == bytes;
    for (uint32_t i = 0; ok && i < count; ++i) {
      const uint8_t* r = rows + i * rowSize;
      DbIndexEntry& e = db->index[i];
      e.offset = GetU32(r);
      std::memset(e.name, 0, sizeof e.name);
      std::memcpy(e.name, r + 4, strnlen(reinterpret_cast<const char*>(r + 4), std::min<uint32_t>(width, DB_NAME_WIDTH)));
      e.size = GetU32(r + 4 + width + 1);
      // An empty item holds no bytes: it may stand past the end once the items before it shrank.
      if (e.size && static_cast<uint64_t>(e.offset) + e.size > db->dataSize) ok = false;
    }
    std::free(rows);
    if (!ok) return RefuseDamagedDb(db, nullptr, flags, "Error reading index of DB file %s.", name);
    // Wider old names cut to 31 characters may change the order.
    if (width > DB_NAME_WIDTH)
      std::stable_sort(db->index, db->index + count,
                       [](const DbIndexEntry& a, const DbIndexEntry& b) { return CompareDbNames(a.name, b.name) < 0; });
    // Finding is a binary search: rows out of order, or two rows of one name, hide items from it,
    // and a write would then add a row that a later search passes by (the write is lost).
    for (uint32_t i = 1; i < count; ++i)
      if (CompareDbNames(db->index[i - 1].name, db->index[i].name) >= 0)
        return RefuseDamagedDb(db, nullptr, flags, "Error reading index of DB file %s.", name);
    // Freeing an item that shares bytes with another makes free space of bytes still in use,
    // and new items written there overwrite each other. Reading them is harmless.
    if (!readOnly && ItemsShareBytes(db))
      return RefuseDamagedDb(db, nullptr, flags, "Error reading index of DB file %s.", name);
  }
  if (db->cache && count) {
    uint32_t n = std::min(db->dataSize, db->cacheSize);
    if (n && (fseeko(stream, db->dataStart, SEEK_SET) != 0 || std::fread(db->cache, 1, n, stream) != n))
      return RefuseDamagedDb(db, nullptr, flags, "Error reading cache of DB file %s.", name);
  }
  if (width != DB_NAME_WIDTH || flag > 1) {
    // Only 0 means scrambled; any other old flag reads as plain.
    if (db->flag > 1) db->flag = 1;
    if (!readOnly) {
      Log(LOG_INFO, "Updating old DB file %s.\n", name);
      CopyJob job{db, 0, 0, COPY_FAILED_INDEX};
      if (!ReplaceFileAtomically(db->name, CopyDbFile, &job)) {
        if (!(flags & DB_OPEN_DAMAGE_FAILS)) FailCopy(job);
        return RefuseDamagedDb(db, nullptr, flags, "Error writing index of DB file %s.", name);
      }
      db->dataStart = static_cast<uint32_t>(DB_HEADER_SIZE + static_cast<uint64_t>(capacity) * DB_ROW_SIZE);
      if (!ReopenDbStream(db)) return RefuseDamagedDb(db, nullptr, flags, "Cannot open DB file %s.\n", name);
    }
    // A read-only database keeps the file's own layout: the rows were widened in memory only.
  }
  db->lastOperation = DB_OP_NONE;
  db->knownPosition = fseeko(db->stream, db->dataStart, SEEK_SET) == 0 ? 0 : -1;
  RebuildDbFreeList(db);
  return db;
}

void CloseDbFile(DbFile** handle) {
  if (!handle || !*handle) Fatal("Attempt to close NULL DB file.\n");
  DbFile* db = *handle;
  Log(LOG_INFO, "Closing DB file %s.\n", db->name);
  if (!db->readOnly && !db->memoryOnly) {
    if (db->indexDirty && !WriteDbIndex(db, db->stream, 0, nullptr)) Fatal("Error writing index of DB file %s.", db->name);
    if (db->cacheDirty && !WriteDbCache(db)) Fatal("Error writing cache of DB file %s.", db->name);
  }
  FreeDbHandle(db);
  *handle = nullptr;
}

DbFile* CreateMemoryDbFile(const char* name, int capacity, uint32_t dataCapacity) {
  if (!name || std::strlen(name) >= DB_PATH_SIZE) return nullptr;
  // The whole data area is the cache; one byte at least, so that an empty one is a buffer too.
  DbFile* db = NewDbFile(name, static_cast<uint32_t>(std::max(capacity, 0)), 0, std::max<uint32_t>(dataCapacity, 1));
  if (!db->cache) {
    FreeDbHandle(db);
    return nullptr;
  }
  db->memoryOnly = 1;
  db->indexDirty = 0;
  return db;
}

int GetDbFileImage(DbFile* db, std::vector<uint8_t>* out) {
  if (!db || !out) return 0;
  out->clear();
  if (db->memoryOnly) {
    if (db->dataSize > db->cacheSize) return 0;
    uint64_t size = db->dataStart + static_cast<uint64_t>(db->dataSize);
    if (size > UINT32_MAX) return 0;
    out->resize(static_cast<size_t>(size));
    uint8_t* p = out->data();
    EncodeHeader(p, db->flag, db->capacity, db->count);
    for (uint32_t i = 0; i < db->capacity; ++i) EncodeRow(db->index[i], p + DB_HEADER_SIZE + i * DB_ROW_SIZE);
    if (db->dataSize) std::memcpy(p + db->dataStart, db->cache, db->dataSize);
    return 1;
  }
  if (!db->readOnly || !db->stream) return 0;
  db->knownPosition = -1;
  db->lastOperation = DB_OP_NONE;
  if (fseeko(db->stream, 0, SEEK_END) != 0) return 0;
  off_t length = ftello(db->stream);
  if (length < 0 || static_cast<uint64_t>(length) > UINT32_MAX ||
      static_cast<uint64_t>(length) != db->dataStart + static_cast<uint64_t>(db->dataSize))
    return 0;  // the file changed size since it was opened
  out->resize(static_cast<size_t>(length));
  if (fseeko(db->stream, 0, SEEK_SET) != 0 || std::fread(out->data(), 1, out->size(), db->stream) != out->size()) {
    std::clearerr(db->stream);
    out->clear();
    return 0;
  }
  return 1;
}

void DiscardDbFile(DbFile** handle) {
  if (!handle || !*handle) Fatal("Attempt to close NULL DB file.\n");
  (*handle)->indexDirty = 0;
  (*handle)->cacheDirty = 0;
  CloseDbFile(handle);
}

int FindDbItem(DbFile* db, const char* name, int* found) {
  char key[DB_NAME_WIDTH + 1];
  CutDbName(name, key);
  int low = 0, high = static_cast<int>(db->count) - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    int c = CompareDbNames(db->index[mid].name, key);
    if (c > 0) {
      high = mid - 1;
    } else if (c < 0) {
      low = mid + 1;
    } else {
      if (found) *found = 1;
      return mid;
    }
  }
  if (found) *found = 0;
  return low;
}

int64_t ReadDbItem(DbFile* db, const char* name, void* buffer, int64_t size) {
  int found = 0;
  int row = FindDbItem(db, name, &found);
  if (!found) return -1;
  const DbIndexEntry& e = db->index[row];
  if (size > static_cast<int64_t>(UINT32_MAX)) return -1;
  uint32_t n = size < 0 ? e.size : static_cast<uint32_t>(size);
  if (ReadDbData(db, e.offset, buffer, n) != n) return -1;
  return e.offset;
}

int AddDbItemEntry(DbFile* db, const char* name, uint32_t size) {
  if (db->readOnly) return -1;
  if (db->count == db->capacity) {
    if (db->memoryOnly) return -1;
    GrowDbIndex(db);
  }
  int found = 0;
  int row = FindDbItem(db, name, &found);
  if (found) return -1;
  if (size > UINT32_MAX - db->dataSize) return -1;
  std::memmove(&db->index[row + 1], &db->index[row], (db->count - static_cast<uint32_t>(row)) * sizeof(DbIndexEntry));
  DbIndexEntry& e = db->index[row];
  // Both kinds of database store the name the same way: at most 31 characters, zero-padded
  // (never bytes past the end of the caller's string).
  CutDbName(name, e.name);
  e.offset = AllocDbSpace(db, size);
  e.size = size;
  db->indexDirty = 1;
  db->count++;
  return row;
}

int ResizeDbItemEntry(DbFile* db, const char* name, uint32_t size) {
  if (db->readOnly) return -1;
  int found = 0;
  int row = FindDbItem(db, name, &found);
  if (!found) return AddDbItemEntry(db, name, size);
  DbIndexEntry& e = db->index[row];
  uint32_t old = e.size;
  if (size > old) {
    if (size - old > UINT32_MAX - db->dataSize) return -1;
    ZeroDbData(db, e.offset, old);
    FreeDbSpace(db, e.offset, old, true);
    e.offset = AllocDbSpace(db, size);
    db->indexDirty = 1;
  } else if (size < old) {
    ZeroDbData(db, e.offset + size, old - size);
    FreeDbSpace(db, e.offset + size, old - size, true);
    db->indexDirty = 1;
  }
  e.size = size;
  return row;
}

// An item whose bytes could not be written is removed again, so the index never names bytes
// that the file does not hold (such an index would read as damaged at the next open).
static int64_t DropUnwrittenItem(DbFile* db, const char* name) {
  DeleteDbItem(db, name);
  return -1;
}

int64_t WriteNewDbItem(DbFile* db, const char* name, const void* buffer, uint32_t size) {
  int row = AddDbItemEntry(db, name, size);
  if (row < 0) return -1;
  uint32_t offset = db->index[row].offset;
  if (WriteDbData(db, offset, buffer, size) != size) return DropUnwrittenItem(db, name);
  return offset;
}

int64_t PutDbItem(DbFile* db, const char* name, const void* buffer, uint32_t size) {
  int row = ResizeDbItemEntry(db, name, size);
  if (row < 0) return -1;
  uint32_t offset = db->index[row].offset;
  if (WriteDbData(db, offset, buffer, size) != size) return DropUnwrittenItem(db, name);
  return offset;
}

int DeleteDbItem(DbFile* db, const char* name) {
  if (db->readOnly) return 0;
  int found = 0;
  int row = FindDbItem(db, name, &found);
  if (!found) return 0;
  DbIndexEntry e = db->index[row];
  ZeroDbData(db, e.offset, e.size);
  FreeDbSpace(db, e.offset, e.size, true);
  std::memmove(&db->index[row], &db->index[row + 1], (db->count - static_cast<uint32_t>(row) - 1) * sizeof(DbIndexEntry));
  std::memset(&db->index[db->count - 1], 0, sizeof(DbIndexEntry));
  db->indexDirty = 1;
  db->count--;
  return 1;
}

uint32_t ReadDbData(DbFile* db, uint32_t offset, void* buffer, uint32_t size) {
  if (size == 0) return 0;
  // Nothing lies beyond the data area.
  if (static_cast<uint64_t>(offset) + size > db->dataSize) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // The window's part comes from memory (the file behind it may be stale), the rest from the file.
  uint32_t cached = CachedPart(db, offset, size);
  if (cached) std::memcpy(out, db->cache + offset, cached);
  if (!ReadDbStream(db, offset + cached, out + cached, size - cached)) return 0;
  return size;
}

uint32_t WriteDbData(DbFile* db, uint32_t offset, const void* buffer, uint32_t size) {
  if (db->readOnly || size == 0) return 0;
  if (size > UINT32_MAX - offset) return 0;
  if (db->memoryOnly && offset + size > db->cacheSize) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // A range across the window's edge is split, so the cache never holds stale bytes.
  uint32_t cached = CachedPart(db, offset, size);
  if (cached) {
    std::memcpy(db->cache + offset, in, cached);
    db->cacheDirty = 1;
  }
  if (!WriteDbStream(db, offset + cached, in + cached, size - cached)) return 0;
  if (offset + size > db->dataSize) db->dataSize = offset + size;
  return size;
}

void ZeroDbData(DbFile* db, uint32_t offset, uint32_t size) {
  if (db->readOnly || size == 0 || size > UINT32_MAX - offset) return;
  uint32_t cached = CachedPart(db, offset, size);
  if (cached) {
    std::memset(db->cache + offset, 0, cached);
    db->cacheDirty = 1;
  }
  static const uint8_t zeros[ZERO_PIECE] = {};
  bool ok = true;
  for (uint32_t pos = offset + cached, end = offset + size; ok && pos < end;) {
    uint32_t n = std::min(ZERO_PIECE, end - pos);
    ok = WriteDbStream(db, pos, zeros, n);
    pos += n;
  }
  if (ok && offset + size > db->dataSize) db->dataSize = offset + size;
}
