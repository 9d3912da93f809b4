// libFuzzer target: a told text item and a dialog script with its definition on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::TELL;

#include "tests/fuzz/fuzz_reader_target.h"
