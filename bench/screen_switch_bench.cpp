// The cost of a screen change for a screen of 99 objects: leaving it (its patch written) and
// building it again from that patch (99 records loaded, their declarations run, their
// pictures loaded), and each of those steps alone. vs_memcpy: the time memcpy takes for the
// bytes the step reads or writes (records, patch, picture files) over the step's time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/options.h"
#include "data/database.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/pixels.h"
#include "graphics/resources.h"
#include "scenes/patch.h"
#include "scenes/screen.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "script/lifetime.h"
#include "script/process.h"
#include "bench/bench_game.h"
#include "tools/qirntool/asm.h"

namespace {

constexpr int kObjects = 99;
// The scene list lends 99 items and the 1-bit overlay takes one: 98 objects show pictures.
constexpr int kPictures = 98;
constexpr int kPicture = 32;  // a square picture

// A 24-bit bottom-up BMP of one colour.
void WriteBmp(const char* path, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> f(54, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  int row = (w * 3 + 3) & ~3;
  f[0] = 'B';
  f[1] = 'M';
  put(2, 54 + row * h, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < row; ++x) f.push_back(x < w * 3 ? (x % 3 == 0 ? b : x % 3 == 1 ? g : r) : 0);
  FILE* out = std::fopen(path, "wb");
  std::fwrite(f.data(), 1, f.size(), out);
  std::fclose(out);
}

struct Game : BenchGame {
  size_t recordBytes = 0;
  size_t pictureBytes = 0;
  Game() : BenchGame(100) {
    std::string adds;
    for (int i = 0; i < kObjects; ++i) {
      char name[16], file[16];
      std::snprintf(name, sizeof name, "obj%02d", i);
      std::snprintf(file, sizeof file, "obj%02d.bmp", i);
      std::string picture;
      if (i < kPictures) {
        WriteBmp(file, kPicture, kPicture, static_cast<uint8_t>(40 + i), 90, 200);
        pictureBytes += 54 + kPicture * kPicture * 3;
        PutDbItem(ObjectsDb, (std::string(name) + "pic").c_str(), file, static_cast<uint32_t>(std::strlen(file)));
        picture = "SetObjectPicture \"" + std::string(name) + "pic\"\nMoveObject \"\" " + std::to_string(i % 11 * 50) +
                  " " + std::to_string(i / 11 * 50) + "\n";
      }
      std::vector<uint8_t> rec = Assemble(std::string("object ") + name + " kind object with 2\n" + picture +
                                          "info {\nstop\n}\nuse {\nstop\n}\nbody {\nstop\n}\nstop\nend\n");
      recordBytes += rec.size();
      PutDbItem(ObjectsDb, name, rec.data(), static_cast<uint32_t>(rec.size()));
      adds += std::string("AddObject \"") + name + "\"\n";
    }
    std::vector<uint8_t> hall = Assemble("object hall kind screen with 0\nbody {\n" + adds + "stop\n}\nstop\nend\n");
    PutDbItem(ObjectsDb, "hall", hall.data(), static_cast<uint32_t>(hall.size()));
    std::vector<uint8_t> yard = Assemble("object yard kind screen with 0\nstop\nend\n");
    PutDbItem(ObjectsDb, "yard", yard.data(), static_cast<uint32_t>(yard.size()));
    ResetGameFolderCache();
    LoadScreen("hall", 1);  // the first visit runs the body; every later one uses the patch
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

// Seconds memcpy takes for `bytes`, measured now.
double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> a(bytes, 1), b(bytes, 0);
  auto t0 = std::chrono::steady_clock::now();
  constexpr int kReps = 200;
  for (int i = 0; i < kReps; ++i) {
    a[static_cast<size_t>(i) % bytes] = static_cast<uint8_t>(i);
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kReps;
}

template <typename F>
void Measure(benchmark::State& state, size_t bytes, F step) {
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    step();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  double each = total / static_cast<double>(state.iterations());
  state.counters["us_each"] = each * 1e6;
  state.counters["vs_memcpy"] = MemcpySeconds(bytes) / each;
}

void BM_ScreenSwitch99(benchmark::State& state) {
  Game& g = TheGame();
  size_t patch = SCREEN_PATCH_HEADER_SIZE + SCREEN_PATCH_ENTRY_SIZE * kObjects;
  Measure(state, 2 * patch + g.recordBytes + g.pictureBytes, [] {
    LoadScreen("yard", 1);
    LoadScreen("hall", 1);
  });
  if (!CurrentScreen() || CurrentScreen()->objects.busy != kObjects) state.SkipWithError("hall not rebuilt");
}
BENCHMARK(BM_ScreenSwitch99)->Unit(benchmark::kMicrosecond);

void BM_WriteScreenPatch99(benchmark::State& state) {
  TheGame();
  Measure(state, SCREEN_PATCH_HEADER_SIZE + SCREEN_PATCH_ENTRY_SIZE * kObjects,
          [] { WriteScreenPatch(CurrentScreen()); });
}
BENCHMARK(BM_WriteScreenPatch99)->Unit(benchmark::kMicrosecond);

// Code and declarations of 99 objects without their pictures.
void BM_LoadObjectCode99(benchmark::State& state) {
  Game& g = TheGame();
  Screen* s = CurrentScreen();
  std::vector<ScreenObject> objects(kObjects);
  Measure(state, g.recordBytes, [&] {
    for (int i = 0; i < kObjects; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "obj%02d", i);
      InitScreenObject(&objects[i], name, OT_OBJECT);
      ReadObjectRecord(ObjectsDb, name, &objects[i], READ_OBJECT_CODE);
      FreeObjectCode(&objects[i]);
    }
  });
  (void)s;
}
BENCHMARK(BM_LoadObjectCode99)->Unit(benchmark::kMicrosecond);

// The pictures alone, onto the yard's empty scene.
void BM_LoadPictures98(benchmark::State& state) {
  Game& g = TheGame();
  LoadScreen("yard", 1);
  Screen* s = CurrentScreen();
  Measure(state, g.pictureBytes, [&] {
    for (int i = 0; i < kPictures; ++i) {
      char file[16];
      std::snprintf(file, sizeof file, "obj%02d.bmp", i);
      SceneItem* it = LoadPictureItem(s, file, 10);
      if (!it) continue;
      FreePicturePixels(&it->picture);
      RemoveSceneItem(s, &it);
    }
  });
  LoadScreen("hall", 1);
}
BENCHMARK(BM_LoadPictures98)->Unit(benchmark::kMicrosecond);

}  // namespace
