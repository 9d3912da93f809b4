// A short, bounded run of the reader harness over the seeds of the readers' fuzz targets (the
// seeds the engine's writers make and the few committed under tests/fuzz/seeds/<kind>/): each
// seed whole, cut at many lengths and with single bytes damaged. The sanitizers of the test
// build catch any read or write outside a buffer; the harness stops on a broken promise.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>

#include "data/database.h"
#include "tests/fixtures/reader_harness.h"
#include "tests/fixtures/seed_variants.h"
#include "tests/fixtures/temp_folder.h"

namespace {

using harness::Bytes;

std::vector<Bytes> Seeds(int kind) {
  std::vector<Bytes> seeds = harness::MakeSeeds(kind);
  for (const std::string& f : ListSeedFiles(harness::kReaderNames[kind])) seeds.push_back(ReadWholeFile(f));
  return seeds;
}

// Variants of a seed: itself, truncations, and damaged bytes (the first 96 all, then spread).
std::vector<Bytes> Variants(const Bytes& seed) {
  return DamagedVariants(seed, {0, 1, 4, 19, 20, 44, 59, 93, 128}, 96, 1 + seed.size() / 48);
}

struct SeedCorpusTest : ::testing::TestWithParam<int> {
  TempFolder folder;
  void SetUp() override {
    folder.Enter();
    ResetGameFolderCache();
    harness::UseDepth(16);
    Options.loglevel = 0;  // keep the log small
    ClearErrorRing();
  }
  void TearDown() override {
    ResetCharacterState();
    ResetScenes();
    ResetFontState();
    FreeGroupFiles();
    ResetMixerState();
    ResetGameFolderCache();
  }
};

TEST_P(SeedCorpusTest, DamagedSeedsOnlyEverFail) {
  const int kind = GetParam();
  auto seeds = Seeds(kind);
  ASSERT_FALSE(seeds.empty());
  for (size_t i = 0; i < seeds.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(seeds[i].empty());
    // Every variant on the 16-bit display; the pictures of fonts and characters also on the
    // 8- and 32-bit ones, whole and cut.
    auto variants = Variants(seeds[i]);
    bool depths = kind == harness::FONT || kind == harness::CHARACTER;
    for (int bits : {16, 8, 32}) {
      if (bits != 16 && !depths) break;
      harness::UseDepth(bits);
      Options.loglevel = 0;
      size_t count = bits == 16 ? variants.size() : std::min<size_t>(variants.size(), 13);
      for (size_t v = 0; v < count; v++) harness::RunReader(kind, variants[v].data(), variants[v].size());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, SeedCorpusTest, ::testing::Range(0, static_cast<int>(harness::READER_KIND_COUNT)),
                         [](const ::testing::TestParamInfo<int>& info) { return harness::kReaderNames[info.param]; });

struct SoundSeedsTest : SeedCorpusTest {};

// The seeds themselves read: the corpus stays a corpus of sound files, so the fuzzing starts
// from the readers' main paths.
TEST_F(SoundSeedsTest, TheSeedsAreSoundFiles) {
  for (const Bytes& s : Seeds(harness::DATABASE)) {
    harness::WriteFileBytes("sound.adb", s.data(), s.size());
    DbFile* db = OpenDbFile("sound.adb", 4, 0, DB_OPEN_READ_ONLY | DB_OPEN_DAMAGE_FAILS);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->count, 3u);
    DiscardDbFile(&db);
  }
  for (const Bytes& s : Seeds(harness::GROUP)) {
    harness::WriteFileBytes("sound.grp", s.data(), s.size());
    Options.groupPathCount = 1;
    std::snprintf(Options.groupPaths[0], GROUP_PATH_SIZE, "%s", "sound.grp");
    InitGroupFiles();
    EXPECT_GE(GetGroupMemberCount(), 2);
    FreeGroupFiles();
    Options.groupPathCount = 0;
  }
  for (const Bytes& s : Seeds(harness::CHARACTER)) {
    harness::WriteFileBytes("sound.chr", s.data(), s.size());
    EXPECT_EQ(LoadCharacter("sound.chr"), 0);
    ResetCharacterState();
  }
  int oggs = 0;
  for (const Bytes& s : Seeds(harness::SAMPLE)) {
    harness::WriteFileBytes("sound.snd", s.data(), s.size());
    Sample sample{};
    EXPECT_EQ(LoadWavSample(&sample, "sound.snd", SAMPLE_SOUND), 0);
    oggs += sample.stream != nullptr;
    FreeSample(&sample);
  }
  EXPECT_GE(oggs, 1);  // the committed OGG seed
  for (const Bytes& s : Seeds(harness::FONT)) {
    harness::WriteFileBytes("sound.bmp", s.data() + 5 + s[4], s.size() - 5 - s[4]);
    LoadFont(3, "sound.bmp", s[2], s[3], s[0], s[1], 0x00FF00FF);
    ASSERT_NE(GetFontGlyph(3, 64), nullptr);
    EXPECT_NE(GetFontGlyph(3, 64)->pixels, nullptr);
  }
}

}  // namespace
