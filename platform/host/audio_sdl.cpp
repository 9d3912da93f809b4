// The SDL2 half of the sound device: SDL's audio callback plays the ring from the play cursor
// and moves the cursor on; the sound thread's waits are real time.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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

// alsa-lib writes every failed look-up of a sound card to standard error by itself, a dozen
// lines on a machine without one. SDL loads the library at run time; the handler is set through
// the same library (opened here first and kept open for the run, so that SDL's copy is this
// one) before SDL opens a device. The game says itself, in one line, when it runs silent.
extern "C" void QirnIgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;  // no ALSA here: SDL will not use it either
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetErrorHandler = int (*)(ErrorHandler);
  if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(QirnIgnoreAlsaError);
}

int SoundFails() {
  std::fprintf(stderr, "No sound device (%s): the game runs silent.\n", SDL_GetError());
  return 0;
}

void SdlAudioCallback(void*, Uint8* stream, int length) {
  uint32_t at = g_sdlSound.cursor.load(std::memory_order_acquire);
  PullOutput(at, stream, static_cast<uint32_t>(length));
  g_sdlSound.cursor.store((at + static_cast<uint32_t>(length)) % HostAudioGetSize(), std::memory_order_release);
}

int SdlSoundOpen() {
  g_sdlSound.cursor = 0;
  g_sdlSound.cancelled = 0;
  QuietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SoundFails();
  SDL_AudioSpec want{}, have{};
  want.freq = HOST_AUDIO_RATE;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = SDL_CALLBACK_FRAMES;
  want.callback = SdlAudioCallback;
  g_sdlSound.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_sdlSound.device == 0) {
    SoundFails();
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
