// libFuzzer target: every JPEG reader on one input.
#include "tests/fixtures/decoder_harness.h"

constexpr harness::Kind kFuzzFormat = harness::JPEG;

#include "tests/fuzz/fuzz_target.h"
