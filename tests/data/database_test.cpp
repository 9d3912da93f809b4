#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data/database.h"
#include "temp_folder.h"

namespace {

// The file as the format table reads it, independent of the code under test.
struct RawRow {
  uint32_t offset;
  std::string name;
  uint32_t size;
};
struct RawDb {
  uint32_t magic, flag, capacity, count, width;
  std::vector<RawRow> rows;  // all capacity rows
  std::vector<uint8_t> data;
};

RawDb ParseRaw(const std::vector<uint8_t>& b) {
  RawDb r{};
  r.magic = U32At(b, 0);
  r.flag = U32At(b, 4);
  r.capacity = U32At(b, 8);
  r.count = U32At(b, 12);
  r.width = U32At(b, 16);
  for (uint32_t i = 0; i < r.capacity; ++i) {
    size_t at = 20 + i * 40;
    const char* name = reinterpret_cast<const char*>(&b.at(at + 4));
    r.rows.push_back({U32At(b, at), std::string(name, strnlen(name, 32)), U32At(b, at + 36)});
  }
  r.data.assign(b.begin() + 20 + r.capacity * 40, b.end());
  return r;
}

struct DatabaseTest : ::testing::Test {
  TempFolder folder;
  void SetUp() override {
    ResetOptions();
    ResetDiagnostics();
  }
  void TearDown() override { ResetDiagnostics(); }
  std::string Path(const char* name = "test.adb") { return folder / name; }
  // A database holding the given items, closed.
  void MakeDb(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items,
              int capacity = 10) {
    DbFile* db = CreateDbFile(path.c_str(), capacity, 10, 0);
    for (auto& [name, value] : items) ASSERT_GE(WriteNewDbItem(db, name.c_str(), value.data(), value.size()), 0);
    CloseDbFile(&db);
  }
  std::string ReadItem(DbFile* db, const char* name) {
    int found = 0;
    int row = FindDbItem(db, name, &found);
    if (!found) return "<missing>";
    std::string value(db->index[row].size, '?');
    if (ReadDbItem(db, name, value.data(), -1) < 0) return "<failed>";
    return value;
  }
};

TEST_F(DatabaseTest, CreatedFileIsHeaderAndEmptyRows) {
  DbFile* db = CreateDbFile(Path().c_str(), 3, 5, 0);
  ASSERT_NE(db, nullptr);
  std::vector<uint8_t> bytes = ReadWholeFile(Path());
  ASSERT_EQ(bytes.size(), 20u + 3 * 40);
  EXPECT_EQ(U32At(bytes, 0), 666u);
  EXPECT_EQ(U32At(bytes, 4), 1u);
  EXPECT_EQ(U32At(bytes, 8), 3u);
  EXPECT_EQ(U32At(bytes, 12), 0u);
  EXPECT_EQ(U32At(bytes, 16), 31u);
  for (size_t i = 20; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  CloseDbFile(&db);
  EXPECT_EQ(db, nullptr);
}

TEST_F(DatabaseTest, ItemsAreSortedWithoutRegardToCaseAndStoredFieldByField) {
  MakeDb(Path(), {{"Zeta", "zz"}, {"alpha", "A"}, {"_under", "uuu"}, {"Beta", ""}});
  RawDb raw = ParseRaw(ReadWholeFile(Path()));
  ASSERT_EQ(raw.count, 4u);
  // "_" (0x5F) sorts before the letters once A-Z are mapped to a-z.
  EXPECT_EQ(raw.rows[0].name, "_under");
  EXPECT_EQ(raw.rows[1].name, "alpha");
  EXPECT_EQ(raw.rows[2].name, "Beta");
  EXPECT_EQ(raw.rows[3].name, "Zeta");
  // Items were placed one after another at the end of the data area, in the order added.
  EXPECT_EQ(raw.rows[3].offset, 0u);
  EXPECT_EQ(raw.rows[1].offset, 2u);
  EXPECT_EQ(raw.rows[0].offset, 3u);
  EXPECT_EQ(raw.rows[0].size, 3u);
  EXPECT_EQ(std::string(raw.data.begin(), raw.data.end()), "zzAuuu");
  for (uint32_t i = raw.count; i < raw.capacity; ++i) EXPECT_EQ(raw.rows[i].name, "");

  DbFile* db = OpenDbFile(Path().c_str(), 10, 0);
  ASSERT_NE(db, nullptr);
  int found = -1;
  EXPECT_EQ(FindDbItem(db, "ZETA", &found), 3);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(FindDbItem(db, "b", &found), 2);  // goes before "Beta"
  EXPECT_EQ(found, 0);
  EXPECT_EQ(FindDbItem(db, "zzz", &found), 4);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(ReadItem(db, "UNDER"), "<missing>");
  EXPECT_EQ(ReadItem(db, "_UNDER"), "uuu");
  char buf[8] = {};
  EXPECT_EQ(ReadDbItem(db, "nothing", buf, -1), -1);
  CloseDbFile(&db);
}

TEST_F(DatabaseTest, FindInEmptyDatabaseGivesFirstRow) {
  DbFile* db = CreateDbFile(Path().c_str(), 0, 1, 0);
  int found = -1;
  EXPECT_EQ(FindDbItem(db, "x", &found), 0);
  EXPECT_EQ(found, 0);
  CloseDbFile(&db);
}

TEST_F(DatabaseTest, LongNamesAreCutForStoringAndForEverySearch) {
  const std::string name40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const std::string cut = name40.substr(0, 31);
  DbFile* db = CreateDbFile(Path().c_str(), 4, 4, 0);
  ASSERT_GE(WriteNewDbItem(db, name40.c_str(), "v", 1), 0);
  EXPECT_STREQ(db->index[0].name, cut.c_str());
  // Any name that agrees in the first 31 characters is the same item.
  EXPECT_EQ(ReadItem(db, (cut + "zzzzzz").c_str()), "v");
  EXPECT_EQ(ReadItem(db, cut.c_str()), "v");
  EXPECT_EQ(WriteNewDbItem(db, (cut + "other").c_str(), "w", 1), -1);
  EXPECT_EQ(DeleteDbItem(db, (cut + "Q").c_str()), 1);
  EXPECT_EQ(db->count, 0u);
  CloseDbFile(&db);
}

TEST_F(DatabaseTest, ScrambledDatabaseStoresNamesUpToTheirEnd) {
  DbFile* db = CreateDbFile(Path().c_str(), 4, 4, 0);
  db->flag = 0;
  // A short name in a buffer that ends right after it: nothing past its end is read or stored.
  std::vector<char> shortName = {'a', 'b', 0};
  ASSERT_GE(WriteNewDbItem(db, shortName.data(), "1", 1), 0);
  CloseDbFile(&db);
  std::vector<uint8_t> bytes = ReadWholeFile(Path());
  EXPECT_EQ(U32At(bytes, 4), 0u);
  for (int i = 2; i < 32; ++i) EXPECT_EQ(bytes[20 + 4 + i], 0) << i;
}

TEST_F(DatabaseTest, WrittenItemsReachTheFileAtOnceTheIndexAtClose) {
  DbFile* db = CreateDbFile(Path().c_str(), 2, 2, 0);
  ASSERT_EQ(WriteNewDbItem(db, "a", "hello", 5), 0);
  std::vector<uint8_t> bytes = ReadWholeFile(Path());
  ASSERT_EQ(bytes.size(), 20u + 80 + 5);
  EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "hello");
  EXPECT_EQ(U32At(bytes, 12), 0u);  // count still 0 in the file
  CloseDbFile(&db);
  EXPECT_EQ(U32At(ReadWholeFile(Path()), 12), 1u);
}

TEST_F(DatabaseTest, DiscardWritesNeitherIndexNorCache) {
  MakeDb(Path(), {{"a", "1234"}});
  std::vector<uint8_t> before = ReadWholeFile(Path());
  DbFile* db = OpenDbFile(Path().c_str(), 2, -1);
  ASSERT_EQ(PutDbItem(db, "a", "wxyz", 4), 0);
  ASSERT_GE(WriteNewDbItem(db, "b", "5", 1), 0);
  DiscardDbFile(&db);
  EXPECT_EQ(db, nullptr);
  EXPECT_EQ(ReadWholeFile(Path()), before);
}

TEST_F(DatabaseTest, FullIndexGrowsByTheGrowStepOnDisk) {
  DbFile* db = CreateDbFile(Path().c_str(), 2, 3, 0);
  ASSERT_EQ(WriteNewDbItem(db, "one", "111", 3), 0);
  ASSERT_EQ(WriteNewDbItem(db, "two", "22", 2), 3);
  ASSERT_EQ(WriteNewDbItem(db, "three", "3", 1), 5);
  EXPECT_EQ(db->capacity, 5u);
  // The growth put the header, the index and the data into the file at once.
  RawDb raw = ParseRaw(ReadWholeFile(Path()));
  EXPECT_EQ(raw.capacity, 5u);
  EXPECT_EQ(std::string(raw.data.begin(), raw.data.end()), "111223");
  CloseDbFile(&db);
  raw = ParseRaw(ReadWholeFile(Path()));
  ASSERT_EQ(raw.count, 3u);
  EXPECT_EQ(raw.rows[0].name, "one");
  EXPECT_EQ(raw.rows[0].offset, 0u);
  EXPECT_EQ(raw.rows[1].name, "three");
  EXPECT_EQ(raw.rows[1].offset, 5u);
  EXPECT_EQ(raw.rows[2].offset, 3u);
  // No scratch file is left beside it.
  EXPECT_EQ(folder.List(), std::vector<std::string>{"test.adb"});
  db = OpenDbFile(Path().c_str(), 3, 0);
  EXPECT_EQ(ReadItem(db, "two"), "22");
  CloseDbFile(&db);
}

TEST_F(DatabaseTest, GrowthWithCacheKeepsCachedBytes) {
  DbFile* db = CreateDbFile(Path().c_str(), 1, 1, 4);
  ASSERT_EQ(WriteNewDbItem(db, "a", "abcdef", 6), 0);  // straddles the 4-byte window
  ASSERT_EQ(WriteNewDbItem(db, "b", "gh", 2), 6);      // grows the index
  std::vector<uint8_t> data = ParseRaw(ReadWholeFile(Path())).data;
  EXPECT_EQ(std::string(data.begin(), data.end()), "abcdefgh");
  EXPECT_EQ(ReadItem(db, "a"), "abcdef");
  CloseDbFile(&db);
}

TEST_F(DatabaseTest, ZeroGrowStepStillMakesRoom) {
  DbFile* db = CreateDbFile(Path().c_str(), 0, 0, 0);
  for (const char* n : {"a", "b", "c"}) ASSERT_GE(WriteNewDbItem(db, n, n, 1), 0) << n;
  EXPECT_EQ(db->count, 3u);
  EXPECT_EQ(db->capacity, 3u);
  CloseDbFile(&db);
  EXPECT_EQ(ParseRaw(ReadWholeFile(Path())).count, 3u);
}

TEST_F(DatabaseTest, ResizeMovesToFirstFitOrShrinksInPlace) {
  DbFile* db = CreateDbFile(Path().c_str(), 8, 8, 0);
  ASSERT_EQ(WriteNewDbItem(db, "a", "AAAA", 4), 0);
  ASSERT_EQ(WriteNewDbItem(db, "b", "BBBBBB", 6), 4);
  ASSERT_EQ(WriteNewDbItem(db, "c", "CC", 2), 10);
  // Shrinking keeps the offset and frees (zeroes) the tail.
  ASSERT_EQ(PutDbItem(db, "b", "bb", 2), 4);
  ASSERT_EQ(db->freeCount, 1u);
  EXPECT_EQ(db->freeList[0].offset, 6u);
  EXPECT_EQ(db->freeList[0].size, 4u);
  // Growing "a" to 5 frees its 4 bytes; neither 4-byte gap fits, so it goes to the end.
  ASSERT_EQ(PutDbItem(db, "a", "aaaaa", 5), 12);
  ASSERT_EQ(db->freeCount, 2u);
  EXPECT_EQ(db->freeList[0].offset, 0u);
  EXPECT_EQ(db->freeList[0].size, 4u);
  // A 3-byte item fits the first gap and splits it.
  ASSERT_EQ(WriteNewDbItem(db, "d", "ddd", 3), 0);
  EXPECT_EQ(db->freeList[0].offset, 3u);
  EXPECT_EQ(db->freeList[0].size, 1u);
  // Same size: nothing moves.
  ASSERT_EQ(PutDbItem(db, "c", "cc", 2), 10);
  CloseDbFile(&db);
  RawDb raw = ParseRaw(ReadWholeFile(Path()));
  std::string data(raw.data.begin(), raw.data.end());
  EXPECT_EQ(data, std::string("ddd\0bb\0\0\0\0cc" "aaaaa", 17));
}

TEST_F(DatabaseTest, DeleteZeroFillsAndFreeRangesMerge) {
  DbFile* db = CreateDbFile(Path().c_str(), 8, 8, 0);
  ASSERT_EQ(WriteNewDbItem(db, "a", "AA", 2), 0);
  ASSERT_EQ(WriteNewDbItem(db, "b", "BBB", 3), 2);
  ASSERT_EQ(WriteNewDbItem(db, "c", "C", 1), 5);
  ASSERT_EQ(WriteNewDbItem(db, "d", "DD", 2), 6);
  EXPECT_EQ(DeleteDbItem(db, "x"), 0);
  ASSERT_EQ(DeleteDbItem(db, "a"), 1);
  ASSERT_EQ(DeleteDbItem(db, "c"), 1);
  ASSERT_EQ(db->freeCount, 2u);
  // Freeing "b" closes the gap between the two ranges: it merges with the following one only.
  ASSERT_EQ(DeleteDbItem(db, "b"), 1);
  ASSERT_EQ(db->freeCount, 2u);
  EXPECT_EQ(db->freeList[0].offset, 0u);
  EXPECT_EQ(db->freeList[0].size, 2u);
  EXPECT_EQ(db->freeList[1].offset, 2u);
  EXPECT_EQ(db->freeList[1].size, 4u);
  // The item at the end shrinks the data area instead of becoming free space.
  EXPECT_EQ(db->dataSize, 8u);
  ASSERT_EQ(DeleteDbItem(db, "d"), 1);
  EXPECT_EQ(db->dataSize, 6u);
  EXPECT_EQ(db->freeCount, 2u);
  EXPECT_EQ(db->count, 0u);
  CloseDbFile(&db);
  RawDb raw = ParseRaw(ReadWholeFile(Path()));
  EXPECT_EQ(raw.count, 0u);
  EXPECT_EQ(raw.data, std::vector<uint8_t>(8, 0));  // the file keeps its length, zeroed
  EXPECT_EQ(raw.rows[0].name, "");
}

TEST_F(DatabaseTest, OpenRebuildsFreeListFromGaps) {
  MakeDb(Path(), {{"a", "AA"}, {"b", "BBB"}, {"c", "C"}, {"d", "DDDD"}});
  DbFile* db = OpenDbFile(Path().c_str(), 8, 0);
  ASSERT_EQ(DeleteDbItem(db, "a"), 1);
  ASSERT_EQ(DeleteDbItem(db, "c"), 1);
  CloseDbFile(&db);
  db = OpenDbFile(Path().c_str(), 8, 0);
  ASSERT_EQ(db->freeCount, 2u);
  EXPECT_EQ(db->freeList[0].offset, 0u);
  EXPECT_EQ(db->freeList[0].size, 2u);
  EXPECT_EQ(db->freeList[1].offset, 5u);
  EXPECT_EQ(db->freeList[1].size, 1u);
  EXPECT_EQ(WriteNewDbItem(db, "e", "E", 1), 0);
  CloseDbFile(&db);
}

TEST_F(DatabaseTest, EmptyItemSharesAnOffsetAndSwitchesTheFreeListOff) {
  DbFile* db = CreateDbFile(Path().c_str(), 8, 8, 0);
  ASSERT_EQ(WriteNewDbItem(db, "a", "AAAA", 4), 0);
  ASSERT_EQ(WriteNewDbItem(db, "empty", "", 0), 4);
  ASSERT_EQ(WriteNewDbItem(db, "b", "BB", 2), 4);
  ASSERT_EQ(WriteNewDbItem(db, "z", "Z", 1), 6);
  ASSERT_EQ(DeleteDbItem(db, "a"), 1);
  CloseDbFile(&db);
  std::string log = StartLogCapture(folder, 1);
  db = OpenDbFile(Path().c_str(), 8, 0);
  EXPECT_NE(ReadLog(log).find("Database error: two items with the same offset (4)\n"), std::string::npos);
  EXPECT_EQ(db->freeListOn, 0u);
  // The gap at 0 is not reused: new space comes from the end.
  EXPECT_EQ(WriteNewDbItem(db, "c", "C", 1), 7);
  CloseDbFile(&db);
  db = OpenDbFile(Path().c_str(), 8, 0);
  EXPECT_EQ(ReadItem(db, "b"), "BB");
  EXPECT_EQ(ReadItem(db, "empty"), "");
  CloseDbFile(&db);
}

// Deleting the last item shrinks the data area below an empty item placed at its old end: the
// file the database wrote must open again (it is not damaged), the empty item still there.
TEST_F(DatabaseTest, EmptyItemPastTheShrunkEndStillOpens) {
  for (int cache : {0, 64}) {
    SCOPED_TRACE(cache);
    DbFile* db = CreateDbFile(Path().c_str(), 8, 8, cache);
    ASSERT_EQ(WriteNewDbItem(db, "a", "AAAA", 4), 0);
    ASSERT_EQ(WriteNewDbItem(db, "b", "BBBB", 4), 4);
    ASSERT_EQ(WriteNewDbItem(db, "empty", "", 0), 8);
    ASSERT_EQ(DeleteDbItem(db, "b"), 1);
    CloseDbFile(&db);
    db = OpenDbFile(Path().c_str(), 8, cache, DB_OPEN_DAMAGE_FAILS);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(ReadItem(db, "a"), "AAAA");
    EXPECT_EQ(ReadItem(db, "empty"), "");
    CloseDbFile(&db);
  }
}

// No two items with bytes may share a byte of the data area, as the file on disk says.
void ExpectNoOverlaps(const std::vector<uint8_t>& file) {
  RawDb raw = ParseRaw(file);
  for (uint32_t i = 0; i < raw.count; ++i)
    for (uint32_t j = i + 1; j < raw.count; ++j) {
      const RawRow& a = raw.rows[i];
      const RawRow& b = raw.rows[j];
      if (!a.size || !b.size) continue;
      EXPECT_TRUE(a.offset + a.size <= b.offset || b.offset + b.size <= a.offset) << a.name << " and " << b.name;
    }
}

// An empty item standing past the end of the data area (the items before it were deleted, or
// a damaged file says so) must not make the space beyond the end look free: the items written
// afterwards each get bytes of their own, in this session and the next.
TEST_F(DatabaseTest, SpacePastTheEndIsNeverFree) {
  struct Case {
    const char* what;
    int cache;
    int capacity;   // rows: 4 makes the third new item grow the index
    uint32_t emptyAt;  // 0: where the deletion left it
    int flags;
  } cases[] = {
      // The cache is written back only as far as the data area reaches: the file ends at 4.
      {"cached", 64, 16, 0, DB_OPEN_DEFAULT},
      {"cached, index growth", 64, 4, 0, DB_OPEN_DEFAULT},
      // Without a cache the file keeps its 8 bytes of data; the row says 10.
      {"damaged offset", 0, 16, 10, DB_OPEN_DAMAGE_FAILS},
  };
  const std::vector<std::pair<const char*, std::string>> later = {{"c", "CC"}, {"d", "DDD"}, {"e", "EE"}, {"f", "F"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DbFile* db = CreateDbFile(Path().c_str(), c.capacity, 4, c.cache);
    ASSERT_EQ(WriteNewDbItem(db, "a", "AAAA", 4), 0);
    ASSERT_EQ(WriteNewDbItem(db, "b", "BBBB", 4), 4);
    ASSERT_EQ(WriteNewDbItem(db, "empty", "", 0), 8);
    ASSERT_EQ(DeleteDbItem(db, "b"), 1);  // the data area ends at 4 now, the empty item at 8
    CloseDbFile(&db);
    if (c.emptyAt) {
      std::vector<uint8_t> file = ReadWholeFile(Path());
      RawDb raw = ParseRaw(file);
      for (uint32_t i = 0; i < raw.count; ++i)
        if (raw.rows[i].name == "empty")
          for (int k = 0; k < 4; ++k) file[20 + i * 40 + k] = static_cast<uint8_t>(c.emptyAt >> (8 * k));
      WriteWholeFile(Path(), file);
    }
    for (int session = 0; session < 2; ++session) {
      db = OpenDbFile(Path().c_str(), 4, c.cache, c.flags);
      ASSERT_NE(db, nullptr);
      for (const auto& [name, value] : later) {
        std::string n = std::string(name) + std::to_string(session);
        ASSERT_GE(WriteNewDbItem(db, n.c_str(), value.data(), static_cast<uint32_t>(value.size())), 0);
      }
      EXPECT_EQ(ReadItem(db, "a"), "AAAA");
      for (int s = 0; s <= session; ++s)
        for (const auto& [name, value] : later) EXPECT_EQ(ReadItem(db, (name + std::to_string(s)).c_str()), value);
      CloseDbFile(&db);
      ExpectNoOverlaps(ReadWholeFile(Path()));
    }
  }
}

TEST_F(DatabaseTest, WholeFileCacheNeverTouchesTheFileForReads) {
  MakeDb(Path(), {{"a", "first"}, {"b", "second"}});
  DbFile* db = OpenDbFile(Path().c_str(), 100, -1);
  ASSERT_NE(db->cache, nullptr);
  // Overwrite the file behind the handle's back: reads still give the cached bytes.
  std::vector<uint8_t> junk(ReadWholeFile(Path()).size(), 0xEE);
  WriteWholeFile(Path(), junk);
  EXPECT_EQ(ReadItem(db, "a"), "first");
  EXPECT_EQ(ReadItem(db, "B"), "second");
  DiscardDbFile(&db);
}

TEST_F(DatabaseTest, CachedWritesReachTheFileAtClose) {
  MakeDb(Path(), {{"a", "aaaa"}});
  DbFile* db = OpenDbFile(Path().c_str(), 10, -1);
  ASSERT_EQ(PutDbItem(db, "a", "bbbb", 4), 0);
  std::vector<uint8_t> bytes = ReadWholeFile(Path());
  EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "aaaa");
  CloseDbFile(&db);
  bytes = ReadWholeFile(Path());
  EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "bbbb");
}

