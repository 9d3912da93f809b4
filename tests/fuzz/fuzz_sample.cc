// libFuzzer target: the sample reader on one input.
#include "tests/fixtures/reader_harness.h"

constexpr harness::ReaderKind kFuzzReader = harness::SAMPLE;

#include "tests/fuzz/fuzz_reader_target.h"

// libvorbisfile (1.3.7) loses the few bytes of a link's serial-number list when an open fails
// while it looks for the links of a damaged file; it is not ours to mend, and the loss is a
// few bytes per refused file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }
