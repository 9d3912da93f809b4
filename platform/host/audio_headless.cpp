// The headless half of the sound device: the play cursor moves with the virtual clock, what it
// passes goes to the QIRN_AUDIO_OUT capture file, and the sound thread's ticks run in step with
// the clock (HeadlessAudioNextTick, HeadlessAudioRunTick).
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/host/audio.h"
#include "platform/host/host_internal.h"

namespace {

constexpr int WAV_HEADER_BYTES = 44;
constexpr int CAPTURE_CHUNK_BYTES = 4096;

struct HeadlessSoundState {
  // The clock reading at the device's start and the bytes the cursor has passed.
  int64_t startCounter = 0;
  int64_t captured = 0;
  FILE* capture = nullptr;
  // The sound thread's waits.
  std::mutex waitMutex;
  std::condition_variable waitCv;
  int cancelled = 0;
  std::atomic<int64_t> due{-1};  // virtual time of the next tick
  uint64_t granted = 0, taken = 0, completed = 0;
  int64_t tickTime = 0;
};
HeadlessSoundState g_headlessSound;

int64_t CursorBytesAt(int64_t counter) {
  int64_t elapsed = counter - g_headlessSound.startCounter;
  if (elapsed < 0) elapsed = 0;
  int64_t bytes = elapsed * HOST_AUDIO_BYTES_PER_SECOND / HOST_HEADLESS_FREQUENCY;
  return bytes - bytes % HOST_AUDIO_FRAME_BYTES;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void WriteWavHeader(FILE* f, uint32_t dataBytes) {
  uint8_t h[WAV_HEADER_BYTES] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                 16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                                 'd', 'a', 't', 'a', 0, 0, 0, 0};
  PutU32(h + 4, 36 + dataBytes);
  PutU32(h + 24, HOST_AUDIO_RATE);
  PutU32(h + 28, HOST_AUDIO_BYTES_PER_SECOND);
  PutU32(h + 40, dataBytes);
  std::fseek(f, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, f);
  std::fseek(f, 0, SEEK_END);
}

// The bytes the cursor passed since the last call go to the capture file, with the CD stream
// mixed in, in the order they were played.
void CaptureUpTo(int64_t cursorBytes) {
  HeadlessSoundState& s = g_headlessSound;
  const uint32_t size = HostAudioGetSize();
  alignas(int16_t) uint8_t chunk[CAPTURE_CHUNK_BYTES];
  while (s.captured < cursorBytes) {
    int64_t n = cursorBytes - s.captured;
    if (n > CAPTURE_CHUNK_BYTES) n = CAPTURE_CHUNK_BYTES;
    PullOutput(static_cast<uint32_t>(s.captured % size), chunk, static_cast<uint32_t>(n));
    if (s.capture) std::fwrite(chunk, 1, static_cast<size_t>(n), s.capture);
    s.captured += n;
  }
  if (s.capture) {
    WriteWavHeader(s.capture, static_cast<uint32_t>(s.captured));
    std::fflush(s.capture);
  }
}

int HeadlessSoundOpen() {
  HeadlessSoundState& s = g_headlessSound;
  s.captured = 0;
  s.cancelled = 0;
  s.granted = s.taken = s.completed = 0;
  s.due = -1;
  if (const char* path = std::getenv("QIRN_AUDIO_OUT"); path && *path) {
    s.capture = std::fopen(path, "wb");
    if (s.capture) WriteWavHeader(s.capture, 0);
  }
  return 1;
}

void HeadlessSoundClose() {
  HeadlessSoundState& s = g_headlessSound;
  s.due = -1;
  if (s.capture) {
    WriteWavHeader(s.capture, static_cast<uint32_t>(s.captured));
    std::fclose(s.capture);
    s.capture = nullptr;
  }
}

// The cursor starts at the ring's first byte now; the first tick is due at once.
void HeadlessSoundPlay() {
  HeadlessSoundState& s = g_headlessSound;
  s.startCounter = HeadlessGetCounter() - s.captured * HOST_HEADLESS_FREQUENCY / HOST_AUDIO_BYTES_PER_SECOND;
  s.due = HeadlessGetCounter();
}

void HeadlessSoundStop() { CaptureUpTo(CursorBytesAt(HeadlessGetCounter())); }

uint32_t HeadlessSoundGetPlayCursor(int playing) {
  int64_t bytes = playing ? CursorBytesAt(HeadlessGetCounter()) : g_headlessSound.captured;
  CaptureUpTo(bytes);
  return static_cast<uint32_t>(bytes % HostAudioGetSize());
}

int HeadlessSoundWaitTick(int ms) {
  HeadlessSoundState& s = g_headlessSound;
  std::unique_lock<std::mutex> lock(s.waitMutex);
  // The tick just run is complete: the next one is due `ms` after it (the first one keeps the
  // time the device set when it started).
  if (s.completed < s.taken) {
    s.completed = s.taken;
    s.due = s.tickTime + static_cast<int64_t>(ms) * (HOST_HEADLESS_FREQUENCY / 1000);
    s.waitCv.notify_all();
  }
  s.waitCv.wait(lock, [&s] { return s.cancelled || s.granted > s.taken; });
  s.taken = s.granted;
  s.tickTime = HeadlessGetCounter();
  return !s.cancelled;
}

void HeadlessSoundCancelWait() {
  HeadlessSoundState& s = g_headlessSound;
  std::lock_guard<std::mutex> lock(s.waitMutex);
  s.cancelled = 1;
  s.due = -1;
  s.waitCv.notify_all();
}

}  // namespace

const HostSoundDevice HeadlessSound = {
    HeadlessSoundOpen,          HeadlessSoundClose,    HeadlessSoundPlay,       HeadlessSoundStop,
    HeadlessSoundGetPlayCursor, HeadlessSoundWaitTick, HeadlessSoundCancelWait,
};

int64_t HeadlessAudioNextTick() { return g_headlessSound.due.load(); }

void HeadlessAudioRunTick() {
  HeadlessSoundState& s = g_headlessSound;
  std::unique_lock<std::mutex> lock(s.waitMutex);
  if (s.cancelled || s.due < 0) return;
  s.due = -1;
  uint64_t mine = ++s.granted;
  s.waitCv.notify_all();
  s.waitCv.wait(lock, [&s, mine] { return s.cancelled || s.completed >= mine; });
}
