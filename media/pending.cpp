#include "media/pending.h"

#include "script/process.h"

#include "core/list.h"

namespace {
// Until sound items are built, the list holds records of the owner ring's shape.
struct StandInSoundItem {
  ListLink link;
  void* ringNext;
  void* ringPrev;
};
}  // namespace

void InitScreenSoundList(List* list) {
  ListInit(list, LIST_DYNAMIC, "Snd list", sizeof(StandInSoundItem), 100, nullptr);
}
void FreeScreenSounds(Screen*) {}

PendingFilmFlags PendingFilm;
int IsFilmPlayerPlaying() { return PendingFilm.playing; }
void RequestFilmSkip() { PendingFilm.skip = 1; }
void PlayFilmFrame() {}
void EndFilm(int) {}

int InitDirectSound() { return 0; }
int InitMixer() { return 0; }
void CloseDirectSound() {}
int OpenCdAudio() { return 0; }
void CloseCdAudio() {}
void RemoveProcessSounds(Screen*, ProcessHandle) {}

void UpdateScreenSounds(Screen*) {}
void ResetAmbientSound() {}
void StopAmbientSound() {}
void InitSoundGroups() {}
void FreeSoundGroups() {}
void ResetMixer() {}
void StopCdAudio() {}
int IsMixerReady() { return 0; }
Sample* AllocSample() { return nullptr; }
void FreeSample(Sample*) {}
int LoadWavSample(Sample*, const char*, int) { return 1; }
void DescribeSample(const Sample*, int* rate, int* length, int* bits, int* channels) {
  *rate = *length = *bits = *channels = 0;
}
void StartSample(Sample*, int*) {}
void CheckAmbientSound() {}

void SaveAmbientSound(DbFile*, const char*) {}
void LoadAmbientSound(DbFile*, const char*) {}
void StopChannel(int) {}
void PlayFromSoundGroup(int, int, int) {}
