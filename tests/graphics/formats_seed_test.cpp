// A short, bounded run of the decoder harness over the seed corpus of the fuzz targets: each
// seed whole, cut at many lengths and with single bits flipped, in every display depth. The
// sanitizers of the test build catch any read or write outside a buffer.
#include <dirent.h>

#include <algorithm>
#include <string>

#include "formats_fixture.h"
#include "tests/fixtures/decoder_harness.h"

namespace {

using fmt::Bytes;

std::vector<std::string> SeedFiles(const std::string& kind) {
  std::string dir = std::string(QIRN_SOURCE_DIR) + "/tests/fuzz/seeds/" + kind;
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Variants of a seed: itself, truncations, and bit flips (the header bytes all, the rest spread).
std::vector<Bytes> Variants(const Bytes& seed) {
  std::vector<Bytes> out = {seed};
  size_t n = seed.size();
  for (size_t cut : {size_t{0}, size_t{1}, size_t{4}, size_t{15}, size_t{16}, size_t{54}, size_t{127}, size_t{128},
                     size_t{150}, n / 3, n / 2, n - 1})
    if (cut < n) out.emplace_back(seed.begin(), seed.begin() + cut);
  for (size_t at = 0; at < n; at += (at < 160 ? 1 : 37)) {
    Bytes flipped = seed;
    flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
    out.push_back(flipped);
    Bytes high = seed;
    high[at] = 0xFF;
    out.push_back(high);
  }
  return out;
}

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
