/*
 * Checks the table of system variables through three routes: by name, through the fields of the
 * global SysVar, and through the byte record that carries them into a savegame. The routes are
 * played against each other, for instance by setting a field, encoding, resetting and decoding
 * again. SysVar and the error ring are shared by the tests, so both are reset before each one; a
 * ring index of 0 then means that nothing was reported. The order of the table is also the order
 * of the record, so moving an entry changes the saved format.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "tests/fixtures/temp_folder.h"

namespace {

struct SysVarsTest : ::testing::Test {
  void SetUp() override {
    ResetDiagnostics();
    ResetSysVars();
  }
  static const char* LastError() { return GetErrorLine(GetErrorRingIndex()); }
};

TEST_F(SysVarsTest, TableNamesTypesAndStartValues) {
  // Text is used for string rows and value for integer rows. The row number must equal the
  // variable's index, so a new variable needs its row at the same place as in the table.
  struct Row { const char* name; bool isString; const char* text; int value; };
  const Row rows[SYSVAR_COUNT] = {
      {"inventory_scr", true, "", 0}, {"escape_scr", true, "none", 0}, {"load_scr", true, "", 0},
      {"save_scr", true, "", 0}, {"gfx_bright", false, nullptr, 50}, {"gfx_contrast", false, nullptr, 50},
      {"sound_volume", false, nullptr, 100}, {"music_volume", false, nullptr, 80},
      {"tell_volume", false, nullptr, 100}, {"text_speed", false, nullptr, 70}, {"tell_mode", false, nullptr, 3},
      {"version", false, nullptr, 1}, {"objtext_x", false, nullptr, -1}, {"objtext_y", false, nullptr, -1},
      {"objtext_mode", false, nullptr, -1}, {"objtext_font", false, nullptr, 0}, {"inv_open", true, "", 0},
      {"inv_close", true, "", 0}, {"inv_region", true, "", 0}, {"anim_zoom", false, nullptr, 1},
      {"screen_curtain", false, nullptr, 1}, {"music_curtain", false, nullptr, 1},
      {"sound_curtain", false, nullptr, 1}, {"old_music_volume", false, nullptr, 0},
      {"old_sound_volume", false, nullptr, 0}, {"old_screen_fade", false, nullptr, 0},
      {"subtitle_x", false, nullptr, 0}, {"subtitle_y", false, nullptr, 0}, {"subtitle_type", false, nullptr, 3},
      {"subtitles", false, nullptr, 0}, {"tell_font", false, nullptr, 0}, {"npc_tell_font", false, nullptr, 0},
      {"edit_font", false, nullptr, 0}, {"delay_after_tell", false, nullptr, 0},
      {"scroll_factor", false, nullptr, 30}, {"dialog_var", false, nullptr, 0},
      {"subtitle_width", false, nullptr, -1}, {"flash_mouse", false, nullptr, 0},
      {"scale_char", false, nullptr, 0}, {"init_resources", true, "", 0}, {"done_resources", true, "", 0},
      {"tell_close_inv", false, nullptr, 1}, {"gamma", false, nullptr, 0},
  };
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(GetSysVarName(i), rows[i].name);
    EXPECT_EQ(FindSysVar(rows[i].name), i);
    if (rows[i].isString) {
      EXPECT_EQ(GetSysVarType(i), SYSVAR_STRING);
      EXPECT_STREQ(GetSysVarString(rows[i].name), rows[i].text);
    } else {
      EXPECT_EQ(GetSysVarType(i), SYSVAR_INT);
      EXPECT_EQ(GetSysVarInt(rows[i].name), rows[i].value);
    }
  }
  EXPECT_EQ(GetErrorRingIndex(), 0);
}

TEST_F(SysVarsTest, SetIgnoresCaseAndCutsLongText) {
  SetSysVarInt("TELL_VOLUME", 50);
  EXPECT_EQ(SysVar.tell_volume, 50);
  SetSysVarString("Escape_Scr", "menu");
  EXPECT_STREQ(SysVar.escape_scr, "menu");
  // The 36 characters are cut to 31, the 26 letters and 01234, which leaves room for the closing
  // zero.
  SetSysVarString("load_scr", "abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_STREQ(SysVar.load_scr, "abcdefghijklmnopqrstuvwxyz01234");
  // Unknown names are passed over in silence: setting and resetting do nothing, reading gives 0,
  // and the ring index stays at 0.
  SetSysVarInt("no_such_var", 5);
  SetSysVarString("no_such_var", "x");
  ResetSysVar("no_such_var");
  EXPECT_EQ(GetSysVarInt("no_such_var"), 0);
  EXPECT_EQ(GetErrorRingIndex(), 0);
}

TEST_F(SysVarsTest, TypeMismatchesReportAndChangeNothing) {
  SetSysVarString("text_speed", "fast");
  EXPECT_STREQ(LastError(), "Attempt to set non-string variable to string");
  EXPECT_EQ(SysVar.text_speed, 70);
  SetSysVarInt("escape_scr", 1);
  EXPECT_STREQ(LastError(), "Attempt to set non-integer variable to integer");
  EXPECT_STREQ(SysVar.escape_scr, "none");
  // Reading with the wrong type gives 0 but, unlike an unknown name, also reports it.
  EXPECT_EQ(GetSysVarInt("escape_scr"), 0);
  EXPECT_STREQ(LastError(), "Attempt to get non-integer variable to integer");
}

TEST_F(SysVarsTest, ResetUsesResetValuesOnly) {
  SysVar.tell_volume = 7;
  SysVar.text_speed = 7;
  SysVar.gamma = 7;
  std::strcpy(SysVar.escape_scr, "quit");
  std::strcpy(SysVar.inventory_scr, "inv");
  SysVar.version = 9;
  // A reset value is separate from the start value, and some variables have none. Those, here
  // inventory_scr and version, keep what they hold.
  for (const char* n : {"tell_volume", "text_speed", "gamma", "escape_scr", "inventory_scr", "version"}) ResetSysVar(n);
  EXPECT_EQ(SysVar.tell_volume, 80);  // not its start value 100
  EXPECT_EQ(SysVar.text_speed, 70);
  EXPECT_EQ(SysVar.gamma, 0);
  EXPECT_STREQ(SysVar.escape_scr, "none");
  EXPECT_STREQ(SysVar.inventory_scr, "inv");
  EXPECT_EQ(SysVar.version, 9);
}

TEST_F(SysVarsTest, MusicVolumeOutsideACurtainLeavesTheOldLevel) {
  SysVar.old_music_volume = 11;
  // The music curtain is still at its start value 1, so the new volume is not copied into the old
  // level.
  SetSysVarInt("music_volume", 40);
  EXPECT_EQ(SysVar.music_volume, 40);
  EXPECT_EQ(SysVar.old_music_volume, 11);
}

std::vector<uint8_t> Encode() {
  std::vector<uint8_t> b(GetSysVarsRecordSize());
  // The announced size must be exactly what encoding fills, neither more nor less.
  EXPECT_EQ(EncodeSysVars(b.data(), b.size()), b.size());
  return b;
}

TEST_F(SysVarsTest, RecordOfStartValues) {
  std::vector<uint8_t> b = Encode();
  // The 34 integers take 4 bytes each, 136 in all. A string is a length byte, its text and a zero,
  // with the zero counted in the length: eight empty strings take 16 bytes and "none" takes 6.
  // Together that is 158.
  ASSERT_EQ(b.size(), 158u);
  // inventory_scr "", then escape_scr "none" with its zero, then load_scr and save_scr.
  const uint8_t head[] = {1, 0, 5, 'n', 'o', 'n', 'e', 0, 1, 0, 1, 0, 50, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b.data(), head, sizeof head));
  // gamma is last: 0; tell_close_inv before it: 1.
  const uint8_t tail[] = {1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b.data() + b.size() - 8, tail, 8));
  // A buffer one byte too small is refused with 0.
  EXPECT_EQ(EncodeSysVars(b.data(), b.size() - 1), 0u);
}

TEST_F(SysVarsTest, RecordRoundTripSetsCurtainAmounts) {
  std::strcpy(SysVar.inventory_scr, "bag");
  SysVar.subtitle_width = -123456;
  SysVar.screen_curtain = 0;
  SysVar.music_curtain = 5;
  SysVar.sound_curtain = -3;
  SysVar.gamma = 42;
  std::vector<uint8_t> b = Encode();
  ResetSysVars();
  // Set after the reset, so the 1 found below has to come from decoding. A complete record puts
  // the three curtain amounts at 1 whatever it holds, here 0, 5 and -3.
  SysVar.screen_curtain = 9;
  DecodeSysVars(b.data(), b.size());
  EXPECT_STREQ(SysVar.inventory_scr, "bag");
  EXPECT_EQ(SysVar.subtitle_width, -123456);
  EXPECT_EQ(SysVar.gamma, 42);
  EXPECT_EQ(SysVar.screen_curtain, 1);
  EXPECT_EQ(SysVar.music_curtain, 1);
  EXPECT_EQ(SysVar.sound_curtain, 1);
}

TEST_F(SysVarsTest, ShortRecordResetsTheRest) {
  SysVar.tell_close_inv = 0;
  SysVar.gamma = 42;
  SysVar.screen_curtain = 0;
  std::vector<uint8_t> b = Encode();
  // The last 8 bytes are tell_close_inv and gamma. Entries the record does not reach are reset
  // where they have a reset value, and the curtain amounts are left as read because the record did
  // not reach its end.
  b.resize(b.size() - 8);  // ends after entry 40
  SysVar.tell_close_inv = 5;
  SysVar.screen_curtain = 9;
  DecodeSysVars(b.data(), b.size());
  EXPECT_EQ(SysVar.gamma, 0);
  EXPECT_EQ(SysVar.tell_close_inv, 5);  // no reset value
  EXPECT_EQ(SysVar.screen_curtain, 0);  // as read, not forced to 1
}

TEST_F(SysVarsTest, DamagedRecordStaysWithinItsSize) {
  // A string length that runs past the end, and a string without its zero.
  const uint8_t past[] = {200, 'a', 'b'};
  std::strcpy(SysVar.inventory_scr, "x");
  // The length claims 200 bytes where two follow, so nothing is taken from the record.
  // Inventory_scr has no reset value and keeps "x".
  DecodeSysVars(past, sizeof past);
  EXPECT_STREQ(SysVar.inventory_scr, "x");
  EXPECT_STREQ(SysVar.escape_scr, "none");
  std::vector<uint8_t> b = Encode();
  std::vector<uint8_t> odd = {40};
  for (int i = 0; i < 40; ++i) odd.push_back('q');
  // The three bytes skipped are the length, the x and its zero. Decoding must step over the full
  // 40 bytes of the odd string although it keeps 31, or escape_scr would be read from the wrong
  // place.
  odd.insert(odd.end(), b.begin() + 3, b.end());  // past inventory_scr "x"
  DecodeSysVars(odd.data(), odd.size());
  EXPECT_EQ(std::strlen(SysVar.inventory_scr), 31u);
  EXPECT_STREQ(SysVar.escape_scr, "none");
}

}  // namespace

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/options.h"
#include "data/database.h"

namespace {

TEST_F(SysVarsTest, SavegameRecordThroughADatabase) {
  TempFolder folder;
  const std::string path = folder / "save.adb";
  DbFile* db = CreateDbFile(path.c_str(), 4, 4, 0);
  ASSERT_NE(db, nullptr);
  SysVar.gamma = 33;
  std::strcpy(SysVar.save_scr, "saver");
  SaveSysVars(db, "__qirn_d");
  int found = 0;
  int row = FindDbItem(db, "__qirn_d", &found);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(db->index[row].size, 158u + 5);  // "saver" adds five bytes to the start record
  // With the variables back at their start values, 33 and "saver" can come only from the record.
  ResetSysVars();
  LoadSysVars(db, "__qirn_d");
  EXPECT_EQ(SysVar.gamma, 33);
  EXPECT_STREQ(SysVar.save_scr, "saver");
  // Without the record nothing changes, and the log says so.
  const std::string logPath = folder / "log.txt";
  ResetOptions();
  ASSERT_TRUE(OpenLogFile(logPath.c_str()));
  SysVar.gamma = 5;
  // A missing record differs from a short one: no variable is reset, so gamma keeps 5.
  LoadSysVars(db, "__qirn_x");
  EXPECT_EQ(SysVar.gamma, 5);
  EXPECT_STREQ(GetLastLogLine(), "Cannot load internal names.\n");
  ResetDiagnostics();
  CloseDbFile(&db);
}

}  // namespace

#include "graphics/colour_adjust.h"

namespace {

TEST_F(SysVarsTest, BrightnessAndContrastAskForAPaletteRefresh) {
  ResetColourAdjust();
  SetSysVarInt("gfx_bright", 60);
  // Taking the request also clears it, so the second call gives false. Resetting a variable raises
  // it just as setting one does.
  EXPECT_TRUE(TakePaletteRefreshRequest());
  EXPECT_FALSE(TakePaletteRefreshRequest());
  ResetSysVar("GFX_CONTRAST");
  EXPECT_TRUE(TakePaletteRefreshRequest());
  SetSysVarInt("text_speed", 10);  // no callback
  EXPECT_FALSE(TakePaletteRefreshRequest());
}

}  // namespace
