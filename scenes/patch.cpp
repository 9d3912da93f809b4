#include "core/bytes.h"
#include "core/names.h"
#include "scenes/patch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "data/database.h"
#include "data/scrambler.h"
#include "graphics/pixels.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/region.h"
#include "scenes/screen.h"
#include "script/lifetime.h"

namespace {

struct PatchState {
  char patching[PATCH_NAME_SIZE] = {};  // the screen applying its patch, empty otherwise
};
PatchState Patches;

bool SameName(const char* a, const char* b) { return SameNameNoCaseWithin(a, b, PATCH_NAME_SIZE); }


// A name into a 32-byte field, cut to 31 characters; the bytes behind the zero are cleared.
void PutName(uint8_t* field, const char* name) {
  std::memset(field, 0, PATCH_NAME_SIZE);
  if (!name) return;
  size_t n = std::strlen(name);
  if (n > PATCH_NAME_SIZE - 1) n = PATCH_NAME_SIZE - 1;
  std::memcpy(field, name, n);
}

bool NameTerminated(const uint8_t* field) { return std::memchr(field, 0, PATCH_NAME_SIZE) != nullptr; }

// A name field as a string that ends within the field.
void GetName(char* out, const uint8_t* field) {
  std::memcpy(out, field, PATCH_NAME_SIZE);
  out[PATCH_NAME_SIZE - 1] = 0;
}

// The whole item of that name; false when there is none or it cannot be read.
bool ReadItem(DbFile* db, const char* name, std::vector<uint8_t>* out) {
  int found = 0;
  int row = FindDbItem(db, name, &found);
  if (!found || row < 0) return false;
  uint32_t size = db->index[row].size;
  out->assign(size, 0);
  if (size == 0) return true;
  return ReadDbItem(db, name, out->data(), size) >= 0;
}

// A screen's record as read: its header (always SCREEN_PATCH_HEADER_SIZE bytes) and its
// entries, which are kept only when the record's size agrees with its count.
struct ScreenRecord {
  bool exists = false;
  bool sound = true;  // size agrees with the count and every name ends within its field
  std::vector<uint8_t> header = std::vector<uint8_t>(SCREEN_PATCH_HEADER_SIZE, 0);
  std::vector<uint8_t> entries;
  int Count() const { return static_cast<int>(entries.size() / SCREEN_PATCH_ENTRY_SIZE); }
  uint8_t* Entry(int i) { return entries.data() + static_cast<size_t>(i) * SCREEN_PATCH_ENTRY_SIZE; }
};

// Whether the size agrees with the count (the entries can be taken whole).
bool ScreenPatchSizeAgrees(const uint8_t* bytes, size_t size) {
  if (size < SCREEN_PATCH_HEADER_SIZE) return false;
  const int64_t n = GetI32(bytes + SP_COUNT);
  return n >= 0 && size == SCREEN_PATCH_HEADER_SIZE + static_cast<uint64_t>(n) * SCREEN_PATCH_ENTRY_SIZE;
}

ScreenRecord ReadScreenRecord(const char* screenName) {
  ScreenRecord r;
  std::vector<uint8_t> bytes;
  if (!PatchDb || !ReadItem(PatchDb, screenName, &bytes)) return r;
  r.exists = true;
  r.sound = IsSoundScreenPatch(bytes.data(), bytes.size());
  if (bytes.size() < SCREEN_PATCH_HEADER_SIZE) return r;
  std::memcpy(r.header.data(), bytes.data(), SCREEN_PATCH_HEADER_SIZE);
  if (ScreenPatchSizeAgrees(bytes.data(), bytes.size()))
    r.entries.assign(bytes.begin() + SCREEN_PATCH_HEADER_SIZE, bytes.end());
  return r;
}

void ReportDamagedScreenRecord(const char* screenName) {
  ReportError("Patch error: damaged patch of screen %s.\n", screenName);
}

void WriteScreenRecord(const char* screenName, ScreenRecord* r) {
  PutI32(r->header.data() + SP_COUNT, r->Count());
  std::vector<uint8_t> bytes(r->header);
  bytes.insert(bytes.end(), r->entries.begin(), r->entries.end());
  if (PutDbItem(PatchDb, screenName, bytes.data(), static_cast<uint32_t>(bytes.size())) < 0)
    ReportError("Cannot write patch of screen %s.\n", screenName);
}

int FindEntry(ScreenRecord* r, const char* objectName) {
  char name[PATCH_NAME_SIZE];
  PutName(reinterpret_cast<uint8_t*>(name), objectName);
  for (int i = 0; i < r->Count(); ++i)
    if (SameName(reinterpret_cast<const char*>(r->Entry(i) + 2), name)) return i;
  return -1;
}

void AppendEntry(ScreenRecord* r, int count, const char* objectName) {
  size_t at = r->entries.size();
  r->entries.resize(at + SCREEN_PATCH_ENTRY_SIZE, 0);
  PutI16(r->entries.data() + at, count);
  PutName(r->entries.data() + at + 2, objectName);
}

void DeleteEntry(ScreenRecord* r, int i) {
  auto first = r->entries.begin() + static_cast<std::ptrdiff_t>(i) * SCREEN_PATCH_ENTRY_SIZE;
  r->entries.erase(first, first + SCREEN_PATCH_ENTRY_SIZE);
}

// A patch operation on a damaged record starts from what can still be read of it.
ScreenRecord ReadRecordForChange(const char* screenName) {
  ScreenRecord r = ReadScreenRecord(screenName);
  if (r.exists && !r.sound) {
    ReportDamagedScreenRecord(screenName);
    for (int at : {SP_REGION, SP_PREVIOUS, SP_CURSOR}) r.header[at + PATCH_NAME_SIZE - 1] = 0;
    for (int i = 0; i < r.Count(); ++i) r.Entry(i)[2 + PATCH_NAME_SIZE - 1] = 0;
  }
  return r;
}

// The object's patch record (OBJECT_PATCH_SIZE bytes); false when there is none. A record of
// another size is reported and treated as none.
bool ReadObjectRecord(const char* objectName, uint8_t* out) {
  std::vector<uint8_t> bytes;
  if (!PatchDb || !ReadItem(PatchDb, objectName, &bytes)) return false;
  if (bytes.size() != OBJECT_PATCH_SIZE) {
    ReportError("Patch error: damaged patch of object %s.\n", objectName);
    return false;
  }
  std::memcpy(out, bytes.data(), OBJECT_PATCH_SIZE);
  return true;
}

void WriteObjectRecord(const char* objectName, const uint8_t* bytes) {
  if (PutDbItem(PatchDb, objectName, bytes, OBJECT_PATCH_SIZE) < 0)
    ReportError("Cannot write patch of object %s.\n", objectName);
}

// Removes up to `times` references of the named object while it is on the screen.
void RemoveFromScreen(Screen* screen, const char* name, int times) {
  for (int k = 0; k < times; ++k) {
    ScreenObject* o = FindScreenObject(screen, name);
    if (!o || !o->alive) return;
    RemoveObject(&screen->own, o, screen);
  }
}

}  // namespace

