// libFuzzer target: loading a savegame into a running game. The input is the file "save.2";
// a save that is refused must leave the game exactly as it was (its screen, variables, system
// variables, inventory, palette and "patch.adb"), and the file itself untouched. A save that
// loads is fine: the game then goes back to where it was. The seed is a real save of the game
// (QIRN_FUZZ_SEEDS=DIR writes it).
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "builtins/sysvars.h"
#include "core/engine.h"
#include "core/input.h"
#include "scenes/input_gate.h"
#include "builtins/effects_builtins.h"
#include "script/curtain.h"
#include "platform/host/host.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/savegame.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/fixtures/game_snapshot.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

struct SavegameGame : BuiltinsFixture {
  void TestBody() override {}
  using Snapshot = GameSnapshot;
  static Snapshot Take() { return TakeGameSnapshot(); }
  static void SetVar(const char* name, int value) { SetGlobalVarValue(AddGlobalVar(name), value); }
  // The game as every input finds it: in the garden, with the variables changed since the save.
  void Elsewhere() {
    Go("garden");
    SetVar("apples", 21);
  }
  void Start() {
    SetUp();
    ResetFrameLoop();
    ResetInputState();
    ResetInputGate();
    Options.normalize_speed = 0;  // no pacing: the frames cost no waiting
    ResetSavegameState();
    ResetInventoryState();
    ResetCursor();
    PutScreen("hall", "body {\nAddObject \"lamp\"\nstop\n}");
    PutScreen("garden", "body {\nstop\n}");
    PutObject("lamp", "");
    PutObject("key", "");
    ReadSaveSlotNames();
    Go("hall");
    SetVar("apples", 3);
    SetSysVarInt("text_speed", 42);
    InsertInventoryItem("key", -1, 2);
    for (int i = 0; i < 768; ++i) CurrentPalette[i] = static_cast<uint8_t>(i * 7);
    std::snprintf(Savegames.slotNames[1], SAVE_NAME_SIZE, "%s", "By the lamp");
    SaveGame(1);
    Elsewhere();
  }
};

SavegameGame* Game;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* seedFolder = std::getenv("QIRN_FUZZ_SEEDS");
  std::string seedPath;
  if (seedFolder) seedPath = seedFolder[0] == '/' ? seedFolder : StartFolder() + "/" + seedFolder;
  EnterFuzzFolder(argc, argv);
  setenv("QIRN_VIDEO", "headless", 0);
  if (!HostStart()) std::abort();
  Game = new SavegameGame;
  Game->Start();
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(Game->folder.path, error);
  });
  Options.loglevel = 0;
  std::vector<uint8_t> seed = ReadWholeFile(Game->folder / "save.1");
  if (seed.empty()) std::abort();
  if (seedFolder) {
    mkdir(seedPath.c_str(), 0755);
    WriteWholeFile(seedPath + "/made0", seed);
    std::printf("1 seed written to %s\n", seedPath.c_str());
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  WriteWholeFile(Game->folder / "save.2", input);
  ResetGameFolderCache();
  const SavegameGame::Snapshot before = Game->Take();
  if (LoadGame(2) == 1) {
    // A few frames of the loaded game: its state (system variables, inventory, music, the
    // character) is used at once, and an opening curtain brings back the levels it saved.
    CmdFadeCurtains(nullptr, -1, -1, -1);
    for (int i = 0; i < 3; ++i) FrameTick();
    Game->Elsewhere();
  } else if (!(Game->Take() == before)) {
    std::fprintf(stderr, "a refused savegame changed the running game\n");
    std::abort();
  }
  if (ReadWholeFile(Game->folder / "save.2") != input) {
    std::fprintf(stderr, "loading a savegame changed its file\n");
    std::abort();
  }
  ClearErrorRing();
  return 0;
}
