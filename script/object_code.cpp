/*
 * Turns object records from the database into the code and text buffers of a ScreenObject, and
 * writes such objects back as records. ReadObjectRecord fetches the whole item, LoadObjectRecord
 * takes its head and text, and LoadCodeImage copies the code once CodeImageFits has accepted it.
 * The string table is a pointer into the code buffer, so the two must be replaced and cleared
 * together. Screens and objects share the format and differ by the kind in the code header.
 */
#include "core/bytes.h"
#include "script/object_code.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics.h"
#include "data/database.h"
#include "scenes/screen.h"

namespace {


// Frees nothing: the string table lies inside the code buffer, and the with-table is released by
// the callers that replace or drop it.
void ClearCode(ScreenObject* o) {
  o->stringTable = nullptr;
  o->stringCount = 0;
  o->withCount = 0;
}

// The image must hold its header, its string table and every string with its zero.
bool CodeImageFits(const uint8_t* code, int32_t length) {
  if (length < CODE_MIN_SIZE) return false;
  const uint8_t* h = code + CODE_HEADER_OFFSET;
  // The with count later sizes an allocation, so a negative one is refused here.
  if (GetI16(h + 4) < 0) return false;
  int32_t count = GetI16(h + 8);
  if (count < 0) return false;
  // With a word of 0 at H + 6 the table starts at 5 + 0 + 17 = 22, so even an image without
  // strings needs 22 bytes.
  int64_t table = int64_t{CODE_HEADER_OFFSET} + GetU16(h + 6) + CODE_STRINGS_BIAS;
  if (table + int64_t{count} * STRING_ENTRY_SIZE > length) return false;
  for (int32_t i = 0; i < count; ++i) {
    // Entry offsets count from the start of the table, not of the image. With the table at 22 and
    // two entries, a string right behind them has offset 8 and lies at 30.
    int64_t at = table + GetU16(code + table + i * STRING_ENTRY_SIZE);
    // Finding the zero inside the image lets later readers treat the string as an ordinary C
    // string without a length.
    if (at >= length || !std::memchr(code + at, 0, static_cast<size_t>(length - at))) return false;
  }
  return true;
}

}  // namespace

namespace {

// The code image into a buffer: a new one (flag 1) or the one the object holds when it is large
// enough (flag 2). The string table, its count and a with-table follow the image.
void LoadCodeImage(ScreenObject* o, const char* name, const uint8_t* image, size_t room, int flags) {
  const size_t c = static_cast<size_t>(o->codeLength);
  if (!CodeImageFits(image, o->codeLength)) {
    // A record whose header does not fit its own code loads without code.
    ReportError("Database error: Damaged code in object %s.\n", name);
    // The caller still reports success for the record, so whoever wants to run the code must look
    // at codeKind, as LoadObjectCode does.
    o->codeKind = 0;
    return;
  }
  uint8_t* code = nullptr;
  // A new buffer wins when both code flags are set. It is allocated before the old one is freed,
  // so its address differs from the old one, which the caller's test for a new buffer relies on.
  if (flags & READ_OBJECT_CODE) {
    code = static_cast<uint8_t*>(std::malloc(c));
    if (!code) Fatal("Out of memory reading object from DB.\n");
    std::free(o->code);
    o->code = code;
  } else if (o->code && room >= c) {
    code = o->code;
  } else {
    return;  // no buffer that holds the code: the object has none to run
  }
  std::memcpy(code, image, c);
  const uint8_t* h = code + CODE_HEADER_OFFSET;
  // Points into the object's own copy, since the record's bytes belong to the caller and may go
  // after the load.
  o->stringTable = code + CODE_HEADER_OFFSET + GetU16(h + 6) + CODE_STRINGS_BIAS;
  o->stringCount = GetI16(h + 8);
  o->withCount = GetI16(h + 4);
  // The old with-table was sized for the previous code; the new one starts zeroed with one entry
  // per counted with.
  std::free(o->withTable);
  o->withTable = nullptr;
  if (o->withCount > 0) {
    o->withTable = static_cast<WithEntry*>(std::calloc(static_cast<size_t>(o->withCount), sizeof(WithEntry)));
    if (!o->withTable) Fatal("Out of memory reading object from DB.\n");
  }
}

}  // namespace

int LoadObjectRecord(ScreenObject* o, const char* name, const uint8_t* record, size_t size, int flags) {
  if (size < OBJECT_RECORD_HEAD_SIZE) {
    ReportError("Database error: Difference in object %s between length (%d) and header (%d).\n", name,
                static_cast<int>(size), OBJECT_RECORD_HEAD_SIZE);
    return 0;
  }
  // The buffers the object holds already, and how much they hold (flags 2 and 8 read into them).
  const size_t codeRoom = o->code && o->codeLength > 0 ? static_cast<size_t>(o->codeLength) : 0;
  // Both rooms must be taken before the head below overwrites the lengths they come from.
  const size_t textRoom = o->text ? size_t{o->textLength} + 1 : 0;
  o->recordHeadWord = GetU16(record);
  o->textLength = GetU16(record + 2);
  o->codeLength = GetI16(record + 4);
  o->codeKind = record[6];
  ClearCode(o);
  const size_t t = o->textLength;
  // A text of 10 bytes and code of 20 must come as an item of 37 bytes; neither part is read when
  // the sum differs.
  const int64_t expected = int64_t{o->textLength} + o->codeLength + OBJECT_RECORD_HEAD_SIZE;
  const bool sound = o->codeLength >= 0 && expected == static_cast<int64_t>(size);
  bool newText = false, newCode = false;
  if (!sound) {
    ReportError("Database error: Difference in object %s between length (%d) and header (%d).\n", name,
                static_cast<int>(size), static_cast<int>(expected));
  } else {
    if (t > 0 && (flags & (READ_OBJECT_TEXT | READ_OBJECT_TEXT_INTO))) {
      char* text = nullptr;
      if (flags & READ_OBJECT_TEXT) {
        text = static_cast<char*>(std::malloc(t + 1));
        if (!text) Fatal("Out of memory reading object from DB.\n");
        std::free(o->text);
        o->text = text;
        newText = true;
      } else if (textRoom >= t + 1) {
        text = o->text;
      }
      if (text) {
        std::memcpy(text, record + OBJECT_RECORD_HEAD_SIZE, t);
        text[t] = 0;
      }
    }
    if ((flags & (READ_OBJECT_CODE | READ_OBJECT_CODE_INTO)) && o->codeKind == 1 && o->codeLength > 0) {
      const uint8_t* held = o->code;
      LoadCodeImage(o, name, record + OBJECT_RECORD_HEAD_SIZE + t, codeRoom, flags);
      newCode = o->code != held;
    }
  }
  // A buffer kept that no longer holds what the head now says goes, so that a later read into
  // it cannot pass its end.
  const size_t c = o->codeLength > 0 ? static_cast<size_t>(o->codeLength) : 0;
  // Runs for unsound records too, because the head fields have already changed. A text buffer for
  // 10 characters holds 11 bytes, so a new length of 12, needing 13, frees it.
  if (o->text && !newText && textRoom < t + 1) {
    std::free(o->text);
    o->text = nullptr;
  }
  if (o->code && !newCode && codeRoom < c) {
    std::free(o->code);
    o->code = nullptr;
  }
  return sound ? 1 : 0;
}

// Leaves the text alone. The zeroed code length also tells the next load that no old code buffer
// can be reused.
void FreeObjectCode(ScreenObject* o) {
  std::free(o->code);
  o->code = nullptr;
  std::free(o->withTable);
  o->withTable = nullptr;
  ClearCode(o);
  o->codeLength = 0;
  o->codeKind = 0;
}

// The kind is the first four bytes of the code header. With 10 bytes of text it lies at 7 + 10 + 5
// = 22, so the record needs at least 26 bytes.
int GetRecordKind(const uint8_t* record, size_t size) {
  if (size < OBJECT_RECORD_HEAD_SIZE) return -1;
  size_t at = OBJECT_RECORD_HEAD_SIZE + GetU16(record + 2) + CODE_HEADER_OFFSET;
  if (at + 4 > size) return -1;
  return GetI32(record + at);
}

// Temporary string handles are negative and give nullptr here. The result points into the code
// buffer and dies with it.
const char* GetTableString(const uint8_t* table, int32_t count, StringHandle handle) {
  if (!table || handle < 0 || handle >= count) return nullptr;
  return reinterpret_cast<const char*>(table + GetU16(table + handle * STRING_ENTRY_SIZE));
}

