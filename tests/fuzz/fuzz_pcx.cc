// libFuzzer target: every PCX reader on one input.
#include "tests/fixtures/decoder_harness.h"

constexpr harness::Kind kFuzzFormat = harness::PCX;

#include "tests/fuzz/fuzz_target.h"
