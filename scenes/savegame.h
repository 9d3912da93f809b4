// Savegames: the 99 numbered slots, each a database "save.N" (a copy of every record of
// "patch.adb" and the "__qirn_" state records) with its thumbnail "savepic.N", and the slots'
// names in "savnames.txt". No save or load ever loses or damages a file: every file is written
// in full beside its target, flushed and renamed over it, and a savegame is checked whole
// before anything of the running game changes.
#pragma once
#include <cstdint>

#include "graphics/pixels.h"

constexpr int SAVE_SLOTS = 99;  // slots 0 to 98
constexpr int SAVE_NAME_SIZE = 51;  // 50 characters and a zero
constexpr int SAVE_NAMES_FILE_SIZE = SAVE_SLOTS * SAVE_NAME_SIZE;  // 5049
constexpr uint32_t SAVEGAME_VERSION = 2;
constexpr int SAVE_CHARACTER_RECORD_SIZE = 106;
constexpr int SAVE_SCREEN_RECORD_SIZE = 800;
constexpr int SAVE_AMBIENT_RECORD_SIZE = 72;
constexpr int SAVE_STATE_RECORDS = 7;  // ver, c, s, v, a, d, i
// "Voln" 0xA0 " pozice": the internal character set's words for a free position.
constexpr char SAVE_FREE_SLOT_MARK[] = "Voln\xA0 pozice";

extern const char* const SAVE_VERSION_KEY;     // "__qirn_ver"
extern const char* const SAVE_CHARACTER_KEY;   // "__qirn_c"
extern const char* const SAVE_SCREEN_KEY;      // "__qirn_s"
extern const char* const SAVE_VARIABLES_KEY;   // "__qirn_v"
extern const char* const SAVE_AMBIENT_KEY;     // "__qirn_a"
extern const char* const SAVE_SYSVARS_KEY;     // "__qirn_d"
extern const char* const SAVE_INVENTORY_KEY;   // "__qirn_i"

struct SavegameState {
  char slotNames[SAVE_SLOTS][SAVE_NAME_SIZE] = {};
  int32_t namesRead = 0;
  char shownName[256] = {};  // the shared text of GetSaveSlotName's made-up names
  Picture thumbnail{};       // display depth; written with the next save
};
extern SavegameState Savegames;
// Frees the thumbnail and forgets the slot names, as at program start.
void ResetSavegameState();

// Saves into the slot (the builtin's work; nothing happens while an object is held). A failure
// to write leaves every file of the slot as it was and is reported; the game goes on.
void SaveGame(int slot);
// 1 when the game was loaded; 0 with the running game unchanged.
int LoadGame(int slot);

void ReadSaveSlotNames();
// Writes "savnames.txt" when the names were read; a failure is reported.
void WriteSaveSlotNames();
// The text to show for a slot (mode 0 shows, 1 prepares the name for editing, other values show
// without looking for the file), or nullptr for a slot outside 0 to 98.
char* GetSaveSlotName(int slot, int mode);
// "%d.%d.%d %d:%d" (day, month, year, hour, minute in UTC) of the slot's file: 1, or 0 when it
// cannot be opened or examined. out holds at least 32 bytes.
int GetSaveSlotDate(char* out, int slot);

// The thumbnail the next save writes: the savegame takes the picture's pixels over.
void SetSaveThumbnail(const Picture& picture);
void FreeSaveThumbnail();

// The file names of a slot ("save.%d", "savepic.%d"); out holds at least 32 bytes.
void FormatSaveFileName(char* out, int slot);
void FormatSavePictureName(char* out, int slot);
