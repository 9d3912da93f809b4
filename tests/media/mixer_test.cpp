// The mixer's channels, priorities and kernels. Expected output is worked from the mixing rule:
// each contribution is value * volume / divisor (truncated), added with 16-bit wrap-around.
#include <cstring>

#include "core/input.h"
#include "platform/host/audio.h"
#include "platform/host/host.h"
#include "tests/media/media_fixture.h"

namespace {

struct MixerTest : MediaFixture {
  std::vector<Sample> samples;
  void TearDown() override {
    for (Sample& s : samples) FreeSample(&s);
    MediaFixture::TearDown();
  }
  // A sample of the given values held in memory (as a load leaves it).
  Sample Make(const std::vector<int16_t>& values, uint32_t storedRate, uint32_t channels, int32_t priority = 100) {
    Sample s{};
    s.bytes = static_cast<uint32_t>(values.size() * 2);
    s.data = static_cast<uint8_t*>(std::malloc(s.bytes + 2));
    std::memcpy(s.data, values.data(), s.bytes);
    s.storedRate = storedRate;
    s.channels = channels;
    s.bytesPerChannelSample = 2;
    s.priority = priority;
    s.leftVolume = s.rightVolume = 100;
    s.type = SAMPLE_SOUND;
    return s;
  }
  std::vector<int16_t> Mix(size_t frames) {
    std::vector<int16_t> out(frames * 2, 0x5555);
    LockMixerChannels();
    MixChannels(reinterpret_cast<uint8_t*>(out.data()), static_cast<uint32_t>(out.size() * 2));
    UnlockMixerChannels();
    return out;
  }
};

int16_t C(int v, int volume, int divisor) { return static_cast<int16_t>(v * volume / divisor); }

TEST_F(MixerTest, KernelsByStoredRate) {
  Options.normalize_sample = 0;
  SoundOn();
  const std::vector<int16_t> in = {1000, -2001, 3003, -4005};
  struct Case {
    uint32_t rate, channels;
    std::vector<int16_t> out;  // at left 50, right 30 (sound_volume 100), divisor 100
  } cases[] = {
      {44100, 2, {C(1000, 50, 100), C(-2001, 30, 100), C(3003, 50, 100), C(-4005, 30, 100)}},
      {44100, 1, {C(1000, 50, 100), C(-2001, 30, 100), C(3003, 50, 100), C(-4005, 30, 100)}},
      {22050, 2, {500, -600, 500, -600, 1501, -1201, 1501, -1201}},
      {22050, 1, {500, 300, -1000, -600, 1501, 900, -2002, -1201}},
      {11025, 1, {500, 300, 500, 300, -1000, -600, -1000, -600, 1501, 900, 1501, 900, -2002, -1201, -2002, -1201}},
      {11025, 2, {500, 300, 500, 300, -1000, -600, -1000, -600, 1501, 900, 1501, 900, -2002, -1201, -2002, -1201}},
      {8000, 1, {0, 0, 0, 0}},  // no kernel: silence of its length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate * 10 + c.channels);
    Sample s = Make(in, c.rate, c.channels);
    s.leftVolume = 50;
    s.rightVolume = 30;
    int32_t slot = 99;
    ASSERT_EQ(StartSample(&s, &slot), 0);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(s.playCount, 1);
    std::vector<int16_t> out = Mix(c.out.size() / 2 + 2);
    std::vector<int16_t> expected = c.out;
    expected.insert(expected.end(), 4, 0);  // the sample ended: the rest stays silent
    EXPECT_EQ(out, expected);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(s.playCount, 0);
    EXPECT_EQ(GetActiveChannelCount(), 0);
    FreeSample(&s);
  }
}

TEST_F(MixerTest, VolumesTypesAndDivisor) {
  SysVar.music_volume = 50;
  SysVar.sound_volume = 150;  // beyond 100: clamped, so no contribution leaves its range
  SysVar.tell_volume = 20;
  Options.normalize_sample = 1;
  SoundOn();
  struct Case {
    int32_t type, left, right;
    int16_t outLeft, outRight;
  } cases[] = {
      {SAMPLE_MUSIC, 100, 100, C(32000, 50, 800), C(-32000, 50, 800)},
      {SAMPLE_TELL, 100, 50, C(32000, 20, 800), C(-32000, 10, 800)},
      {SAMPLE_SOUND, 100, 100, C(32000, 100, 800), C(-32000, 100, 800)},
      {SAMPLE_FIXED, 40, 200, C(32000, 40, 800), C(-32000, 100, 800)},
      {7, 100, -5, C(32000, 100, 800), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Sample s = Make({32000, -32000}, 44100, 2);
    s.type = c.type;
    s.leftVolume = c.left;
    s.rightVolume = c.right;
    StartSample(&s, nullptr);
    EXPECT_EQ(Mix(1), std::vector<int16_t>({c.outLeft, c.outRight}));
    FreeSample(&s);
  }
}

TEST_F(MixerTest, FullVolumeWithoutNormalisationCopiesAndWrapsWithoutClipping) {
  Options.normalize_sample = 0;
  SoundOn();
  Sample a = Make({30000, -30000, 7, -7}, 44100, 2);
  Sample b = Make({30000, -30000, 1, 1}, 44100, 2);
  StartSample(&a, nullptr);
  EXPECT_EQ(Mix(2), std::vector<int16_t>({30000, -30000, 7, -7}));
  StartSample(&a, nullptr);
  StartSample(&b, nullptr);
  EXPECT_EQ(Mix(2), std::vector<int16_t>({static_cast<int16_t>(60000 - 65536), static_cast<int16_t>(65536 - 60000), 8, -6}));
  FreeSample(&a);
  FreeSample(&b);
}

TEST_F(MixerTest, LoopingWrapsAndAnExactFillEnds) {
  Options.normalize_sample = 0;
  SoundOn();
  Sample loop = Make({1, 2, 3, 4, 5, 6}, 44100, 2);
  loop.loop = 1;
  int32_t slot = -1;
  StartSample(&loop, &slot);
  EXPECT_EQ(Mix(4), std::vector<int16_t>({1, 2, 3, 4, 5, 6, 1, 2}));
  EXPECT_EQ(GetMixerChannel(0)->position, 4u);
  EXPECT_EQ(Mix(2), std::vector<int16_t>({3, 4, 5, 6}));
  EXPECT_EQ(GetMixerChannel(0)->position, 0u);  // wrapped at the length
  EXPECT_EQ(slot, 0);
  SetSampleLoop(&loop, 0);
  EXPECT_EQ(Mix(3), std::vector<int16_t>({1, 2, 3, 4, 5, 6}));  // exactly the rest: ends in this refill
  EXPECT_EQ(slot, -1);
  FreeSample(&loop);
}

TEST_F(MixerTest, PrioritiesChooseTheChannel) {
  SoundOn();
  std::vector<Sample> s;
  for (int i = 0; i < 9; ++i) s.push_back(Make({1, 1}, 44100, 2, 100));
  int32_t slots[9];
  for (int i = 0; i < 8; ++i) EXPECT_EQ(StartSample(&s[i], &slots[i]), i);
  // Nine at priority 100: the ninth takes channel 0, the first of equal priority.
  EXPECT_EQ(StartSample(&s[8], &slots[8]), 0);
  EXPECT_EQ(slots[0], -1);
  EXPECT_EQ(s[0].playCount, 0);
  EXPECT_EQ(slots[8], 0);
  EXPECT_EQ(GetActiveChannelCount(), 8);
  for (Sample& x : s) FreeSample(&x);

  ResetMixerState();
  TempFolder logs;
  std::string log = StartLogCapture(logs, 5);
  SoundOn();
  s.clear();
  for (int i = 0; i < 8; ++i) s.push_back(Make({1, 1}, 44100, 2, 50));
  for (int i = 0; i < 8; ++i) StartSample(&s[i], &slots[i]);
  Sample p60 = Make({1, 1}, 44100, 2, 60), p50 = Make({1, 1}, 44100, 2, 50), p10 = Make({1, 1}, 44100, 2, 10);
  int32_t slot = 5;
  EXPECT_EQ(StartSample(&p60, &slot), -1);
  EXPECT_EQ(slot, 5);  // a refused sample touches nothing
  EXPECT_NE(ReadLog(log).find("Cannot start sample (type=2,priority=60).\n"), std::string::npos);
  EXPECT_EQ(StartSample(&p50, &slot), 0);
  EXPECT_EQ(StartSample(&p10, &slot), 0);  // channel 0 holds the first of the largest number
  // All channels at priority 0 or less: nothing can be preempted, even by priority 0.
  ResetMixerState();
  SoundOn();
  for (int i = 0; i < 8; ++i) {
    s[i].priority = 0;
    StartSample(&s[i], &slots[i]);
  }
  Sample p0 = Make({1, 1}, 44100, 2, 0);
  EXPECT_EQ(StartSample(&p0, &slot), -1);
  for (Sample* x : {&p60, &p50, &p10, &p0}) FreeSample(x);
  for (Sample& x : s) FreeSample(&x);
  ClearLogHandle();
}

TEST_F(MixerTest, WithoutSoundNothingStartsAndStopIgnoresBadChannels) {
  Sample s = Make({1, 1}, 44100, 2);
  int32_t slot = 3;
  EXPECT_EQ(StartSample(&s, &slot), -1);
  EXPECT_EQ(slot, 3);
  EXPECT_EQ(s.playCount, 0);
  SoundOn();
  StopChannel(-1);
  StopChannel(8);
  StopChannel(2);
  EXPECT_EQ(StartSample(&s, &slot), 0);
  StopChannel(0);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(s.playCount, 0);
  StopChannel(0);  // inactive: the count stays
  EXPECT_EQ(s.playCount, 0);
  FreeSample(&s);
}

TEST_F(MixerTest, OggSamplesDecodeAsTheyAreMixed) {
  Options.normalize_sample = 0;
  SoundOn();
  MakeTone("t.wav", "-r 44100 -c 2 -b 16", 0.3);
  Run("oggenc -Q -o '" + folder / "t.ogg" + "' '" + folder / "t.wav" + "'");
  auto expected = OggdecPcm("t.ogg");
  ResetGameFolderCache();
  Sample s{};
  ASSERT_EQ(LoadWavSample(&s, "t.ogg", SAMPLE_FIXED), 0);
  s.leftVolume = s.rightVolume = 100;
  StartSample(&s, nullptr);
  std::vector<int16_t> out;
  while (GetActiveChannelCount() > 0 && out.size() < expected.size() * 2) {
    auto part = Mix(1000);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(expected.size());
  EXPECT_EQ(out, expected);  // at full fixed volume and divisor 100 the mix is the decoded PCM
  FreeSample(&s);
}

TEST_F(MixerTest, DeviceErrorTexts) {
  TempFolder logs;
  std::string log = StartLogCapture(logs, 5);
  ReportDirectSoundError("Stop", 0, 0);
  ReportDirectSoundError("GetSoundBufPos:", 0x88780096, 0);
  ReportDirectSoundError("x", 0x1234, 0);
  std::string text = ReadLog(log);
  EXPECT_NE(text.find("Stop (OK).\n"), std::string::npos);
  EXPECT_NE(text.find("GetSoundBufPos: (buffer lost).\n"), std::string::npos);
  EXPECT_NE(text.find("x (unknown error- 1234).\n"), std::string::npos);
  ClearLogHandle();
}

// The headless device and the sound thread: ticks every 50 virtual milliseconds mix what the
// cursor has passed, starting half a buffer ahead of it.
TEST_F(MixerTest, SoundThreadRefillsHalfABufferAheadAndRecoversALostBuffer) {
  setenv("QIRN_VIDEO", "headless", 1);
  ResetHost();
  ASSERT_TRUE(HostIsHeadless());
  Options.normalize_sample = 0;
  ASSERT_EQ(InitDirectSound(), 1);
  InitMixer();
  HostSleep(1);  // the first tick: cursor 0, so mixing starts at the buffer's middle
  EXPECT_EQ(GetMixerWritePosition(), 0);
  Sample s = Make(std::vector<int16_t>(4, 1000), 44100, 2);
  s.loop = 1;
  StartSample(&s, nullptr);
  HostSleep(50);  // cursor at 8820: the bytes 0..8816 are mixed
  EXPECT_EQ(GetMixerWritePosition(), 8816);
  uint8_t *a, *b;
  uint32_t la, lb;
  LockMixerChannels();
  ASSERT_EQ(LockSoundBuffer(0, SOUND_BUFFER_BYTES, &a, &la, &b, &lb), 1);
  const int16_t* ring = reinterpret_cast<const int16_t*>(a);
  EXPECT_EQ(ring[0], 1000);
  EXPECT_EQ(ring[8816 / 2 - 1], 1000);
  EXPECT_EQ(ring[8816 / 2], 0);
  UnlockSoundBuffer();
  UnlockMixerChannels();
  HostAudioSimulateLoss();
  HostSleep(50);  // lost: restored, cleared, placed anew half a buffer ahead of the cursor 17640
  EXPECT_EQ(GetMixerWritePosition(), 17632);
  LockMixerChannels();
  ASSERT_EQ(LockSoundBuffer(0, SOUND_BUFFER_BYTES, &a, &la, &b, &lb), 1);
  ring = reinterpret_cast<const int16_t*>(a);
  EXPECT_EQ(ring[0], 0);                  // cleared
  EXPECT_EQ(ring[(17632 + 16384) % 32768 / 2], 1000);  // mixed from half a buffer ahead
  UnlockSoundBuffer();
  UnlockMixerChannels();
  CloseDirectSound();
  FreeSample(&s);
}

}  // namespace

namespace {

// A fatal end while the sound thread runs still ends the program with its exit status: the
// thread is stopped and joined on the way out.
TEST(MixerDeathTest, FatalWhileTheSoundThreadRunsExitsWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QIRN_VIDEO", "headless", 1);
        ResetHost();
        InitDirectSound();
        InitMixer();
        HostSleep(120);
        Fatal("stop here\n");
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
