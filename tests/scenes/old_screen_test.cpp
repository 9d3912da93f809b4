// Screens read from the old keyword format: objects and their regions, depths and texts, the
// walk region and the character's start, bad lines reported and read past, the background's
// palette, and the fatal ends for a missing regions database or region.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/diagnostics.h"
#include "core/keywords.h"
#include "core/options.h"
#include "data/database.h"
#include "data/files.h"
#include "graphics/pixels.h"
#include "scenes/draw_state.h"
#include "scenes/old_screen.h"
#include "scenes/screen.h"
#include "tests/fixtures/flic_writer.h"
#include "tests/fixtures/temp_folder.h"

namespace {

// Each test writes a small script into its own temporary folder, loads it with LoadOldScreen and
// leaves the result in screen, which TearDown frees. The folder also gets a new regions.adb with
// two regions, since the loader looks up region names there and ends the program when the file or
// a name is missing.
struct OldScreenTest : ::testing::Test {
  TempFolder folder;
  Screen* screen = nullptr;

  void SetUp() override {
    folder.Enter();
    ResetOptions();
    Options.loglevel = 5;
    ResetDiagnostics();
    ResetPixels();
    ResetGameFolderCache();
    VideoMode = 1;
    ASSERT_EQ(AllocPixelAreas(), 1);
    ResetScenes();
    DbFile* db = CreateDbFile("regions.adb", 10, 10, 0);
    ASSERT_NE(db, nullptr);
    // A box from 10,10 to 60,90; the pair after the comma is the reference point, which lies
    // inside it. So 30,30 counts as inside and 70,30 as outside.
    Put(db, "door_hit", "10 10 60 10 60 90 10 90,35 50");
    Put(db, "floor", "0 300 640 300 640 480 0 480,320 400");
    // Closed before any test runs, because LoadOldScreen opens the database by its file name.
    CloseDbFile(&db);
  }
  void TearDown() override {
    // Still null when a test ended before its load returned.
    if (screen) FreeScreen(screen);
    ResetScenes();
    ResetPixels();
    FreeKeywords();
  }
  // The region stays the caller's after the store, so it is freed here. A failed assertion ends
  // only this helper, not the SetUp that called it.
  static void Put(DbFile* db, const char* name, const char* text) {
    Region* r = ParseRegionText(text);
    ASSERT_EQ(PutRegionToDb(db, name, r), 1);
    FreeRegion(r);
  }
  // Binary mode keeps each \n a single byte. The stream is a temporary that closes at the end of
  // the statement, so the text is on disk before the load.
  static void Write(const char* name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  // Gives an empty string when there is no log, so a test that expects a message fails rather than
  // passes.
  std::string LogText() const {
    std::ifstream f(folder / "log.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(OldScreenTest, ObjectsRegionsTextsAndTheCharactersStart) {
  // An object's keywords go to the object named last: depth=0x20 is read as hexadecimal and gives
  // the door 32, while exit= starts a new object, so depth=-5 belongs to the stairs.
  Write("hall.scr",
        "screen of the hall\n"
        "object=door\n"
        "region=door_hit\n"
        "depth=0x20\n"
        "text=An old door\n"
        "width=10\n"
        "height=20\n"
        "delay=3\n"
        "exit=stairs\n"
        "depth=-5\n"
        "moveregion=floor\n"
        "charpos=320 410\n"
        "chardir=3\n");
  // Registered before the load, so that it has to survive the loader's use of its own keywords.
  // The parser hands back the callback's result, which makes 7 the proof that this callback ran.
  AddKeyword("kept", [](const char*) -> int32_t { return 7; });
  screen = LoadOldScreen("hall.scr");
  ASSERT_NE(screen, nullptr);
  EXPECT_STREQ(screen->name, "hall.scr");
  EXPECT_STREQ(screen->previous, "");
  ScreenObject* door = FindScreenObject(screen, "door");
  ScreenObject* stairs = FindScreenObject(screen, "stairs");
  ASSERT_NE(door, nullptr);
  ASSERT_NE(stairs, nullptr);
  EXPECT_EQ(door->type, OT_OBJECT);
  EXPECT_EQ(door->depth, 32);
  ASSERT_NE(door->labelText, nullptr);
  EXPECT_STREQ(door->labelText, "An old door");
  ASSERT_NE(door->hitRegion, nullptr);
  EXPECT_EQ(PointInRegion(30, 30, door->hitRegion), 1);
  EXPECT_NE(PointInRegion(70, 30, door->hitRegion), 1);
  EXPECT_EQ(stairs->type, OT_EXIT);
  EXPECT_EQ(stairs->depth, -5);
  EXPECT_EQ(stairs->hitRegion, nullptr);
  ASSERT_NE(screen->walkRegion, nullptr);
  EXPECT_EQ(PointInRegion(100, 400, screen->walkRegion), 1);
  EXPECT_EQ(screen->characterX, 320);
  EXPECT_EQ(screen->characterY, 410);
  EXPECT_EQ(screen->characterDirection, 3);
  // The configuration's vocabulary is back, the file's own is gone.
  char line[] = "object=late";
  EXPECT_EQ(ParseDefinitionLine(line), 0);
  char kept[] = "kept=1";
  EXPECT_EQ(ParseDefinitionLine(kept), 7);
}

// The first region of an object and of the screen replaces none: nothing to report. Only a
// real misuse is.
TEST_F(OldScreenTest, FirstRegionsReplaceNothingAndReportNothing) {
  ASSERT_TRUE(OpenLogFile((folder / "log.txt").c_str()));
  // The door's region is given twice: the first finds nothing to replace, the second replaces a
  // real region. Neither may report the freeing of a null one.
  Write("porch.scr", "SCREEN\nobject=door\nregion=door_hit\nregion=door_hit\nmoveregion=floor\n");
  screen = LoadOldScreen("porch.scr");
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(FindScreenObject(screen, "door")->hitRegion, nullptr);
  EXPECT_EQ(LogText().find("Attempt to free NULL region."), std::string::npos) << LogText();
  // A deliberate misuse, showing that the message does reach this log; without it the absence
  // checked above would prove little.
  FreeRegion(nullptr);
  ClearLogHandle();
  EXPECT_NE(LogText().find("Attempt to free NULL region."), std::string::npos);
}

TEST_F(OldScreenTest, OnlyAWalkRegionAndAStart) {
  Write("yard.scr", "SCREEN\nmoveregion=floor\ncharpos=100 350\n");
  screen = LoadOldScreen("yard.scr");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(ListFirst(&screen->objects), nullptr);
  EXPECT_NE(screen->walkRegion, nullptr);
  EXPECT_EQ(screen->characterX, 100);
  EXPECT_EQ(screen->characterY, 350);
  EXPECT_EQ(screen->characterDirection, 8);  // the start direction when the file names none
}

TEST_F(OldScreenTest, BadLinesAreReportedWithTheirNumbersAndReadPast) {
  ASSERT_TRUE(OpenLogFile((folder / "log.txt").c_str()));
  Write("bad.scr",
        "not the header\n"   // line 1: reported, never parsed
        "depth=7\n"          // line 2: no object yet
        "text=nobody\n"      // line 3: no object yet
        "colour=red\n"       // line 4: no such keyword
        "object=lamp\n"
        "depth=7\n");
  screen = LoadOldScreen("bad.scr");
  ClearLogHandle();
  ASSERT_NE(screen, nullptr);
  std::string log = LogText();
  // The message is Czech for an error on the given line while reading the file. Numbering starts
  // at 1 and counts the header line.
  for (int line : {1, 2, 3, 4})
    EXPECT_NE(log.find("Chyba na radku " + std::to_string(line) + " pri cteni ze souboru:bad.scr"),
              std::string::npos)
        << log;
  EXPECT_EQ(log.find("Chyba na radku 5 "), std::string::npos) << log;
  EXPECT_EQ(log.find("Chyba na radku 6 "), std::string::npos) << log;
  ScreenObject* lamp = FindScreenObject(screen, "lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->depth, 7);
  EXPECT_EQ(lamp->labelText, nullptr);
}

// A missing script is not fatal, unlike a missing region: the caller still gets a screen it must
// free.
TEST_F(OldScreenTest, AMissingFileGivesTheEmptyScreen) {
  screen = LoadOldScreen("nowhere.scr");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(ListFirst(&screen->objects), nullptr);
  EXPECT_EQ(screen->walkRegion, nullptr);
}

TEST_F(OldScreenTest, TheBackgroundsPaletteIsReadOnlyWhenItsFileReads) {
  ASSERT_TRUE(OpenLogFile((folder / "log.txt").c_str()));
  uint8_t rgb[768] = {};
  // A grey ramp, so colour 5 would be 5,5,5 without the mark. Its first byte sits at index 15.
  for (int i = 0; i < 256; i++) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<uint8_t>(i);
  rgb[3 * 5] = 200;  // a mark to find in the display palette
  flic::Bytes px(16 * 8, 5);
  flic::Bytes file = flic::Animation({px}, 16, 8, rgb);
  std::ofstream("sky.fli", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

  Write("one.scr", "SCREEN\nbackground=sky.fli\n");
  // Cleared first, so the 200 can only have come from the file.
  std::memset(CurrentPalette, 0, sizeof CurrentPalette);
  Draw.paletteChanged = 0;
  screen = LoadOldScreen("one.scr");
  EXPECT_EQ(CurrentPalette[3 * 5], 200);
  EXPECT_EQ(Draw.paletteChanged, 1);
  ScreenObject* sky = FindScreenObject(screen, "sky.fli");
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->type, OT_BACKGROUND);
  // Freed here because the next load overwrites the pointer, and TearDown frees only the last
  // screen.
  FreeScreen(screen);

  Write("two.scr", "SCREEN\nbackground=missing.fli\n");
  // Filled with 7 rather than 0, so that a failed read which cleared the palette would be noticed.
  std::memset(CurrentPalette, 7, sizeof CurrentPalette);
  Draw.paletteChanged = 0;
  screen = LoadOldScreen("two.scr");
  ClearLogHandle();
  EXPECT_EQ(CurrentPalette[0], 7);
  EXPECT_EQ(Draw.paletteChanged, 0);
  EXPECT_NE(LogText().find("read_pal: 1"), std::string::npos);
}

using OldScreenDeathTest = OldScreenTest;


// GoogleTest runs suites whose names end in DeathTest before the others.
TEST_F(OldScreenDeathTest, AMissingRegionIsFatal) {
  Write("lost.scr", "SCREEN\nobject=door\nregion=no_such_region\n");
  EXPECT_FATAL(LoadOldScreen("lost.scr"), "Cannot find region: no_such_region.");
}

TEST_F(OldScreenDeathTest, AMissingWalkRegionIsFatal) {
  Write("walk.scr", "SCREEN\nmoveregion=nowhere\n");
  EXPECT_FATAL(LoadOldScreen("walk.scr"), "Cannot find region: nowhere.");
}

TEST_F(OldScreenDeathTest, AMissingRegionsDatabaseIsFatal) {
  // This script names no region at all, yet the load must fail: the database is required whatever
  // the script holds.
  Write("plain.scr", "SCREEN\nobject=door\n");
  unlink("regions.adb");
  ResetGameFolderCache();
  EXPECT_FATAL(LoadOldScreen("plain.scr"), "Cannot find DB regions.adb");
}

}  // namespace
