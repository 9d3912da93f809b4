// The CD device: a "disc" of track files (OGG Vorbis or 16-bit PCM WAV, mono or stereo, at any
// rate), played one track at a time on a stream of its own that the output mixes in. Tracks at
// 44100, 22050 and 11025 Hz play each source frame for 1, 2 or 4 output frames; the track files
// stand in for a disc, so any other rate is converted to 44100 Hz by linear interpolation
// between neighbouring source frames.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <vorbis/vorbisfile.h>

#include "platform/host/audio.h"

namespace {

constexpr int MAX_TRACKS = 99;
constexpr int PATH_SIZE = 1024;
constexpr int DECODE_BYTES = 8192;

struct CdState {
  std::mutex mutex;
  int open = 0;
  int trackCount = 0;
  char paths[MAX_TRACKS][PATH_SIZE] = {};
  // The playing track.
  int playing = 0;
  int paused = 0;
  int isOgg = 0;
  OggVorbis_File vf{};
  FILE* wav = nullptr;
  int64_t wavLeft = 0;
  int channels = 2;
  int repeat = 1;  // output frames per source frame; 0: the rate is converted
  int16_t buffer[DECODE_BYTES / 2] = {};
  int bufferFrames = 0, bufferAt = 0, repeatAt = 0;
  // Conversion: the output frame lies `phase` / HOST_AUDIO_RATE of the way from the source
  // frame `before` to `after`; each output frame moves it on by the source rate.
  uint32_t rate = 0;
  uint64_t phase = 0;
  int started = 0;    // `before` and `after` hold the track's first frames
  int afterReal = 0;  // `after` is a frame of the track (else a copy of the last one)
  int16_t before[2] = {}, after[2] = {};
};
CdState g_cd;

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

int RepeatForRate(long rate) { return rate == 44100 ? 1 : rate == 22050 ? 2 : rate == 11025 ? 4 : 0; }

// The rates a track may have: the repeated ones, and any other that fits the converter.
bool SetTrackRate(long rate) {
  if (rate <= 0 || rate > UINT32_MAX) return false;
  g_cd.repeat = RepeatForRate(rate);
  g_cd.rate = static_cast<uint32_t>(rate);
  return true;
}

void CloseTrack() {
  if (g_cd.isOgg) ov_clear(&g_cd.vf);
  if (g_cd.wav) std::fclose(g_cd.wav);
  g_cd.wav = nullptr;
  g_cd.isOgg = 0;
  g_cd.playing = g_cd.paused = 0;
  g_cd.bufferFrames = g_cd.bufferAt = g_cd.repeatAt = 0;
  g_cd.phase = 0;
  g_cd.started = g_cd.afterReal = 0;
}

// A PCM WAV track: 16-bit, one or two channels, any rate.
int OpenWavTrack(FILE* f) {
  uint8_t h[12];
  if (std::fread(h, 1, 12, f) != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return 0;
  int haveFormat = 0;
  for (;;) {
    uint8_t c[8];
    if (std::fread(c, 1, 8, f) != 8) return 0;
    uint32_t size = U32(c + 4);
    if (std::memcmp(c, "fmt ", 4) == 0 && size >= 16) {
      uint8_t fmt[16];
      if (std::fread(fmt, 1, 16, f) != 16) return 0;
      int tag = fmt[0] | fmt[1] << 8, channels = fmt[2] | fmt[3] << 8, bits = fmt[14] | fmt[15] << 8;
      if (tag != 1 || bits != 16 || (channels != 1 && channels != 2) || !SetTrackRate(U32(fmt + 4))) return 0;
      g_cd.channels = channels;
      haveFormat = 1;
      size -= 16;
    } else if (std::memcmp(c, "data", 4) == 0) {
      g_cd.wavLeft = size;
      return haveFormat;
    }
    if (std::fseek(f, static_cast<long>(size) + (size & 1), SEEK_CUR) != 0) return 0;
  }
}

// Fills the buffer with the next source frames; 0 at the track's end.
int Refill() {
  long got = 0;
  if (g_cd.isOgg) {
    int bitstream = 0;
    do got = ov_read(&g_cd.vf, reinterpret_cast<char*>(g_cd.buffer), DECODE_BYTES, 0, 2, 1, &bitstream);
    while (got == OV_HOLE);
  } else if (g_cd.wav && g_cd.wavLeft > 0) {
    size_t want = g_cd.wavLeft < DECODE_BYTES ? static_cast<size_t>(g_cd.wavLeft) : DECODE_BYTES;
    got = static_cast<long>(std::fread(g_cd.buffer, 1, want, g_cd.wav));
    g_cd.wavLeft -= got;
  }
  int frameBytes = 2 * g_cd.channels;
  g_cd.bufferFrames = got > 0 ? static_cast<int>(got / frameBytes) : 0;
  g_cd.bufferAt = 0;
  return g_cd.bufferFrames > 0;
}

int16_t Saturate(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// The next source frame as left and right; false at the track's end.
bool NextSourceFrame(int16_t frame[2]) {
  if (g_cd.bufferAt >= g_cd.bufferFrames && !Refill()) return false;
  const int16_t* src = g_cd.buffer + g_cd.bufferAt * g_cd.channels;
  frame[0] = src[0];
  frame[1] = g_cd.channels == 2 ? src[1] : src[0];
  ++g_cd.bufferAt;
  return true;
}

// One output frame of a converted track; false once the track has ended. A track of N source
// frames gives the output frames whose place in the source, frame * rate / 44100, lies before
// N; past the last source frame the line is held level.
bool ConvertedFrame(int16_t* l, int16_t* r) {
  if (!g_cd.started) {
    if (!NextSourceFrame(g_cd.before)) return false;
    g_cd.afterReal = NextSourceFrame(g_cd.after);
    if (!g_cd.afterReal) std::memcpy(g_cd.after, g_cd.before, sizeof g_cd.after);
    g_cd.started = 1;
  }
  while (g_cd.phase >= HOST_AUDIO_RATE) {
    if (!g_cd.afterReal) return false;
    g_cd.phase -= HOST_AUDIO_RATE;
    std::memcpy(g_cd.before, g_cd.after, sizeof g_cd.before);
    g_cd.afterReal = NextSourceFrame(g_cd.after);
    if (!g_cd.afterReal) std::memcpy(g_cd.after, g_cd.before, sizeof g_cd.after);
  }
  auto between = [](int16_t a, int16_t b) {
    return static_cast<int16_t>(a + (static_cast<int64_t>(b) - a) * static_cast<int64_t>(g_cd.phase) / HOST_AUDIO_RATE);
  };
  *l = between(g_cd.before[0], g_cd.after[0]);
  *r = between(g_cd.before[1], g_cd.after[1]);
  g_cd.phase += g_cd.rate;
  return true;
}

}  // namespace

int HostCdOpen(const char* const* trackPaths, int trackCount) {
  std::lock_guard<std::mutex> lock(g_cd.mutex);
  if (g_cd.open) return 1;
  g_cd.trackCount = 0;
  for (int i = 0; i < trackCount && i < MAX_TRACKS; ++i) {
    std::snprintf(g_cd.paths[i], PATH_SIZE, "%s", trackPaths[i]);
    ++g_cd.trackCount;
  }
  g_cd.open = 1;
  return 1;
}

void HostCdClose() {
  std::lock_guard<std::mutex> lock(g_cd.mutex);
  CloseTrack();
  g_cd.open = 0;
  g_cd.trackCount = 0;
}

int HostCdIsOpen() { return g_cd.open; }
int HostCdGetTrackCount() { return g_cd.open ? g_cd.trackCount : 0; }

int HostCdPlayTrack(int track) {
  std::lock_guard<std::mutex> lock(g_cd.mutex);
  if (!g_cd.open) return HOST_CD_FAILED;
  if (g_cd.trackCount == 0) return HOST_CD_NOT_READY;
  if (track < 1 || track > g_cd.trackCount) return HOST_CD_OUT_OF_RANGE;
  CloseTrack();
  FILE* f = std::fopen(g_cd.paths[track - 1], "rb");
  if (!f) return HOST_CD_FAILED;
  if (ov_open_callbacks(f, &g_cd.vf, nullptr, 0, OV_CALLBACKS_DEFAULT) == 0) {
    vorbis_info* vi = ov_info(&g_cd.vf, -1);
    g_cd.isOgg = 1;  // the decoder owns the file now
    g_cd.channels = vi ? vi->channels : 0;
    if (!vi || !SetTrackRate(vi->rate) || (g_cd.channels != 1 && g_cd.channels != 2)) {
      CloseTrack();
      return HOST_CD_FAILED;
    }
  } else {
    std::rewind(f);
    g_cd.wav = f;
    if (!OpenWavTrack(f)) {
      CloseTrack();
      return HOST_CD_FAILED;
    }
  }
  g_cd.playing = 1;
  return HOST_CD_OK;
}

void HostCdStop() {
  std::lock_guard<std::mutex> lock(g_cd.mutex);
  CloseTrack();
}

void HostCdPause() {
  std::lock_guard<std::mutex> lock(g_cd.mutex);
  if (g_cd.playing) g_cd.paused = 1;
}

void HostCdResume() {
  std::lock_guard<std::mutex> lock(g_cd.mutex);
  g_cd.paused = 0;
}

int HostCdIsPlaying() { return g_cd.playing && !g_cd.paused; }

void MixCdInto(int16_t* out, int frames) {
  std::lock_guard<std::mutex> lock(g_cd.mutex);
  if (!g_cd.playing || g_cd.paused) return;
  if (g_cd.repeat == 0) {
    for (int i = 0; i < frames; ++i) {
      int16_t l, r;
      if (!ConvertedFrame(&l, &r)) {
        CloseTrack();  // the track has ended: the disc stops
        return;
      }
      out[2 * i] = Saturate(out[2 * i] + l);
      out[2 * i + 1] = Saturate(out[2 * i + 1] + r);
    }
    return;
  }
  for (int i = 0; i < frames; ++i) {
    if (g_cd.bufferAt >= g_cd.bufferFrames && !Refill()) {
      CloseTrack();  // the track has ended: the disc stops
      return;
    }
    const int16_t* src = g_cd.buffer + g_cd.bufferAt * g_cd.channels;
    int16_t l = src[0], r = g_cd.channels == 2 ? src[1] : src[0];
    out[2 * i] = Saturate(out[2 * i] + l);
    out[2 * i + 1] = Saturate(out[2 * i + 1] + r);
    if (++g_cd.repeatAt >= g_cd.repeat) {
      g_cd.repeatAt = 0;
      ++g_cd.bufferAt;
    }
  }
}
