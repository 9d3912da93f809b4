// libFuzzer target: the database reader and writer on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::DATABASE;

#include "tests/fuzz/fuzz_reader_target.h"
