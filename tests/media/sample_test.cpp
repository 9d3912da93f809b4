// Loading WAV and OGG samples. Inputs are made by sox and oggenc; the expected PCM comes from
// sox (WAV, 8-bit data widened as sox widens it: (v - 128) * 256) and from `oggdec -R -b 16`.
#include <cstring>

#include "tests/fixtures/ogg_pages.h"
#include "tests/media/media_fixture.h"

namespace {

struct Chunk {
  std::string id;
  std::vector<uint8_t> body;
};

std::vector<Chunk> ParseChunks(const std::vector<uint8_t>& wav) {
  std::vector<Chunk> chunks;
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    uint32_t size = U32At(wav, at + 4);
    size_t end = std::min(wav.size(), at + 8 + size);
    chunks.push_back({std::string(wav.begin() + at, wav.begin() + at + 4),
                      std::vector<uint8_t>(wav.begin() + at + 8, wav.begin() + end)});
    at = at + 8 + size + (size & 1);
  }
  return chunks;
}

// A RIFF file of the chunks, each padded to an even size, with the tags in the given case.
std::vector<uint8_t> BuildRiff(const std::vector<Chunk>& chunks, const char* riff = "RIFF", const char* wave = "WAVE") {
  std::vector<uint8_t> b(riff, riff + 4);
  AppendU32(b, 0);
  b.insert(b.end(), wave, wave + 4);
  for (const Chunk& c : chunks) {
    b.insert(b.end(), c.id.begin(), c.id.end());
    AppendU32(b, static_cast<uint32_t>(c.body.size()));
    b.insert(b.end(), c.body.begin(), c.body.end());
    if (c.body.size() & 1) b.push_back(0xEE);
  }
  uint32_t size = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return b;
}

struct SampleTest : MediaFixture {
  Sample s{};
  void TearDown() override {
    FreeSample(&s);
    MediaFixture::TearDown();
  }
};

TEST_F(SampleTest, WavFormatsLoadAsSoxDecodesThem) {
  struct Case {
    const char* format;
    uint32_t storedRate, channels;
  } cases[] = {
      {"-r 44100 -c 2 -b 16", 44100, 2}, {"-r 44100 -c 1 -b 16", 22050, 1}, {"-r 22050 -c 2 -b 16", 22050, 2},
      {"-r 22050 -c 1 -b 16", 11025, 1}, {"-r 11025 -c 2 -b 16", 11025, 2}, {"-r 11025 -c 1 -b 8", 5512, 1},
      {"-r 22050 -c 2 -b 8", 22050, 2},
  };
  SoundOn();
  Options.normalize_sample = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    MakeTone("t.wav", c.format);
    auto expected = SoxPcm("t.wav");
    ASSERT_EQ(LoadWavSample(&s, "T.WAV", SAMPLE_SOUND), 0);
    EXPECT_EQ(s.storedRate, c.storedRate);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(s.bytesPerChannelSample, 2u);
    EXPECT_EQ(s.priority, 100);
    EXPECT_EQ(s.leftVolume, 100);
    EXPECT_EQ(s.rightVolume, 100);
    EXPECT_EQ(s.playCount, 0);
    EXPECT_EQ(s.stream, nullptr);
    // The length is cut to whole units of the mixer's kernel (4 bytes at stored rate 44100 and
    // for 22050 stereo, else 2).
    uint32_t unit = (c.storedRate == 44100 || (c.storedRate == 22050 && c.channels == 2)) ? 4 : 2;
    expected.resize(expected.size() * 2 / unit * unit / 2);
    EXPECT_EQ(SampleValues(s), expected);
    FreeSample(&s);
  }
}

TEST_F(SampleTest, ForeignAndOddChunksAreSkippedWithTheirPad) {
  SoundOn();
  Options.normalize_sample = 0;
  MakeTone("t.wav", "-r 22050 -c 1 -b 16");
  auto expected = SoxPcm("t.wav");
  std::vector<Chunk> chunks = ParseChunks(ReadWholeFile(folder / "t.wav"));
  std::vector<Chunk> rebuilt;
  rebuilt.push_back({"junk", {1, 2, 3}});  // odd size: one pad byte follows
  for (Chunk c : chunks) {
    if (c.id == "fmt ") {
      c.body.resize(18, 0);  // an 18-byte format chunk: 4 bytes after the 14 read
      rebuilt.push_back(c);
      rebuilt.push_back({"LIST", {'I', 'N', 'F', 'O', 'x'}});
    } else if (c.id == "data") {
      rebuilt.push_back(c);
    }
  }
  WriteWholeFile(folder / "odd.wav", BuildRiff(rebuilt, "riff", "wave"));
  ResetGameFolderCache();
  ASSERT_EQ(LoadWavSample(&s, "odd.wav", SAMPLE_MUSIC), 0);
  EXPECT_EQ(s.storedRate, 11025u);
  EXPECT_EQ(s.type, SAMPLE_MUSIC);
  EXPECT_EQ(SampleValues(s), expected);
}

