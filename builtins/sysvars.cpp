/*
 * Keeps the engine settings in one struct and gives scripts access to them by name. The table ties
 * each name to an offset, a type, an optional reset value and an optional callback; setters,
 * getters and the savegame code all go through it. A value is stored first and its callback run
 * afterwards, since the callbacks read the new value from SysVar. Engine code that writes SysVar
 * directly bypasses both the type check and the callback.
 */
#include "builtins/sysvars.h"

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/diagnostics.h"
#include "core/names.h"
#include "data/database.h"
#include "graphics/colour_adjust.h"
#include "scenes/mouse_areas.h"
#include "script/curtain.h"
#include "script/dialog.h"

SysVars SysVar;

namespace {

using Callback = void (*)();

struct SysVarEntry {
  char name[SYSVAR_NAME_SIZE];
  size_t offset;          // of the value within SysVars
  SysVarType type;
  bool hasReset;
  const char* resetText;
  int32_t resetInt;
  Callback callback;
};

// Curtain bit values that fade the sound (close 2, open 16) and the music (close 4, open 32).
constexpr int CURTAIN_SOUND_BITS = 2 | 16;
constexpr int CURTAIN_MUSIC_BITS = 4 | 32;

void RefreshPalette() { RequestPaletteRefresh(); }
void ReloadInventoryRegion() { LoadInventoryRegion(SysVar.inv_region); }
// While a running curtain fades the music, a new volume is also copied to old_music_volume. A mask
// of 18 has only sound bits (2 and 16), so the copy is then skipped.
void FollowMusicVolume() {
  if (IsCurtainRunning() && (GetCurtainMask() & CURTAIN_MUSIC_BITS)) SysVar.old_music_volume = SysVar.music_volume;
}
void FollowSoundVolume() {
  if (IsCurtainRunning() && (GetCurtainMask() & CURTAIN_SOUND_BITS)) SysVar.old_sound_volume = SysVar.sound_volume;
}

// The field's name becomes the name scripts use, so renaming a field in SysVars also renames the
// script variable.
#define STR(field) {#field, offsetof(SysVars, field), SYSVAR_STRING, false, nullptr, 0, nullptr}
#define STR_R(field, reset) {#field, offsetof(SysVars, field), SYSVAR_STRING, true, reset, 0, nullptr}
#define STR_C(field, cb) {#field, offsetof(SysVars, field), SYSVAR_STRING, false, nullptr, 0, cb}
#define INT(field) {#field, offsetof(SysVars, field), SYSVAR_INT, false, nullptr, 0, nullptr}
#define INT_R(field, reset, cb) {#field, offsetof(SysVars, field), SYSVAR_INT, true, nullptr, reset, cb}

// The order is the savegame format: inserting or moving an entry misreads existing records, while
// one added at the end is merely missing from them. SYSVAR_COUNT must match the number of rows;
// with fewer rows the remaining entries would be nameless strings at offset 0. Reset values are
// separate from the starting values: tell_volume starts at 100 but resets to 80.
const SysVarEntry Table[SYSVAR_COUNT] = {
    STR(inventory_scr),
    STR_R(escape_scr, "none"),
    STR(load_scr),
    STR(save_scr),
    INT_R(gfx_bright, 50, RefreshPalette),
    INT_R(gfx_contrast, 50, RefreshPalette),
    INT_R(sound_volume, 100, FollowSoundVolume),
    INT_R(music_volume, 80, FollowMusicVolume),
    INT_R(tell_volume, 80, nullptr),
    INT_R(text_speed, 70, nullptr),
    INT_R(tell_mode, 3, nullptr),
    INT(version),
    INT(objtext_x),
    INT(objtext_y),
    INT(objtext_mode),
    INT(objtext_font),
    STR(inv_open),
    STR(inv_close),
    STR_C(inv_region, ReloadInventoryRegion),
    INT(anim_zoom),
    INT(screen_curtain),
    INT(music_curtain),
    INT(sound_curtain),
    INT(old_music_volume),
    INT(old_sound_volume),
    INT(old_screen_fade),
    INT(subtitle_x),
    INT(subtitle_y),
    INT(subtitle_type),
    INT(subtitles),
    INT(tell_font),
    INT(npc_tell_font),
    INT(edit_font),
    INT(delay_after_tell),
    INT(scroll_factor),
    INT(dialog_var),
    INT(subtitle_width),
    INT(flash_mouse),
    INT(scale_char),
    STR(init_resources),
    STR(done_resources),
    INT(tell_close_inv),
    INT_R(gamma, 0, nullptr),
};

#undef STR
#undef STR_R
#undef STR_C
#undef INT
#undef INT_R

char* TextOf(const SysVarEntry& e) { return reinterpret_cast<char*>(&SysVar) + e.offset; }
int32_t* IntOf(const SysVarEntry& e) { return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&SysVar) + e.offset); }

// A text of 40 characters is stored as its first 31 and a zero. Filling up with zeros leaves
// nothing of a longer old value.
void StoreText(const SysVarEntry& e, const char* text, size_t length) {
  char* dst = TextOf(e);
  if (length > SYSVAR_STRING_SIZE - 1) length = SYSVAR_STRING_SIZE - 1;
  std::memcpy(dst, text, length);
  std::memset(dst + length, 0, SYSVAR_STRING_SIZE - length);
}


// Applies the reset value, if any, and runs the callback.
void ResetEntry(const SysVarEntry& e) {
  // Without a reset value the callback is not run either.
  if (!e.hasReset) return;
  if (e.type == SYSVAR_STRING) StoreText(e, e.resetText, std::strlen(e.resetText));
  else *IntOf(e) = e.resetInt;
  if (e.callback) e.callback();
}


}  // namespace

