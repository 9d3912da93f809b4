// Samples: sounds held in memory as signed 16-bit little-endian PCM for the mixer, loaded from
// RIFF/WAVE files (read whole, peak-normalised) and OGG Vorbis files (read whole, decoded by the
// mixer as far as playing has reached). Files open through the data-file layer, so a sound may
// be a plain file or a member of a group file.
#pragma once
#include <cstddef>
#include <cstdint>

enum SampleType : int32_t {
  SAMPLE_MUSIC = 0,  // scaled by music_volume
  SAMPLE_TELL = 1,   // tell_volume
  SAMPLE_SOUND = 2,  // sound_volume (also every type other than 0, 1 and 3)
  SAMPLE_FIXED = 3,  // always full volume
};

constexpr int32_t SAMPLE_DEFAULT_PRIORITY = 100;
constexpr int32_t SAMPLE_FULL_VOLUME = 100;
// The loudest value after peak normalisation.
constexpr int32_t SAMPLE_NORMALISED_PEAK = 32760;

struct OggStream;

// The fields the sound thread changes (play count) or reads while a channel plays (volumes, loop)
// are written through the mixer's locked setters or read with MixerReadPlayCount (media/mixer.h).
struct Sample {
  uint8_t* data;                   // owned PCM, channels interleaved
  uint32_t bytes;                  // length of the PCM data
  uint32_t storedRate;             // real rate times channels / 2
  uint32_t bytesPerChannelSample;  // always 2 once loaded (8-bit data is widened)
  uint32_t channels;               // 1 or 2
  int32_t playCount;               // mixer channels playing it now
  int32_t priority;                // a smaller number wins
  int32_t loop;
  int32_t leftVolume, rightVolume;  // 0..100
  int32_t type;                     // SampleType
  OggStream* stream;                // OGG decoding state, none for WAV
};

// 0 success, 1 failure. A file that is not RIFF/WAVE is tried as OGG.
int LoadWavSample(Sample* sample, const char* fileName, int type);
int LoadOggSample(Sample* sample, const char* fileName);
// Frees the stream (closing the decoder) and the PCM data. Stop the sample's channels first.
void FreeSample(Sample* sample);
void FreeOggStream(Sample* sample, int closeDecoder);
// Sound thread, under the mixer lock: decodes at least `wanted` further bytes (or up to the end).
// Returns the bytes decoded by this call, or `wanted` when the data was already complete.
uint32_t DecodeOggSample(Sample* sample, uint32_t wanted);

// A zeroed sample on the heap for owners that keep a pointer (the footstep sample, speech);
// FreeSample and then std::free, or DestroySample which does both.
Sample* AllocSample();
void DestroySample(Sample* sample);
// The real rate, the length in bytes, the bits and the channels of a loaded sample.
void DescribeSample(const Sample* sample, int* rate, int* length, int* bits, int* channels);

// Peak normalisation over `count` signed 16-bit values; a peak of 0 leaves them as they are.
void NormaliseSampleValues(int16_t* values, size_t count);
