/*
 * Mixes the playing samples into the circular play buffer of the host's sound device. A sound
 * thread wakes every tick, asks for the play cursor in GetSoundBufPos and lets Refill write the
 * space that has been played since, while the main thread starts and stops channels. Both sides
 * share g_mixer, whose channels change under the mixer lock. InitDirectSound opens the device and
 * starts the thread; InitMixer comes after it, since StartSample refuses samples until that call
 * makes the mixer available. CloseDirectSound joins the thread before it closes the device.
 */
#include "media/mixer.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/input.h"
#include "core/options.h"
#include "media/sample.h"
#include "platform/host/audio.h"
#include "platform/host/host.h"

namespace {

// Result codes of the sound device, as the error texts name them.
constexpr uint32_t DS_OK = 0x00000000;
constexpr uint32_t DSERR_GENERIC = 0x80004005;
constexpr uint32_t DSERR_BUFFERLOST = 0x88780096;

// Plain fields are either guarded by the mixer lock or used by one thread at a time; the atomics
// are what both threads touch without that lock.
struct MixerState {
  SampleChannel channels[MIXER_CHANNELS] = {};
  // Equals the number of active channels. MixChannels returns early on 0, so a count that drifts
  // low would silence channels that still play.
  int32_t activeCount = 0;
  std::atomic<int> available{0};
  // Byte offset in the play buffer where the next refill starts; -1 makes Refill choose a new
  // start from the play cursor.
  std::atomic<int32_t> writePosition{-1};
  uint32_t bufferSize = 0;
  // Device and thread.
  int deviceOpen = 0;
  std::thread thread;
  std::atomic<int> stopThread{0};
  int locked = 0;
  uint8_t* lockFirst = nullptr;
  uint8_t* lockSecond = nullptr;
  uint32_t lockFirstLength = 0, lockSecondLength = 0;
  uint32_t tickTime = 0;
  int32_t tickCounter = 0;
  // Flips between 0 and 1 on every successful tick and shows only in the delay message.
  int32_t low = 0;
  int errorFlag = 0;
  // What the sound thread reads of the main thread's settings.
  std::atomic<int32_t> typeVolume[4] = {100, 100, 100, 100};
  std::atomic<int32_t> divisor{MIXER_NORMALISED_DIVISOR};
};
MixerState g_mixer;

// The log and the error ring belong to the main thread: what the sound thread has to say waits
// in a small ring until the main thread passes it on (every frame, and when the thread ends).
constexpr int THREAD_MESSAGES = 16;
constexpr int THREAD_MESSAGE_SIZE = 256;
// One message, already formatted, so that no argument of the sound thread has to outlive the call.
struct ThreadMessage {
  int level;  // -1: the error ring
  char text[THREAD_MESSAGE_SIZE];
};
struct ThreadMessages {
  ThreadMessage ring[THREAD_MESSAGES];
  // Both count upward without being reduced to the ring size: head - tail is the number of waiting
  // messages, also after the 32-bit wrap, because 16 divides 2^32. With head 18 and tail 3, 15
  // wait and the next goes to slot 2.
  std::atomic<uint32_t> head{0}, tail{0};  // written by the sound thread, by the main thread
};
ThreadMessages g_threadMessages;
thread_local bool t_onSoundThread = false;
constexpr int TO_ERROR_RING = -1;

// Formats first, cutting the text to 255 characters, then reports at once on the main thread or
// queues on the sound thread. The queue takes no lock, which holds only while there is one writer
// and one reader.
__attribute__((format(printf, 2, 3))) void SoundMessage(int level, const char* format, ...) {
  char text[THREAD_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (!t_onSoundThread) {
    if (level == TO_ERROR_RING)
      ReportError("%s", text);
    else
      Log(level, "%s", text);
    return;
  }
  uint32_t head = g_threadMessages.head.load(std::memory_order_relaxed);
  // The acquire pairs with the release in FlushThreadMessages, so a slot is reused only after its
  // old text has been passed on.
  if (head - g_threadMessages.tail.load(std::memory_order_acquire) >= THREAD_MESSAGES) return;  // full: dropped
  ThreadMessage& m = g_threadMessages.ring[head % THREAD_MESSAGES];
  m.level = level;
  std::memcpy(m.text, text, sizeof text);
  // Published after the text is in place; moved earlier, the main thread could read a half-written
  // message.
  g_threadMessages.head.store(head + 1, std::memory_order_release);
}

// For the main thread only, as the one reader of the ring. The tail moves on after each message is
// reported, which hands the slot back to the sound thread.
void FlushThreadMessages() {
  uint32_t tail = g_threadMessages.tail.load(std::memory_order_relaxed);
  while (tail != g_threadMessages.head.load(std::memory_order_acquire)) {
    const ThreadMessage& m = g_threadMessages.ring[tail % THREAD_MESSAGES];
    if (m.level == TO_ERROR_RING)
      ReportError("%s", m.text);
    else
      Log(m.level, "%s", m.text);
    g_threadMessages.tail.store(++tail, std::memory_order_release);
  }
}

int32_t ClampVolume(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

// Play counts and handle slots are plain integers that one thread may read while the other changes
// them, so each access goes through atomic_ref. The const_cast is there because
// atomic_ref<int32_t> binds only to a non-const object; nothing is written.
int32_t LoadI32(const int32_t& v) { return std::atomic_ref<int32_t>(const_cast<int32_t&>(v)).load(std::memory_order_acquire); }
void StoreI32(int32_t& v, int32_t value) { std::atomic_ref<int32_t>(v).store(value, std::memory_order_release); }
uint32_t LoadActive(const SampleChannel& c) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(c.active)).load(std::memory_order_acquire);
}
void StoreActive(SampleChannel& c, uint32_t v) { std::atomic_ref<uint32_t>(c.active).store(v, std::memory_order_release); }

// Ends a channel; the caller holds the lock.
void EndChannel(SampleChannel& c) {
  // The sample and slot pointers stay in the channel, so both must outlive its playing. The handle
  // slot becomes -1, which is how the starter sees the end; calling this on an inactive channel
  // would count the sample and activeCount down twice.
  StoreActive(c, 0);
  if (c.sample) StoreI32(c.sample->playCount, c.sample->playCount - 1);
  if (c.handleSlot) StoreI32(*c.handleSlot, -1);
  --g_mixer.activeCount;
}

// The divisor is 100 or 800: the kernels are built for each, so that the division by a
// constant becomes a multiplication the compiler can spread over many values at once.
template <int32_t DIV>
inline int16_t Contribution(int16_t value, int32_t volume) {
  // The product is formed in 32 bits and the division truncates toward zero. At volume 100 and
  // divisor 800 a full-scale 32767 gives 4095, so eight such channels add up to 32760 and still
  // fit 16 bits; at divisor 100 the value passes unchanged.
  return static_cast<int16_t>(value * volume / DIV);
}
// 16-bit wrap-around, no clipping.
inline void AddTo(int16_t* d, int16_t c) {
  *d = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(*d) + static_cast<uint16_t>(c)));
}

