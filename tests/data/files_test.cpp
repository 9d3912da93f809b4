#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "data/files.h"
#include "temp_folder.h"

namespace {

struct GameFolderTest : ::testing::Test {
  TempFolder folder;
  char saved[PATH_MAX] = {};
  void SetUp() override {
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    ResetGameFolderCache();
    mkdir("Pics", 0755);
    mkdir("Pics/Rooms", 0755);
    WriteWholeFile("Pics/Rooms/Hall.BMP", {1});
    WriteWholeFile("sound.wav", {2});
    WriteWholeFile("Exact.txt", {3});
    WriteWholeFile("exact.TXT", {4});
  }
  void TearDown() override {
    ResetGameFolderCache();
    ASSERT_EQ(chdir(saved), 0);
  }
  std::string Resolve(const char* name) {
    char out[GAME_PATH_SIZE];
    return ResolveGameFileName(name, out, sizeof out) ? out : "<none>";
  }
  // The path of the file that opening the name reads, told by its one byte, and its length.
  std::string Open(const char* name) {
    int64_t length = -1;
    FILE* f = OpenGameFile(name, "rb", &length);
    if (!f) return "<none>";
    const int c = std::fgetc(f);
    std::fclose(f);
    if (length != 1) return "length " + std::to_string(length);
    const char* paths[] = {"", "Pics/Rooms/Hall.BMP", "sound.wav", "Exact.txt", "exact.TXT"};
    return c >= 1 && c <= 4 ? paths[c] : "<other>";
  }
};

TEST_F(GameFolderTest, NamesResolveWithoutRegardToCase) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"pics\\rooms\\hall.bmp", "Pics/Rooms/Hall.BMP"},
      {"PICS/ROOMS/HALL.BMP", "Pics/Rooms/Hall.BMP"},
      {"Pics/Rooms/Hall.BMP", "Pics/Rooms/Hall.BMP"},
      {".\\pics//rooms\\.\\hall.bmp", "Pics/Rooms/Hall.BMP"},
      {"SOUND.WAV", "sound.wav"},
      {"Exact.txt", "Exact.txt"},   // an exact match wins over another spelling
      {"exact.TXT", "exact.TXT"},
      {"EXACT.txt", "Exact.txt"},   // else the first in byte order
      {"pics/rooms", "<none>"},     // a folder is not a file
      {"Pics/Rooms", "<none>"},
      {"missing.bmp", "<none>"},
      {"", "<none>"},
      {"/etc/passwd", "<none>"},
      {"\\etc\\passwd", "<none>"},
      {"C:\\game\\sound.wav", "<none>"},
      {"pics/../sound.wav", "<none>"},
      {"..\\sound.wav", "<none>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Resolve(c.name), c.path) << c.name;
    EXPECT_EQ(Open(c.name), c.path) << c.name;  // opening finds the same file
  }
}

// A FIFO of a game file's name is no file: opening it neither waits for a writer nor reads it.
TEST_F(GameFolderTest, AFifoOfAFilesNameIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo("pipe.bmp", 0644), 0);
  ASSERT_EQ(mkfifo("Pics/Pipe.PCX", 0644), 0);
  EXPECT_EQ(Open("pipe.bmp"), "<none>");
  EXPECT_EQ(Open("pics\\pipe.pcx"), "<none>");
  EXPECT_EQ(Open("./pipe.bmp"), "<none>");
}

TEST_F(GameFolderTest, ListingFollowsChangesOfTheFolder) {
  EXPECT_EQ(Resolve("NEW.BMP"), "<none>");
  WriteWholeFile("new.bmp", {5});
  EXPECT_EQ(Resolve("NEW.BMP"), "new.bmp");
  FILE* f = OpenGameFile("Pics\\Rooms\\HALL.bmp", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 1);
  std::fclose(f);
  EXPECT_EQ(OpenGameFile("../x", "rb"), nullptr);
}

TEST_F(GameFolderTest, ReplaceSwapsContentInOneStep) {
  WriteWholeFile("target.dat", {'o', 'l', 'd'});
  chmod("target.dat", 0640);
  ASSERT_EQ(ReplaceFileWithBytes("target.dat", "new!", 4), 1);
  EXPECT_EQ(ReadWholeFile("target.dat"), (std::vector<uint8_t>{'n', 'e', 'w', '!'}));
  struct stat st;
  ASSERT_EQ(stat("target.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A writer that fails leaves the old file and no scratch file.
  auto failing = [](FILE* out, void*) -> int {
    std::fputs("partial", out);
    return 0;
  };
  EXPECT_EQ(ReplaceFileAtomically("target.dat", failing, nullptr), 0);
  EXPECT_EQ(ReadWholeFile("target.dat"), (std::vector<uint8_t>{'n', 'e', 'w', '!'}));
  size_t entries = folder.List().size();
  EXPECT_EQ(entries, 5u);  // Pics, sound.wav, Exact.txt, exact.TXT, target.dat and nothing else
  // A file in a subfolder is replaced beside itself; a new file is created.
  ASSERT_EQ(ReplaceFileWithBytes("Pics/fresh.dat", "", 0), 1);
  EXPECT_EQ(ReadWholeFile("Pics/fresh.dat").size(), 0u);
  EXPECT_EQ(ReplaceFileWithBytes("nofolder/x.dat", "a", 1), 0);
}

}  // namespace
