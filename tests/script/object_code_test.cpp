// Object records: the head's length check, the code image's header and string table, and
// reading records from a database.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include <cstring>

#include "data/database.h"
#include "tests/script/script_fixture.h"
#include "tests/fixtures/temp_folder.h"

namespace {

// Fixture for the record loader: Fresh supplies an object with nothing loaded into it, while Put16
// and H let a test damage a chosen header field in a record that was well formed before.
struct ObjectCodeTest : ScriptFixture {
  // Adds the object to the fixture's screen without giving it a record, so whatever code, text or
  // strings it holds later came from the load under test.
  ScreenObject* Fresh(const char* name) { return AddScreenObject(screen, name, OT_OBJECT); }
  // Stores the low byte first: 500 is 0x01F4 and becomes F4 01. The vector is not grown, so at + 1
  // must already lie inside it.
  static void Put16(std::vector<uint8_t>& r, size_t at, int v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Offsets in a record without text: the code image starts at 7, its header at 12.
  static constexpr size_t H = OBJECT_RECORD_HEAD_SIZE + CODE_HEADER_OFFSET;
};

TEST_F(ObjectCodeTest, LoadsHeaderStringsAndWithTable) {
  std::vector<uint8_t> r = Record("door", "push \"first\"\npush \"second\"\nstop", 3);
  ScreenObject* o = Fresh("door");
  ASSERT_EQ(LoadObjectRecord(o, "door", r.data(), r.size(), READ_OBJECT_CODE), 1);
  EXPECT_EQ(o->codeKind, 1);
  // The code length leaves out the seven head bytes. The field is a signed 16-bit number, hence
  // the cast on the expected side.
  EXPECT_EQ(o->codeLength, static_cast<int16_t>(r.size() - OBJECT_RECORD_HEAD_SIZE));
  EXPECT_EQ(o->stringCount, 2);
  EXPECT_STREQ(GetTableString(o->stringTable, o->stringCount, 0), "first");
  EXPECT_STREQ(GetTableString(o->stringTable, o->stringCount, 1), "second");
  // An index equal to the count yields null instead of reading past the table; with two strings
  // the last valid index is 1.
  EXPECT_EQ(GetTableString(o->stringTable, o->stringCount, 2), nullptr);
  ASSERT_EQ(o->withCount, 3);
  ASSERT_NE(o->withTable, nullptr);
  // The slots exist as soon as the record is loaded, but an entry stays 0 until the running code
  // declares a with handler.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(o->withTable[i].entry, 0);
  EXPECT_EQ(GetRecordKind(r.data(), r.size()), OBJECT_KIND_OBJECT);
}

TEST_F(ObjectCodeTest, LengthDisagreeingWithTheHeadIsReported) {
  std::vector<uint8_t> r = Record("door", "stop");
  size_t size = r.size();
  // One byte is added behind the code while the lengths in the head stay as they were, so the size
  // passed in is one more than the head accounts for.
  r.push_back(0);
  ScreenObject* o = Fresh("door");
  EXPECT_EQ(LoadObjectRecord(o, "door", r.data(), r.size(), READ_OBJECT_CODE), 0);
  char expected[128];
  std::snprintf(expected, sizeof expected, "Database error: Difference in object door between length (%d) and header (%d).",
                static_cast<int>(size + 1), static_cast<int>(size));
  EXPECT_EQ(LastError(), expected);
  // A length mismatch refuses the record as a whole: the result is 0 and the object receives no
  // code.
  EXPECT_EQ(o->code, nullptr);
  EXPECT_EQ(LoadObjectRecord(o, "door", r.data(), 3, READ_OBJECT_CODE), 0);  // shorter than a head
}

// The code bytes and their length stay in the record and just the flag changes, so the length
// check still passes and the load returns 1. The two with slots asked for must not show up either,
// since they belong to code that is not loaded.
TEST_F(ObjectCodeTest, RecordWithoutCodeHasNoStrings) {
  std::vector<uint8_t> r = Record("door", "push \"a\"\nstop", 2);
  r[6] = 0;  // has code: no
  ScreenObject* o = Fresh("door");
  ASSERT_EQ(LoadObjectRecord(o, "door", r.data(), r.size(), READ_OBJECT_CODE), 1);
  EXPECT_EQ(o->code, nullptr);
  EXPECT_EQ(o->stringTable, nullptr);
  EXPECT_EQ(o->stringCount, 0);
  EXPECT_EQ(o->withCount, 0);
}

// Unlike a wrong total length, damage inside the code header does not refuse the record. The load
// still returns 1, but the object ends up without code or strings and the damage is reported.
TEST_F(ObjectCodeTest, DamagedHeaderLoadsWithoutCode) {
  struct Case { const char* what; size_t at; int value; };
  const std::vector<uint8_t> good = Record("door", "push \"a\"\nstop", 1);
  // Each row overwrites one 16-bit field. 0xFFFF stands for -1 when the with count is read as a
  // signed number; the other values point or count far beyond this small image.
  const Case cases[] = {
      {"string count past the image", H + 8, 500},
      {"string table place past the image", H + 6, 0x7000},
      {"string offset past the image", H + CODE_STRINGS_BIAS, 0x4000},
      {"negative with count", H + 4, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for each row, so that the damage of one case cannot hide the effect of the next.
    std::vector<uint8_t> r = good;
    Put16(r, c.at, c.value);
    ScreenObject* o = Fresh("door");
    // Without this, the message left by the previous row would satisfy the LastError check even if
    // this row reported nothing.
    ClearErrorRing();
    EXPECT_EQ(LoadObjectRecord(o, "door", r.data(), r.size(), READ_OBJECT_CODE), 1);
    EXPECT_EQ(o->code, nullptr);
    EXPECT_EQ(o->stringCount, 0);
    EXPECT_EQ(LastError(), "Database error: Damaged code in object door.");
  }
  // A string whose zero lies outside the image: the string is the image's last bytes.
  std::vector<uint8_t> r = Record("door", "string \"ab\"", 0);
  // Makes sure that the byte about to be removed is the string's terminating zero; otherwise the
  // case would test something else.
  ASSERT_EQ(r.back(), 0);
  r.pop_back();
  // The code length in the head must shrink with the record. If it kept its old value, the length
  // check would refuse the record with 0 before the string was looked at.
  Put16(r, 4, static_cast<int>(r.size() - OBJECT_RECORD_HEAD_SIZE));
  ScreenObject* o = Fresh("door");
  EXPECT_EQ(LoadObjectRecord(o, "door", r.data(), r.size(), READ_OBJECT_CODE), 1);
  EXPECT_EQ(o->code, nullptr);
}

// The object has no with table, so the declaration has nowhere to record its handler. It must pass
// over the block, reach the yield and raise no error, and it must not create a table on the way.
TEST_F(ObjectCodeTest, ZeroWithSlotsStoreNoWithHandler) {
  ScreenObject* o = Object("door", "with \"key\" {\nstop\n}\nyield");
  EXPECT_EQ(o->withTable, nullptr);
  int i = CreateProcess(o, 0, 0);
  EXPECT_EQ(InterpretProcess(P(i)), INTERP_YIELD);
  EXPECT_EQ(o->withTable, nullptr);
  EXPECT_EQ(GetInterpreterError(), 0);
}

TEST_F(ObjectCodeTest, ReadsRecordsFromADatabase) {
  TempFolder folder;
  const std::string path = folder / "objects.adb";
  DbFile* db = CreateDbFile(path.c_str(), 8, 8, 0);
  ASSERT_NE(db, nullptr);
  std::vector<uint8_t> room = Record("hall", "stop", 0, "screen");
  std::vector<uint8_t> lamp = Record("lamp", "push \"on\"\nstop", 0, "object");
  ASSERT_GE(PutDbItem(db, "hall", room.data(), static_cast<uint32_t>(room.size())), 0);
  ASSERT_GE(PutDbItem(db, "lamp", lamp.data(), static_cast<uint32_t>(lamp.size())), 0);
  // The item was stored as "hall", so the lookup ignores case. The next line shows that the kind
  // comes from the record itself, since the same item is not an object.
  EXPECT_EQ(IsScreenRecord(db, "HALL"), 1);
  EXPECT_EQ(IsObjectRecord(db, "hall"), 0);
  EXPECT_EQ(IsObjectRecord(db, "lamp"), 1);
  // A name that is not in the database answers 0, the same as a record of the other kind.
  EXPECT_EQ(IsScreenRecord(db, "none"), 0);
  ScreenObject* o = Fresh("lamp");
  ASSERT_EQ(ReadObjectRecord(db, "lamp", o, READ_OBJECT_CODE), 1);
  EXPECT_STREQ(GetTableString(o->stringTable, o->stringCount, 0), "on");
  EXPECT_EQ(ReadObjectRecord(db, "none", o, READ_OBJECT_CODE), 0);
  CloseDbFile(&db);
}

// A record with a text part: head word 0xBEEF, the text "a note", the code of door.
std::vector<uint8_t> RecordWithText(const std::vector<uint8_t>& plain) {
  const std::string text = "a note";
  // Two-byte numbers are stored low byte first: head word, text length 6, then the code length
  // taken over from the plain record. The final 1 is the has code flag.
  std::vector<uint8_t> r = {0xEF, 0xBE, static_cast<uint8_t>(text.size()), 0, plain[4], plain[5], 1};
  // The text sits between head and code and has no terminating zero, so the record grows by
  // exactly six bytes.
  r.insert(r.end(), text.begin(), text.end());
  r.insert(r.end(), plain.begin() + OBJECT_RECORD_HEAD_SIZE, plain.end());
  return r;
}

TEST_F(ObjectCodeTest, ReadFlagsChooseNewOrHeldBuffers) {
  const std::vector<uint8_t> r = RecordWithText(Record("door", "push \"on\"\nstop"));
  // The length of the code image: the whole record less its seven head bytes and the six bytes of
  // text.
  const size_t c = r.size() - OBJECT_RECORD_HEAD_SIZE - 6;
  struct Case {
    const char* what;
    int flags;
    size_t codeRoom, textRoom;  // buffers the object holds before: 0 none
    const char* text;           // the object's text afterwards, nullptr none
    bool code;                  // its code runs afterwards
  };
  // The buffer rows probe the exact limits. Code fits in c bytes and not in c - 1; the six
  // characters of text need 7 bytes because the loaded text is ended by a zero.
  const Case cases[] = {
      {"code", READ_OBJECT_CODE, 0, 0, nullptr, true},
      {"text", READ_OBJECT_TEXT, 0, 0, "a note", false},
      {"both", READ_OBJECT_CODE | READ_OBJECT_TEXT, 0, 0, "a note", true},
      {"code into its buffer", READ_OBJECT_CODE_INTO, c, 0, nullptr, true},
      {"code into a buffer too small", READ_OBJECT_CODE_INTO, c - 1, 0, nullptr, false},
      {"code into no buffer", READ_OBJECT_CODE_INTO, 0, 0, nullptr, false},
      {"text into its buffer", READ_OBJECT_TEXT_INTO, 0, 7, "a note", false},
      {"text into a buffer too small", READ_OBJECT_TEXT_INTO, 0, 6, nullptr, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ScreenObject* o = Fresh("door");
    if (k.codeRoom) {
      o->code = static_cast<uint8_t*>(std::calloc(k.codeRoom, 1));
      // The length field tells the loader how much room the held buffer has. For text it leaves
      // out the zero, so a buffer of 7 bytes is announced as 6.
      o->codeLength = static_cast<int16_t>(k.codeRoom);
    }
    if (k.textRoom) {
      o->text = static_cast<char*>(std::calloc(k.textRoom, 1));
      // Fills everything but the last byte, which calloc left zero. The old text is then a valid
      // string that differs from "a note", so a load that copies nothing is noticed.
      std::memset(o->text, 'x', k.textRoom - 1);
      o->textLength = static_cast<uint16_t>(k.textRoom - 1);
    }
    // Kept to tell a filled buffer from a new one. They are compared just where the buffer should
    // have been reused, as one that is too small does not stay with the object.
    uint8_t* heldCode = o->code;
    char* heldText = o->text;
    ASSERT_EQ(LoadObjectRecord(o, "door", r.data(), r.size(), k.flags), 1);
    EXPECT_EQ(o->recordHeadWord, 0xBEEF);
    // The length comes from the head and is set even in the rows where no text is loaded.
    EXPECT_EQ(o->textLength, 6);
    if (k.text) {
      ASSERT_NE(o->text, nullptr);
      EXPECT_STREQ(o->text, k.text);
    } else {
      EXPECT_EQ(o->text, nullptr);
    }
    if (k.textRoom && k.text) {
      EXPECT_EQ(o->text, heldText);
    }
    // Googletest treats two null pointers as equal here, so the rows without code expect a string
    // table that yields nothing.
    EXPECT_STREQ(GetTableString(o->stringTable, o->stringCount, 0), k.code ? "on" : nullptr);
    // A held buffer is filled when it is large enough, else it goes (no later read can overrun it).
    EXPECT_EQ(o->code != nullptr, k.code);
    if (k.codeRoom && k.code) {
      EXPECT_EQ(o->code, heldCode);
    }
    RemoveScreenObject(o, screen);
  }
}

TEST_F(ObjectCodeTest, WritersPutTheHeadTextAndCodeAsOneItem) {
  TempFolder folder;
  DbFile* db = CreateDbFile((folder / "objects.adb").c_str(), 8, 8, 0);
  ASSERT_NE(db, nullptr);
  const std::vector<uint8_t> r = RecordWithText(Record("door", "push \"on\"\nstop"));
  // Fetches an item as a pair of ReadDbItem's result and its bytes, which lets one comparison
  // check both the content and the value the writer returned. A missing name gives -1 and no
  // bytes.
  auto item = [&](const char* name) {
    int found = 0;
    int row = FindDbItem(db, name, &found);
    // The buffer takes its size from the index row, and row is used just when the name was found.
    std::vector<uint8_t> b(found ? db->index[row].size : 0);
    int64_t at = found ? ReadDbItem(db, name, b.data(), static_cast<int64_t>(b.size())) : -1;
    return std::make_pair(at, b);
  };
  ScreenObject* o = Fresh("door");
  ASSERT_EQ(LoadObjectRecord(o, "door", r.data(), r.size(), READ_OBJECT_CODE | READ_OBJECT_TEXT), 1);
  const int64_t added = AddObjectRecord(db, "copy", o);
  EXPECT_GE(added, 0);
  EXPECT_EQ(item("copy"), std::make_pair(added, r));  // the record as it was read
  EXPECT_EQ(AddObjectRecord(db, "COPY", o), -1);      // the name exists
  // Without text and code held, the head's lengths still size the item; the parts are zeros.
  ScreenObject* bare = Fresh("bare");
  ASSERT_EQ(LoadObjectRecord(bare, "bare", r.data(), r.size(), 0), 1);
  std::vector<uint8_t> expected(r.begin(), r.begin() + OBJECT_RECORD_HEAD_SIZE);
  expected.resize(r.size(), 0);
  // Put replaces the item that Add refused to touch a few lines above, here with one whose text
  // and code are zeros.
  const int64_t put = PutObjectRecord(db, "copy", bare);
  EXPECT_GE(put, 0);
  EXPECT_EQ(item("copy"), std::make_pair(put, expected));
  // An object with has code 0 writes no code either.
  o->codeKind = 0;
  std::vector<uint8_t> noCode = r;
  noCode[6] = 0;
  // Bytes 0 to 12, the head and the six characters of text, stay as they are; the code behind them
  // becomes zero. The head still carries the code length, so the item keeps its size although the
  // object still holds its code.
  std::fill(noCode.begin() + OBJECT_RECORD_HEAD_SIZE + 6, noCode.end(), 0);
  const int64_t again = PutObjectRecord(db, "copy", o);
  EXPECT_EQ(item("copy"), std::make_pair(again, noCode));
  RemoveScreenObject(o, screen);
  RemoveScreenObject(bare, screen);
  CloseDbFile(&db);
}

}  // namespace

namespace {

// Records with damaged heads and headers load (or are refused) without reading outside them,
// and whatever code they keep runs inside its image.
TEST_F(ObjectCodeTest, DamagedRecordsStayInsideTheirBytes) {
  const std::vector<uint8_t> good = Record("door", "push \"a\"\npush \"bb\"\nwith \"key\" { stop }\nget \"a\"\nyield", 2);
  // A fixed seed makes the damage the same on every run, so a failing round can be repeated from
  // its number in the trace.
  uint32_t seed = 99;
  // A linear congruential generator that relies on unsigned wrap-around. The low 16 bits are
  // dropped because they repeat with short periods, which leaves values from 0 to 65535.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  int loaded = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint8_t> r = good;
    int changes = 1 + static_cast<int>(next() % 4);
    // The damage falls on the first 48 bytes, where head and code header lie, so the good record
    // must be at least that long.
    for (int k = 0; k < changes; ++k) r[next() % 48] = static_cast<uint8_t>(next());
    // About one round in four also cuts the record. The new size is always below the old one and
    // may be 0.
    if (next() % 4 == 0) r.resize(next() % r.size());
    ScreenObject* o = Fresh("door");
    // A record that loads but loses its code counts as refused as well, because there is nothing
    // to run.
    if (LoadObjectRecord(o, "door", r.data(), r.size(), READ_OBJECT_CODE) == 1 && o->code) {
      ++loaded;
      // Every string of the table lies inside the code image.
      const char* image = reinterpret_cast<const char*>(o->code);
      for (int i = 0; i < o->stringCount; ++i) {
        const char* text = GetTableString(o->stringTable, o->stringCount, i);
        if (!text) continue;
        EXPECT_GE(text, image);
        EXPECT_LE(text + std::strlen(text), image + o->codeLength);
      }
      Process* p = P(CreateProcess(o, 0, 0));
      const int32_t result = InterpretProcess(p);
      // The run ends, yields or asks for something; an ended one says how.
      EXPECT_TRUE(result == INTERP_ENDED || result == INTERP_YIELD || (result >= INTERP_LOAD_SCREEN && result <= INTERP_RETURN))
          << result;
      if (result == INTERP_ENDED) {
        EXPECT_TRUE(p->state == PS_DONE || p->state == PS_ERROR) << p->state;
      }
      if (p->state != PS_ERROR) {
        EXPECT_GE(p->ip, 0);
        EXPECT_LE(p->ip, o->codeLength);
      }
      // Clears the processes before the object is removed, so that no slot keeps pointing at it.
      ResetProcessTable();
    } else {
      ++refused;
    }
    RemoveScreenObject(o, screen);
  }
  // The damage reaches both outcomes.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
