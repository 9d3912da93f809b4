// The cost of a log call that its level turns off, against a plain call of an empty function;
// and the CPU time the pacing wait costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/options.h"
#include "platform/host/host.h"
#include "platform/os_services.h"

namespace {

__attribute__((noinline)) void EmptyCall(int level, const char* format, int value) {
  benchmark::DoNotOptimize(level);
  benchmark::DoNotOptimize(format);
  benchmark::DoNotOptimize(value);
}

double NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

void BM_DisabledLog(benchmark::State& state) {
  ResetOptions();  // loglevel 1: level 5 is off
  constexpr int kCalls = 1000;
  double logNs = 0, callNs = 0;
  for (auto _ : state) {
    double t0 = NowNs();
    for (int i = 0; i < kCalls; ++i) Log(LOG_DEBUG, "set mouse x=%d\n", i);
    double t1 = NowNs();
    for (int i = 0; i < kCalls; ++i) EmptyCall(LOG_DEBUG, "set mouse x=%d\n", i);
    double t2 = NowNs();
    logNs += t1 - t0;
    callNs += t2 - t1;
  }
  state.counters["ns_per_log"] = logNs / (state.iterations() * kCalls);
  state.counters["vs_empty_call"] = callNs / logNs;  // the empty call's time over the log call's
}
BENCHMARK(BM_DisabledLog);

// CPU time per second of wall time while frames are paced (1.0 would be a pure spin), on the
// real clock of the SDL host (its offscreen driver, asked for, opens nothing); and how late
// the waits end: the largest gap between the ends of two waits beyond one period.
void BM_PacingCpuUse(benchmark::State& state) {
  setenv("QIRN_VIDEO", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ResetHost();
  if (!HostStart()) {
    state.SkipWithError("the SDL host does not start");
    setenv("QIRN_VIDEO", "headless", 1);
    HostStart();
    return;
  }
  ResetOptions();
  ResetFrameLoop();
  double cpuFraction = 0;
  int64_t latest = 0;
  const int64_t period = GetPerfFrequency() / 25;
  for (auto _ : state) {
    FrameLoop.FrameClock = GetPerfCounter();
    timespec c0, c1, w0, w1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    clock_gettime(CLOCK_MONOTONIC, &w0);
    for (int i = 0; i < 25; ++i) {
      const int64_t before = FrameLoop.FrameClock;
      FrameTick();
      if (FrameLoop.FrameClock - before - period > latest) latest = FrameLoop.FrameClock - before - period;
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    clock_gettime(CLOCK_MONOTONIC, &w1);
    double cpu = (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) / 1e9;
    double wall = (w1.tv_sec - w0.tv_sec) + (w1.tv_nsec - w0.tv_nsec) / 1e9;
    cpuFraction = cpu / wall;
  }
  state.counters["cpu_per_wall"] = cpuFraction;
  state.counters["late_ms_max"] = static_cast<double>(latest) * 1000 / GetPerfFrequency();
  unsetenv("SDL_VIDEODRIVER");
  setenv("QIRN_VIDEO", "headless", 1);
  ResetHost();  // back to the headless host the program started with
}
BENCHMARK(BM_PacingCpuUse)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
