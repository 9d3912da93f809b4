// Saving and loading a game of 10,000 global variables, 99 patched objects and a full inventory.
// ms_each: one save (three files written beside their targets, flushed to the disk, renamed
// over them) or one load (the savegame read and checked whole, "patch.adb" replaced the same
// way, the state taken over, the screen rebuilt). frame_periods: the same in 25ths of a second,
// the time a save holds up its frame. vs_fwrite / vs_fread: the time fwrite (or fread) takes
// for the same bytes over ours (higher is better); vs_fwrite_fsync: the same with the baseline's
// files flushed to the disk as ours are.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/sysvars.h"
#include "core/engine.h"
#include "core/options.h"
#include "data/database.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/pixels.h"
#include "graphics/resources.h"
#include "scenes/inventory.h"
#include "scenes/patch.h"
#include "scenes/savegame.h"
#include "scenes/screen.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "script/lifetime.h"
#include "script/process.h"
#include "bench/bench_game.h"
#include "tools/qirntool/asm.h"

namespace {

constexpr int kVariables = 10000;
constexpr int kPatchedObjects = 99;
constexpr int kSlot = 0;
constexpr double kFramePeriod = 1.0 / 25;

struct Game : BenchGame {
  Game() : BenchGame(200) {
    std::vector<uint8_t> hall = Assemble("object hall kind screen with 0\nbody {\nstop\n}\nstop\nend\n");
    PutDbItem(ObjectsDb, "hall", hall.data(), static_cast<uint32_t>(hall.size()));
    // 99 objects whose label, region and depth the player changed.
    for (int i = 0; i < kPatchedObjects; ++i) {
      uint8_t record[OBJECT_PATCH_SIZE] = {};
      std::snprintf(reinterpret_cast<char*>(record + OP_TEXT), 32, "text%02d", i);
      std::snprintf(reinterpret_cast<char*>(record + OP_REGION), 32, "region%02d", i);
      record[OP_DEPTH] = static_cast<uint8_t>(i + 1);
      char name[16];
      std::snprintf(name, sizeof name, "obj%02d", i);
      PutDbItem(PatchDb, name, record, sizeof record);
    }
    for (int i = 0; i < kVariables; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "var%05d", i);
      SetGlobalVarValue(AddGlobalVar(name), i);
    }
    for (int i = 0; i < INVENTORY_SLOTS; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "item%02d", i);
      InsertInventoryItem(name, i, 1 + i);
    }
    LoadScreen("hall", 0);
    ReadSaveSlotNames();
    std::snprintf(Savegames.slotNames[kSlot], SAVE_NAME_SIZE, "%s", "benchmark");
  }
  // A thumbnail as the builtin leaves it: 160 x 120 in the display's depth.
  static void Thumbnail() {
    Picture p{};
    p.width = 160;
    p.height = 120;
    p.bits = GetScreenBits();
    p.pixels = static_cast<uint8_t*>(std::calloc(160 * 120, GetBytesPerPixel()));
    SetSaveThumbnail(p);
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

size_t FileSize(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fclose(f);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// Seconds to write these file sizes with fwrite (and, when asked, fsync them), measured now.
double FwriteSeconds(const std::vector<size_t>& sizes, bool sync) {
  std::vector<uint8_t> bytes(4 << 20, 7);
  constexpr int kReps = 20;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < kReps; ++r)
    for (size_t i = 0; i < sizes.size(); ++i) {
      std::string name = "baseline." + std::to_string(i);
      FILE* f = std::fopen(name.c_str(), "wb");
      std::fwrite(bytes.data(), 1, std::min(sizes[i], bytes.size()), f);
      std::fflush(f);
      if (sync) fsync(fileno(f));
      std::fclose(f);
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kReps;
}

double FreadSeconds(const char* name, size_t size) {
  std::vector<uint8_t> bytes(size);
  constexpr int kReps = 50;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < kReps; ++r) {
    FILE* f = std::fopen(name, "rb");
    size_t got = std::fread(bytes.data(), 1, size, f);
    benchmark::DoNotOptimize(got);
    std::fclose(f);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kReps;
}

template <typename F>
double Time(benchmark::State& state, F step) {
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    step();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  double each = total / static_cast<double>(state.iterations());
  state.counters["ms_each"] = each * 1e3;
  state.counters["frame_periods"] = each / kFramePeriod;
  return each;
}

void BM_SaveGame(benchmark::State& state) {
  TheGame();
  double each = Time(state, [] {
    Game::Thumbnail();
    SaveGame(kSlot);
  });
  std::vector<size_t> sizes = {FileSize("save.0"), FileSize("savepic.0"), FileSize("savnames.txt")};
  if (sizes[0] == 0 || sizes[1] == 0) state.SkipWithError("nothing saved");
  state.counters["save_bytes"] = static_cast<double>(sizes[0]);
  state.counters["vs_fwrite"] = FwriteSeconds(sizes, false) / each;
  state.counters["vs_fwrite_fsync"] = FwriteSeconds(sizes, true) / each;
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state) {
  TheGame();
  Game::Thumbnail();
  SaveGame(kSlot);
  int loaded = 1;
  double each = Time(state, [&] { loaded &= LoadGame(kSlot); });
  if (!loaded || GetGlobalVarCount() != kVariables || CountFreeInventorySlots() != 0)
    state.SkipWithError("the game did not load");
  const size_t size = FileSize("save.0");
  state.counters["vs_fread"] = FreadSeconds("save.0", size) / each;
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

}  // namespace
