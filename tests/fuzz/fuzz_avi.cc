// libFuzzer target: every AVI reader on one input.
#include "tests/fixtures/decoder_harness.h"

constexpr harness::Kind kFuzzFormat = harness::AVI;

#include "tests/fuzz/fuzz_target.h"
