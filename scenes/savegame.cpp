#include "scenes/savegame.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "builtins/sysvars.h"
#include "builtins/character_builtins.h"
#include "characters/player.h"
#include "core/bytes.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/options.h"
#include "data/database.h"
#include "data/files.h"
#include "graphics/formats/formats.h"
#include "media/screen_sounds.h"
#include "scenes/cursor.h"
#include "scenes/draw.h"
#include "scenes/inventory.h"
#include "scenes/patch.h"
#include "scenes/screen.h"
#include "script/globals.h"
#include "script/lifetime.h"

const char* const SAVE_VERSION_KEY = "__qirn_ver";
const char* const SAVE_CHARACTER_KEY = "__qirn_c";
const char* const SAVE_SCREEN_KEY = "__qirn_s";
const char* const SAVE_VARIABLES_KEY = "__qirn_v";
const char* const SAVE_AMBIENT_KEY = "__qirn_a";
const char* const SAVE_SYSVARS_KEY = "__qirn_d";
const char* const SAVE_INVENTORY_KEY = "__qirn_i";

SavegameState Savegames;

namespace {

constexpr const char* SAVE_NAMES_FILE = "savnames.txt";
constexpr const char* PATCH_FILE = "patch.adb";
constexpr int NAME_FIELD = 32;
constexpr int FREE_MARK_LENGTH = sizeof SAVE_FREE_SLOT_MARK - 1;  // 12
// The state records that a save writes afresh: copies of them in "patch.adb" (there after a
// load) are left out of the copy.
const char* const STATE_KEYS[SAVE_STATE_RECORDS] = {SAVE_VERSION_KEY, SAVE_CHARACTER_KEY, SAVE_SCREEN_KEY,
                                                    SAVE_VARIABLES_KEY, SAVE_AMBIENT_KEY, SAVE_SYSVARS_KEY,
                                                    SAVE_INVENTORY_KEY};
// Fields of "__qirn_c".
constexpr int SC_OBJECT = 0, SC_NAME = 32, SC_SCRIPT_NAME = 64, SC_FOOT_X = 96, SC_FOOT_Y = 98, SC_DIRECTION = 100,
              SC_REFERENCES = 102, SC_ENABLED = 104;
// Fields of "__qirn_s", "__qirn_a", and of one "__qirn_i" slot.
constexpr int SS_NAME = 0, SS_PALETTE = 32;
constexpr int SA_NAME = 0, SA_VARIABLE = 32;
constexpr int SI_NAME = 0, SI_COUNT = 32, SI_USED = 36;
// Room for records a neighbour writes larger than its table says (the data buffer's slack).
constexpr uint32_t SAVE_DATA_SLACK = 4096;

void PutName(uint8_t* field, const char* name) {
  std::memset(field, 0, NAME_FIELD);
  if (name) std::memcpy(field, name, strnlen(name, NAME_FIELD - 1));
}
bool Terminated(const uint8_t* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }
bool IsStateKey(const char* name) {
  for (const char* key : STATE_KEYS)
    if (CompareDbNames(name, key) == 0) return true;
  return false;
}

// ---- slot names ----

bool IsFreeSlotMark(const char* name) { return std::memcmp(name, SAVE_FREE_SLOT_MARK, FREE_MARK_LENGTH + 1) == 0; }

void MarkSlotFree(int slot) {
  std::memset(Savegames.slotNames[slot], 0, SAVE_NAME_SIZE);
  std::memcpy(Savegames.slotNames[slot], SAVE_FREE_SLOT_MARK, FREE_MARK_LENGTH);
}

bool SlotInRange(int slot) { return slot >= 0 && slot < SAVE_SLOTS; }

// A scratch file that a save or a load killed mid-write left beside its target: "." + the
// target's name + "." + the six characters mkstemp chose. A load writes the new "patch.adb"
// beside the old one.
bool IsLeftScratchFile(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 8 || name[0] != '.' || name[length - 7] != '.') return false;
  const std::string target(name + 1, length - 8);
  if (target == SAVE_NAMES_FILE || target == PATCH_FILE) return true;
  for (int slot = 0; slot < SAVE_SLOTS; ++slot) {
    char file[32], picture[32];
    std::snprintf(file, sizeof file, "save.%d", slot);
    std::snprintf(picture, sizeof picture, "savepic.%d", slot);
    if (target == file || target == picture) return true;
  }
  return false;
}

