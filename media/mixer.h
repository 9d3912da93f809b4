// The software mixer and its sound thread: eight channels, each playing one Sample, mixed into
// the host's looping output ring of 32768 bytes (44100 Hz, 16-bit stereo). The sound thread
// wakes every 50 milliseconds and mixes what the play cursor has passed. The main thread starts
// and stops samples; one mutex (LockMixerChannels) guards the channel table, the samples' fields
// that the thread reads, and OGG decoding; the volumes it reads are atomics.
#pragma once
#include <cstdint>

struct Sample;

constexpr int MIXER_CHANNELS = 8;
constexpr uint32_t SOUND_BUFFER_BYTES = 32768;
constexpr int SOUND_TICK_MS = 50;
constexpr int SOUND_DELAY_REPORT_MS = 101;
constexpr int32_t MIXER_DIVISOR = 100;
constexpr int32_t MIXER_NORMALISED_DIVISOR = 800;

struct SampleChannel {
  int32_t* handleSlot;  // the starter's copy of the channel number; -1 written at the end
  uint32_t active;
  uint32_t position;  // byte offset of the next source byte
  Sample* sample;     // not owned
};

// Opens the output device and starts the sound thread; 1, or 0 when sound stays off.
int InitDirectSound();
// Stops the thread (flag and join), then closes the device.
void CloseDirectSound();
// Clears the output and the channels and marks sound available. Returns 0.
int InitMixer();
// Silences every channel (shut-down) when sound is available; samples are not freed.
void ResetMixer();
int IsMixerReady();
// Starts the sample on a channel from its first byte; the channel number 0..7 (also written
// into the handle slot, inside the lock), or -1 when sound is off, the sample is empty or no
// channel can be had.
int StartSample(Sample* sample, int32_t* handleSlot);
void StopChannel(int channel);
// Stops every channel that plays the sample (before it is freed).
void StopSampleChannels(Sample* sample);
void ClearSoundBuffer();
int LockSoundBuffer(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstLength, uint8_t** second,
                    uint32_t* secondLength);
void UnlockSoundBuffer();
// Fills `bytes` bytes (a multiple of 4) of 16-bit stereo with the sum of the active channels.
// The caller holds the mixer lock.
void MixChannels(uint8_t* destination, uint32_t bytes);
void ReportDirectSoundError(const char* label, uint32_t result, int toErrorRing);
// One tick of the sound thread: asks for the play cursor and refills up to it.
void GetSoundBufPos();

// Main thread: values the sound thread reads, changed under the lock; the play count and a
// handle slot read without it.
void SetSampleVolumes(Sample* sample, int32_t left, int32_t right);
void SetSampleLoop(Sample* sample, int32_t loop);
int32_t ReadPlayCount(const Sample* sample);
int32_t ReadHandleSlot(const int32_t* slot);
// Copies the volume system variables for the sound thread (each frame and at each start).
void PublishMixerVolumes();

// Test views.
const SampleChannel* GetMixerChannel(int channel);
int GetActiveChannelCount();
int32_t GetMixerWritePosition();
// Back to the state at program start: thread stopped, device closed, channels cleared.
void ResetMixerState();
