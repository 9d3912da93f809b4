#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/keys.h"
#include "core/options.h"
#include "data/database.h"
#include "graphics/pixels.h"
#include "scenes/draw.h"
#include "scenes/screen.h"
#include "platform/host/host.h"
#include "tests/fixtures/expect_fatal.h"
#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh game folder.
struct SetupTest : ::testing::Test {
  TempFolder folder;
  void SetUp() override {
    folder.Enter();
    ResetEngineState();
  }
  void TearDown() override { ResetEngineState(); }  // what the set-up opened and allocated
  static void MakeDataAdb() {
    DbFile* db = CreateDbFile("data.adb", 100, 100, 0);
    ASSERT_NE(db, nullptr);
    CloseDbFile(&db);
  }
  static int Init(std::initializer_list<const char*> words) {
    static char store[10][64];
    static char* argv[10];
    int argc = 0;
    for (const char* w : words) {
      std::snprintf(store[argc], sizeof store[argc], "%s", w);
      argv[argc] = store[argc];
      ++argc;
    }
    return EngineInit(argc, argv);
  }
};

TEST_F(SetupTest, FirstScreenIsTheFirstCommandWordElseMain) {
  MakeDataAdb();
  ASSERT_EQ(Init({"qirn"}), 1);
  EXPECT_STREQ(GetPendingScreenName(), "main");
  ShutdownEngine("QIRN normal shutdown\n");
  ResetInputState();
  ASSERT_EQ(Init({"qirn", "intro"}), 1);
  EXPECT_STREQ(GetPendingScreenName(), "intro");
  ShutdownEngine("QIRN normal shutdown\n");
  // A line that starts with a blank: its first word is empty, and that is the name.
  ResetInputState();
  ASSERT_EQ(Init({"qirn", "", "intro"}), 1);
  ASSERT_TRUE(HasPendingScreen());
  EXPECT_STREQ(GetPendingScreenName(), "");
  ShutdownEngine("QIRN normal shutdown\n");
}

TEST_F(SetupTest, ConfigurationIsReadAndBuffersFitTheMode) {
  MakeDataAdb();
  std::ofstream("qirn.cfg") << "qirn.cfg\r\nvideomode=800x600x16\r\nquit=F10\r\n";
  ASSERT_EQ(Init({"qirn"}), 1);
  EXPECT_EQ(VideoMode, 4);
  EXPECT_EQ(KeyBindings[KB_QUIT], 68);
  ASSERT_NE(LoadArea, nullptr);
  EXPECT_EQ(LoadArea[800 * 600 * 2 - 1], 0);  // zeroed, and as large as the mode needs
  ASSERT_NE(BWWorkArea, nullptr);
  EXPECT_EQ(BWWorkArea[800 * 6 * 600 * 4 / 8 - 1], 0);
  ShutdownEngine("QIRN normal shutdown\n");
  EXPECT_EQ(LoadArea, nullptr);
  EXPECT_EQ(BWWorkArea, nullptr);
  EXPECT_EQ(PatchDb, nullptr);
}

TEST_F(SetupTest, PatchDatabaseIsCreatedAnewEveryRun) {
  MakeDataAdb();
  {
    DbFile* old = CreateDbFile("patch.adb", 100, 100, 0);
    ASSERT_NE(old, nullptr);
    const char text[] = "left from an earlier run";
    ASSERT_GE(WriteNewDbItem(old, "screen1", text, sizeof text), 0);
    CloseDbFile(&old);
  }
  ASSERT_EQ(Init({"qirn"}), 1);
  ASSERT_NE(PatchDb, nullptr);
  int found = 0;
  FindDbItem(PatchDb, "screen1", &found);
  EXPECT_EQ(found, 0);
  ShutdownEngine("QIRN normal shutdown\n");
}