TEST_F(SampleTest, DamagedOrForeignFilesFail) {
  SoundOn();
  MakeTone("pcm.wav", "-r 22050 -c 2 -b 16");
  auto pcm = ParseChunks(ReadWholeFile(folder / "pcm.wav"));
  auto with = [&](auto change) {
    auto chunks = pcm;
    for (Chunk& c : chunks) change(c);
    return BuildRiff(chunks);
  };
  MakeTone("float.wav", "-r 22050 -c 1 -b 32 -e floating-point");
  WriteWholeFile(folder / "three.wav", with([](Chunk& c) {
                   if (c.id == "fmt ") c.body[2] = 3;
                 }));
  WriteWholeFile(folder / "wide.wav", with([](Chunk& c) {  // 24-bit values: block align 6
                   if (c.id == "fmt ") c.body[12] = 6;
                 }));
  WriteWholeFile(folder / "nodata.wav", with([](Chunk& c) {
                   if (c.id == "data") c.id = "dat_";
                 }));
  WriteWholeFile(folder / "nofmt.wav", with([](Chunk& c) {
                   if (c.id == "fmt ") c.id = "fmx ";
                 }));
  WriteWholeFile(folder / "short.wav", with([](Chunk& c) {  // fmt smaller than 14 bytes: skipped
                   if (c.id == "fmt ") c.body.resize(12);
                 }));
  WriteWholeFile(folder / "text.wav", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'});
  WriteWholeFile(folder / "ogg.ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3});
  ResetGameFolderCache();
  for (const char* name : {"float.wav", "three.wav", "wide.wav", "nodata.wav", "nofmt.wav", "short.wav", "text.wav",
                           "ogg.ogg", "missing.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoadWavSample(&s, name, SAMPLE_SOUND), 1);
    EXPECT_EQ(s.stream, nullptr);
    FreeSample(&s);
  }
}

// A data chunk that claims more than the file holds is a cut file: the load fails, with sound
// on (a short read) and off (the claim is checked against the file before it is trusted); a
// claim the file holds exactly, without the pad byte, loads.
TEST_F(SampleTest, DataSizePastTheFileFailsTheLoad) {
  Options.normalize_sample = 0;
  std::vector<int16_t> values = {100, -100, 200, -200};
  auto wav = MakeWav(values, 44100, 2);
  auto past = wav;
  past[40] = 0xF0;  // far more than follows
  past[41] = 0xFF;
  auto oneMore = wav;
  oneMore[40] = 9;  // one byte more than follows
  auto odd = MakeWav({100, -100, 200}, 44100, 1);
  odd.push_back(0x55);  // seven bytes claimed and held, without the pad byte
  odd[40] = 7;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int result;
  } cases[] = {{"far past", past, 1}, {"one byte past", oneMore, 1}, {"odd and whole", odd, 0}};
  for (bool soundOn : {true, false}) {
    ResetMixerState();
    if (soundOn) SoundOn();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (soundOn ? ", sound on" : ", sound off"));
      WriteWholeFile(folder / "cut.wav", c.file);
      ResetGameFolderCache();
      EXPECT_EQ(LoadWavSample(&s, "cut.wav", SAMPLE_SOUND), c.result);
      if (c.result) {
        EXPECT_EQ(s.data, nullptr);
      }
      FreeSample(&s);
    }
  }
}

TEST_F(SampleTest, PeakNormalisation) {
  struct Case {
    std::vector<int16_t> in, out;
  } cases[] = {
      {{16380, -8190, 1, 0}, {32760, -16380, 2, 0}},            // the largest magnitude 16380 doubles
      {{10000, -20000, 5000, -1}, {16380, -32760, 8190, -1}},  // the negative peak wins
      {{0, 0, 0, 0}, {0, 0, 0, 0}},                            // silence stays silence
  };
  SoundOn();
  for (const Case& c : cases) {
    WriteWholeFile(folder / "n.wav", MakeWav(c.in, 44100, 2));
    ResetGameFolderCache();
    ASSERT_EQ(LoadWavSample(&s, "n.wav", SAMPLE_SOUND), 0);
    EXPECT_EQ(SampleValues(s), c.out);
    FreeSample(&s);
  }
}

