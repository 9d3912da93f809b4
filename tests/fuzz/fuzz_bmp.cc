// libFuzzer target: every BMP reader on one input.
#include "tests/fixtures/decoder_harness.h"

constexpr harness::Kind kFuzzFormat = harness::BMP;

#include "tests/fuzz/fuzz_target.h"