void RemoveLeftScratchFiles() {
  DIR* folder = opendir(".");
  if (!folder) return;
  std::vector<std::string> left;
  while (dirent* e = readdir(folder))
    if (IsLeftScratchFile(e->d_name)) left.push_back(e->d_name);
  closedir(folder);
  for (const std::string& name : left) {
    Log(LOG_WARNING, "Removing %s left by an unfinished save or load.\n", name.c_str());
    unlink(name.c_str());
  }
}

bool FileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// ---- building the savegame ----

// The record of the player character.
void EncodeCharacterRecord(uint8_t* r) {
  CharacterSaveState c{};
  GetCharacterSaveState(&c);
  std::memset(r, 0, SAVE_CHARACTER_RECORD_SIZE);
  PutName(r + SC_OBJECT, c.objectName);
  PutName(r + SC_NAME, c.name);
  PutName(r + SC_SCRIPT_NAME, c.scriptName);
  PutI16(r + SC_FOOT_X, c.footX);
  PutI16(r + SC_FOOT_Y, c.footY);
  PutI16(r + SC_DIRECTION, c.direction);
  PutI16(r + SC_REFERENCES, c.referenceCount);
  PutI16(r + SC_ENABLED, c.enabled);
}

// The savegame's whole file in memory: the patch records, then the state records. 1, or 0
// with the cause in *cause.
int BuildSavegameImage(const char* name, std::vector<uint8_t>* image, const char** cause) {
  *cause = "no changes database";
  if (!PatchDb) return 0;
  uint32_t copied = 0;
  uint64_t dataBytes = 0;
  for (uint32_t i = 0; i < PatchDb->count; ++i) {
    if (IsStateKey(PatchDb->index[i].name)) continue;
    ++copied;
    dataBytes += PatchDb->index[i].size;
  }
  const size_t varsSize = GetGlobalVarsRecordSize();
  const size_t sysSize = GetSysVarsRecordSize();
  dataBytes += 4 + SAVE_CHARACTER_RECORD_SIZE + SAVE_SCREEN_RECORD_SIZE + varsSize + SAVE_AMBIENT_RECORD_SIZE +
               sysSize + INVENTORY_RECORD_SIZE + SAVE_DATA_SLACK;
  *cause = "savegame too large";
  if (dataBytes > INT32_MAX) return 0;
  // Room for every record it will hold: the index never has to grow.
  DbFile* db = CreateMemoryDbFile(name, static_cast<int>(copied + SAVE_STATE_RECORDS), static_cast<uint32_t>(dataBytes));
  *cause = "out of memory";
  if (!db) return 0;
  bool ok = true;
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; ok && i < PatchDb->count; ++i) {
    const DbIndexEntry e = PatchDb->index[i];
    if (IsStateKey(e.name)) continue;
    bytes.resize(e.size);
    if (e.size && ReadDbData(PatchDb, e.offset, bytes.data(), e.size) != e.size) {
      *cause = "cannot read patch.adb";
      ok = false;
      break;
    }
    if (WriteNewDbItem(db, e.name, bytes.data(), e.size) < 0) {
      *cause = "cannot copy patch records";
      ok = false;
    }
  }
  if (ok) {
    *cause = "cannot store the state records";
    uint8_t version[4];
    PutU32(version, SAVEGAME_VERSION);
    ok = WriteNewDbItem(db, SAVE_VERSION_KEY, version, 4) >= 0;
    uint8_t character[SAVE_CHARACTER_RECORD_SIZE];
    EncodeCharacterRecord(character);
    ok = ok && WriteNewDbItem(db, SAVE_CHARACTER_KEY, character, sizeof character) >= 0;
    uint8_t screen[SAVE_SCREEN_RECORD_SIZE] = {};
    if (Screen* current = CurrentScreen()) PutName(screen + SS_NAME, current->name);
    std::memcpy(screen + SS_PALETTE, CurrentPalette, 768);
    ok = ok && WriteNewDbItem(db, SAVE_SCREEN_KEY, screen, sizeof screen) >= 0;
    bytes.assign(varsSize, 0);
    ok = ok && EncodeGlobalVars(bytes.data(), bytes.size()) == varsSize &&
         WriteNewDbItem(db, SAVE_VARIABLES_KEY, bytes.data(), static_cast<uint32_t>(varsSize)) >= 0;
    if (ok) SaveAmbientSound(db, SAVE_AMBIENT_KEY);
    if (ok) SaveSysVars(db, SAVE_SYSVARS_KEY);
    if (ok) SaveInventory(db, SAVE_INVENTORY_KEY);
    // The writers above report nothing: each record must be there.
    int found = 0;
    FindDbItem(db, SAVE_SYSVARS_KEY, &found);
    ok = ok && found;
    FindDbItem(db, SAVE_INVENTORY_KEY, &found);
    ok = ok && found;
  }
  if (ok && !GetDbFileImage(db, image)) {
    *cause = "out of memory";
    ok = false;
  }
  DiscardDbFile(&db);
  return ok ? 1 : 0;
}

