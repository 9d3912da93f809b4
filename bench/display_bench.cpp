// Presenting a frame on the headless host: 10 small dirty rectangles and a whole 1024x768x32
// frame: the time per present in microseconds, the host's own copy of the frame included.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/options.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "platform/host/host.h"
#include "scenes/dirty_rects.h"
#include "scenes/screen.h"

namespace {

void OpenDisplay() {
  setenv("QIRN_VIDEO", "headless", 1);
  unsetenv("QIRN_SHOTS");
  ResetHost();
  HostStart();
  ResetEntryState();
  ResetOptions();
  ResetScenes();  // before the pixels: a screen's overlay item shows the pixel areas
  ResetPixels();
  ResetDisplay();
  ResetDirtyRectState();
  VideoMode = 8;  // 1024x768x32
  AllocPixelAreas();
  Entry.FullScreen = 1;
  Entry.MainWindow = HostCreateWindow("bench", 1, 1024, 768);
  InitDirectDraw(1024, 768, 32, 0);
}

void BM_PresentSmallRects(benchmark::State& state) {
  OpenDisplay();
  Screen* s = CreateScreen("bench", "");
  SetCurrentScreen(s);
  DirtyRects.originX = 500;
  DirtyRects.originY = 300;
  for (auto _ : state) {
    state.PauseTiming();
    ClearDirtyRects(s);
    for (int i = 0; i < 10; i++) AddDirtyRect(s, 40 + i * 90, 30 + i * 70, 64, 48, "bench");
    DirtyRects.presentWhole = 0;
    state.ResumeTiming();
    PresentFrame();
  }
  SetCurrentScreen(nullptr);
  FreeScreen(s);
  ResetDisplay();
}
BENCHMARK(BM_PresentSmallRects)->Unit(benchmark::kMicrosecond);

void BM_PresentFullFrame(benchmark::State& state) {
  OpenDisplay();
  DirtyRects.originX = 500;
  DirtyRects.originY = 300;
  for (auto _ : state) {
    DirtyRects.presentWhole = 1;
    PresentFrame();
  }
  ResetDisplay();
}
BENCHMARK(BM_PresentFullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
