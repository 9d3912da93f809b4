// The mixer's refill with eight channels per kernel, with and without OGG decoding, in
// nanoseconds per output frame (cpu_percent: the share of one core that 44100 frames a second
// cost); and the peak normalisation of a loaded WAV in MB/s against memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "core/input.h"
#include "core/options.h"
#include "data/files.h"
#include "media/mixer.h"
#include "media/sample.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t REFILL_BYTES = 8816;  // one 50 ms tick of the sound thread
constexpr int FRAMES_PER_REFILL = REFILL_BYTES / 4;

double MemcpySeconds(size_t bytes, int repeats) {
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / repeats;
}

Sample ToneSample(uint32_t storedRate, uint32_t channels, uint32_t bytes) {
  Sample s{};
  s.bytes = bytes;
  s.data = static_cast<uint8_t*>(std::malloc(bytes));
  int16_t* v = reinterpret_cast<int16_t*>(s.data);
  for (uint32_t i = 0; i < bytes / 2; ++i) v[i] = static_cast<int16_t>((i * 7919u) % 50000u) - 25000;
  s.storedRate = storedRate;
  s.channels = channels;
  s.bytesPerChannelSample = 2;
  s.priority = 100;
  s.leftVolume = 90;
  s.rightVolume = 60;
  s.type = SAMPLE_SOUND;
  s.loop = 1;
  return s;
}

void Counters(benchmark::State& state, double seconds) {
  double perFrame = seconds / static_cast<double>(state.iterations()) / FRAMES_PER_REFILL * 1e9;
  state.counters["ns_per_frame"] = perFrame;
  state.counters["cpu_percent"] = perFrame * 44100 / 1e9 * 100;
  // The baseline: copying the bytes that eight channels read and the refill writes.
  double copy = MemcpySeconds(REFILL_BYTES * 9, 2000);
  state.counters["vs_memcpy"] = copy / (seconds / static_cast<double>(state.iterations()));
}

// Eight looping channels of one kernel.
void BM_MixChannels(benchmark::State& state) {
  // Stored rate and channels: the stereo kernel, the doubling stereo kernel, the mono kernel
  // and the doubling mono kernel.
  static const uint32_t kKernels[4][2] = {{44100, 2}, {22050, 2}, {22050, 1}, {11025, 1}};
  uint32_t rate = kKernels[state.range(0)][0], channels = kKernels[state.range(0)][1];
  Options.normalize_sample = 1;
  ResetMixerState();
  InitMixer();
  std::vector<Sample> samples;
  for (int i = 0; i < MIXER_CHANNELS; ++i) samples.push_back(ToneSample(rate, channels, 176400 + 64 * i));
  for (Sample& s : samples) StartSample(&s, nullptr);
  std::vector<uint8_t> out(REFILL_BYTES);
  auto start = Clock::now();
  for (auto _ : state) {
    LockMixerChannels();
    MixChannels(out.data(), REFILL_BYTES);
    UnlockMixerChannels();
    benchmark::DoNotOptimize(out.data());
  }
  Counters(state, std::chrono::duration<double>(Clock::now() - start).count());
  ResetMixerState();
  for (Sample& s : samples) FreeSample(&s);
}
BENCHMARK(BM_MixChannels)->DenseRange(0, 3)->ArgName("kernel");

// vorbisfile alone decoding the same bytes from eight streams of the file: the reference.
double VorbisfileSeconds(const char* path, int repeats) {
  OggVorbis_File vf[MIXER_CHANNELS];
  for (auto& f : vf)
    if (ov_fopen(path, &f) != 0) return 0;
  std::vector<char> buffer(REFILL_BYTES);
  double seconds = 0;
  for (int r = 0; r < repeats; ++r) {
    auto start = Clock::now();
    for (auto& f : vf) {
      int bitstream = 0;
      for (uint32_t got = 0; got < REFILL_BYTES;) {
        long n = ov_read(&f, buffer.data() + got, static_cast<int>(REFILL_BYTES - got), 0, 2, 1, &bitstream);
        if (n <= 0) {
          ov_raw_seek(&f, 0);
          continue;
        }
        got += static_cast<uint32_t>(n);
      }
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(buffer.data());
  }
  for (auto& f : vf) ov_clear(&f);
  return seconds / repeats;
}

// Eight OGG channels decoding as they mix (44100 Hz stereo); each sample is loaded again, out of
// the timing, once it is decoded whole. vs_vorbisfile: vorbisfile's own decoding of the same
// bytes against ours, decoding and mixing.
void BM_MixChannelsOgg(benchmark::State& state) {
  char folder[] = "/tmp/qirn-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  std::string dir = folder;
  std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + dir + "/t.wav' synth 20 sine 300-900 sine 437 vol 0.3 && oggenc -Q -o '" +
                    dir + "/t.ogg' '" + dir + "/t.wav'";
  if (std::system(cmd.c_str()) != 0) {
    state.SkipWithError("sox or oggenc failed");
    return;
  }
  char saved[4096];
  if (!getcwd(saved, sizeof saved) || chdir(folder) != 0) return;
  ResetGameFolderCache();
  ResetMixerState();
  InitMixer();
  std::vector<Sample> samples(MIXER_CHANNELS);
  auto load = [&](Sample& s) {
    LoadWavSample(&s, "t.ogg", SAMPLE_SOUND);
    StartSample(&s, nullptr);
  };
  for (Sample& s : samples) load(s);
  std::vector<uint8_t> out(REFILL_BYTES);
  double seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    LockMixerChannels();
    MixChannels(out.data(), REFILL_BYTES);
    UnlockMixerChannels();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(out.data());
    if (GetActiveChannelCount() < MIXER_CHANNELS) {
      state.PauseTiming();
      for (Sample& s : samples)
        if (ReadPlayCount(&s) == 0) {
          FreeSample(&s);
          load(s);
        }
      state.ResumeTiming();
    }
  }
  Counters(state, seconds);
  state.counters["vs_vorbisfile"] = VorbisfileSeconds("t.ogg", 300) / (seconds / static_cast<double>(state.iterations()));
  ResetMixerState();
  for (Sample& s : samples) FreeSample(&s);
  if (chdir(saved) != 0) return;
  std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_MixChannelsOgg)->Unit(benchmark::kMicrosecond);

// The normalisation of a loaded sample: find the peak, then scale every value.
void BM_NormaliseSample(benchmark::State& state) {
  const size_t bytes = 4 << 20;
  std::vector<int16_t> source(bytes / 2), work(bytes / 2);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<int16_t>((i * 7919u) % 30000u) - 15000;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), source.data(), bytes);
    state.ResumeTiming();
    auto start = Clock::now();
    NormaliseSampleValues(work.data(), work.size());
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(work.data());
  }
  double ours = seconds / static_cast<double>(state.iterations());
  state.counters["MB_per_s"] = bytes / ours / 1e6;
  state.counters["vs_memcpy"] = MemcpySeconds(bytes, 50) / ours;
}
BENCHMARK(BM_NormaliseSample)->Unit(benchmark::kMillisecond);

}  // namespace