template <int32_t DIV>
void MixStereo(int16_t* d, const int16_t* s, uint32_t values, int32_t left, int32_t right) {
  // Volumes reach at most 100, so this shortcut can apply only with the divisor 100, where scaling
  // would change nothing.
  if (left == DIV && right == DIV) {
    for (uint32_t i = 0; i < values; ++i) AddTo(d + i, s[i]);
    return;
  }
  for (uint32_t i = 0; i + 1 < values; i += 2) {
    AddTo(d + i, Contribution<DIV>(s[i], left));
    AddTo(d + i + 1, Contribution<DIV>(s[i + 1], right));
  }
  // An odd last value belongs to the left side, as the pairs start with left.
  if (values & 1) AddTo(d + values - 1, Contribution<DIV>(s[values - 1], left));
}

// Each stereo source frame is written twice: 4 source bytes become 8 output bytes, with no
// interpolation between frames.
template <int32_t DIV>
void MixStereoDoubled(int16_t* d, const int16_t* s, uint32_t frames, int32_t left, int32_t right) {
  for (uint32_t i = 0; i < frames; ++i) {
    int16_t l = Contribution<DIV>(s[2 * i], left), r = Contribution<DIV>(s[2 * i + 1], right);
    AddTo(d + 4 * i, l);
    AddTo(d + 4 * i + 1, r);
    AddTo(d + 4 * i + 2, l);
    AddTo(d + 4 * i + 3, r);
  }
}

