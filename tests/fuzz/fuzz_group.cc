// libFuzzer target: the group reader on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::GROUP;

#include "tests/fuzz/fuzz_reader_target.h"
