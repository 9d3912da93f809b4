// The player character: MoveCharacter's planning on rooms of 8, 32, 64 and 96 corners with
// holes (mean and worst microseconds of one call; the goal is a worst call under 1 ms, 2.5% of
// the 40 ms frame, reported as vs_budget = 1000 us / worst), and LoadCharacter of 80 sets of
// 10 frames against reading the same bytes (the ".chr" and its FLIC files) with fread.
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "characters/character.h"
#include "characters/display.h"
#include "characters/movement.h"
#include "core/diagnostics.h"
#include "core/options.h"
#include "data/files.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "scenes/region.h"
#include "scenes/screen.h"
#include "tests/fixtures/flic_writer.h"

namespace {

// Nanoseconds on a clock that does not jump when the wall time is set, so only the difference of
// two readings means anything. A double holds whole nanoseconds exactly up to 2^53, about 104
// days.
double NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

void SetUpDisplay() {
  ResetOptions();
  ResetDiagnostics();
  Entry.FullScreen = 1;
  // 0x7E0 has six bits set, the green of a 5-6-5 pixel, which agrees with the `true` passed to the
  // colour tables below.
  Display.GreenMask = 0x7E0;
  VideoMode = 1;
  BuildDisplayColourTables(true);
  AllocPixelAreas();
  ResetScenes();
}

// A star-shaped room outline and convex holes that touch nothing, about `corners` in all.
Region* MakeRoom(std::mt19937& rng, int corners) {
  std::uniform_real_distribution<double> u(0, 1);
  const double cx = 480, cy = 360;
  // Half the corners go to the outline, but at least 6: a room of 8 gets 6 and the 2 left are too
  // few for a hole, while 96 gives 48 and 48.
  const int outline = std::max(6, corners / 2);
  std::vector<std::vector<std::pair<int, int>>> polys(1);
  for (int i = 0; i < outline; i++) {
    // The angle grows in even steps and the radius stays between 300 and 340, so the outline
    // cannot cross itself and the centre is inside it.
    const double a = 2 * M_PI * i / outline, r = 300 + 40 * u(rng);
    polys[0].push_back({static_cast<int>(cx + r * std::cos(a)), static_cast<int>(cy + r * std::sin(a))});
  }
  // The centre and radius of the circle around each accepted hole, for the distance test below.
  std::vector<std::pair<std::pair<double, double>, double>> placed;
  int left = corners - outline;
  // The tries are bounded because a crowded room may have no place left; it then has fewer corners
  // than asked for, as it does when 1 to 3 remain.
  for (int tries = 0; left >= 4 && tries < 5000; tries++) {
    const int n = std::min(left, 4 + static_cast<int>(u(rng) * 5));
    // The square root spreads the hole centres evenly over the disc; a plain u would crowd them
    // near the middle.
    const double r = 22 + 18 * u(rng), a = 2 * M_PI * u(rng), d = 230 * std::sqrt(u(rng));
    const double hx = cx + d * std::cos(a), hy = cy + d * std::sin(a);
    // The first test keeps holes inside the outline, whose edges come no nearer to the centre than
    // 300 * cos(30 degrees), about 259, even with 6 corners. The second keeps the room's centre
    // more than 10 pixels clear of a hole, since it serves as reference point and first foot
    // position.
    if (d + r > 250 || d < r + 12) continue;
    bool clear = true;
    // More than 25 pixels between the circles leaves a passage between any two holes.
    for (auto& [c, pr] : placed) clear = clear && std::hypot(hx - c.first, hy - c.second) > r + pr + 25;
    if (!clear) continue;
    placed.push_back({{hx, hy}, r});
    std::vector<std::pair<int, int>> hole;
    // All corners of a hole lie on one circle, in order, which makes it convex whatever the turn.
    const double turn = u(rng);
    for (int i = 0; i < n; i++)
      hole.push_back({static_cast<int>(hx + r * std::cos(turn + 2 * M_PI * i / n)),
                      static_cast<int>(hy + r * std::sin(turn + 2 * M_PI * i / n))});
    polys.push_back(hole);
    left -= n;
  }
  int points = 0;
  for (auto& p : polys) points += static_cast<int>(p.size());
  Region* region = NewRegion(static_cast<int>(polys.size()), points);
  region->polygonCount = static_cast<int16_t>(polys.size());
  int at = 0;
  for (auto& p : polys) {
    // Each polygon is stored as its corner count, then three values a corner: x, y and 0. A hole
    // of 4 corners takes 1 + 4 * 3 = 13 values. The outline comes first.
    region->data[at++] = static_cast<int16_t>(p.size());
    for (auto& [x, y] : p) {
      region->data[at++] = static_cast<int16_t>(x);
      region->data[at++] = static_cast<int16_t>(y);
      region->data[at++] = 0;
    }
  }
  region->refX = static_cast<int16_t>(cx);
  region->refY = static_cast<int16_t>(cy);
  // Needs the corner data in place, so it follows the loop.
  ComputeRegionBounds(region);
  return region;
}

// A one-animation character of 8 directions made in memory: frames of 10 x 30 without pixels.
void MakeWalker(Character* c) {
  InitCharacter(c);
  c->loaded = 1;
  // Only the even slots are filled: 0, 2, up to 14, which makes 8 directions.
  for (int d = 0; d < 16; d += 2) {
    AnimSet& s = c->sets[d];
    std::snprintf(s.name, sizeof s.name, "walk.flc");
    s.frameCount = 4;
    s.speed = 5;
    s.frames = static_cast<CharFrame*>(std::calloc(4, sizeof(CharFrame)));
    for (int i = 0; i < 4; i++) {
      s.frames[i].frame.width = 10;
      s.frames[i].frame.height = 30;
      s.frames[i].crop.width = 10;
      s.frames[i].crop.height = 30;
    }
  }
  c->enabled = 1;
}

void BM_MoveCharacterPlanning(benchmark::State& state) {
  SetUpDisplay();
  const int corners = static_cast<int>(state.range(0));
  // The seed depends on the size alone, so repeated runs of one size get the same rooms and walks.
  std::mt19937 rng(corners * 7919);
  Screen* screen = CreateScreen("bench", nullptr);
  SetCurrentScreen(screen);
  screen->worldWidth = 960;
  screen->worldHeight = 720;
  screen->worldSizeSet = 1;
  Region* rooms[8];
  for (Region*& r : rooms) r = MakeRoom(rng, corners);
  Character* c = GetPlayerCharacter();
  ResetCharacterState();
  MakeWalker(c);
  screen->walkRegion = rooms[0];
  c->footX = 480, c->footY = 360;
  AcquireCharacter(c, screen);
  // The box covers the widest outline, 480 +- 340 by 360 +- 340; points that fall outside the room
  // or in a hole are drawn again below.
  std::uniform_int_distribution<int> ux(120, 840), uy(0, 720);
  double total = 0, worst = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    Region* room = rooms[calls % 8];
    screen->walkRegion = room;
    int sx, sy, tx, ty;
    do sx = ux(rng), sy = uy(rng);
    while (PointInRegion(sx, sy, room) != 1);
    do tx = ux(rng), ty = uy(rng);
    while (PointInRegion(tx, ty, room) != 1);
    // Ends the walk the previous call began, so that each plan starts from a standing character at
    // the new position.
    StopMoving(c, 1);
    c->footX = sx;
    c->footY = sy;
    // Only MoveCharacter lies between the two readings. The benchmark's own time also includes
    // drawing the points, so the counters are the figures to read.
    const double t0 = NowNs();
    MoveCharacter(c, tx, ty, 0, -1, 1, MOVE_WALK);
    const double t = NowNs() - t0;
    total += t;
    if (t > worst) worst = t;
    calls++;
    benchmark::DoNotOptimize(c->way.count);
  }
  state.counters["mean_us"] = total / static_cast<double>(calls) / 1000;
  state.counters["max_us"] = worst / 1000;
  // A worst call of 250 us gives 4; below 1 the goal is missed.
  state.counters["vs_budget"] = 1000.0 / (worst / 1000);
  // The rooms belong to this function, which frees them last, so the screen must not keep a
  // pointer to one.
  screen->walkRegion = nullptr;
  FreeScreen(screen);
  SetCurrentScreen(nullptr);
  ResetCharacterState();
  for (Region* r : rooms) FreeRegion(r);
}
// A fixed count gives every size the same number of chances at a worst call, 375 in each of the 8
// rooms.
BENCHMARK(BM_MoveCharacterPlanning)->Arg(8)->Arg(32)->Arg(64)->Arg(96)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// 80 sets (five animations in 16 directions), each its own FLIC of 10 frames of 64 x 96.
struct CharacterFolder {
  std::string path, cwd;
  std::vector<std::string> files;
  CharacterFolder() {
    char tmpl[] = "/tmp/qirn-chr-bench-XXXXXX";
    path = mkdtemp(tmpl);
    char buf[4096];
    cwd = getcwd(buf, sizeof buf) ? buf : ".";
    // The names from here on are relative, so they depend on this folder staying current until the
    // destructor.
    if (chdir(path.c_str()) != 0) return;
    ResetGameFolderCache();
    std::vector<uint8_t> rgb(768);
    for (int i = 0; i < 768; i++) rgb[i] = static_cast<uint8_t>(i * 7);
    std::string def = "#ruvel\n";
    for (int slot = 0; slot < 80; slot++) {
      std::vector<flic::Bytes> frames;
      for (int f = 0; f < 10; f++) {
        // The figure moves with the frame and the slot, and its pixels are 1 to 200, so index 0 is
        // left to the surroundings.
        flic::Bytes px(64 * 96, 0);
        for (int y = 10 + f; y < 90; y++)
          for (int x = 16 + (f + slot) % 8; x < 48; x++) px[y * 64 + x] = static_cast<uint8_t>(1 + (x * y + slot) % 200);
        frames.push_back(px);
      }
      const std::string name = "s" + std::to_string(slot) + ".flc";
      const flic::Bytes bytes = flic::Animation(frames, 64, 96, rgb.data(), 7);
      FILE* out = std::fopen(name.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
      files.push_back(name);
      def += name + "\n";
    }
    FILE* out = std::fopen("bench.def", "w");
    std::fputs(def.c_str(), out);
    std::fclose(out);
    static Character built;
    std::memset(static_cast<void*>(&built), 0, sizeof built);
    CreateCharacterFromDef(&built, "bench.chr", "bench.def");
    // Only the file is wanted: the sets' contents go first, then the array that holds them.
    for (int i = 0; i < built.setCapacity; i++) FreeAnimSet(&built.sets[i]);
    std::free(built.sets);
    files.push_back("bench.chr");
  }
  ~CharacterFolder() {
    // Leaves the folder before removing it; if the old one cannot be entered, the scratch folder
    // stays.
    if (chdir(cwd.c_str()) != 0) return;
    std::system(("rm -rf '" + path + "'").c_str());
    ResetGameFolderCache();
  }
};

void BM_LoadCharacter(benchmark::State& state) {
  SetUpDisplay();
  CharacterFolder folder;
  ResetCharacterState();
  double ours = 0, reading = 0;
  int64_t n = 0;
  std::vector<uint8_t> buffer(1 << 20);
  auto readAll = [&] {
    size_t bytes = 0;
    for (const std::string& f : folder.files) {
      FILE* in = std::fopen(f.c_str(), "rb");
      size_t got;
      while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) bytes += got;
      std::fclose(in);
    }
    benchmark::DoNotOptimize(bytes);
  };
  // Both sides are timed warm, as reloads: the reading side's buffer is allocated and zeroed
  // before the loop, so the loader's first load, which faults in fresh memory for all of its
  // frames (later loads reuse it), and a first pass of reading are done before the loop too.
  LoadCharacter("bench.chr");
  readAll();
  for (auto _ : state) {
    double t0 = NowNs();
    LoadCharacter("bench.chr");
    ours += NowNs() - t0;
    t0 = NowNs();
    readAll();
    reading += NowNs() - t0;
    n++;
  }
  state.counters["load_ms"] = ours / static_cast<double>(n) / 1e6;
  state.counters["read_ms"] = reading / static_cast<double>(n) / 1e6;
  // Above 1 means that loading took less time than reading the same files.
  state.counters["vs_read"] = reading / ours;
  // Counts the sets that have frames, to show how much of the character was really loaded.
  state.counters["sets"] = 0;
  for (int i = 0; i < GetPlayerCharacter()->setCapacity; i++)
    if (GetPlayerCharacter()->sets[i].frames) state.counters["sets"] += 1;
  ResetCharacterState();
}
BENCHMARK(BM_LoadCharacter)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