TEST_F(DatabaseTest, TransfersAcrossTheCacheEdgeStayConsistent) {
  MakeDb(Path(), {{"pad", "0123456789"}});
  DbFile* db = OpenDbFile(Path().c_str(), 10, 6);  // window: data bytes 0..5
  ASSERT_EQ(db->cacheSize, 6u);
  // A write from inside the window to beyond it: both halves must be seen, now and after close.
  ASSERT_EQ(WriteDbData(db, 4, "ABCD", 4), 4u);
  char buf[11] = {};
  ASSERT_EQ(ReadDbData(db, 0, buf, 10), 10u);
  EXPECT_STREQ(buf, "0123ABCD89");
  ZeroDbData(db, 5, 2);
  ASSERT_EQ(ReadDbData(db, 3, buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), std::string("3A\0\0D", 5));
  CloseDbFile(&db);
  db = OpenDbFile(Path().c_str(), 10, 0);
  EXPECT_EQ(ReadItem(db, "pad"), std::string("0123A\0\0D89", 10));
  CloseDbFile(&db);
}

TEST_F(DatabaseTest, FailedReadsReturnTheFailureNotAnOffset) {
  MakeDb(Path(), {{"a", "xy"}, {"b", "z"}});
  for (int cache : {0, -1}) {
    DbFile* db = OpenDbFile(Path().c_str(), 10, cache);
    char buf[64];
    EXPECT_EQ(ReadDbItem(db, "b", buf, 40), -1) << cache;  // runs past the data area
    EXPECT_EQ(ReadDbData(db, 2, buf, 2), 0u) << cache;
    EXPECT_EQ(ReadDbItem(db, "b", buf, 1), 2) << cache;
    EXPECT_EQ(ReadDbItem(db, "a", buf, 0), 0) << cache;
    DiscardDbFile(&db);
  }
}