// ---- checking a savegame before it is loaded ----

struct SavegameRecords {
  bool hasCharacter = false;
  uint8_t character[SAVE_CHARACTER_RECORD_SIZE] = {};
  uint8_t screen[SAVE_SCREEN_RECORD_SIZE] = {};
  bool hasVariables = false;
  std::vector<uint8_t> variables;
};

// -1 when there is no such item, 0 when it cannot be read, 1 with its bytes.
int ReadRecord(DbFile* db, const char* key, std::vector<uint8_t>* out) {
  int found = 0;
  int row = FindDbItem(db, key, &found);
  if (!found) return -1;
  out->assign(db->index[row].size, 0);
  if (out->empty()) return 1;
  return ReadDbItem(db, key, out->data(), static_cast<int64_t>(out->size())) >= 0 ? 1 : 0;
}

// The system-variable record as the reader walks it: whole entries only; it may end early at
// an entry's boundary (an older, shorter table) and bytes after the last entry are not read.
bool SysVarsRecordSound(const std::vector<uint8_t>& r) {
  size_t pos = 0;
  for (int i = 0; i < SYSVAR_COUNT && pos < r.size(); ++i) {
    size_t need = GetSysVarType(i) == SYSVAR_STRING ? 1 + size_t{r[pos]} : 4;
    if (r.size() - pos < need) return false;
    pos += need;
  }
  return true;
}

enum SaveCheck { SAVE_SOUND, SAVE_OLD_VERSION, SAVE_DAMAGED };

