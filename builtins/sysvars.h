// The system variables: named engine settings that scripts set, reset and read by name.
// Other subsystems read the values directly through `SysVar`.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SYSVAR_COUNT = 43;
constexpr int SYSVAR_STRING_SIZE = 32;  // 31 characters and a zero
constexpr int SYSVAR_NAME_SIZE = 32;

enum SysVarType : uint8_t {
  SYSVAR_STRING = 0,
  SYSVAR_INT = 1,
};

// Each field starts with the value it has at program start.
struct SysVars {
  char inventory_scr[SYSVAR_STRING_SIZE] = "";
  char escape_scr[SYSVAR_STRING_SIZE] = "none";
  char load_scr[SYSVAR_STRING_SIZE] = "";
  char save_scr[SYSVAR_STRING_SIZE] = "";
  int32_t gfx_bright = 50;
  int32_t gfx_contrast = 50;
  int32_t sound_volume = 100;
  int32_t music_volume = 80;
  int32_t tell_volume = 100;
  int32_t text_speed = 70;
  int32_t tell_mode = 3;
  int32_t version = 1;
  int32_t objtext_x = -1;
  int32_t objtext_y = -1;
  int32_t objtext_mode = -1;
  int32_t objtext_font = 0;
  char inv_open[SYSVAR_STRING_SIZE] = "";
  char inv_close[SYSVAR_STRING_SIZE] = "";
  char inv_region[SYSVAR_STRING_SIZE] = "";
  int32_t anim_zoom = 1;
  int32_t screen_curtain = 1;
  int32_t music_curtain = 1;
  int32_t sound_curtain = 1;
  int32_t old_music_volume = 0;
  int32_t old_sound_volume = 0;
  int32_t old_screen_fade = 0;
  int32_t subtitle_x = 0;
  int32_t subtitle_y = 0;
  int32_t subtitle_type = 3;
  int32_t subtitles = 0;
  int32_t tell_font = 0;
  int32_t npc_tell_font = 0;
  int32_t edit_font = 0;
  int32_t delay_after_tell = 0;
  int32_t scroll_factor = 30;
  int32_t dialog_var = 0;
  int32_t subtitle_width = -1;
  int32_t flash_mouse = 0;
  int32_t scale_char = 0;
  char init_resources[SYSVAR_STRING_SIZE] = "";
  char done_resources[SYSVAR_STRING_SIZE] = "";
  int32_t tell_close_inv = 1;
  int32_t gamma = 0;
};

// The live values; the engine reads and writes the fields directly.
extern SysVars SysVar;

// Every variable back to its value at program start (for tests and a new run).
void ResetSysVars();

// Script operations. Names compare without regard to case; unknown names do nothing.
void SetSysVarString(const char* name, const char* text);  // cut to 31 characters
void SetSysVarInt(const char* name, int32_t value);
void ResetSysVar(const char* name);  // only variables that have a reset value
int32_t GetSysVarInt(const char* name);  // 0 for unknown names and string variables
// The engine's own reader of a string variable (scripts have none); nullptr for unknown
// names and integer variables.
const char* GetSysVarString(const char* name);

// Table access for tools and tests: the index of a name, or -1.
int FindSysVar(const char* name);
const char* GetSysVarName(int index);
SysVarType GetSysVarType(int index);

// The savegame record: entries in table order, a string as a length byte (length + 1) and
// its text with the zero, an integer as 4 bytes little-endian.
size_t GetSysVarsRecordSize();
// Writes the record into buffer (capacity bytes); returns its size, or 0 when it does not fit.
size_t EncodeSysVars(uint8_t* buffer, size_t capacity);
// Reads a record of size bytes; a short record resets the missing variables, a complete one
// sets the three curtain amounts to 1. Never reads past size.
void DecodeSysVars(const uint8_t* record, size_t size);

struct DbFile;
// The record "__qirn_d" of a savegame database (the writer and reader of savegames call these).
void SaveSysVars(DbFile* db, const char* key);
void LoadSysVars(DbFile* db, const char* key);