// Each source value becomes one stereo frame, 2 bytes into 4. Equal volumes share a single
// division.
template <int32_t DIV>
void MixMono(int16_t* d, const int16_t* s, uint32_t values, int32_t left, int32_t right) {
  if (left == right) {
    for (uint32_t i = 0; i < values; ++i) {
      int16_t c = Contribution<DIV>(s[i], left);
      AddTo(d + 2 * i, c);
      AddTo(d + 2 * i + 1, c);
    }
    return;
  }
  for (uint32_t i = 0; i < values; ++i) {
    AddTo(d + 2 * i, Contribution<DIV>(s[i], left));
    AddTo(d + 2 * i + 1, Contribution<DIV>(s[i], right));
  }
}

// Each source value becomes two equal stereo frames, 2 bytes into 8.
template <int32_t DIV>
void MixMonoDoubled(int16_t* d, const int16_t* s, uint32_t values, int32_t left, int32_t right) {
  for (uint32_t i = 0; i < values; ++i) {
    int16_t l = Contribution<DIV>(s[i], left), r = left == right ? l : Contribution<DIV>(s[i], right);
    AddTo(d + 4 * i, l);
    AddTo(d + 4 * i + 1, r);
    AddTo(d + 4 * i + 2, l);
    AddTo(d + 4 * i + 3, r);
  }
}

// Turns output bytes into the count each kernel expects. For toWrite 1600, the rate 44100 takes
// 800 values, 22050 takes 200 stereo frames or 400 mono values, and 11025 takes 200 values. These
// ratios must agree with the expansion in MixChannel, or the position would drift from what was
// mixed.
template <int32_t DIV>
void MixByRate(const Sample* s, int16_t* dst, const int16_t* src, uint32_t toWrite, int32_t left, int32_t right) {
  switch (s->storedRate) {
    case 44100: MixStereo<DIV>(dst, src, toWrite / 2, left, right); break;
    case 22050:
      if (s->channels == 2)
        MixStereoDoubled<DIV>(dst, src, toWrite / 8, left, right);
      else
        MixMono<DIV>(dst, src, toWrite / 4, left, right);
      break;
    case 11025: MixMonoDoubled<DIV>(dst, src, toWrite / 8, left, right); break;
    default: break;  // a rate without a kernel plays as silence of its length
  }
}

// SAMPLE_FIXED ignores the volume settings; a type not listed follows the sound volume.
int32_t TypeVolume(int32_t type) {
  switch (type) {
    case SAMPLE_MUSIC: return g_mixer.typeVolume[SAMPLE_MUSIC].load(std::memory_order_relaxed);
    case SAMPLE_TELL: return g_mixer.typeVolume[SAMPLE_TELL].load(std::memory_order_relaxed);
    case SAMPLE_FIXED: return 100;
    default: return g_mixer.typeVolume[SAMPLE_SOUND].load(std::memory_order_relaxed);
  }
}