bool IsSoundScreenPatch(const uint8_t* bytes, size_t size) {
  if (!ScreenPatchSizeAgrees(bytes, size)) return false;
  for (int at : {SP_REGION, SP_PREVIOUS, SP_CURSOR})
    if (!NameTerminated(bytes + at)) return false;
  for (size_t at = SCREEN_PATCH_HEADER_SIZE; at < size; at += SCREEN_PATCH_ENTRY_SIZE)
    if (!NameTerminated(bytes + at + 2)) return false;
  return true;
}

void ResetPatches() { Patches = PatchState{}; }

void WriteScreenPatch(Screen* screen) {
  if (!PatchDb || !screen) return;
  Log(LOG_DEBUG, "Start screen patch\n");
  ScreenRecord r = ReadScreenRecord(screen->name);  // keeps a region stored for it earlier
  uint8_t* h = r.header.data();
  h[SP_VALID] = 1;
  h[SP_REGION + PATCH_NAME_SIZE - 1] = 0;
  PutI32(h + SP_SUBSCREEN, screen->loadMode);
  int x = 0, y = 0;
  GetCharacterFootPoint(&x, &y);
  PutI32(h + SP_CHARACTER_X, x);
  PutI32(h + SP_CHARACTER_Y, y);
  PutI32(h + SP_CHARACTER_DIRECTION, GetCharacterDirection());
  PutI32(h + SP_CHARACTER_REFERENCES, GetCharacterReferenceCount());
  PutName(h + SP_CURSOR, GetDefaultCursorName());
  PutName(h + SP_PREVIOUS, screen->previous);
  std::memcpy(h + SP_PALETTE, CurrentPalette, sizeof CurrentPalette);
  r.entries.clear();
  for (ScreenObject* o : ListItems<ScreenObject>(&screen->objects)) {
    if ((o->flags & (OF_CLONE | OF_IN_INVENTORY)) || o->referenceCount <= 0) continue;
    AppendEntry(&r, o->referenceCount, o->name);
  }
  WriteScreenRecord(screen->name, &r);
  Log(LOG_DEBUG, "End screen patch\n");
}

