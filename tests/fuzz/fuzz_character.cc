// libFuzzer target: the character reader on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::CHARACTER;

#include "tests/fuzz/fuzz_reader_target.h"
