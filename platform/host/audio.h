// The host's sound devices: one looping output ring that the engine's mixer writes and the
// device plays, and a CD device that plays track files on a stream of its own mixed into the
// same output. The ring and the CD device are the same for both backends; each backend brings
// its own half of the output device (the play cursor and the sound thread's pacing).
//
// The ring holds 44100 Hz, 16-bit, stereo sound. The device plays it from a play cursor that
// only moves forward (wrapping at the ring's end); the engine asks where the cursor stands and
// writes what the cursor has passed.
// - SDL2: the audio callback copies from the ring at the cursor (an atomic) and moves it on.
// - Headless: the cursor starts at the ring's first byte when the device starts and moves with
//   the virtual clock, 176400 bytes a virtual second (whole frames). With QIRN_AUDIO_OUT=FILE
//   every byte the cursor passes, from the start to the close, is written to FILE as a WAV file
//   (RIFF, PCM, 2 channels, 44100 Hz, 16 bits; the sizes are kept right after every write).
//   The sound thread's waits run in step with the virtual clock: a sleep of the main thread
//   that passes a due tick lets the sound thread run that tick, with the clock standing at the
//   tick's time, before the clock moves on; so every headless run mixes the same bytes.
#pragma once
#include <cstdint>

constexpr int HOST_AUDIO_RATE = 44100;
constexpr int HOST_AUDIO_FRAME_BYTES = 4;
constexpr int HOST_AUDIO_BYTES_PER_SECOND = HOST_AUDIO_RATE * HOST_AUDIO_FRAME_BYTES;  // 176400

enum HostAudioStatus { HOST_AUDIO_OK = 0, HOST_AUDIO_LOST = 1, HOST_AUDIO_FAILED = 2 };

// Opens the output with a zeroed ring of `bytes` bytes (a multiple of 16); 1 on success, 0 also
// before HostStart.
int HostAudioOpen(uint32_t bytes);
// Starts playing, looping, from where the cursor stands; 1 on success.
int HostAudioPlay();
void HostAudioStop();
// Stops, closes the capture file and frees the ring.
void HostAudioClose();
int HostAudioIsOpen();
uint32_t HostAudioGetSize();
// The output volume in hundredths of a decibel (0 is full volume).
int HostAudioGetVolume();
// HOST_AUDIO_OK and the cursor's byte offset in the ring, HOST_AUDIO_LOST when the ring was
// lost (call HostAudioRestore), HOST_AUDIO_FAILED when the device does not answer.
int HostAudioGetPlayCursor(uint32_t* position);
int HostAudioRestore();  // 1 when the ring is usable again (its contents are undefined)
// The ring from `offset` for `bytes` bytes as up to two parts (the second from the ring's start
// when the span wraps); 1 on success. Unlock before the next lock.
int HostAudioLock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstLength, uint8_t** second,
                  uint32_t* secondLength);
void HostAudioUnlock();

// The sound thread's pacing: waits `ms` milliseconds (0: not at all, but headless still waits
// for the clock to reach the device's start). Returns 0 once HostAudioCancelWait was called, and
// at once while the device is not open.
int HostAudioWaitTick(int ms);
// Makes every present and later HostAudioWaitTick return 0 (until HostAudioClose).
void HostAudioCancelWait();

// Headless tests: the next query of the cursor reports the ring as lost.
void HostAudioSimulateLoss();

// ---- CD device ----------------------------------------------------------------------------

enum HostCdStatus { HOST_CD_OK = 0, HOST_CD_NOT_READY = 1, HOST_CD_OUT_OF_RANGE = 2, HOST_CD_FAILED = 3 };

// Opens the device with the disc's track files in order (track 1 first; paths the host can
// open); no tracks: there is no disc. 1 when the device is open.
int HostCdOpen(const char* const* trackPaths, int trackCount);
void HostCdClose();
int HostCdIsOpen();
int HostCdGetTrackCount();  // 0 without a disc
// Plays track n (1-based) from its start to its end; HostCdStatus.
int HostCdPlayTrack(int track);
void HostCdStop();
void HostCdPause();
void HostCdResume();
int HostCdIsPlaying();  // 1 while a track plays (not paused)

// Adds `frames` stereo frames of the playing CD track to `out` (saturating): what both backends
// do with every span of the ring they play.
void MixCdInto(int16_t* out, int frames);