// Checks every record the load reads. SAVE_SOUND, or the kind of fault with its cause.
SaveCheck CheckSavegame(DbFile* db, SavegameRecords* out, const char** cause) {
  std::vector<uint8_t> r;
  int got = ReadRecord(db, SAVE_VERSION_KEY, &r);
  *cause = "cannot read the version";
  if (got == 0) return SAVE_DAMAGED;
  if (got < 0 || (r.size() == 4 && GetU32(r.data()) != SAVEGAME_VERSION)) return SAVE_OLD_VERSION;
  *cause = "damaged version record";
  if (r.size() != 4) return SAVE_DAMAGED;

  got = ReadRecord(db, SAVE_CHARACTER_KEY, &r);
  *cause = "damaged character record";
  if (got == 0 || (got > 0 && r.size() != SAVE_CHARACTER_RECORD_SIZE)) return SAVE_DAMAGED;
  if (got > 0) {
    for (int at : {SC_OBJECT, SC_NAME, SC_SCRIPT_NAME})
      if (!Terminated(r.data() + at, NAME_FIELD)) return SAVE_DAMAGED;
    out->hasCharacter = true;
    std::memcpy(out->character, r.data(), SAVE_CHARACTER_RECORD_SIZE);
  }

  got = ReadRecord(db, SAVE_SCREEN_KEY, &r);
  *cause = "no screen record";
  if (got < 0) return SAVE_DAMAGED;
  *cause = "damaged screen record";
  if (got == 0 || r.size() != SAVE_SCREEN_RECORD_SIZE || !Terminated(r.data() + SS_NAME, NAME_FIELD) || r[SS_NAME] == 0)
    return SAVE_DAMAGED;
  std::memcpy(out->screen, r.data(), SAVE_SCREEN_RECORD_SIZE);
  *cause = "its screen is not in the game";
  if (!IsScreenRecord(reinterpret_cast<const char*>(out->screen + SS_NAME))) return SAVE_DAMAGED;

  got = ReadRecord(db, SAVE_VARIABLES_KEY, &out->variables);
  *cause = "damaged variable record";
  if (got == 0) return SAVE_DAMAGED;
  if (got > 0) {
    const std::vector<uint8_t>& v = out->variables;
    if (v.size() < 4) return SAVE_DAMAGED;
    const int32_t count = static_cast<int32_t>(GetU32(v.data()));
    if (count < 0 || v.size() != 4 + static_cast<uint64_t>(count) * GLOBAL_RECORD_SIZE) return SAVE_DAMAGED;
    const int taken = count < MAX_GLOBAL_VARS ? count : MAX_GLOBAL_VARS;
    for (int i = 0; i < taken; ++i)
      if (!Terminated(v.data() + 4 + size_t{GLOBAL_RECORD_SIZE} * i, GLOBAL_NAME_SIZE)) return SAVE_DAMAGED;
    out->hasVariables = true;
  }

  got = ReadRecord(db, SAVE_AMBIENT_KEY, &r);
  *cause = "damaged music record";
  if (got == 0 || (got > 0 && (r.size() != SAVE_AMBIENT_RECORD_SIZE || !Terminated(r.data() + SA_NAME, NAME_FIELD) ||
                               !Terminated(r.data() + SA_VARIABLE, NAME_FIELD))))
    return SAVE_DAMAGED;

  got = ReadRecord(db, SAVE_SYSVARS_KEY, &r);
  *cause = "damaged system-variable record";
  if (got == 0 || (got > 0 && !SysVarsRecordSound(r))) return SAVE_DAMAGED;

  got = ReadRecord(db, SAVE_INVENTORY_KEY, &r);
  *cause = "damaged inventory record";
  if (got == 0 || (got > 0 && r.size() != INVENTORY_RECORD_SIZE)) return SAVE_DAMAGED;
  if (got > 0) {
    for (int i = 0; i < INVENTORY_SLOTS; ++i) {
      const uint8_t* slot = r.data() + i * INVENTORY_SLOT_RECORD_SIZE;
      if (!GetU32(slot + SI_USED)) continue;
      if (!Terminated(slot + SI_NAME, NAME_FIELD) || static_cast<int32_t>(GetU32(slot + SI_COUNT)) < 1)
        return SAVE_DAMAGED;
    }
  }
  // The patch records are applied while the loaded screen is built, after the running game
  // has been given up: one that cannot be applied whole must stop the load here.
  for (uint32_t i = 0; i < db->count; ++i) {
    char key[DB_NAME_WIDTH + 1];
    std::memcpy(key, db->index[i].name, sizeof key);
    key[DB_NAME_WIDTH] = 0;
    if (IsStateKey(key)) continue;
    got = ReadRecord(db, key, &r);
    *cause = "cannot read a patch record";
    if (got <= 0) return SAVE_DAMAGED;
    *cause = "damaged screen patch";
    // Screens and objects share one name space: a record of a screen is a screen patch, any
    // other is an object patch, or the screen patch of a screen no longer in the game.
    const bool objectPatch = r.size() == OBJECT_PATCH_SIZE && !IsScreenRecord(key);
    if (objectPatch) continue;
    if (!IsSoundScreenPatch(r.data(), r.size())) {
      if (!IsScreenRecord(key)) *cause = "damaged object patch";
      return SAVE_DAMAGED;
    }
  }
  *cause = nullptr;
  return SAVE_SOUND;
}