// Adds one channel to the destination, going round a looping sample until the space is full. The
// caller holds the mixer lock and guarantees a sample length above 0: with length 0 a looping
// sample would never use up the remaining bytes.
void MixChannel(SampleChannel& c, uint8_t* destination, uint32_t bytes, int32_t div) {
  Sample* s = c.sample;
  int32_t typeVolume = TypeVolume(s->type);
  // Sample and type volume multiply as percentages: 80 with a type volume of 50 gives 40.
  int32_t left = ClampVolume(s->leftVolume) * typeVolume / 100;
  int32_t right = ClampVolume(s->rightVolume) * typeVolume / 100;
  // Output bytes produced for each source byte.
  uint32_t expansion = s->storedRate == 11025 ? 4 : s->storedRate == 22050 ? 2 : 1;
  uint32_t remaining = bytes;
  uint8_t* d = destination;
  int cut = 0;
  do {
    // Widened to 64 bits because a long sample times 4 can exceed 32 bits.
    uint64_t output = static_cast<uint64_t>(s->bytes - c.position) * expansion;
    uint32_t toWrite;
    // With 1000 source bytes left at expansion 4 and 3200 bytes of space, 4000 is more than fits:
    // 3200 are written, the position moves on by 800 and the channel stays active. An exact fit is
    // not a cut, so a sample that does not loop ends in this same pass.
    if (output > remaining) {
      toWrite = remaining;
      output = toWrite;
      cut = 1;
    } else {
      toWrite = static_cast<uint32_t>(output);
    }
    // A streamed sample has to be decoded before the kernels read its data, by as many source
    // bytes as this pass consumes.
    if (s->stream) DecodeOggSample(s, toWrite / expansion);
    int16_t* dst = reinterpret_cast<int16_t*>(d);
    const int16_t* src = reinterpret_cast<const int16_t*>(s->data + c.position);
    if (div == MIXER_NORMALISED_DIVISOR)
      MixByRate<MIXER_NORMALISED_DIVISOR>(s, dst, src, toWrite, left, right);
    else
      MixByRate<MIXER_DIVISOR>(s, dst, src, toWrite, left, right);
    c.position += static_cast<uint32_t>(output / expansion);
    // Wrapping here keeps the position below the length, so the subtraction at the top of the loop
    // cannot go below zero.
    if (c.position >= s->bytes) c.position = 0;
    remaining -= toWrite;
    d += toWrite;
  } while (s->loop && remaining > 0);
  if (!cut && !s->loop) EndChannel(c);
}

// The first wait is 0, so the buffer is filled without a tick's delay. The stop flag is tested
// again after the wait because CloseDirectSound sets it and then cancels the wait; a wait that
// returns false also ends the thread.
void SoundThreadMain() {
  t_onSoundThread = true;
  for (int wait = 0; !g_mixer.stopThread.load() && HostAudioWaitTick(wait); wait = SOUND_TICK_MS) {
    if (g_mixer.stopThread.load()) break;
    GetSoundBufPos();
  }
}

// Fills the part of the circular buffer between the write position and the play cursor. Take a
// size of 64000, cursor 1000 and no write position: writing starts at 32992, 32000 bytes are free,
// and they go out as 31008 bytes up to the end and 992 from the start. The new write position is
// 992, the cursor rounded down to 16.
void Refill(uint32_t cursor) {
  uint32_t size = g_mixer.bufferSize;
  if (size == 0) return;
  int32_t w = g_mixer.writePosition.load();
  // Starting half a buffer ahead leaves time to mix before the cursor arrives. Rounding to 16
  // bytes keeps whole stereo frames together, so left and right cannot swap.
  if (w == -1) w = static_cast<int32_t>(((size / 2 + cursor) % size) & ~15u);
  // A difference of 0 means the buffer is full, not empty; a negative one means the free part runs
  // over the end of the buffer.
  int32_t freeBytes = static_cast<int32_t>(cursor & ~15u) - w;
  if (freeBytes < 0) freeBytes += static_cast<int32_t>(size);
  g_mixer.writePosition = w;
  // Less than a tenth of the buffer is left for a later tick, which spares locking and mixing for
  // tiny pieces.
  if (freeBytes < static_cast<int32_t>(size / 10)) return;
  // Held over the whole mix, so a channel cannot be ended or its sample's volumes changed through
  // this file's functions while its data is being read.
  LockMixerChannels();
  uint8_t *first, *second;
  uint32_t firstLength, secondLength;
  if (LockSoundBuffer(static_cast<uint32_t>(w), static_cast<uint32_t>(freeBytes), &first, &firstLength, &second,
                      &secondLength)) {
    if (first && firstLength) MixChannels(first, firstLength);
    // The second piece exists only when the free part wraps; the channels go on in it from where
    // the first piece left them.
    if (firstLength < static_cast<uint32_t>(freeBytes) && second && secondLength) MixChannels(second, secondLength);
    w += freeBytes;
    if (w >= static_cast<int32_t>(size)) w -= static_cast<int32_t>(size);
    g_mixer.writePosition = w;
    UnlockSoundBuffer();
  }
  UnlockMixerChannels();
}

}  // namespace

