// Script object records: the head, the code image with its header and string table, and
// the string handles by which scripts name strings.
#pragma once
#include <cstddef>
#include <cstdint>


struct ScreenObject;
struct DbFile;

constexpr int OBJECT_RECORD_HEAD_SIZE = 7;
constexpr int CODE_HEADER_OFFSET = 5;     // H: the header follows the leading jump
constexpr int CODE_STRINGS_BIAS = 17;     // the string table begins at H + X + 17
constexpr int CODE_MIN_SIZE = CODE_HEADER_OFFSET + 10;
constexpr int STRING_ENTRY_SIZE = 4;

enum ObjectKind : int32_t {
  OBJECT_KIND_SCREEN = 0,
  OBJECT_KIND_OBJECT = 1,
};

enum ReadObjectFlags {
  READ_OBJECT_CODE = 1,
  READ_OBJECT_CODE_INTO = 2,
  READ_OBJECT_TEXT = 4,
  READ_OBJECT_TEXT_INTO = 8,
};

// A string handle: 0..n-1 the running object's strings, -2..-11 the temporary strings,
// -1 and anything else no string.
using StringHandle = int32_t;
constexpr StringHandle NO_STRING = -1;

// Fills the object's code fields from a whole record (size bytes). Returns 1, or 0 when the
// record's length disagrees with its head (reported). A code image whose header, string
// table or strings do not fit the image is reported and the object gets no code. Flags 1
// and 4 give the object new buffers for the code and the text (zero-terminated); 2 and 8 read
// into the buffers it holds, which hold as many bytes as its code length (its text length and
// a zero) said before the call: what does not fit them is not read.
int LoadObjectRecord(ScreenObject* object, const char* name, const uint8_t* record, size_t size, int flags);
// Reads the record of that name from the objects database: 1, or 0 when there is none or
// its length is wrong (reported).
int ReadObjectRecord(DbFile* db, const char* name, ScreenObject* object, int flags);
// 1 when the database holds a record of that name whose kind is 0 (screen) or 1 (object).
int IsScreenRecord(DbFile* db, const char* name);
int IsObjectRecord(DbFile* db, const char* name);
// Frees what LoadObjectRecord allocated (code and with-table) and clears the code fields.
void FreeObjectCode(ScreenObject* object);

// The kind of a whole record: 0 screen, 1 object, -1 when it has no readable header.
int GetRecordKind(const uint8_t* record, size_t size);

// The string of entry i of a string table with count entries (checked at load), or nullptr.
const char* GetTableString(const uint8_t* table, int32_t count, StringHandle handle);

// Writers for tools (the engine writes no object records): the object's head, its text when
// it holds one and its text length is not 0, and its code when it holds code and its has-code
// flag is 1, as one item of text length + code length + 7 bytes. The item's offset, or -1
// when it cannot be written; AddObjectRecord also gives -1 when the name exists, while
// PutObjectRecord replaces that record.
int64_t WriteObjectRecordData(DbFile* db, const char* name, const ScreenObject* object, bool replace);
int64_t AddObjectRecord(DbFile* db, const char* name, const ScreenObject* object);
int64_t PutObjectRecord(DbFile* db, const char* name, const ScreenObject* object);

// Builds a record: the head, the text part and the code image, into out (capacity bytes);
// returns the record's size, or 0 when it does not fit.
size_t BuildObjectRecord(uint16_t headWord, const uint8_t* text, uint16_t textLength, const uint8_t* code,
                         int16_t codeLength, uint8_t* out, size_t capacity);
