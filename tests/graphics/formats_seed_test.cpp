// A short, bounded run of the decoder harness over the seed corpus of the fuzz targets: each
// seed whole, cut at many lengths and with single bits flipped, in every display depth. The
// sanitizers of the test build catch any read or write outside a buffer.
#include <dirent.h>

#include <algorithm>
#include <string>

#include "formats_fixture.h"
#include "tests/fixtures/decoder_harness.h"
#include "tests/fixtures/seed_variants.h"

namespace {

using fmt::Bytes;

std::vector<std::string> SeedFiles(const std::string& kind) { return ListSeedFiles(kind); }

// Variants of a seed: itself, truncations, and bit flips (the header bytes all, the rest spread).
std::vector<Bytes> Variants(const Bytes& seed) { return DamagedVariants(seed, {0, 1, 4, 15, 16, 54, 127, 128, 150}, 160, 37); }

struct SeedCorpusTest : fmt::FormatsTest {};

TEST_F(SeedCorpusTest, DamagedSeedsOnlyEverFail) {
  Options.loglevel = 0;  // keep the log small
  for (int kind = 0; kind < harness::KIND_COUNT; kind++) {
    auto seeds = SeedFiles(harness::kKindNames[kind]);
    ASSERT_FALSE(seeds.empty()) << harness::kKindNames[kind];
    for (const std::string& path : seeds) {
      SCOPED_TRACE(path);
      auto variants = Variants(ReadWholeFile(path));
      for (int bits : {8, 16, 32}) {
        harness::UseDepth(bits);
        for (const Bytes& v : variants) harness::RunDecoder(kind, v.data(), v.size());
      }
    }
  }
  // The seeds themselves load: the corpus stays a corpus of valid files.
  harness::UseDepth(32);
  for (const std::string& path : SeedFiles("bmp")) {
    Picture p;
    harness::WriteInput(ReadWholeFile(path).data(), ReadWholeFile(path).size());
    EXPECT_EQ(LoadPictureFile(&p, harness::kInput), 0) << path;
  }
}

}  // namespace