// Numbers go out low byte first. The capacity is checked before the first write, so a result of 0
// leaves the output untouched; the code image itself is not checked.
size_t BuildObjectRecord(uint16_t headWord, const uint8_t* text, uint16_t textLength, const uint8_t* code,
                         int16_t codeLength, uint8_t* out, size_t capacity) {
  if (codeLength < 0) return 0;
  size_t size = size_t{textLength} + static_cast<size_t>(codeLength) + OBJECT_RECORD_HEAD_SIZE;
  if (capacity < size) return 0;
  out[0] = static_cast<uint8_t>(headWord);
  out[1] = static_cast<uint8_t>(headWord >> 8);
  out[2] = static_cast<uint8_t>(textLength);
  out[3] = static_cast<uint8_t>(textLength >> 8);
  out[4] = static_cast<uint8_t>(codeLength);
  out[5] = static_cast<uint8_t>(static_cast<uint16_t>(codeLength) >> 8);
  out[6] = codeLength > 0 ? 1 : 0;
  if (textLength) {
    if (text) std::memcpy(out + OBJECT_RECORD_HEAD_SIZE, text, textLength);
    else std::memset(out + OBJECT_RECORD_HEAD_SIZE, 0, textLength);
  }
  if (codeLength > 0) std::memcpy(out + OBJECT_RECORD_HEAD_SIZE + textLength, code, static_cast<size_t>(codeLength));
  return size;
}

namespace {

// The item's bytes, or false when there is no such item or it cannot be read.
bool ReadWholeItem(DbFile* db, const char* name, std::vector<uint8_t>* bytes) {
  if (!db || !name) return false;
  int found = 0;
  int row = FindDbItem(db, name, &found);
  if (!found) return false;
  bytes->assign(db->index[row].size, 0);
  // An empty item counts as read; the size checks of the users then turn it down.
  if (bytes->empty()) return true;
  return ReadDbItem(db, name, bytes->data(), static_cast<int64_t>(bytes->size())) >= 0;
}

// Reads the whole item to learn its kind; a missing item gives -1, which matches neither kind.
int RecordKindOf(DbFile* db, const char* name) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeItem(db, name, &bytes)) return -1;
  return GetRecordKind(bytes.data(), bytes.size());
}

}  // namespace

int ReadObjectRecord(DbFile* db, const char* name, ScreenObject* object, int flags) {
  std::vector<uint8_t> bytes;
  // A missing item returns before the object is touched, so it keeps its old code and text.
  if (!ReadWholeItem(db, name, &bytes)) return 0;
  return LoadObjectRecord(object, name, bytes.data(), bytes.size(), flags);
}

int IsScreenRecord(DbFile* db, const char* name) { return RecordKindOf(db, name) == OBJECT_KIND_SCREEN; }
int IsObjectRecord(DbFile* db, const char* name) { return RecordKindOf(db, name) == OBJECT_KIND_OBJECT; }

int64_t WriteObjectRecordData(DbFile* db, const char* name, const ScreenObject* o, bool replace) {
  if (!db || !name || !o || o->codeLength < 0) return -1;
  const size_t t = o->textLength, c = static_cast<size_t>(o->codeLength);
  // The item has the size its head gives; a part the object does not hold is written as zeros.
  std::vector<uint8_t> item(t + c + OBJECT_RECORD_HEAD_SIZE, 0);
  PutU16(item.data(), o->recordHeadWord);
  PutU16(item.data() + 2, o->textLength);
  PutI16(item.data() + 4, o->codeLength);
  // Copied as the object has it, whereas BuildObjectRecord derives this byte from the code length.
  item[6] = o->codeKind;
  if (o->text && t > 0) std::memcpy(item.data() + OBJECT_RECORD_HEAD_SIZE, o->text, t);
  if (o->code && o->codeKind == 1 && c > 0) std::memcpy(item.data() + OBJECT_RECORD_HEAD_SIZE + t, o->code, c);
  const uint32_t size = static_cast<uint32_t>(item.size());
  return replace ? PutDbItem(db, name, item.data(), size) : WriteNewDbItem(db, name, item.data(), size);
}

int64_t AddObjectRecord(DbFile* db, const char* name, const ScreenObject* o) {
  return WriteObjectRecordData(db, name, o, false);
}

int64_t PutObjectRecord(DbFile* db, const char* name, const ScreenObject* o) {
  return WriteObjectRecordData(db, name, o, true);
}
