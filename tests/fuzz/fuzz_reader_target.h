// The body of every reader's libFuzzer target: the including file names its reader first
// (`constexpr harness::ReaderKind kFuzzReader = ...;`). With QIRN_FUZZ_SEEDS=DIR in the
// environment the target writes the seeds the engine's writers make into DIR and ends.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/host/host.h"
#include "tests/fixtures/reader_harness.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* seedFolder = std::getenv("QIRN_FUZZ_SEEDS");
  std::string seedPath;
  if (seedFolder) seedPath = seedFolder[0] == '/' ? seedFolder : StartFolder() + "/" + seedFolder;
  EnterFuzzFolder(argc, argv);
  setenv("QIRN_VIDEO", "headless", 0);
  if (!HostStart()) std::abort();
  harness::UseDepth(16);
  Options.loglevel = 0;
  if (seedFolder) {
    mkdir(seedPath.c_str(), 0755);
    int n = 0;
    for (const harness::Bytes& seed : harness::MakeSeeds(kFuzzReader)) {
      std::string name = seedPath + "/made" + std::to_string(n++);
      if (!harness::WriteFileBytes(name.c_str(), seed.data(), seed.size())) std::abort();
    }
    std::printf("%d seeds written to %s\n", n, seedPath.c_str());
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness::RunReader(kFuzzReader, data, size);
  return 0;
}
