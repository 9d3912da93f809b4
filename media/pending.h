// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once

struct List;
struct Screen;
// Sets up a screen's "Snd list" (100 sound items).
void InitScreenSoundList(List* list);
// Stops and frees every sound item of a freed screen (the background music is only taken out).
void FreeScreenSounds(Screen* screen);

#include <cstdint>

// Film playback. The film player's playing flag and skip request live here until it exists.
struct PendingFilmFlags {
  int32_t playing = 0;
  int32_t skip = 0;
};
extern PendingFilmFlags PendingFilm;
int IsFilmPlayerPlaying();
void RequestFilmSkip();
void PlayFilmFrame();
void EndFilm(int aborted);

// Sound devices and CD audio: set-up returns 1 on success.
int InitDirectSound();
int InitMixer();
void CloseDirectSound();
int OpenCdAudio();
void CloseCdAudio();
struct ProcessHandle;
// Screen sounds: removes and frees every sound item that the process started.
void RemoveProcessSounds(Screen* screen, ProcessHandle process);

struct Sample;
void UpdateScreenSounds(Screen* screen);
void ResetAmbientSound();
void StopAmbientSound();
void InitSoundGroups();
void FreeSoundGroups();
void ResetMixer();
void StopCdAudio();
int IsMixerReady();
Sample* AllocSample();
void FreeSample(Sample* sample);
int LoadWavSample(Sample* sample, const char* fileName, int type);  // 0 success
void DescribeSample(const Sample* sample, int* rate, int* length, int* bits, int* channels);
void StartSample(Sample* sample, int* handleSlot);
// Screen sounds: the ambient-sound check starts anew on a new screen.
void CheckAmbientSound();

struct DbFile;
// The background music's savegame record (72 bytes) under the key, and playing it back.
void SaveAmbientSound(DbFile* db, const char* key);
void LoadAmbientSound(DbFile* db, const char* key);
// Stops an active mixer channel; other numbers are ignored.
void StopChannel(int channel);

// Sound groups: plays a random sample of the group at the left and right volumes (percent);
// a group outside 0..10 plays nothing.
void PlayFromSoundGroup(int group, int leftVolume, int rightVolume);