// Assigns the whole struct, so no callbacks run.
void ResetSysVars() { SysVar = SysVars{}; }

int FindSysVar(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < SYSVAR_COUNT; ++i)
    if (SameNameNoCase(Table[i].name, name)) return i;
  return -1;
}

const char* GetSysVarName(int index) { return (index >= 0 && index < SYSVAR_COUNT) ? Table[index].name : nullptr; }
SysVarType GetSysVarType(int index) { return (index >= 0 && index < SYSVAR_COUNT) ? Table[index].type : SYSVAR_INT; }

void SetSysVarString(const char* name, const char* text) {
  int i = FindSysVar(name);
  if (i < 0) return;
  const SysVarEntry& e = Table[i];
  if (e.type != SYSVAR_STRING) {
    ReportError("Attempt to set non-string variable to string\n");
    return;
  }
  if (!text) text = "";
  StoreText(e, text, std::strlen(text));
  if (e.callback) e.callback();
}

void SetSysVarInt(const char* name, int32_t value) {
  int i = FindSysVar(name);
  if (i < 0) return;
  const SysVarEntry& e = Table[i];
  if (e.type != SYSVAR_INT) {
    ReportError("Attempt to set non-integer variable to integer\n");
    return;
  }
  *IntOf(e) = value;
  if (e.callback) e.callback();
}

void ResetSysVar(const char* name) {
  int i = FindSysVar(name);
  if (i >= 0) ResetEntry(Table[i]);
}

int32_t GetSysVarInt(const char* name) {
  int i = FindSysVar(name);
  if (i < 0) return 0;
  if (Table[i].type != SYSVAR_INT) {
    ReportError("Attempt to get non-integer variable to integer\n");
    return 0;
  }
  return *IntOf(Table[i]);
}

// Points at the live value, so a later change of the variable shows through the returned pointer.
const char* GetSysVarString(const char* name) {
  int i = FindSysVar(name);
  if (i < 0 || Table[i].type != SYSVAR_STRING) return nullptr;
  return TextOf(Table[i]);
}

// A string takes its length byte, text and zero. With the starting values that is 9 empty strings
// of 2 bytes, 4 more for "none" and 34 integers of 4: 158 bytes.
size_t GetSysVarsRecordSize() {
  size_t size = 0;
  for (const SysVarEntry& e : Table) size += e.type == SYSVAR_STRING ? 2 + std::strlen(TextOf(e)) : 4;
  return size;
}

size_t EncodeSysVars(uint8_t* buffer, size_t capacity) {
  size_t size = GetSysVarsRecordSize();
  if (!buffer || capacity < size) return 0;
  uint8_t* p = buffer;
  for (const SysVarEntry& e : Table) {
    if (e.type == SYSVAR_STRING) {
      size_t n = std::strlen(TextOf(e)) + 1;  // at most 32, fits the byte
      *p++ = static_cast<uint8_t>(n);
      std::memcpy(p, TextOf(e), n);
      p += n;
    } else {
      PutU32(p, static_cast<uint32_t>(*IntOf(e)));
      p += 4;
    }
  }
  return size;
}

void DecodeSysVars(const uint8_t* record, size_t size) {
  size_t pos = 0;
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    const SysVarEntry& e = Table[i];
    // An entry that the record does not hold in full: a record of an older, shorter table
    // (or a cut one) resets what is left, keeping the curtain amounts.
    size_t need = e.type == SYSVAR_STRING ? (pos < size ? 1 + size_t{record[pos]} : 1) : 4;
    // pos is compared with size first, because size - pos is unsigned and would wrap. A record
    // that stops exactly between two entries is not logged.
    if (pos >= size || size - pos < need) {
      if (pos < size) Log(LOG_ERROR, "System variable record cut short at %s.\n", e.name);
      // Entries without a reset value keep what they held before the load.
      for (int j = i; j < SYSVAR_COUNT; ++j) ResetEntry(Table[j]);
      return;
    }
    if (e.type == SYSVAR_STRING) {
      // The text ends at a zero or after n bytes, so a missing zero does no harm. An overlong text
      // is cut by StoreText, but pos still moves on by the full n + 1.
      size_t n = record[pos];
      const char* text = reinterpret_cast<const char*>(record + pos + 1);
      size_t length = 0;
      while (length < n && text[length]) ++length;
      StoreText(e, text, length);
      pos += n + 1;
    } else {
      const uint8_t* p = record + pos;
      *IntOf(e) = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
      pos += 4;
    }
    // Callbacks run in the middle of decoding. FollowMusicVolume may write old_music_volume here,
    // but that entry comes later in the table and gets its recorded value then.
    if (e.callback) e.callback();
  }
  SysVar.screen_curtain = 1;
  SysVar.music_curtain = 1;
  SysVar.sound_curtain = 1;
}

void SaveSysVars(DbFile* db, const char* key) {
  if (!db) return;
  std::vector<uint8_t> record(GetSysVarsRecordSize());
  EncodeSysVars(record.data(), record.size());
  PutDbItem(db, key, record.data(), static_cast<uint32_t>(record.size()));
}

void LoadSysVars(DbFile* db, const char* key) {
  int found = 0;
  int row = db ? FindDbItem(db, key, &found) : -1;
  if (!found) {
    Log(LOG_FATAL, "Cannot load internal names.\n");
    return;
  }
  std::vector<uint8_t> record(db->index[row].size);
  // An empty record is not read at all; DecodeSysVars then resets the variables.
  if (!record.empty() && ReadDbItem(db, key, record.data(), static_cast<int64_t>(record.size())) < 0) {
    Log(LOG_FATAL, "Cannot load internal names.\n");
    return;
  }
  DecodeSysVars(record.data(), record.size());
}
