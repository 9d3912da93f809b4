// libFuzzer target: the font reader on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::FONT;

#include "tests/fuzz/fuzz_reader_target.h"
