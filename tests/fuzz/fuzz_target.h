// The body of every decoder's libFuzzer target: the including file names its format first
// (`constexpr harness::Kind kFuzzFormat = ...;`). The first byte picks the display depth.
#pragma once
#include <unistd.h>

#include <cstdlib>

#include "tests/fixtures/decoder_harness.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  EnterFuzzFolder(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int depth = 0;
  int bits = size > 0 ? (data[0] % 3 == 0 ? 8 : data[0] % 3 == 1 ? 16 : 32) : 16;
  if (bits != depth) {
    harness::UseDepth(bits);
    depth = bits;
  }
  harness::RunDecoder(kFuzzFormat, data, size);
  return 0;
}
