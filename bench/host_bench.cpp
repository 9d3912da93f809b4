// A frame end to end on the SDL host (its offscreen driver, asked for, so it draws but shows
// nothing): the engine's frame with its pacing off, then the present. A standing scene and a
// frame in which only the cursor moves, each against a frame that presents the whole screen
// (what every frame cost while presents uploaded and drew the whole texture): vs_whole_frame is
// the whole frame's time over this one's. draws_per_frame counts how often the window was
// drawn.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "builtins/sysvars.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/options.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "platform/host/host.h"
#include "scenes/cursor.h"
#include "scenes/dirty_rects.h"
#include "scenes/draw_state.h"
#include "scenes/input_gate.h"
#include "scenes/screen.h"

namespace {

double NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

Picture MakePicture(int w, int h, uint32_t seed, bool keyedCorners) {
  Picture p{};
  p.width = w;
  p.height = h;
  p.bits = 32;
  p.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
  uint32_t* px = reinterpret_cast<uint32_t*>(p.pixels);
  for (int i = 0; i < w * h; ++i) px[i] = (seed * 2654435761u + i * 40503u) & 0xFEFEFE;
  if (keyedCorners)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) > (w / 2) * (w / 2)) px[y * w + x] = 0xFF00FF;
  return p;
}

struct SdlFrame {
  Screen* screen = nullptr;
  bool ok = false;
  SdlFrame() {
    setenv("QIRN_VIDEO", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ResetHost();
    if (!HostStart()) return;  // the destructor goes back to the headless host
    ResetOptions();
    Options.normalize_speed = 0;
    ResetFrameLoop();
    ResetInputState();
    ResetInputGate();
    ResetSysVars();
    ResetScenes();  // before the pixels: a screen's overlay item shows the pixel areas
    ResetPixels();
    ResetEntryState();
    ResetDisplay();
    ResetDirtyRectState();
    ResetDrawState();
    ResetCursor();
    VideoMode = FindVideoMode(640, 480, 32);
    AllocPixelAreas();
    ColourKey32 = 0xFF00FF;
    BuildDisplayColourTables(false);
    Entry.FullScreen = 0;
    Entry.MainWindow = HostCreateWindow("bench", 0, 640, 480);
    if (!Entry.MainWindow || !InitDirectDraw(640, 480, 32, 0)) return;
    screen = CreateScreen("bench", nullptr);
    SetCurrentScreen(screen);
    Picture bg = MakePicture(640, 480, 1, false);
    AddSceneItem(screen, &bg, 768, nullptr, "bg");
    Cursor.defaultPicture = MakePicture(32, 32, 7, true);
    ShowDefaultCursor(screen);
    for (int i = 0; i < 3; i++) Frame();
    ok = true;
  }
  ~SdlFrame() {
    if (screen) RemoveCursorItem(screen);
    SetCurrentScreen(nullptr);
    if (screen) FreeScreen(screen);
    ResetScenes();
    FreeDefaultCursorPicture();
    ResetCursor();
    ResetDisplay();
    ResetPixels();
    unsetenv("SDL_VIDEODRIVER");
    setenv("QIRN_VIDEO", "headless", 1);
    ResetHost();  // back to the headless host the program started with
    HostStart();
  }
  void Frame() {
    FrameTick();
    PresentFrame();
  }
  // The baseline: everything redrawn and presented.
  void WholeFrame() {
    DirtyRects.forceAll = 1;
    FrameTick();
    DirtyRects.presentWhole = 1;
    PresentFrame();
  }
};

void RunSdlFrame(benchmark::State& state, bool cursorMoves) {
  SdlFrame f;
  if (!f.ok) {
    state.SkipWithError("the SDL host does not start on its offscreen driver");
    return;
  }
  double frameNs = 0, wholeNs = 0;
  int step = 0, draws = 0;
  for (auto _ : state) {
    if (cursorMoves) {  // as the window procedure stores a move
      ++step;
      Input.RawMouseX = 300 + step % 40;
      Input.RawMouseY = 200 + step % 30;
    }
    const int before = HostGetWindowDrawCount();
    double t0 = NowNs();
    f.Frame();
    double t1 = NowNs();
    draws += HostGetWindowDrawCount() - before;
    f.WholeFrame();
    double t2 = NowNs();
    frameNs += t1 - t0;
    wholeNs += t2 - t1;
  }
  state.counters["vs_whole_frame"] = wholeNs / frameNs;
  state.counters["us_per_frame"] = frameNs / state.iterations() / 1000;
  state.counters["draws_per_frame"] = static_cast<double>(draws) / state.iterations();
}

void BM_SdlStandingFrame(benchmark::State& state) { RunSdlFrame(state, false); }
BENCHMARK(BM_SdlStandingFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SdlCursorOnlyFrame(benchmark::State& state) { RunSdlFrame(state, true); }
BENCHMARK(BM_SdlCursorOnlyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
