// The main of the benchmark program: the host starts once, headless, as the program starts it
// (the interpreter pumps the host's messages); benchmarks that need the SDL host switch to it
// and back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/host.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setenv("QIRN_VIDEO", "headless", 1);
  if (!HostStart()) {
    std::fprintf(stderr, "the host does not start\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  HostStop();
  return 0;
}