// Looks the code up in the table and falls back to its hexadecimal value. It goes through
// SoundMessage, so either thread may call it.
void ReportDirectSoundError(const char* label, uint32_t result, int toErrorRing) {
  static const struct {
    uint32_t code;
    const char* text;
  } kTexts[] = {
      {0x00000000, "OK"},
      {0x80004001, "unsupported"},
      {0x80004002, "unsupported interface"},
      {0x80004005, "generic"},
      {0x80040110, "aggregation not supported"},
      {0x8007000E, "out of memory"},
      {0x80070057, "invalid parameter"},
      {0x8878000A, "used by another application"},
      {0x8878001E, "control unavailable"},
      {0x88780032, "invalid call"},
      {0x88780046, "priority level required"},
      {0x88780064, "unsupported wave format"},
      {0x88780078, "no available sound driver"},
      {0x88780096, "buffer lost"},
      {0x887800A0, "other application has priority"},
      {0x887800AA, "not initialized"},
  };
  char text[64];
  std::snprintf(text, sizeof text, "unknown error- %lx", static_cast<unsigned long>(result));
  for (const auto& t : kTexts)
    if (t.code == result) std::snprintf(text, sizeof text, "%s", t.text);
  SoundMessage(toErrorRing ? TO_ERROR_RING : LOG_ERROR, "%s (%s).\n", label, text);
}

// An end through Fatal skips the shut-down: the thread must still be stopped and joined before
// the statics it waits on are destroyed.
static void CloseSoundAtExit() { CloseDirectSound(); }

// Returns 1 only when this call started the sound; 0 means that it was open already or that a step
// failed.
int InitDirectSound() {
  if (g_mixer.deviceOpen) return 0;
  // The static initialiser runs once, so opening the sound again does not register the exit
  // handler again.
  static const int registered = std::atexit(CloseSoundAtExit);
  (void)registered;
  // CloseDirectSound copes with a half-made set-up: it joins only a running thread and closes only
  // a device marked open.
  auto fail = [](const char* label, uint32_t result) {
    ReportDirectSoundError(label, result, 1);
    CloseDirectSound();
    Log(LOG_ALWAYS, "Sound is OFF.\n");
    return 0;
  };
  Log(LOG_ALWAYS, "%s OK.\n", "DirectSound:");
  Log(LOG_ALWAYS, "%s OK.\n", "SoundCooperativeLevel:");
  if (!HostAudioOpen(SOUND_BUFFER_BYTES)) return fail("Primary sound buffer:", DSERR_GENERIC);
  // Marked open at once, so that a failure in a later step also closes the device.
  g_mixer.deviceOpen = 1;
  Log(LOG_ALWAYS, "%s OK.\n", "Primary sound buffer:");
  Log(LOG_ALWAYS, "%s OK.\n", "Setting sound format:");
  Log(LOG_ALWAYS, "Volume=%d\n", HostAudioGetVolume());
  g_mixer.bufferSize = HostAudioGetSize();
  Log(LOG_ALWAYS, "%s OK.\n", "Creating notify sound buffer:");
  Log(LOG_ALWAYS, "Buffer size=%d\n", static_cast<int>(g_mixer.bufferSize));
  ClearSoundBuffer();
  if (!HostAudioPlay()) return fail("Playing primary buffer:", DSERR_GENERIC);
  Log(LOG_ALWAYS, "%s OK.\n", "Playing primary buffer:");
  // Set before the thread exists, since SoundThreadMain tests the flag first and a 1 left by an
  // earlier close would end it immediately.
  g_mixer.stopThread = 0;
  g_mixer.errorFlag = 0;
  g_mixer.tickCounter = 0;
  g_mixer.low = 0;
  // std::thread throws when the system cannot start a thread; this becomes the ordinary failure
  // path.
  try {
    g_mixer.thread = std::thread(SoundThreadMain);
  } catch (...) {
    return fail("Creating thread:", DSERR_GENERIC);
  }
  Log(LOG_ALWAYS, "%s OK.\n", "Creating thread:");
  return 1;
}

