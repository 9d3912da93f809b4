// The output ring, its play cursor in both backends, the headless capture file and the sound
// thread's pacing.
#include "platform/host/audio.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/host_internal.h"

namespace {

constexpr int WAV_HEADER_BYTES = 44;
constexpr int SDL_CALLBACK_FRAMES = 1024;

struct AudioState {
  uint8_t* ring = nullptr;
  uint32_t size = 0;
  int open = 0;
  int playing = 0;
  std::atomic<uint32_t> cursor{0};  // SDL: moved by the callback
  std::atomic<int> lossPending{0};
  int locked = 0;
  // Held from lock to unlock and while the SDL callback copies: the two never touch the ring at once.
  std::mutex ringMutex;
  // Headless: the clock reading at the device's start and the bytes the cursor has passed.
  int64_t startCounter = 0;
  int64_t captured = 0;
  FILE* capture = nullptr;
  SDL_AudioDeviceID device = 0;
  // The sound thread's waits.
  std::mutex waitMutex;
  std::condition_variable waitCv;
  int cancelled = 0;
  std::atomic<int64_t> due{-1};  // headless: virtual time of the next tick
  uint64_t granted = 0, taken = 0, completed = 0;
  int64_t tickTime = 0;
};
AudioState g_audio;

int64_t CursorBytesAt(int64_t counter) {
  int64_t elapsed = counter - g_audio.startCounter;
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

// Headless: the bytes the cursor passed since the last call go to the capture file, with the
// CD stream mixed in, in the order they were played.
void CaptureUpTo(int64_t cursorBytes) {
  if (!g_audio.ring) return;
  std::lock_guard<std::mutex> ring(g_audio.ringMutex);
  int16_t frames[SDL_CALLBACK_FRAMES * 2];
  while (g_audio.captured < cursorBytes) {
    int64_t n = cursorBytes - g_audio.captured;
    if (n > static_cast<int64_t>(sizeof frames)) n = sizeof frames;
    uint32_t at = static_cast<uint32_t>(g_audio.captured % g_audio.size);
    uint32_t first = g_audio.size - at < n ? g_audio.size - at : static_cast<uint32_t>(n);
    std::memcpy(frames, g_audio.ring + at, first);
    if (first < n) std::memcpy(reinterpret_cast<uint8_t*>(frames) + first, g_audio.ring, static_cast<size_t>(n - first));
    MixCdInto(frames, static_cast<int>(n / HOST_AUDIO_FRAME_BYTES));
    if (g_audio.capture) std::fwrite(frames, 1, static_cast<size_t>(n), g_audio.capture);
    g_audio.captured += n;
  }
  if (g_audio.capture) {
    WriteWavHeader(g_audio.capture, static_cast<uint32_t>(g_audio.captured));
    std::fflush(g_audio.capture);
  }
}

void SdlAudioCallback(void*, Uint8* stream, int length) {
  std::lock_guard<std::mutex> ring(g_audio.ringMutex);
  uint32_t at = g_audio.cursor.load(std::memory_order_acquire);
  uint32_t n = static_cast<uint32_t>(length);
  uint32_t first = g_audio.size - at < n ? g_audio.size - at : n;
  std::memcpy(stream, g_audio.ring + at, first);
  if (first < n) std::memcpy(stream + first, g_audio.ring, n - first);
  MixCdInto(reinterpret_cast<int16_t*>(stream), length / HOST_AUDIO_FRAME_BYTES);
  g_audio.cursor.store((at + n) % g_audio.size, std::memory_order_release);
}

}  // namespace

int HostAudioOpen(uint32_t bytes) {
  if (g_audio.open || bytes == 0 || bytes % 16 != 0) return 0;
  g_audio.ring = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!g_audio.ring) return 0;
  g_audio.size = bytes;
  g_audio.cursor = 0;
  g_audio.captured = 0;
  g_audio.cancelled = 0;
  g_audio.granted = g_audio.taken = g_audio.completed = 0;
  g_audio.due = -1;
  if (!Host.headless) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::free(g_audio.ring);
      g_audio.ring = nullptr;
      return 0;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = HOST_AUDIO_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = SDL_CALLBACK_FRAMES;
    want.callback = SdlAudioCallback;
    g_audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_audio.device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      std::free(g_audio.ring);
      g_audio.ring = nullptr;
      return 0;
    }
  } else if (const char* path = std::getenv("QIRN_AUDIO_OUT"); path && *path) {
    g_audio.capture = std::fopen(path, "wb");
    if (g_audio.capture) WriteWavHeader(g_audio.capture, 0);
  }
  g_audio.open = 1;
  return 1;
}