// Step a of taking the state over: the right character, bound to the right object.
void TakeOverCharacter(const uint8_t* r) {
  const char* object = reinterpret_cast<const char*>(r + SC_OBJECT);
  const char* name = reinterpret_cast<const char*>(r + SC_NAME);
  const char* scriptName = reinterpret_cast<const char*>(r + SC_SCRIPT_NAME);
  CharacterSaveState now{};
  GetCharacterSaveState(&now);
  now.name[sizeof now.name - 1] = 0;
  now.objectName[sizeof now.objectName - 1] = 0;
  if (std::strcmp(now.name, name) != 0) {
    CmdLoadCharacter(scriptName, name, object);
  } else if (std::strcmp(now.objectName, object) != 0) {
    CmdAssociateCharacter(scriptName, object);
  }
}

}  // namespace

void FormatSaveFileName(char* out, int slot) { std::snprintf(out, 32, "save.%d", slot); }
void FormatSavePictureName(char* out, int slot) { std::snprintf(out, 32, "savepic.%d", slot); }

void ResetSavegameState() {
  FreeSaveThumbnail();
  Savegames = SavegameState{};
}

void SetSaveThumbnail(const Picture& picture) {
  FreeSaveThumbnail();
  Savegames.thumbnail = picture;
}

void FreeSaveThumbnail() {
  std::free(Savegames.thumbnail.pixels);
  Savegames.thumbnail = Picture{};
}

void ReadSaveSlotNames() {
  // At start-up no save or load runs (one instance per game folder): what a killed one left
  // goes. Start-up has just made the new "patch.adb" in place, with no scratch file.
  RemoveLeftScratchFiles();
  for (int i = 0; i < SAVE_SLOTS; ++i) MarkSlotFree(i);
  Savegames.namesRead = 1;
  FILE* f = std::fopen(SAVE_NAMES_FILE, "rb");
  if (!f) return;
  // A short file keeps the free-slot mark in the slots it does not hold whole; every name is
  // forced to end within its record.
  for (int i = 0; i < SAVE_SLOTS; ++i) {
    char record[SAVE_NAME_SIZE];
    if (std::fread(record, 1, SAVE_NAME_SIZE, f) != SAVE_NAME_SIZE) break;
    record[SAVE_NAME_SIZE - 1] = 0;
    std::memcpy(Savegames.slotNames[i], record, SAVE_NAME_SIZE);
  }
  std::fclose(f);
}

void WriteSaveSlotNames() {
  if (!Savegames.namesRead) return;
  if (!ReplaceFileWithBytes(SAVE_NAMES_FILE, Savegames.slotNames, SAVE_NAMES_FILE_SIZE))
    ReportError("Cannot write file %s: %s.\n", SAVE_NAMES_FILE, std::strerror(errno));
}

char* GetSaveSlotName(int slot, int mode) {
  if (!SlotInRange(slot)) return nullptr;
  char* name = Savegames.slotNames[slot];
  name[SAVE_NAME_SIZE - 1] = 0;
  if (!IsFreeSlotMark(name)) return name;
  if (mode == 0) {
    char file[32];
    FormatSaveFileName(file, slot);
    if (FileExists(file)) {
      std::snprintf(Savegames.shownName, sizeof Savegames.shownName, "%s", file);
      return Savegames.shownName;
    }
  }
  if (Options.charset == 1250) return name;
  if (mode == 1) {
    std::memset(name, 0, SAVE_NAME_SIZE);
    std::memcpy(name, Options.empty_slot, strnlen(Options.empty_slot, SAVE_NAME_SIZE - 1));
    return name;
  }
  std::snprintf(Savegames.shownName, sizeof Savegames.shownName, "%s", Options.empty_slot);
  return Savegames.shownName;
}