int FindScreenPatch(const char* screenName, int* partial) {
  if (partial) *partial = 1;
  if (!PatchDb || !screenName) return -1;
  int found = 0;
  int row = FindDbItem(PatchDb, screenName, &found);
  if (!found || row < 0) return -1;
  uint8_t valid = 0;
  if (PatchDb->index[row].size >= 1 && ReadDbData(PatchDb, PatchDb->index[row].offset, &valid, 1) == 1 && valid &&
      partial)
    *partial = 0;
  return row;
}

void ApplyScreenPatch(Screen* screen) {
  if (!screen || !PatchDb) return;
  ScreenRecord r = ReadScreenRecord(screen->name);
  if (!r.exists) return;
  if (!r.sound) {
    // A record whose size and count disagree, or whose names run past their fields, would
    // rebuild the screen from bytes that mean nothing.
    ReportDamagedScreenRecord(screen->name);
    return;
  }
  std::memcpy(Patches.patching, screen->name, PATCH_NAME_SIZE);
  const uint8_t* h = r.header.data();
  char name[PATCH_NAME_SIZE];
  GetName(name, h + SP_REGION);
  if (name[0]) SetScreenRegion(screen, name);
  // A record that only patch operations made holds no place, cursor or palette: only its
  // region and its entries mean something.
  if (h[SP_VALID]) {
    screen->characterX = GetI32(h + SP_CHARACTER_X);
    screen->characterY = GetI32(h + SP_CHARACTER_Y);
    screen->characterDirection = GetI32(h + SP_CHARACTER_DIRECTION);
    screen->characterReferenceCount = GetI32(h + SP_CHARACTER_REFERENCES);
    screen->loadMode = GetI32(h + SP_SUBSCREEN);
    GetName(screen->cursorFile, h + SP_CURSOR);
    std::memcpy(screen->palette, h + SP_PALETTE, sizeof screen->palette);
    GetName(name, h + SP_PREVIOUS);
    if (name[0]) std::memcpy(screen->previous, name, PATCH_NAME_SIZE);
  }
  for (int i = 0; i < r.Count(); ++i) {
    int count = GetI16(r.Entry(i));
    GetName(name, r.Entry(i) + 2);
    if (count >= 1) {
      // One object that cannot be added does not keep the others off the screen.
      if (!AddObject(name, screen, 0, count)) ReportError("Patch error: %s\n", name);
    } else {
      RemoveFromScreen(screen, name, count < 0 ? -count : 1);
    }
  }
  std::memset(Patches.patching, 0, sizeof Patches.patching);
}

int IsScreenBeingPatched(const char* name) {
  if (!name || !Patches.patching[0]) return 0;
  char field[PATCH_NAME_SIZE];
  PutName(reinterpret_cast<uint8_t*>(field), name);
  return SameName(Patches.patching, field) ? 1 : 0;
}

void PatchScreenRegion(const char* screenName, const char* regionName) {
  if (!PatchDb || !screenName) return;
  ScreenRecord r = ReadRecordForChange(screenName);
  PutName(r.header.data() + SP_REGION, regionName);
  WriteScreenRecord(screenName, &r);
}

// The entries keep a net count. On a screen that was left (its record is valid) the entries
// are the screen's whole object list with reference counts; elsewhere they are changes to
// what the screen's body makes: positive adds, negative removes.
void PatchAddObject(const char* objectName, const char* screenName) {
  if (!PatchDb || !objectName || !screenName) return;
  ScreenRecord r = ReadRecordForChange(screenName);
  int i = FindEntry(&r, objectName);
  if (i < 0) {
    AppendEntry(&r, 1, objectName);
  } else {
    int count = GetI16(r.Entry(i)) + 1;
    if (count == 0) DeleteEntry(&r, i);
    else PutI16(r.Entry(i), count > INT16_MAX ? INT16_MAX : count);
  }
  WriteScreenRecord(screenName, &r);
}

