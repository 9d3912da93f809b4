// The output ring that both backends share: its memory and lock, the device's open and playing
// states, and what a device plays next. Where the play cursor stands and how the sound thread
// is paced is the backend's own half (audio_sdl.cpp, audio_headless.cpp).
#include "platform/host/audio.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/host_internal.h"

namespace {

struct AudioState {
  uint8_t* ring = nullptr;
  uint32_t size = 0;
  int open = 0;
  int playing = 0;
  // The half chosen at open, kept until the close: a close at exit may come after HostStop.
  std::atomic<const HostSoundDevice*> device{nullptr};
  std::atomic<int> lossPending{0};
  int locked = 0;
  // Held from lock to unlock and while a device reads the ring: the two never touch it at once.
  std::mutex ringMutex;
};
AudioState g_audio;

}  // namespace

void PullOutput(uint32_t at, uint8_t* out, uint32_t bytes) {
  std::lock_guard<std::mutex> ring(g_audio.ringMutex);
  if (!g_audio.ring) {
    std::memset(out, 0, bytes);
    return;
  }
  uint32_t first = g_audio.size - at < bytes ? g_audio.size - at : bytes;
  std::memcpy(out, g_audio.ring + at, first);
  if (first < bytes) std::memcpy(out + first, g_audio.ring, bytes - first);
  MixCdInto(reinterpret_cast<int16_t*>(out), static_cast<int>(bytes / HOST_AUDIO_FRAME_BYTES));
}

int HostAudioOpen(uint32_t bytes) {
  if (g_audio.open || bytes == 0 || bytes % 16 != 0) return 0;
  // No host, or a backend without a sound device: the game runs silent.
  const HostSoundDevice* device = Host.backend ? Host.backend->sound : nullptr;
  if (!device) return 0;
  g_audio.ring = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!g_audio.ring) return 0;
  g_audio.size = bytes;
  if (!device->open()) {
    std::free(g_audio.ring);
    g_audio.ring = nullptr;
    g_audio.size = 0;
    return 0;
  }
  g_audio.device = device;
  g_audio.open = 1;
  return 1;
}

int HostAudioPlay() {
  if (!g_audio.open) return 0;
  if (g_audio.playing) return 1;
  g_audio.playing = 1;
  g_audio.device.load()->play();
  return 1;
}

void HostAudioStop() {
  if (!g_audio.open || !g_audio.playing) return;
  g_audio.device.load()->stop();
  g_audio.playing = 0;
}

void HostAudioClose() {
  if (!g_audio.open) return;
  HostAudioCancelWait();
  HostAudioStop();
  g_audio.device.load()->close();
  g_audio.device = nullptr;
  std::free(g_audio.ring);
  g_audio.ring = nullptr;
  g_audio.size = 0;
  g_audio.open = 0;
  g_audio.locked = 0;
}

int HostAudioIsOpen() { return g_audio.open; }
uint32_t HostAudioGetSize() { return g_audio.size; }
int HostAudioGetVolume() { return 0; }

int HostAudioGetPlayCursor(uint32_t* position) {
  if (!g_audio.open) return HOST_AUDIO_FAILED;
  if (g_audio.lossPending.exchange(0)) return HOST_AUDIO_LOST;
  *position = g_audio.device.load()->getPlayCursor(g_audio.playing);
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

// Without an open device there is nothing to pace: the wait ends at once, as a cancelled one.
int HostAudioWaitTick(int ms) {
  const HostSoundDevice* device = g_audio.device;
  return device ? device->waitTick(ms) : 0;
}

void HostAudioCancelWait() {
  if (const HostSoundDevice* device = g_audio.device) device->cancelWait();
}