// May be called again, as happens at exit after a normal close: with no thread to join and no open
// device only the flags are set.
void CloseDirectSound() {
  int hadBuffer = g_mixer.deviceOpen;
  // The thread ends at its next wait; it never holds the lock there.
  g_mixer.stopThread = 1;
  // The stop flag is already set here, so the woken thread sees it and does not go back to
  // waiting.
  HostAudioCancelWait();
  if (g_mixer.thread.joinable()) {
    g_mixer.thread.join();
    // After the join no new message can arrive, so this passes on the last ones.
    FlushThreadMessages();
    Log(LOG_ALWAYS, "Closing sound thread.\n");
  }
  if (hadBuffer) {
    HostAudioStop();
    ReportDirectSoundError("Stop", DS_OK, 1);
    HostAudioClose();
    ReportDirectSoundError("buffer release", DS_OK, 1);
    ReportDirectSoundError("DS release", DS_OK, 1);
    Log(LOG_ALWAYS, "Closing DirectSound\n");
  }
  g_mixer.deviceOpen = 0;
  g_mixer.bufferSize = 0;
  g_mixer.available = 0;
}

// Hands the volume settings to the sound thread as atomics limited to 0..100, so that mixing does
// not read SysVar. Belongs to the main thread, because it also empties the message ring.
void PublishMixerVolumes() {
  FlushThreadMessages();
  g_mixer.typeVolume[SAMPLE_MUSIC] = ClampVolume(SysVar.music_volume);
  g_mixer.typeVolume[SAMPLE_TELL] = ClampVolume(SysVar.tell_volume);
  g_mixer.typeVolume[SAMPLE_SOUND] = ClampVolume(SysVar.sound_volume);
}

int InitMixer() {
  // Takes and releases the mixer lock itself, so it is called before the lock is taken here.
  ClearSoundBuffer();
  LockMixerChannels();
  for (SampleChannel& c : g_mixer.channels) {
    StoreActive(c, 0);
    c.handleSlot = nullptr;
    c.sample = nullptr;
    c.position = 0;
  }
  g_mixer.activeCount = 0;
  // The option is only switched off for the footstep's load; the divisor follows the set-up.
  g_mixer.divisor = Options.normalize_sample ? MIXER_NORMALISED_DIVISOR : MIXER_DIVISOR;
  UnlockMixerChannels();
  PublishMixerVolumes();
  // Set last, so samples are accepted only once the channels are empty and the volumes are
  // published.
  g_mixer.available = 1;
  return 0;
}

void ResetMixer() {
  if (g_mixer.available) InitMixer();
}

int IsMixerReady() { return g_mixer.available.load(); }