void PatchRemoveObject(const char* objectName, const char* screenName) {
  if (!PatchDb || !objectName || !screenName) return;
  ScreenRecord r = ReadRecordForChange(screenName);
  int i = FindEntry(&r, objectName);
  if (i < 0) {
    if (r.header[SP_VALID]) return;  // not on a screen whose whole list the record holds
    AppendEntry(&r, -1, objectName);
  } else {
    int count = GetI16(r.Entry(i)) - 1;
    if (count == 0) DeleteEntry(&r, i);
    else PutI16(r.Entry(i), count < INT16_MIN ? INT16_MIN : count);
  }
  WriteScreenRecord(screenName, &r);
}

int IsObjectInScreenPatch(const char* objectName, const char* screenName) {
  if (!PatchDb || !objectName || !screenName) return 0;
  ScreenRecord r = ReadScreenRecord(screenName);
  int i = FindEntry(&r, objectName);
  return (i >= 0 && GetI16(r.Entry(i)) >= 1) ? 1 : 0;
}

int SetScreenRegion(Screen* screen, const char* regionName) {
  if (!screen) return -1;
  Region* region = regionName ? ReadRegionFromDb(RegionsDb, regionName, nullptr) : nullptr;
  if (!region) {
    ReportError("Cannot find region name %s for screen %s.\n", regionName ? regionName : "", screen->name);
    return -1;
  }
  if (KeepWalkRegionForTool(screen, region)) return 1;  // the character tool's rectangle lies there now
  if (screen->walkRegion) FreeRegion(screen->walkRegion);
  screen->walkRegion = region;
  return 1;
}

int SetObjectRegion(ScreenObject* object, const char* regionName) {
  if (!object) return -1;
  Region* region = regionName ? ReadRegionFromDb(RegionsDb, regionName, nullptr) : nullptr;
  if (!region) {
    ReportError("Cannot find region name %s in object %s.\n", regionName ? regionName : "", object->name);
    return -1;
  }
  if (object->hitRegion) FreeRegion(object->hitRegion);
  object->hitRegion = region;
  return 1;
}

int LoadObjectText(ScreenObject* object, const char* textName) {
  if (!object) return -1;
  int found = 0;
  int row = (TextsDb && textName) ? FindDbItem(TextsDb, textName, &found) : -1;
  if (!found || row < 0) {
    ReportError("Cannot find text name %s in object %s.\n", textName ? textName : "", object->name);
    return -1;
  }
  uint32_t size = TextsDb->index[row].size;
  char* text = static_cast<char*>(std::malloc(size_t{size} + 1));
  if (!text) Fatal("Out of memory allocating text area.\n");
  if (size && ReadDbItem(TextsDb, textName, text, size) < 0) {
    std::free(text);
    ReportError("Cannot find text name %s in object %s.\n", textName, object->name);
    return -1;
  }
  if (TextsDb->flag == 0) ScrambleBuffer(text, text, size);
  text[size] = 0;  // the label ends within the item, whatever the item holds
  std::free(object->labelText);
  object->labelText = text;
  return 1;
}

void ApplyObjectPatch(ScreenObject* object) {
  if (!object || !PatchDb) return;
  uint8_t rec[OBJECT_PATCH_SIZE];
  if (!ReadObjectRecord(object->name, rec)) return;
  char name[PATCH_NAME_SIZE];
  GetName(name, rec + OP_TEXT);
  if (name[0]) LoadObjectText(object, name);
  GetName(name, rec + OP_REGION);
  if (name[0]) SetObjectRegion(object, name);
  int depth = GetI16(rec + OP_DEPTH);
  if (depth != 0) object->depth = depth;
}

namespace {
void PatchObjectField(const char* objectName, int at, const char* name, int depth) {
  if (!PatchDb || !objectName) return;
  uint8_t rec[OBJECT_PATCH_SIZE] = {};
  if (!ReadObjectRecord(objectName, rec)) std::memset(rec, 0, sizeof rec);
  if (at == OP_DEPTH) PutI16(rec + OP_DEPTH, depth);
  else PutName(rec + at, name);
  WriteObjectRecord(objectName, rec);
}
}  // namespace

void PatchObjectText(const char* objectName, const char* textName) { PatchObjectField(objectName, OP_TEXT, textName, 0); }
void PatchObjectRegion(const char* objectName, const char* regionName) {
  PatchObjectField(objectName, OP_REGION, regionName, 0);
}
void PatchObjectDepth(const char* objectName, int depth) { PatchObjectField(objectName, OP_DEPTH, nullptr, depth); }

void ClearPatchRecord(const char* name) {
  if (!PatchDb || !name) return;
  Log(LOG_DEBUG, "Clear patch start\n");
  DeleteDbItem(PatchDb, name);
  Log(LOG_DEBUG, "Clear patch end\n");
}
