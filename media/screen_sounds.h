// Screen sounds and the background music. A script's sample becomes a SoundItem of the current
// screen's "Snd list" with repeats, pauses, volume, pan and priority from the process's
// attributes, optionally bound to a global variable (a script writes 2 to start it and 4 to stop
// it; the engine writes 1 while it plays and 0 when it has ended). The background music is one
// static item that survives screen changes and is saved with the game ("__qirn_a").
#pragma once
#include <cstdint>

#include "media/sample.h"
#include "scenes/screen.h"

constexpr int SOUND_ITEM_NAME_LEN = 32;
constexpr int AMBIENT_RECORD_SIZE = 72;
constexpr int32_t SOUND_VAR_PLAYING = 1;
constexpr int32_t SOUND_VAR_START = 2;
constexpr int32_t SOUND_VAR_STOP = 4;

struct SoundItem {
  ListLink link;
  OwnerRingLinks ring;  // the owner process's ring of sound items
  Sample sample;        // owned
  int32_t channel;      // mixer channel, -1 none; the handle slot the mixer keeps up to date
  int32_t repeats;
  int32_t randomPause;  // frames: a random part 0..n-1 added to each pause
  int32_t fixedPause;   // frames
  int32_t variable;     // controlling global variable, -1 none
  int32_t priority;
  int32_t preloaded;    // waits for its variable's start request
  int32_t countdown;    // frames to wait before the next playing
  ProcessHandle owner;  // none for the background music and sounds started without a process
  char name[SOUND_ITEM_NAME_LEN];
};

// The screen's "Snd list" (100 items) and freeing every item of a freed screen (the background
// music is only taken out of it).
void InitScreenSoundList(List* list);
void FreeScreenSounds(Screen* screen);

// Loads `file` and makes a sound item of it on the screen, started by the attributes of the
// process (none: started at once, owned by nobody). nullptr when the sample cannot be loaded.
SoundItem* LoadObjectSound(Screen* screen, const char* file, ProcessHandle process, int type, const char* name);
// The same with the attributes given (the background music of a loaded game has no process).
SoundItem* LoadObjectSoundWith(Screen* screen, const char* file, ProcessHandle process,
                               const ProcessAttributes* attrs, int type, const char* name);
void RemoveSoundItem(Screen* screen, SoundItem* item);
void RemoveProcessSounds(Screen* screen, ProcessHandle process);
// The per-frame step: pauses, repeats, variable requests, ended items, woken processes.
void UpdateScreenSounds(Screen* screen);
// The item of the screen bound to the global variable, or nullptr.
SoundItem* FindSoundByVariable(Screen* screen, int32_t variable);
// The volumes of volume V (0..100) and pan P (-100..100).
void PanVolumes(int32_t volume, int32_t pan, int32_t* left, int32_t* right);

// The background music.
void ResetAmbientSound();
void LinkAmbientSound(Screen* screen);
void CheckAmbientSound(Screen* screen);
void StopAmbientSound();
const SoundItem* GetAmbientSound();
void SaveAmbientSound(DbFile* db, const char* key);
void LoadAmbientSound(DbFile* db, const char* key);

// Back to the state at program start: the background music stopped and freed.
void ResetScreenSoundState();
