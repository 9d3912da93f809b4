// A game in a scratch folder that is also the current folder, so that pictures named by the
// file-name table load; pictures are made by ImageMagick.
#pragma once
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/resources.h"
#include "tests/script/game_fixture.h"

struct BuiltinsFixture : GameFixture {
  char saved[PATH_MAX] = {};
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    FreeGroupFiles();
    ResetGameFolderCache();
    InitResourceList();
  }
  void TearDown() override {
    GameFixture::TearDown();
    FreeResourceList();
    ResetGameFolderCache();
    ASSERT_EQ(chdir(saved), 0);
  }
  // A 24-bit BMP of one colour, and its file-name item.
  void MakePicture(const std::string& scriptName, const std::string& file, int w, int h, const char* colour) {
    std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:'" + colour +
                          "' BMP3:'" + folder / file + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    PutText(scriptName, file);
    ResetGameFolderCache();
  }
};
