// The SDL2 half of the sound device: SDL's audio callback plays the ring from the play cursor
// and moves the cursor on; the sound thread's waits are real time.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/host/audio.h"
#include "platform/host/host_internal.h"

namespace {

constexpr int SDL_CALLBACK_FRAMES = 1024;

struct SdlSoundState {
  SDL_AudioDeviceID device = 0;
  std::atomic<uint32_t> cursor{0};  // moved by the callback
  std::mutex waitMutex;
  std::condition_variable waitCv;
  int cancelled = 0;
};
SdlSoundState g_sdlSound;

void SdlAudioCallback(void*, Uint8* stream, int length) {
  uint32_t at = g_sdlSound.cursor.load(std::memory_order_acquire);
  PullOutput(at, stream, static_cast<uint32_t>(length));
  g_sdlSound.cursor.store((at + static_cast<uint32_t>(length)) % HostAudioGetSize(), std::memory_order_release);
}

int SdlSoundOpen() {
  g_sdlSound.cursor = 0;
  g_sdlSound.cancelled = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec want{}, have{};
  want.freq = HOST_AUDIO_RATE;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = SDL_CALLBACK_FRAMES;
  want.callback = SdlAudioCallback;
  g_sdlSound.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_sdlSound.device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  return 1;
}

void SdlSoundClose() {
  SDL_CloseAudioDevice(g_sdlSound.device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_sdlSound.device = 0;
}

void SdlSoundPlay() { SDL_PauseAudioDevice(g_sdlSound.device, 0); }
void SdlSoundStop() { SDL_PauseAudioDevice(g_sdlSound.device, 1); }

uint32_t SdlSoundGetPlayCursor(int) { return g_sdlSound.cursor.load(std::memory_order_acquire); }

int SdlSoundWaitTick(int ms) {
  std::unique_lock<std::mutex> lock(g_sdlSound.waitMutex);
  if (ms > 0)
    g_sdlSound.waitCv.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_sdlSound.cancelled != 0; });
  return !g_sdlSound.cancelled;
}

void SdlSoundCancelWait() {
  std::lock_guard<std::mutex> lock(g_sdlSound.waitMutex);
  g_sdlSound.cancelled = 1;
  g_sdlSound.waitCv.notify_all();
}

}  // namespace

const HostSoundDevice SdlSound = {
    SdlSoundOpen,          SdlSoundClose,         SdlSoundPlay,       SdlSoundStop,
    SdlSoundGetPlayCursor, SdlSoundWaitTick,      SdlSoundCancelWait,
};
