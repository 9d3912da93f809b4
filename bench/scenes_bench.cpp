// The screen drawing and the scene operations: a full redraw against a memcpy of the bytes it
// writes, a cursor-only frame against the full redraw, merging, the inside test, animation
// stepping and the lit, fogged and filtered sprite.
// GCC 12 reports false bounds in the FLIC writer's vector inserts once they are inlined at -O2
// and above (the reports point into the standard library), so they are off for this file.
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "core/options.h"
#include "data/files.h"
#include "graphics/loading.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "scenes/draw.h"
#include "scenes/draw_state.h"
#include "scenes/screen.h"
#include "tests/fixtures/flic_writer.h"

#include <fstream>
#include <string>
#include <unistd.h>
#include <climits>

namespace {

// Times drawing, rectangle, region and animation calls on generated data, without a window or game
// files. Except for the region test, the benchmarks each build a local Scene, whose constructor
// resets the global display, option and pixel state, fills a screen with MakePicture images and
// draws it once into a plain memory buffer. Because that state is global, only one Scene may exist
// at a time. The two redraw comparisons take their own NowNs stamps around both halves of an
// iteration and report the ratio as a counter; the others rely on the library's timing.
double NowNs() {
  timespec t;
  // The monotonic clock is not moved by changes to the system time, so differences cannot go
  // negative. A double holds whole nanoseconds exactly up to 2^53, about 104 days on this clock.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

// Pixels are allocated with malloc at four bytes each whatever GetScreenBits returns, so callers
// need a 32-bit mode set first when they draw the result.
Picture MakePicture(int x, int y, int w, int h, uint32_t seed, bool keyedCorners) {
  Picture p{};
  p.width = w;
  p.height = h;
  p.bits = GetScreenBits();
  p.x = x;
  p.y = y;
  p.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
  uint32_t* px = reinterpret_cast<uint32_t*>(p.pixels);
  // The arithmetic wraps in 32 bits, giving repeatable noise per seed. The mask clears the lowest
  // bit of each channel, so no generated pixel can equal the key 0xFF00FF; only the step below
  // makes keyed pixels.
  for (int i = 0; i < w * h; ++i) px[i] = (seed * 2654435761u + i * 40503u) & 0xFEFEFE;
  // Keys everything outside a centred circle of radius w / 2. In a 120 x 120 picture the corner
  // (0,0) gives 7200 > 3600 and is keyed, while (60,0) gives exactly 3600 and stays. In a picture
  // taller than wide, whole rows at the top and bottom are keyed.
  if (keyedCorners)
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx)
        if ((xx - w / 2) * (xx - w / 2) + (yy - h / 2) * (yy - h / 2) > (w / 2) * (w / 2)) px[yy * w + xx] = 0xFF00FF;
  return p;
}

struct Scene {
  Screen* screen = nullptr;
  std::vector<uint8_t> work;
  int pitch = 0;
  std::vector<ScreenObject*> sprites;
  explicit Scene(int items) {
    ResetScenes();  // before the pixels: a screen's overlay item shows the pixel areas
    ResetOptions();
    ResetPixels();
    ResetEntryState();
    Display = DisplayState{};
    VideoMode = 8;  // 1024x768x32
    AllocPixelAreas();
    Options.transparency[0] = 255;
    Options.transparency[2] = 255;
    ColourKey32 = 0xFF00FF;
    BuildDisplayColourTables(false);
    ResetScenes();
    ResetDrawState();
    screen = CreateScreen("bench", nullptr);
    SetCurrentScreen(screen);
    // 4160 bytes per row, 64 more than the pixels need, so a row must be reached through the pitch
    // and never by assuming that rows are contiguous.
    pitch = 1024 * 4 + 64;
    work.assign(static_cast<size_t>(pitch) * 768, 0);
    Picture bg = MakePicture(0, 0, 1024, 768, 1, false);
    AddSceneItem(screen, &bg, 768, nullptr, "bg");
    for (int i = 0; i < items; ++i) {
      ScreenObject* o = AddScreenObject(screen, "sprite", OT_PICTURE);
      // For the 30 items used here the largest y is 640 (i = 20) and the largest x is 837 (i =
      // 27), so each 120 x 120 sprite lies wholly on the screen. FullRedrawBytes counts whole
      // sprites and depends on this.
      Picture p = MakePicture((i * 131) % 900, (i * 97) % 650, 120, 120, i + 2, true);
      o->sceneItem = AddSceneItem(screen, &p, 100 + i, nullptr, "sprite");
      sprites.push_back(o);
    }
    // Draws once up front, so the first timed frame does not start from an undrawn buffer.
    DrawScreenInto(screen, work.data(), pitch);
  }
  ~Scene() {
    FreeScreen(screen);
    ResetScenes();
    ResetPixels();
  }
  // Redraws the whole screen whatever rectangles were recorded before. The flag is global, not
  // part of the screen, and is set anew on each call.
  void Full() {
    ClearDirtyRects(screen);
    DirtyRects.forceAll = 1;
    DrawScreenInto(screen, work.data(), pitch);
  }
};

// Bytes a full redraw writes: the background once and each sprite's pixels.
int64_t FullRedrawBytes(int items) { return 1024LL * 768 * 4 + static_cast<int64_t>(items) * 120 * 120 * 4; }

void BM_SceneFullRedraw(benchmark::State& state) {
  Scene scene(30);
  // For 30 sprites: 3,145,728 background bytes plus 30 * 57,600, which makes 4,873,728.
  const int64_t bytes = FullRedrawBytes(30);
  std::vector<uint8_t> a(static_cast<size_t>(bytes)), b(static_cast<size_t>(bytes), 1);
  double drawNs = 0, copyNs = 0;
  for (auto _ : state) {
    double t0 = NowNs();
    scene.Full();
    double t1 = NowNs();
    std::memcpy(a.data(), b.data(), a.size());
    // Makes the compiler treat the copied bytes as observed, so that it cannot drop the memcpy.
    benchmark::ClobberMemory();
    double t2 = NowNs();
    drawNs += t1 - t0;
    copyNs += t2 - t1;
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // Higher is better: a 1 ms copy beside a 4 ms draw gives 0.25. The library's own time per
  // iteration covers both halves, so the draw alone is read from the counters.
  state.counters["vs_memcpy"] = copyNs / drawNs;
  state.counters["us_per_frame"] = drawNs / state.iterations() / 1000;
}
BENCHMARK(BM_SceneFullRedraw)->Unit(benchmark::kMillisecond);

void BM_CursorOnlyFrame(benchmark::State& state) {
  Scene scene(30);
  Picture cur = MakePicture(500, 400, 32, 32, 99, true);
  ScreenObject* cursor = AddScreenObject(scene.screen, "cursor", OT_CURSOR);
  cursor->sceneItem = AddSceneItem(scene.screen, &cur, -10, nullptr, "cursor");
  scene.Full();
  double frameNs = 0, fullNs = 0;
  int step = 0;
  for (auto _ : state) {
    double t0 = NowNs();
    // Cleared before the move, so that rectangles left from the preceding full redraw do not count
    // towards the cursor frame.
    ClearDirtyRects(scene.screen);
    ++step;
    // Moves one pixel diagonally on most steps and jumps back when a remainder wraps, as from x =
    // 539 to 500 at step 40. The path repeats after 120 steps.
    MoveScreenObject(cursor, 500 + (step % 40), 400 + (step % 30), 1);
    DrawScreenInto(scene.screen, scene.work.data(), scene.pitch);
    double t1 = NowNs();
    scene.Full();
    double t2 = NowNs();
    frameNs += t1 - t0;
    fullNs += t2 - t1;
  }
  state.counters["vs_full_redraw"] = fullNs / frameNs;  // a full redraw's time over the cursor frame's
  state.counters["us_per_frame"] = frameNs / state.iterations() / 1000;
}
BENCHMARK(BM_CursorOnlyFrame)->Unit(benchmark::kMicrosecond);

void BM_MergeDirtyRects(benchmark::State& state) {
  Scene scene(0);
  const int n = static_cast<int>(state.range(0));
  // Seeded once outside the loop: iterations get different rectangles, but the sequence is the
  // same on each run.
  std::mt19937 rng(7);
  for (auto _ : state) {
    // Merging works on the list itself, so it is cleared and refilled for each iteration with the
    // clock stopped.
    state.PauseTiming();
    ClearDirtyRects(scene.screen);
    for (int i = 0; i < n; ++i)
      AddDirtyRect(scene.screen, static_cast<int>(rng() % 1000), static_cast<int>(rng() % 740),
                   8 + static_cast<int>(rng() % 64), 8 + static_cast<int>(rng() % 40), "r");
    state.ResumeTiming();
    MergeDirtyRects(scene.screen);
  }
}
BENCHMARK(BM_MergeDirtyRects)->Arg(20)->Arg(199)->Unit(benchmark::kMicrosecond);

void BM_PointInRegion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Region* r = NewRegion(1, n);
  r->polygonCount = 1;
  // The data starts with the vertex count, followed by three values per vertex: x, y and a zero.
  // Vertex i therefore begins at 1 + 3 * i, and the last index used is 3 * n.
  r->data[0] = static_cast<int16_t>(n);
  for (int i = 0; i < n; ++i) {
    double a = i * 2 * M_PI / n;
    // Radii alternate between 200 and 260, which gives a star-like outline for larger n. With n =
    // 4 the first two vertices are (600,400) and (400,660).
    double rad = 200 + (i % 2) * 60;
    r->data[1 + i * 3] = static_cast<int16_t>(400 + rad * std::cos(a));
    r->data[2 + i * 3] = static_cast<int16_t>(400 + rad * std::sin(a));
    r->data[3 + i * 3] = 0;
  }
  r->refX = 400;
  r->refY = 400;
  // Must follow the vertex writes, since the bounds are computed from them.
  ComputeRegionBounds(r);
  std::mt19937 rng(3);
  std::vector<std::pair<int, int>> pts(1024);
  // The points span 150 to 649 both ways, so both answers occur: (400,400) is inside, while
  // (150,150) is about 353 from the centre, beyond the largest radius. They are made beforehand to
  // keep the generator out of the timing.
  for (auto& p : pts) p = {150 + static_cast<int>(rng() % 500), 150 + static_cast<int>(rng() % 500)};
  size_t i = 0;
  for (auto _ : state) {
    // The mask cycles through the points and works because 1024 is a power of two.
    auto& p = pts[i++ & 1023];
    benchmark::DoNotOptimize(PointInRegion(p.first, p.second, r));
  }
  FreeRegion(r);
}
BENCHMARK(BM_PointInRegion)->Arg(4)->Arg(50)->Arg(500);

void BM_UpdateAnimations(benchmark::State& state) {
  Scene scene(0);
  // A FLIC of 8 frames of 320 x 240 in which a fifth of the pixels change from frame to frame.
  char saved[PATH_MAX] = {};
  if (!getcwd(saved, sizeof saved)) return;
  char tmpl[] = "/tmp/qirn_bench_flic_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  if (chdir(dir.c_str()) != 0) return;
  ResetGameFolderCache();
  std::vector<flic::Bytes> frames;
  for (int n = 0; n < 8; ++n) {
    flic::Bytes px(320 * 240);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) px[y * 320 + x] = static_cast<uint8_t>(1 + ((x / 8 + y / 8) % 50));
    // A bar 64 columns wide moves 8 columns per frame and takes a new colour, 60 to 67, outside
    // the background's 1 to 50. Its whole area therefore differs from the frame before.
    for (int y = 0; y < 240; ++y)
      for (int x = n * 8; x < n * 8 + 64; ++x) px[y * 320 + x] = static_cast<uint8_t>(60 + n);
    frames.push_back(px);
  }
  uint8_t rgb[768];
  for (int i = 0; i < 768; ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  flic::Bytes file = flic::Animation(frames, 320, 240, rgb, 7, 0xAF12, 4, 20);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is loaded.
  std::ofstream("anim.flc", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
  // The file was created after the previous reset, so the cache is reset again before the name is
  // looked up.
  ResetGameFolderCache();
  Animation a{};
  int loaded = LoadAnimationFile(&a, "anim.flc");
  // Removed while the scratch folder is still current, because the name is relative; rmdir then
  // finds the folder empty. The load result is checked only after this, so a failed load leaves
  // nothing behind.
  unlink("anim.flc");
  if (chdir(saved) != 0) return;
  rmdir(dir.c_str());
  ResetGameFolderCache();
  if (loaded != 0) {
    state.SkipWithError("FLIC did not load");
    return;
  }
  ProcessAttributes attrs;
  attrs.phaseVar = -2;
  attrs.loop = 1;
  for (int i = 0; i < 40; ++i) {
    // Positions stay below 700 and 520, so the 320 x 240 frames end by 1019 and 759, inside the
    // screen.
    attrs.x = (i * 67) % 700;
    attrs.y = (i * 41) % 520;
    AddAnimationItemWith(scene.screen, &a, 50, ProcessHandle{i, 1}, &attrs);
  }
  // Released only once the last item has been added from it.
  FreeFlicInMemory(&a);
  for (auto _ : state) {
    ClearDirtyRects(scene.screen);
    UpdateAnimations(scene.screen);
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_UpdateAnimations)->Unit(benchmark::kMicrosecond);

void BM_LitFoggedFilteredSprite(benchmark::State& state) {
  Scene scene(0);
  Screen* s = scene.screen;
  s->fogPicture = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
  *s->fogPicture = MakePicture(0, 0, 1024, 768, 5, false);
  // The sprite's depth of 300 lies midway between these two limits, so it falls within the fog
  // range and not at either end.
  s->fogNear = 100;
  s->fogFar = 500;
  s->filterPicture = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
  *s->filterPicture = MakePicture(0, 0, 16, 16, 6, false);
  s->filterStrength = 30;
  for (int i = 0; i < 3; ++i) {
    ScreenObject* lamp = AddScreenObject(s, "lamp", OT_OBJECT);
    lamp->lightOn = 1;
    lamp->lightColour = 0x3080C0;
    lamp->lightX = -50 + i * 50;
    lamp->lightY = 200;
    lamp->lightDepth = 100;
    lamp->lightRadius = 300;
    lamp->lightDepthDivisor = lamp->lightDepthMultiplier = 100;
  }
  // Twice as tall as wide, so the keyed circle has radius 100: rows more than 100 from the middle
  // are fully keyed, and about 31,400 of the 80,000 pixels are not.
  Picture sprite = MakePicture(300, 200, 200, 400, 7, true);
  SceneItem* it = AddSceneItem(s, &sprite, 300, nullptr, "character");
  it->scale = SCALE_NATURAL;
  for (auto _ : state) {
    ClearDirtyRects(s);
    // Matches the sprite's position and size, limiting the redraw to its box. The item count below
    // uses the same 200 * 400, so the three places must change together.
    AddDirtyRect(s, 300, 200, 200, 400, "character");
    DrawScreenInto(s, scene.work.data(), scene.pitch);
  }
  state.SetItemsProcessed(state.iterations() * 200 * 400);
}
BENCHMARK(BM_LitFoggedFilteredSprite)->Unit(benchmark::kMillisecond);

}  // namespace
