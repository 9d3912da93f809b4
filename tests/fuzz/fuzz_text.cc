// libFuzzer target: the configuration file and the named constants of a text on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::TEXT;

#include "tests/fuzz/fuzz_reader_target.h"