// Returns the channel, or -1 when nothing starts. The handle slot may be null; otherwise it
// receives the channel number and must stay valid until the channel ends, when -1 is written to
// it.
int StartSample(Sample* sample, int32_t* handleSlot) {
  // A sample without data (never loaded, or freed) or of no length has nothing to play: it
  // takes no channel, so that whoever waits for its end sees it ended at once.
  if (!g_mixer.available || !sample || !sample->data || sample->bytes == 0) return -1;
  PublishMixerVolumes();
  int chosen = -1;
  for (int i = 0; i < MIXER_CHANNELS; ++i)
    if (!LoadActive(g_mixer.channels[i])) {
      chosen = i;
      break;
    }
  // With all channels busy, the one with the largest priority number gives way, the first of them
  // on a tie. If the largest playing is 7, a new sample of 7 replaces it and one of 8 is refused.
  // The search starts at 0, so a channel of priority 0 is not displaced.
  if (chosen < 0) {
    int32_t largest = 0;
    for (int i = 0; i < MIXER_CHANNELS; ++i) {
      const Sample* s = g_mixer.channels[i].sample;
      if (s && s->priority > largest) {
        largest = s->priority;
        chosen = i;
      }
    }
    // Without a channel of a larger or equal priority number the new sample does not play.
    if (chosen < 0 || sample->priority > largest) {
      Log(LOG_DEBUG, "Cannot start sample (type=%d,priority=%d).\n", sample->type, sample->priority);
      return -1;
    }
    StopChannel(chosen);
  }
  LockMixerChannels();
  SampleChannel& c = g_mixer.channels[chosen];
  if (LoadActive(c)) EndChannel(c);  // taken meanwhile cannot happen (one starter), but never leak a count
  c.sample = sample;
  c.handleSlot = handleSlot;
  StoreI32(sample->playCount, sample->playCount + 1);
  c.position = 0;
  if (handleSlot) StoreI32(*handleSlot, chosen);
  // Made active only after the other fields are filled in, so a reader that sees it active finds
  // its sample and position set.
  StoreActive(c, 1);
  ++g_mixer.activeCount;
  UnlockMixerChannels();
  return chosen;
}

void StopChannel(int channel) {
  if (channel < 0 || channel >= MIXER_CHANNELS) return;
  LockMixerChannels();
  SampleChannel& c = g_mixer.channels[channel];
  if (LoadActive(c)) EndChannel(c);
  UnlockMixerChannels();
}

// Once this returns, the sound thread is not mixing the sample on those channels, because it mixes
// under the same lock.
void StopSampleChannels(Sample* sample) {
  if (!sample) return;
  LockMixerChannels();
  for (SampleChannel& c : g_mixer.channels)
    if (LoadActive(c) && c.sample == sample) EndChannel(c);
  UnlockMixerChannels();
}

void ClearSoundBuffer() {
  LockMixerChannels();
  uint8_t *first, *second;
  uint32_t firstLength, secondLength;
  if (LockSoundBuffer(0, g_mixer.bufferSize, &first, &firstLength, &second, &secondLength) && first)
    std::memset(first, 0, firstLength);
  else
    SoundMessage(LOG_ALWAYS, "Cannot clear sound buffer.\n");
  UnlockSoundBuffer();
  // Makes the next Refill start afresh, half a buffer ahead of the cursor.
  g_mixer.writePosition = -1;
  UnlockMixerChannels();
}

// A range that runs over the end of the circular buffer comes back as two pieces. Only one lock is
// remembered at a time; both callers here hold the mixer lock around it.
int LockSoundBuffer(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstLength, uint8_t** second,
                    uint32_t* secondLength) {
  int ok = HostAudioLock(offset, bytes, first, firstLength, second, secondLength);
  g_mixer.locked = ok;
  g_mixer.lockFirst = *first;
  g_mixer.lockSecond = *second;
  g_mixer.lockFirstLength = *firstLength;
  g_mixer.lockSecondLength = *secondLength;
  return ok;
}

void UnlockSoundBuffer() {
  // Lets ClearSoundBuffer unlock without checking whether its lock succeeded.
  if (!g_mixer.locked) return;
  HostAudioUnlock();
  g_mixer.locked = 0;
}

// The caller holds the mixer lock. The destination is zeroed first because the kernels add to what
// is there, which also gives silence when no channel plays; the divisor is read once so that all
// channels of the piece share one scale.
void MixChannels(uint8_t* destination, uint32_t bytes) {
  int32_t div = g_mixer.divisor.load(std::memory_order_relaxed);
  std::memset(destination, 0, bytes);
  if (g_mixer.activeCount == 0) return;
  for (SampleChannel& c : g_mixer.channels)
    if (c.active && c.sample && c.sample->bytes != 0) MixChannel(c, destination, bytes, div);
}