TEST_F(SampleTest, LongSamplesNormaliseAsShortOnesDo) {
  // Long samples go through a table of the 65536 values: every value as v * 32760 / peak.
  std::vector<int16_t> in(150000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(static_cast<int>(i * 7919 % 40001) - 20000);
  in[77] = -23456;
  std::vector<int16_t> want(in.size());
  for (size_t i = 0; i < in.size(); ++i) want[i] = static_cast<int16_t>(in[i] * 32760 / 23456);
  std::vector<int16_t> got = in;
  NormaliseSampleValues(got.data(), got.size());
  EXPECT_EQ(got, want);
}

TEST_F(SampleTest, WithSoundOffAWavKeepsItsFormatButReadsNoData) {
  WriteWholeFile(folder / "w.wav", MakeWav({1000, 2000, 3000, 4000}, 22050, 1));
  ResetGameFolderCache();
  ASSERT_EQ(IsMixerReady(), 0);
  ASSERT_EQ(LoadWavSample(&s, "w.wav", SAMPLE_SOUND), 0);
  EXPECT_EQ(s.bytes, 8u);
  EXPECT_EQ(s.storedRate, 11025u);
  EXPECT_EQ(SampleValues(s), std::vector<int16_t>(4, 0));
}

TEST_F(SampleTest, OggDecodesLazilyToWhatOggdecGives) {
  struct Case {
    const char* format;
    uint32_t storedRate, channels;
  } cases[] = {{"-r 22050 -c 1 -b 16", 11025, 1}, {"-r 44100 -c 2 -b 16", 44100, 2}};
  for (int run = 0; run < 4; ++run) {  // each file with sound on and off
    const Case& c = cases[run / 2];
    bool soundOn = run % 2 == 0;
    SCOPED_TRACE(std::string(c.format) + (soundOn ? ", sound on" : ", sound off"));
    ResetMixerState();
    if (soundOn) SoundOn();
    MakeTone("t.wav", c.format, 0.3);
    Run("oggenc -Q -o '" + folder / "t.ogg" + "' '" + folder / "t.wav" + "'");
    auto expected = OggdecPcm("t.ogg");
    ResetGameFolderCache();
    ASSERT_EQ(LoadWavSample(&s, "t.ogg", SAMPLE_SOUND), 0);  // not RIFF: tried as OGG
    ASSERT_NE(s.stream, nullptr);
    EXPECT_EQ(s.storedRate, c.storedRate);
    EXPECT_EQ(s.channels, c.channels);
    ASSERT_EQ(s.bytes, expected.size() * 2);
    EXPECT_EQ(SampleValues(s), std::vector<int16_t>(expected.size(), 0));  // undecoded parts are silence
    uint32_t total = 0;
    for (uint32_t got; total < s.bytes && (got = DecodeOggSample(&s, 1000)) > 0;) total += got;
    EXPECT_EQ(total, s.bytes);
    EXPECT_EQ(SampleValues(s), expected);
    EXPECT_EQ(DecodeOggSample(&s, 777), 777u);  // complete: the request comes back
    FreeSample(&s);
    EXPECT_EQ(s.stream, nullptr);
    EXPECT_EQ(s.data, nullptr);
  }
}

TEST_F(SampleTest, OggInAGroupFilePlaysLikeAPlainFile) {
  SoundOn();
  MakeTone("s.wav", "-r 44100 -c 2 -b 16", 0.2);
  Run("oggenc -Q -o '" + folder / "s.ogg" + "' '" + folder / "s.wav" + "'");
  auto expected = OggdecPcm("s.ogg");
  Run("'" + Tool() + "' group pack '" + folder / "snd.grp" + "' 'music/x.ogg=" +
      folder / "s.ogg" + "'");
  Run("rm '" + folder / "s.ogg" + "'");
  ResetGameFolderCache();
  std::snprintf(Options.groupPaths[0], GROUP_PATH_SIZE, "snd.grp");
  Options.groupPathCount = 1;
  InitGroupFiles();
  ASSERT_EQ(LoadWavSample(&s, "music\\X.ogg", SAMPLE_MUSIC), 0);
  EXPECT_EQ(s.storedRate, 44100u);
  DecodeOggSample(&s, s.bytes);
  EXPECT_EQ(SampleValues(s), expected);
}

TEST_F(SampleTest, TruncatedOggFailsAndLeavesNoStream) {
  SoundOn();
  MakeTone("t.wav", "-r 22050 -c 2 -b 16", 0.2);
  Run("oggenc -Q -o '" + folder / "t.ogg" + "' '" + folder / "t.wav" + "'");
  auto bytes = ReadWholeFile(folder / "t.ogg");
  for (size_t keep : {size_t{4}, size_t{60}, bytes.size() / 3}) {
    SCOPED_TRACE(keep);
    WriteWholeFile(folder / "cut.ogg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep));
    ResetGameFolderCache();
    int result = LoadWavSample(&s, "cut.ogg", SAMPLE_SOUND);
    if (result == 0) {
      // Headers whole but pages missing: the length is unknown only when the last page is gone.
      DecodeOggSample(&s, s.bytes);
    } else {
      EXPECT_EQ(s.stream, nullptr);
    }
    FreeSample(&s);
  }
}

// Damage that the decoder lets through, in files whose page checksums are right: a codebook
// that cannot be made (three codes of one bit) fails the decoder's first read and leaves its
// codebooks half made, and the reads that the mixer goes on with then divided by zero; header
// pages that claim 2^62 samples overflowed the length. Such files are refused at load.
TEST_F(SampleTest, DamagedOggsAreRefusedAtLoad) {
  SoundOn();
  struct Case {
    const char* name;
    const char* format;
    std::vector<uint8_t> (*damage)(const std::vector<uint8_t>&);
  } cases[] = {
      {"overfull codebook, stereo", "-r 44100 -c 2 -b 16", OverfullFirstCodebook},
      {"overfull codebook, mono", "-r 22050 -c 1 -b 16", OverfullFirstCodebook},
      {"length past any sample", "-r 44100 -c 2 -b 16",
       [](const std::vector<uint8_t>& ogg) { return HeaderPagesClaiming(ogg, uint64_t{1} << 62); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeTone("t.wav", c.format, 0.3);
    Run("oggenc -Q -o '" + folder / "t.ogg" + "' '" + folder / "t.wav" + "'");
    auto damaged = c.damage(ReadWholeFile(folder / "t.ogg"));
    ASSERT_FALSE(damaged.empty()) << "the file is not laid out as the damage expects";
    WriteWholeFile(folder / "bad.ogg", damaged);
    ResetGameFolderCache();
    int result = LoadWavSample(&s, "bad.ogg", SAMPLE_SOUND);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(s.stream, nullptr);
    if (result == 0) {  // as the mixer would go on
      DecodeOggSample(&s, 4096);
      DecodeOggSample(&s, 4096);
    }
    FreeSample(&s);
  }
}

TEST_F(SampleTest, DamagedFilesNeverReadOutsideTheirBuffers) {
  // Bytes changed at random and files cut short: every load fails or gives a sample that
  // decodes and frees cleanly (AddressSanitizer watches the reads).
  SoundOn();
  MakeTone("w.wav", "-r 22050 -c 2 -b 16", 0.1);
  MakeTone("o.wav", "-r 44100 -c 1 -b 16", 0.2);
  Run("oggenc -Q -o '" + folder / "o.ogg" + "' '" + folder / "o.wav" + "'");
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (const char* name : {"w.wav", "o.ogg"}) {
    const auto original = ReadWholeFile(folder / name);
    for (int round = 0; round < 60; ++round) {
      auto bytes = original;
      int changes = 1 + static_cast<int>(next() % 8);
      for (int i = 0; i < changes; ++i) {
        // Mostly the headers, where the sizes and counts are.
        size_t at = next() % (round % 2 ? bytes.size() : std::min<size_t>(bytes.size(), 200));
        bytes[at] = static_cast<uint8_t>(next());
      }
      if (round % 3 == 0) bytes.resize(next() % bytes.size());
      // OGG pages get their checksums anew, so that the damage reaches the Vorbis decoder.
      WriteWholeFile(folder / "x.bin", MendOggChecksums(bytes.data(), bytes.size()));
      ResetGameFolderCache();
      if (LoadWavSample(&s, "x.bin", SAMPLE_SOUND) == 0) {
        ASSERT_NE(s.data, nullptr);
        DecodeOggSample(&s, s.bytes);
        DecodeOggSample(&s, s.bytes);  // the mixer asks again after a failed read
        EXPECT_EQ(s.bytes % 2, 0u);
      }
      FreeSample(&s);
    }
  }
}

}  // namespace