int GetSaveSlotDate(char* out, int slot) {
  if (!out || !SlotInRange(slot)) return 0;
  char file[32];
  FormatSaveFileName(file, slot);
  int fd = open(file, O_RDONLY);
  if (fd < 0) return 0;
  struct stat st;
  int ok = fstat(fd, &st) == 0;
  close(fd);
  if (!ok) return 0;
  std::tm t{};
  std::time_t when = st.st_mtime;
  if (!gmtime_r(&when, &t)) return 0;
  std::snprintf(out, 32, "%d.%d.%d %d:%d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min);
  return 1;
}

void SaveGame(int slot) {
  if (!SlotInRange(slot)) {
    ReportError("Savegame slot %d out of range (0,%d).\n", slot, SAVE_SLOTS - 1);
    return;
  }
  if (GetHeldObject()) return;
  // The game under an open inventory is the one saved (the inventory screen is no game screen).
  CloseShownInventory();
  // A save screen is a sub-screen: the game saved is the screen it was opened from.
  for (int guard = 0; guard < SAVE_SLOTS && IsSubScreen(CurrentScreen()); ++guard) {
    const uint32_t before = CurrentScreen()->generation;
    ReturnToPreviousScreen();
    if (CurrentScreen() && CurrentScreen()->generation == before) break;  // it names no previous screen
  }
  if (Screen* inventory = GetInventoryScreen()) WriteScreenPatch(inventory);
  if (Screen* current = CurrentScreen()) WriteScreenPatch(current);
  for (const char* key : {SAVE_CHARACTER_KEY, SAVE_SCREEN_KEY, SAVE_VARIABLES_KEY, SAVE_SYSVARS_KEY, SAVE_INVENTORY_KEY})
    ClearPatchRecord(key);

  char saveFile[32], pictureFile[32];
  FormatSaveFileName(saveFile, slot);
  FormatSavePictureName(pictureFile, slot);
  std::vector<uint8_t> image;
  const char* cause = nullptr;
  if (!BuildSavegameImage(saveFile, &image, &cause)) {
    ReportError("Cannot save game into %s: %s.\n", saveFile, cause);
    return;
  }
  std::vector<uint8_t> picture;
  const Picture& thumb = Savegames.thumbnail;
  if (thumb.pixels &&
      !EncodePixelsBmp(thumb.pixels, thumb.width * (thumb.bits / 8), thumb.width, thumb.height, thumb.bits, &picture))
    picture.clear();  // a thumbnail that cannot be encoded leaves the slot's older one

  // All three files are written in full before any replaces its old version, so a failure
  // leaves every file of the slot as it was.
  FileReplacement files[3] = {};
  const char* names[3] = {saveFile, pictureFile, SAVE_NAMES_FILE};
  const std::vector<uint8_t>* contents[3] = {&image, &picture, nullptr};
  int used[3] = {1, !picture.empty(), Savegames.namesRead};
  for (int i = 0; i < 3; ++i) {
    if (!used[i]) continue;
    const void* data = contents[i] ? contents[i]->data() : static_cast<const void*>(Savegames.slotNames);
    size_t size = contents[i] ? contents[i]->size() : SAVE_NAMES_FILE_SIZE;
    if (!BeginFileReplacement(&files[i], names[i], data, size)) {
      ReportError("Cannot write file %s: %s.\n", names[i], std::strerror(files[i].error));
      for (int j = 0; j < i; ++j)
        if (used[j]) CancelFileReplacement(&files[j]);
      return;
    }
  }
  int failed = -1;
  if (!CommitFileReplacements(files, 3, &failed) && failed >= 0) {
    ReportError("Cannot write file %s: %s.\n", names[failed], std::strerror(files[failed].error));
    return;
  }
  ResetGameFolderCache();  // the thumbnail is read back as a game file
}

int LoadGame(int slot) {
  if (!SlotInRange(slot)) {
    ReportError("Savegame slot %d out of range (0,%d).\n", slot, SAVE_SLOTS - 1);
    return 0;
  }
  if (GetHeldObject()) return 0;
  char saveFile[32];
  FormatSaveFileName(saveFile, slot);
  // Read-only and whole: the file itself is never written, and all of it is checked first.
  DbFile* save = OpenDbFile(saveFile, 10, -1, DB_OPEN_READ_ONLY | DB_OPEN_DAMAGE_FAILS);
  if (!save) return 0;
  SavegameRecords records;
  const char* cause = nullptr;
  SaveCheck check = CheckSavegame(save, &records, &cause);
  if (check == SAVE_OLD_VERSION) {
    ReportError("Attempt to load older version of savegame.");
    DiscardDbFile(&save);
    return 0;
  }
  std::vector<uint8_t> image;
  if (check == SAVE_SOUND && !GetDbFileImage(save, &image)) {
    check = SAVE_DAMAGED;
    cause = "cannot read it";
  }
  if (check != SAVE_SOUND) {
    ReportError("Cannot load savegame %s: %s.\n", saveFile, cause);
    DiscardDbFile(&save);
    return 0;
  }
  // The new "patch.adb" is written in full beside the old one before anything changes.
  char patchFile[DB_PATH_SIZE];
  std::snprintf(patchFile, sizeof patchFile, "%s", PatchDb ? PatchDb->name : PATCH_FILE);
  FileReplacement patch;
  if (!BeginFileReplacement(&patch, patchFile, image.data(), image.size())) {
    ReportError("Cannot load savegame %s: cannot write %s: %s.\n", saveFile, patchFile, std::strerror(patch.error));
    DiscardDbFile(&save);
    return 0;
  }

  // From here on the savegame's state is taken over.
  CloseShownInventory();
  if (SysVar.done_resources[0]) AddObject(SysVar.done_resources, CurrentScreen(), 1, 1);
  if (Screen* inventory = GetInventoryScreen(); inventory && inventory != CurrentScreen()) FreeScreen(inventory);
  if (PatchDb) DiscardDbFile(&PatchDb);
  if (!CommitFileReplacement(&patch))
    ReportError("Cannot write file %s: %s.\n", patchFile, std::strerror(patch.error));
  PatchDb = OpenDbFile(patchFile, 100, 0, DB_OPEN_DAMAGE_FAILS);
  if (!PatchDb) PatchDb = CreateDbFile(patchFile, 100, 100, 0);

  if (records.hasCharacter) TakeOverCharacter(records.character);
  ClearScreenAndPalette();
  std::memcpy(CurrentPalette, records.screen + SS_PALETTE, 768);
  MarkPaletteChanged();
  if (records.hasVariables) DecodeGlobalVars(records.variables.data(), records.variables.size());
  LoadAmbientSound(save, SAVE_AMBIENT_KEY);
  LoadSysVars(save, SAVE_SYSVARS_KEY);
  // In 64 bits: the saved level may hold any value (the result, four fifths of it, always fits).
  if (SysVar.old_music_volume == 0) SysVar.old_music_volume = static_cast<int32_t>(int64_t{SysVar.old_sound_volume} * 8 / 10);
  LoadInventory(save, SAVE_INVENTORY_KEY);
  DiscardDbFile(&save);
  if (SysVar.init_resources[0]) AddObject(SysVar.init_resources, CurrentScreen(), 1, 1);

  char screenName[NAME_FIELD];
  std::memcpy(screenName, records.screen + SS_NAME, NAME_FIELD);
  if (Screen* current = CurrentScreen()) current->loadMode = 0;
  // A change asked for before the load would take the player away from the loaded screen.
  ClearPendingScreenName();
  LoadScreen(screenName, 0);

  if (records.hasCharacter) {
    const uint8_t* c = records.character;
    const int references = GetI16(c + SC_REFERENCES);
    SetCharacterPresence(GetI16(c + SC_ENABLED), references);
    if (references == 1) SetCharacterPosition(GetI16(c + SC_FOOT_X), GetI16(c + SC_FOOT_Y), GetI16(c + SC_DIRECTION));
    if (references == 1 && !CharacterHasSceneItem() && CurrentScreen()) AddCharacterToScreen(CurrentScreen());
  }
  if (Screen* current = CurrentScreen()) SetDefaultCursor(current, current->cursorFile);
  return 1;
}