TEST_F(DatabaseTest, GameDataIsOpenedReadOnly) {
  std::string path = Path("Data.ADB");
  MakeDb(path, {{"obj", "code"}});
  std::vector<uint8_t> before = ReadWholeFile(path);
  DbFile* db = OpenDbFile(path.c_str(), 100, -1);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(ReadItem(db, "OBJ"), "code");
  EXPECT_EQ(WriteNewDbItem(db, "new", "x", 1), -1);
  EXPECT_EQ(PutDbItem(db, "obj", "zzzz", 4), -1);
  EXPECT_EQ(DeleteDbItem(db, "obj"), 0);
  EXPECT_EQ(WriteDbData(db, 0, "q", 1), 0u);
  EXPECT_EQ(ReadItem(db, "obj"), "code");
  CloseDbFile(&db);
  EXPECT_EQ(ReadWholeFile(path), before);
  // The data tools may still edit it.
  db = OpenDbFile(path.c_str(), 100, 0, DB_OPEN_WRITABLE);
  EXPECT_GE(WriteNewDbItem(db, "new", "x", 1), 0);
  CloseDbFile(&db);
}

TEST_F(DatabaseTest, LongPathsAreKeptWhole) {
  std::string deep = folder.path;
  for (int i = 0; i < 6; ++i) {
    deep += "/a_rather_long_folder_name_" + std::to_string(i);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  std::string path = deep + "/patch.adb";
  ASSERT_GT(path.size(), 79u);
  DbFile* db = CreateDbFile(path.c_str(), 1, 1, 0);
  EXPECT_STREQ(db->name, path.c_str());
  ASSERT_GE(WriteNewDbItem(db, "a", "1", 1), 0);
  ASSERT_GE(WriteNewDbItem(db, "b", "2", 1), 0);  // grows: rewrites the file by its path
  CloseDbFile(&db);
  db = OpenDbFile(path.c_str(), 1, 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(ReadItem(db, "b"), "2");
  CloseDbFile(&db);
}

// An old file whose rows hold names of another width (here 15): width + 9 bytes a row.
std::vector<uint8_t> OldFormatDb(uint32_t width, uint32_t flag) {
  std::vector<uint8_t> b;
  AppendU32(b, 666);
  AppendU32(b, flag);
  AppendU32(b, 3);  // capacity
  AppendU32(b, 2);  // count
  AppendU32(b, width);
  auto row = [&](uint32_t offset, const std::string& name, uint32_t size) {
    AppendU32(b, offset);
    std::string field = name.substr(0, width);
    field.resize(width + 1, '\0');
    b.insert(b.end(), field.begin(), field.end());
    AppendU32(b, size);
  };
  row(3, "apple", 2);
  row(0, "pear", 3);
  row(0, "", 0);
  for (char c : std::string("PPPAA")) b.push_back(static_cast<uint8_t>(c));
  return b;
}

TEST_F(DatabaseTest, OldFormUpdatedToFullWidthRows) {
  WriteWholeFile(Path(), OldFormatDb(15, 7));
  DbFile* db = OpenDbFile(Path().c_str(), 10, 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(ReadItem(db, "apple"), "AA");
  EXPECT_EQ(ReadItem(db, "pear"), "PPP");
  EXPECT_EQ(db->flag, 1u);
  CloseDbFile(&db);
  RawDb raw = ParseRaw(ReadWholeFile(Path()));
  EXPECT_EQ(raw.width, 31u);
  EXPECT_EQ(raw.capacity, 3u);
  ASSERT_EQ(raw.count, 2u);
  EXPECT_EQ(raw.rows[0].name, "apple");
  EXPECT_EQ(raw.rows[0].offset, 3u);
  EXPECT_EQ(raw.rows[1].name, "pear");
  EXPECT_EQ(std::string(raw.data.begin(), raw.data.end()), "PPPAA");
  EXPECT_EQ(folder.List(), std::vector<std::string>{"test.adb"});
}

TEST_F(DatabaseTest, OldFormGameDataIsReadInPlace) {
  std::string path = Path("data.adb");
  WriteWholeFile(path, OldFormatDb(15, 0));
  std::vector<uint8_t> before = ReadWholeFile(path);
  for (int cache : {0, -1}) {
    DbFile* db = OpenDbFile(path.c_str(), 100, cache);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->flag, 0u);
    EXPECT_EQ(ReadItem(db, "Apple"), "AA");
    EXPECT_EQ(ReadItem(db, "pear"), "PPP");
    CloseDbFile(&db);
  }
  EXPECT_EQ(ReadWholeFile(path), before);
}

// Damaged files: each is fatal for the game's own database and a plain failure on request.
struct DamageCase {
  const char* label;
  std::vector<uint8_t> (*make)();
  const char* message;
};

std::vector<uint8_t> GoodFile() {
  std::vector<uint8_t> b;
  AppendU32(b, 666);
  AppendU32(b, 1);
  AppendU32(b, 2);
  AppendU32(b, 1);
  AppendU32(b, 31);
  AppendU32(b, 0);
  std::string name = "item";
  name.resize(32, '\0');
  b.insert(b.end(), name.begin(), name.end());
  AppendU32(b, 4);
  b.resize(20 + 80, 0);
  for (char c : std::string("DATA")) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// Two 2-byte items whose rows stand in the order given (a sound file has them sorted by name),
// at offsets 0 and `secondOffset` of a 4-byte data area.
std::vector<uint8_t> TwoRowFile(const char* first, const char* second, uint32_t flag = 1, uint32_t secondOffset = 2) {
  std::vector<uint8_t> b;
  for (uint32_t v : {666u, flag, 2u, 2u, 31u}) AppendU32(b, v);
  uint32_t offset = 0;
  for (const char* n : {first, second}) {
    AppendU32(b, offset);
    std::string name = n;
    name.resize(32, '\0');
    b.insert(b.end(), name.begin(), name.end());
    AppendU32(b, 2);
    offset = secondOffset;
  }
  for (char c : std::string("1122")) b.push_back(static_cast<uint8_t>(c));
  return b;
}

const DamageCase kDamage[] = {
    {"short", [] { return std::vector<uint8_t>{0x9A, 0x02, 0, 0}; }, "File .*data.adb is not a DB file."},
    {"magic", [] { auto b = GoodFile(); b[0] = 0x9B; return b; }, "File .*data.adb is not a DB file."},
    {"countAboveCapacity", [] { auto b = GoodFile(); b[12] = 3; return b; }, "Error reading index of DB file"},
    {"indexPastEnd", [] { auto b = GoodFile(); b[8] = 200; return b; }, "Error reading index of DB file"},
    {"hugeCapacity", [] { auto b = GoodFile(); b[11] = 0xFF; return b; }, "Error reading index of DB file"},
    {"itemPastEnd", [] { auto b = GoodFile(); b[20 + 36] = 5; return b; }, "Error reading index of DB file"},
    {"offsetPastEnd", [] { auto b = GoodFile(); b[20 + 3] = 0x80; return b; }, "Error reading index of DB file"},
    {"zeroWidth", [] { auto b = GoodFile(); b[16] = 0; return b; }, "Error reading index of DB file"},
    // Finding is a binary search: rows out of order or of one name hide items from it.
    {"rowsOutOfOrder", [] { return TwoRowFile("pear", "apple"); }, "Error reading index of DB file"},
    {"twoRowsOneName", [] { return TwoRowFile("item", "ITEM"); }, "Error reading index of DB file"},
};

TEST_F(DatabaseTest, DamagedFilesFailTheirWay) {
  std::string path = Path("data.adb");
  for (const DamageCase& c : kDamage) {
    SCOPED_TRACE(c.label);
    WriteWholeFile(path, c.make());
    DbFile* db = OpenDbFile(path.c_str(), 100, -1, DB_OPEN_DAMAGE_FAILS);
    EXPECT_EQ(db, nullptr);
    EXPECT_FATAL(OpenDbFile(path.c_str(), 100, -1), c.message);
  }
  WriteWholeFile(path, GoodFile());
  DbFile* db = OpenDbFile(path.c_str(), 100, -1, DB_OPEN_DAMAGE_FAILS);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(ReadItem(db, "item"), "DATA");
  CloseDbFile(&db);
}

// Files that would lose writes made to them. Rows out of order: after "pear" is written and
// "zebra" added, the search for "pear" passes it by. Items sharing a byte: after both are
// deleted their ranges are free and overlap, so the next two new items overwrite each other.
// Each is refused before anything touches it (the old flag would rewrite it); reading them
// is harmless, so a read-only open still works.
TEST_F(DatabaseTest, WritableOpenRefusesIndexThatWouldLoseWrites) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool readOnlyOpens;
  } cases[] = {
      {"rows out of order", TwoRowFile("pear", "apple", 2), false},
      {"items share a byte", TwoRowFile("apple", "pear", 2, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(Path(), c.file);
    std::string log = StartLogCapture(folder, 2);
    EXPECT_EQ(OpenDbFile(Path().c_str(), 4, 0, DB_OPEN_DAMAGE_FAILS), nullptr);
    EXPECT_NE(ReadLog(log).find("Error reading index of DB file " + Path() + "."), std::string::npos);
    EXPECT_EQ(ReadWholeFile(Path()), c.file);
    EXPECT_FATAL(OpenDbFile(Path().c_str(), 4, 0), "Error reading index of DB file .*test.adb");
    DbFile* db = OpenDbFile(Path().c_str(), 4, 0, DB_OPEN_READ_ONLY | DB_OPEN_DAMAGE_FAILS);
    EXPECT_EQ(db != nullptr, c.readOnlyOpens);
    if (db) {
      EXPECT_EQ(ReadItem(db, "apple"), "11");
      EXPECT_EQ(ReadItem(db, "pear"), "12");
      DiscardDbFile(&db);
    }
  }
}

TEST_F(DatabaseTest, MissingFileGivesNone) {
  std::string log = StartLogCapture(folder, 2);
  EXPECT_EQ(OpenDbFile(Path("nope.adb").c_str(), 1, 0), nullptr);
  EXPECT_NE(ReadLog(log).find("Cannot open DB file " + Path("nope.adb") + ".\n"), std::string::npos);
}

TEST_F(DatabaseTest, ClosingNothingIsFatal) {
  DbFile* db = nullptr;
  EXPECT_FATAL(CloseDbFile(&db), "Attempt to close NULL DB file.");
  EXPECT_FATAL(DiscardDbFile(&db), "Attempt to close NULL DB file.");
}

void GrowUnderFileSizeLimit(const std::string& path, size_t limitBytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{limitBytes, limitBytes};
  setrlimit(RLIMIT_FSIZE, &limit);
  DbFile* db = OpenDbFile(path.c_str(), 50, 0);
  WriteNewDbItem(db, "c", "cccc", 4);  // the grown index needs 2000 bytes more than the limit
  std::exit(0);
}

// In a child: writes that the file size limit stops fail as -1, and the database stays sound.
void WriteUnderFileSizeLimit(const std::string& path) {
  MessagesToStderr();
  signal(SIGXFSZ, SIG_IGN);
  DbFile* db = OpenDbFile(path.c_str(), 10, 0);
  size_t length = ReadWholeFile(path).size();
  rlimit limit{length + 2, length + 2};
  setrlimit(RLIMIT_FSIZE, &limit);
  int64_t added = WriteNewDbItem(db, "big", "0123456789", 10);
  int64_t put = PutDbItem(db, "a", "0123456789", 10);
  int64_t small = WriteNewDbItem(db, "s", "x", 1);
  int found = 0;
  FindDbItem(db, "big", &found);
  CloseDbFile(&db);
  std::exit(added == -1 && put == -1 && small == 4 && !found ? 0 : 3);
}

TEST_F(DatabaseTest, FailedWritesGiveMinusOneAndLeaveASoundFile) {
  MakeDb(Path(), {{"a", "AAAA"}});
  EXPECT_EXIT(WriteUnderFileSizeLimit(Path()), ::testing::ExitedWithCode(0), "");
  DbFile* db = OpenDbFile(Path().c_str(), 10, 0, DB_OPEN_DAMAGE_FAILS);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(ReadItem(db, "s"), "x");
  EXPECT_EQ(ReadItem(db, "big"), "<missing>");
  EXPECT_EQ(ReadItem(db, "a"), "<missing>");  // its old bytes were given up when it grew
  CloseDbFile(&db);
}

// A growth that cannot be written whole (here the file size limit stops the scratch file)
// ends fatally and leaves the old database as it was, with no scratch file beside it.
TEST_F(DatabaseTest, FailedGrowthLeavesTheOldFileWhole) {
  DbFile* db = CreateDbFile(Path().c_str(), 2, 50, 0);
  ASSERT_GE(WriteNewDbItem(db, "a", "aaaa", 4), 0);
  ASSERT_GE(WriteNewDbItem(db, "b", "bbbb", 4), 0);
  CloseDbFile(&db);
  std::vector<uint8_t> before = ReadWholeFile(Path());
  std::string path = Path();
  EXPECT_FATAL(GrowUnderFileSizeLimit(path, before.size() + 100),
              "of DB file .*test.adb");
  EXPECT_EQ(ReadWholeFile(Path()), before);
  EXPECT_EQ(folder.List(), std::vector<std::string>{"test.adb"});
}

}  // namespace
