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

int OpenCdAudio() { return 0; }
void CloseCdAudio() {}
void RemoveProcessSounds(Screen*, ProcessHandle) {}

void UpdateScreenSounds(Screen*) {}
void ResetAmbientSound() {}
void StopAmbientSound() {}
void InitSoundGroups() {}
void FreeSoundGroups() {}
void StopCdAudio() {}
void CheckAmbientSound() {}

void SaveAmbientSound(DbFile*, const char*) {}
void LoadAmbientSound(DbFile*, const char*) {}
