// libFuzzer target: the sample reader on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::SAMPLE;

#include "tests/fuzz/fuzz_reader_target.h"