// One tick of the sound thread: finds the play cursor, reviving a lost buffer if it can, and
// refills behind it.
void GetSoundBufPos() {
  uint32_t now = HostGetTicks();
  uint32_t cursor = 0;
  int status = HostAudioGetPlayCursor(&cursor);
  if (status == HOST_AUDIO_LOST && HostAudioRestore()) {
    // A restored buffer is silenced and its write position dropped before it plays again, then the
    // cursor is read anew.
    ClearSoundBuffer();
    HostAudioPlay();
    status = HostAudioGetPlayCursor(&cursor);
  }
  if (status != HOST_AUDIO_OK) {
    // Reported once for each run of failures, not on every tick; the flag is cleared when the
    // cursor can be read again.
    if (!g_mixer.errorFlag) {
      ReportDirectSoundError("GetSoundBufPos:", status == HOST_AUDIO_LOST ? DSERR_BUFFERLOST : DSERR_GENERIC,
                             Options.loglevel >= 3);
      g_mixer.errorFlag = 1;
    }
    return;
  }
  if (g_mixer.errorFlag) {
    SoundMessage(Options.loglevel < 3 ? LOG_ERROR : TO_ERROR_RING, "GetSoundBufPos: OK\n");
    g_mixer.errorFlag = 0;
    g_mixer.low = 1;
  }
  // Unsigned subtraction stays right when the tick count wraps: 5 minus 0xFFFFFFFB is 10. The
  // counter test below skips the first tick, which has no earlier time to compare with.
  uint32_t elapsed = now - g_mixer.tickTime;
  if (elapsed >= SOUND_DELAY_REPORT_MS && g_mixer.tickCounter != 0)
    SoundMessage(LOG_ALWAYS, "sound write delay: elapsed= %d, low=%d, pos=%d, counter=%i\n", static_cast<int>(elapsed),
        g_mixer.low, static_cast<int>(cursor), g_mixer.tickCounter);
  Refill(cursor);
  g_mixer.low = g_mixer.low == 1 ? 0 : 1;
  ++g_mixer.tickCounter;
  g_mixer.tickTime = now;
}

// Both sides change under the lock, so one mixed piece never has the new left with the old right.
// Values are stored as given and limited to 0..100 in MixChannel; sound already in the play buffer
// keeps its old volume.
void SetSampleVolumes(Sample* s, int32_t left, int32_t right) {
  if (!s) return;
  LockMixerChannels();
  s->leftVolume = left;
  s->rightVolume = right;
  UnlockMixerChannels();
}

void SetSampleLoop(Sample* s, int32_t loop) {
  if (!s) return;
  LockMixerChannels();
  s->loop = loop;
  UnlockMixerChannels();
}

// Without a sample or slot the answer is the same as for a sound that has ended: 0 plays, handle
// -1.
int32_t ReadPlayCount(const Sample* s) { return s ? LoadI32(s->playCount) : 0; }
int32_t ReadHandleSlot(const int32_t* slot) { return slot ? LoadI32(*slot) : -1; }

// Points into the live channel array, not to a copy, so its contents may change while the sound
// thread runs.
const SampleChannel* GetMixerChannel(int channel) {
  return channel >= 0 && channel < MIXER_CHANNELS ? &g_mixer.channels[channel] : nullptr;
}
int GetActiveChannelCount() { return g_mixer.activeCount; }
int32_t GetMixerWritePosition() { return g_mixer.writePosition.load(); }

void ResetMixerState() {
  // The thread must be gone first, since the resets below write the channels without the lock.
  CloseDirectSound();
  for (SampleChannel& c : g_mixer.channels) c = SampleChannel{};
  g_mixer.activeCount = 0;
  g_mixer.available = 0;
  g_mixer.writePosition = -1;
  g_mixer.errorFlag = 0;
  g_mixer.tickCounter = 0;
  g_mixer.low = 0;
  g_mixer.tickTime = 0;
  g_mixer.divisor = MIXER_NORMALISED_DIVISOR;
  for (auto& v : g_mixer.typeVolume) v = 100;
}