// Started from a CD-ROM drive, the patch database goes to the temporary folder; from a hard
// disk, to the current folder.
TEST_F(SetupTest, PatchDatabaseFolderFollowsTheProgramsDrive) {
  MakeDataAdb();
  fs::create_directory(fs::path(folder.path) / "temp");
  const char* savedTmp = std::getenv("TMPDIR");
  std::string keepTmp = savedTmp ? savedTmp : "";
  setenv("TMPDIR", (fs::path(folder.path) / "temp").c_str(), 1);
  const char* savedVideo = std::getenv("QIRN_VIDEO");
  std::string keepVideo = savedVideo ? savedVideo : "";
  setenv("QIRN_VIDEO", "headless", 1);  // the headless host names a CD-ROM drive
  setenv("QIRN_CDROM", "D:\\", 1);
  ResetHost();
  ASSERT_EQ(Init({"D:\\qirn.exe"}), 1);
  EXPECT_TRUE(fs::exists(fs::path(folder.path) / "temp" / "patch.adb"));
  EXPECT_FALSE(fs::exists(fs::path(folder.path) / "patch.adb"));
  ShutdownEngine("QIRN normal shutdown\n");
  ResetInputState();
  ASSERT_EQ(Init({"C:\\qirn.exe"}), 1);
  EXPECT_TRUE(fs::exists(fs::path(folder.path) / "patch.adb"));
  ShutdownEngine("QIRN normal shutdown\n");
  unsetenv("QIRN_CDROM");
  if (savedVideo) setenv("QIRN_VIDEO", keepVideo.c_str(), 1);
  else unsetenv("QIRN_VIDEO");
  if (savedTmp) setenv("TMPDIR", keepTmp.c_str(), 1);
  else unsetenv("TMPDIR");
  ResetHost();
}

TEST_F(SetupTest, MissingGameDatabaseIsFatal) {
  EXPECT_FATAL(Init({"qirn"}), "Cannot open file data.adb.");
}

TEST(DefaultPalette, GreyAndColourCube) {
  BuildDefaultPalette();
  struct Row {
    int index, r, g, b;
  } rows[] = {
      {0, 0, 0, 0}, {1, 200, 200, 200}, {2, 0, 0, 170}, {3, 0, 0, 255},
      {0x1C, 0, 255, 0}, {0xE0, 255, 0, 0}, {0xFF, 255, 255, 255}, {0x6D, 109, 109, 85},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CurrentPalette[r.index * 3 + 0], r.r) << r.index;
    EXPECT_EQ(CurrentPalette[r.index * 3 + 1], r.g) << r.index;
    EXPECT_EQ(CurrentPalette[r.index * 3 + 2], r.b) << r.index;
  }
}

TEST(VideoModeChange, PicksTheModeAndReallocates) {
  VideoMode = 0;
  ASSERT_EQ(SetVideoModeAndAllocAreas(1024, 768, 16), 1);
  EXPECT_EQ(VideoMode, 7);
  ASSERT_EQ(SetVideoModeAndAllocAreas(1000, 700, 16), 1);  // not one of the nine: kept
  EXPECT_EQ(VideoMode, 7);
  std::free(LoadArea);
  std::free(BWWorkArea);
  LoadArea = BWWorkArea = nullptr;
  VideoMode = 0;
}

// The 32-bit display falling back to 16 bits reallocates the pixel areas: a screen built
// before then draws its 1-bit overlay from the new area.
TEST(VideoModeChange, AScreenBuiltBeforeKeepsItsOverlayOnTheNewArea) {
  VideoMode = 2;  // 640x480x32
  ASSERT_EQ(AllocPixelAreas(), 1);
  ResetScenes();
  Screen* s = CreateScreen("hall", nullptr);
  SetCurrentScreen(s);
  ASSERT_EQ(SetVideoModeAndAllocAreas(640, 480, 16), 1);
  EXPECT_EQ(VideoMode, 1);
  int overlays = 0;
  for (SceneItem* it : ListItems<SceneItem>(&s->scene)) {
    if (it->picture.kind != PK_MASK) continue;
    ++overlays;
    EXPECT_EQ(it->picture.pixels, BWWorkArea);
    EXPECT_EQ(it->picture.bits, 16);
  }
  EXPECT_EQ(overlays, 1);
  // Drawn with the overlay shown: it is read from the area that is allocated now.
  std::vector<uint8_t> work(size_t{640} * 480 * 2);
  BWWorkArea[0] = 0xFF;
  DrawScreenInto(s, work.data(), 640 * 2);
  ResetScenes();
  FreePixelAreas();
  VideoMode = 0;
}

}  // namespace
