// libFuzzer target: the old-format screen reader on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::OLD_SCREEN;

#include "tests/fuzz/fuzz_reader_target.h"
