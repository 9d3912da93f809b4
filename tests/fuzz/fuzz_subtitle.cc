// libFuzzer target: a film's subtitle text on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::SUBTITLE;

#include "tests/fuzz/fuzz_reader_target.h"