int HostAudioPlay() {
  if (!g_audio.open) return 0;
  if (g_audio.playing) return 1;
  g_audio.playing = 1;
  if (Host.headless) {
    // The cursor starts at the ring's first byte now; the first tick is due at once.
    g_audio.startCounter = HeadlessGetCounter() - g_audio.captured * HOST_HEADLESS_FREQUENCY / HOST_AUDIO_BYTES_PER_SECOND;
    g_audio.due = HeadlessGetCounter();
  } else {
    SDL_PauseAudioDevice(g_audio.device, 0);
  }
  return 1;
}

void HostAudioStop() {
  if (!g_audio.open || !g_audio.playing) return;
  if (Host.headless) {
    CaptureUpTo(CursorBytesAt(HeadlessGetCounter()));
  } else {
    SDL_PauseAudioDevice(g_audio.device, 1);
  }
  g_audio.playing = 0;
}

void HostAudioClose() {
  if (!g_audio.open) return;
  HostAudioCancelWait();
  HostAudioStop();
  if (g_audio.device) {
    SDL_CloseAudioDevice(g_audio.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_audio.device = 0;
  }
  if (g_audio.capture) {
    WriteWavHeader(g_audio.capture, static_cast<uint32_t>(g_audio.captured));
    std::fclose(g_audio.capture);
    g_audio.capture = nullptr;
  }
  std::free(g_audio.ring);
  g_audio.ring = nullptr;
  g_audio.size = 0;
  g_audio.open = 0;
  g_audio.locked = 0;
  g_audio.due = -1;
}

int HostAudioIsOpen() { return g_audio.open; }
uint32_t HostAudioGetSize() { return g_audio.size; }
int HostAudioGetVolume() { return 0; }

int HostAudioGetPlayCursor(uint32_t* position) {
  if (!g_audio.open) return HOST_AUDIO_FAILED;
  if (g_audio.lossPending.exchange(0)) return HOST_AUDIO_LOST;
  if (!Host.headless) {
    *position = g_audio.cursor.load(std::memory_order_acquire);
    return HOST_AUDIO_OK;
  }
  int64_t bytes = g_audio.playing ? CursorBytesAt(HeadlessGetCounter()) : g_audio.captured;
  CaptureUpTo(bytes);
  *position = static_cast<uint32_t>(bytes % g_audio.size);
  return HOST_AUDIO_OK;
}

int HostAudioRestore() { return g_audio.open; }

void HostAudioSimulateLoss() { g_audio.lossPending = 1; }

int HostAudioLock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstLength, uint8_t** second,
                  uint32_t* secondLength) {
  *first = *second = nullptr;
  *firstLength = *secondLength = 0;
  if (!g_audio.open || offset >= g_audio.size || bytes > g_audio.size) return 0;
  g_audio.ringMutex.lock();
  g_audio.locked = 1;
  *first = g_audio.ring + offset;
  *firstLength = g_audio.size - offset < bytes ? g_audio.size - offset : bytes;
  if (*firstLength < bytes) {
    *second = g_audio.ring;
    *secondLength = bytes - *firstLength;
  }
  return 1;
}

void HostAudioUnlock() {
  if (!g_audio.locked) return;
  g_audio.locked = 0;
  g_audio.ringMutex.unlock();
}

int HostAudioWaitTick(int ms) {
  std::unique_lock<std::mutex> lock(g_audio.waitMutex);
  if (!Host.headless) {
    if (ms > 0)
      g_audio.waitCv.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_audio.cancelled != 0; });
    return !g_audio.cancelled;
  }
  // The tick just run is complete: the next one is due `ms` after it (the first one keeps the
  // time the device set when it started).
  if (g_audio.completed < g_audio.taken) {
    g_audio.completed = g_audio.taken;
    g_audio.due = g_audio.tickTime + static_cast<int64_t>(ms) * (HOST_HEADLESS_FREQUENCY / 1000);
    g_audio.waitCv.notify_all();
  }
  g_audio.waitCv.wait(lock, [] { return g_audio.cancelled || g_audio.granted > g_audio.taken; });
  g_audio.taken = g_audio.granted;
  g_audio.tickTime = HeadlessGetCounter();
  return !g_audio.cancelled;
}

void HostAudioCancelWait() {
  std::lock_guard<std::mutex> lock(g_audio.waitMutex);
  g_audio.cancelled = 1;
  g_audio.due = -1;
  g_audio.waitCv.notify_all();
}

int64_t HeadlessAudioNextTick() { return g_audio.due.load(); }

void HeadlessAudioRunTick() {
  std::unique_lock<std::mutex> lock(g_audio.waitMutex);
  if (g_audio.cancelled || g_audio.due < 0) return;
  g_audio.due = -1;
  uint64_t mine = ++g_audio.granted;
  g_audio.waitCv.notify_all();
  g_audio.waitCv.wait(lock, [mine] { return g_audio.cancelled || g_audio.completed >= mine; });
}
