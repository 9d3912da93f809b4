// A game of a benchmark's own: a scratch folder (TMPDIR, else /tmp) that is the working folder
// while it lives, the scripts and screens as at start, a 16-bit display's pixel areas, and fresh
// "data.adb" and "patch.adb" for the benchmark to fill.
#pragma once
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "builtins/sysvars.h"
#include "core/engine.h"
#include "core/options.h"
#include "data/database.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/pixels.h"
#include "graphics/resources.h"
#include "scenes/inventory.h"
#include "scenes/savegame.h"
#include "scenes/screen.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "script/process.h"
#include "tools/qirntool/asm.h"

struct BenchGame {
  char saved[PATH_MAX] = {};
  std::string folder;
  explicit BenchGame(int patchCapacity) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "qirn-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || !getcwd(saved, sizeof saved) || chdir(pattern.c_str()) != 0) std::abort();
    folder = pattern;
    ResetScenes();  // before the pixels: a screen's overlay item shows the pixel areas
    ResetOptions();
    Options.loglevel = 0;
    VideoMode = 1;
    AllocPixelAreas();
    FreeGroupFiles();
    ResetGameFolderCache();
    InitResourceList();
    ResetProcessTable();
    ResetInterpreter();
    ClearGlobalVars();
    ResetSysVars();
    ResetInventoryState();
    ResetSavegameState();
    ObjectsDb = CreateDbFile("data.adb", 300, 100, 1 << 20);
    TextsDb = FileNamesDb = RegionsDb = ObjectsDb;
    PatchDb = CreateDbFile("patch.adb", patchCapacity, 100, 0);
  }
  ~BenchGame() {
    FreeScreen(CurrentScreen());
    ResetProcessTable();
    ResetSavegameState();
    CloseDatabases();  // the game handles, unless another benchmark's game took them over
    FreeResourceList();
    FreePixelAreas();
    if (chdir(saved) != 0) std::abort();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  BenchGame(const BenchGame&) = delete;
  BenchGame& operator=(const BenchGame&) = delete;
};

// The code record of one object in the assembler's form (reported on standard error when the
// text does not assemble).
inline std::vector<uint8_t> Assemble(const std::string& text) {
  std::vector<AsmObject> objects;
  std::string error;
  std::vector<uint8_t> record;
  if (!AssembleText(text, "bench", &objects, &error) || objects.size() != 1 ||
      !BuildObjectRecordBytes(objects[0], &record, &error))
    std::fprintf(stderr, "bench: %s\n", error.c_str());
  return record;
}
