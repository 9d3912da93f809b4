// libFuzzer target: every FLIC reader on one input.
#include "tests/fixtures/decoder_harness.h"

constexpr harness::Kind kFuzzFormat = harness::FLIC;

#include "tests/fuzz/fuzz_target.h"
