/*
 * Loads sounds into a screen's list, starts and repeats them through the mixer, and removes them
 * when they end. LoadObjectSoundWith turns attributes into an item's counters; each
 * UpdateScreenSounds call makes one pass over the list and hands ended items to EndItem, which
 * clears a global variable or wakes the owner. List items own their samples and go with the
 * screen, while the background music is one static item that can move between lists.
 */
#include "media/screen_sounds.h"

#include <cstring>

#include "builtins/file_names.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "data/database.h"
#include "media/mixer.h"
#include "script/globals.h"

namespace {

// The background music: outside every list's item area, linked into the current screen's list.
struct AmbientState {
  AmbientState() {
    item.channel = -1;
    item.variable = -1;
  }
  SoundItem item{};
  Screen* screen = nullptr;  // the screen whose list holds it
  uint32_t screenGeneration = 0;
};
AmbientState g_ambient;

bool IsAmbient(const SoundItem* item) { return item == &g_ambient.item; }
bool SameProcess(ProcessHandle a, ProcessHandle b) { return a.index == b.index && a.generation == b.generation; }
int Plays(const SoundItem* item) { return ReadPlayCount(&item->sample) > 0; }

void CopyName(char* out, const char* name) {
  std::memset(out, 0, SOUND_ITEM_NAME_LEN);
  if (name) std::memcpy(out, name, strnlen(name, SOUND_ITEM_NAME_LEN - 1));
}

// The mixer keeps both addresses, so the item must stay in place until its channels are stopped.
void Start(SoundItem* item) { StartSample(&item->sample, &item->channel); }

int32_t PauseFrames(const SoundItem* item) {
  return item->fixedPause + (item->randomPause > 0 ? RandomBelow(item->randomPause) : 0);
}

// A null next pointer means unlinked, so whoever removes the item from a list must also clear its
// link.
bool AmbientLinked() { return g_ambient.item.link.next != nullptr; }

void UnlinkAmbient() {
  if (!AmbientLinked()) return;
  if (g_ambient.screen) ListRemove(&g_ambient.item, &g_ambient.screen->sounds);
  g_ambient.item.link = ListLink{};
  g_ambient.screen = nullptr;
}

// Step 3 of the frame's pass: the item has ended or was stopped.
void EndItem(Screen* screen, SoundItem* item) {
  // Must come first: the steps below reset the music's variable to -1 and release a list item,
  // owner included.
  if (item->variable >= 0)
    SetGlobalVariable(item->variable, 0);
  else
    WakeProcess(item->owner);
  if (IsAmbient(item)) {
    StopChannel(ReadHandleSlot(&item->channel));
    StopAmbientSound();
  } else {
    SetSampleLoop(&item->sample, 0);
  }
  RemoveSoundItem(screen, item);
}

// The frames that a sample plays: its bytes at its real rate, 25 frames a second.
int32_t DurationFrames(const Sample& s) {
  // The stored rate is halved for mono, so times 4 gives bytes per second: 44100 Hz mono is stored
  // as 22050, 88200 bytes a second, and 176400 bytes last 50 frames.
  uint64_t perSecond = static_cast<uint64_t>(s.storedRate) * 4;
  return perSecond ? static_cast<int32_t>(static_cast<uint64_t>(s.bytes) * 25 / perSecond) : 0;
}

}  // namespace

void InitScreenSoundList(List* list) {
  ListInit(list, LIST_DYNAMIC, "Snd list", sizeof(SoundItem), SOUND_LIST_ITEMS, nullptr);
}

void FreeScreenSounds(Screen* screen) {
  if (!screen || !screen->sounds.area) return;
  while (SoundItem* item = static_cast<SoundItem*>(ListFirst(&screen->sounds))) {
    if (IsAmbient(item)) {
      // The music outlives the screen: only its link goes, and LinkAmbientSound can insert it
      // elsewhere.
      ListRemove(item, &screen->sounds);
      item->link = ListLink{};
      g_ambient.screen = nullptr;
      continue;
    }
    // The channels stop first because the sound thread reads the data that FreeSample frees.
    StopSampleChannels(&item->sample);
    FreeSample(&item->sample);
    UnlinkFromOwnerRing(item, GetProcessSoundRing(item->owner));
    ListRelease(item, &screen->sounds);
  }
  if (g_ambient.screen == screen) g_ambient.screen = nullptr;
}

// Lowers only the side away from the pan, for pan -100..100: volume 80 with pan -40 gives left 80
// and right 60 * 80 / 100 = 48.
void PanVolumes(int32_t volume, int32_t pan, int32_t* left, int32_t* right) {
  if (pan < 0) {
    *left = volume;
    *right = (pan + 100) * volume / 100;
  } else {
    *left = (100 - pan) * volume / 100;
    *right = volume;
  }
}

SoundItem* LoadObjectSound(Screen* screen, const char* file, ProcessHandle process, int type, const char* name) {
  const ProcessAttributes* attrs = IsNoProcess(process) ? nullptr : GetProcessAttributes(process);
  // A process without attributes counts as none, and the sound is then started once with the
  // loader's default volumes.
  if (!attrs) process = ProcessHandle{};
  return LoadObjectSoundWith(screen, file, process, attrs, type, name);
}

SoundItem* LoadObjectSoundWith(Screen* screen, const char* file, ProcessHandle process,
                               const ProcessAttributes* attrs, int type, const char* name) {
  if (!screen) return nullptr;
  // Loaded into a local first, so that a failed load leaves the list and the current music as they
  // were.
  Sample loaded{};
  int result = LoadWavSample(&loaded, file, type);
  Log(result ? LOG_ERROR : LOG_INFO, "Loading sample %s(%s) :%i\n", name, file, result);
  if (result != 0) {
    FreeSample(&loaded);
    return nullptr;
  }
  SoundItem* item;
  bool ambient = attrs && attrs->ambient != 0;
  if (!ambient) {
    item = static_cast<SoundItem*>(ListAlloc(&screen->sounds));
    ListLink link = item->link;
    std::memset(static_cast<void*>(item), 0, sizeof *item);
    item->link = link;
    item->owner = attrs ? process : ProcessHandle{};
  } else {
    // Stopping frees the old sample but keeps the link; LinkAmbientSound then acts only if the
    // item is in no list.
    StopAmbientSound();
    LinkAmbientSound(screen);
    item = &g_ambient.item;
    item->owner = ProcessHandle{};
  }
  item->channel = -1;
  // The item takes over the PCM data and stream here, before Start hands the mixer the sample's
  // address.
  item->sample = loaded;
  item->repeats = item->randomPause = item->fixedPause = item->preloaded = item->countdown = 0;
  item->variable = -1;
  CopyName(item->name, name);
  if (!attrs) {
    Start(item);
    return item;
  }
  if (!ambient) LinkIntoOwnerRing(item, GetProcessSoundRing(process));
  item->repeats = attrs->cycles;
  item->randomPause = attrs->random;
  item->fixedPause = attrs->periodic;
  item->variable = attrs->phaseVar;
  item->preloaded = attrs->preload;
  item->countdown = 0;
  // A looping sample does not end by itself, so it would never reach a pause.
  if (attrs->loop && !attrs->periodic && !attrs->random) item->sample.loop = 1;
  PanVolumes(attrs->volume, ambient ? 0 : attrs->pan, &item->sample.leftVolume, &item->sample.rightVolume);
  item->priority = attrs->priority;
  item->sample.priority = attrs->priority;
  if (ambient) item->sample.type = SAMPLE_MUSIC;
  int32_t delay = attrs->delay;
  if (delay >= 1) {
    // UpdateScreenSounds lowers repeats before starting an item, so a delayed first start needs
    // one more: cycles 1 with delay 3 gives repeats 2, three passes count down, the fourth starts
    // it with 1 left.
    ++item->repeats;
    item->countdown = delay;
  } else if (item->fixedPause) {
    // A negative delay waits out the first pause before anything is heard.
    if (delay == 0) Start(item);
    item->countdown = PauseFrames(item);
  } else if (!item->preloaded) {
    Start(item);
  }
  if (item->variable >= 0) {
    SetGlobalVariable(item->variable, (GetGlobalVariable(item->variable) != 0 || IsMixerReady()) ? 1 : 0);
  } else if (ambient) {
    // Nothing ends the background music by itself: its process goes on.
  } else if (!IsMixerReady()) {
    if (Process* p = ResolveProcessHandle(process)) p->sleep = DurationFrames(item->sample);
  } else {
    SetProcessPassive(process);
  }
  return item;
}

void RemoveSoundItem(Screen* screen, SoundItem* item) {
  if (!screen || !item) return;
  if (IsAmbient(item)) {
    UnlinkAmbient();
    return;
  }
  StopSampleChannels(&item->sample);
  FreeSample(&item->sample);
  UnlinkFromOwnerRing(item, GetProcessSoundRing(item->owner));
  ListRelease(item, &screen->sounds);
}

void RemoveProcessSounds(Screen* screen, ProcessHandle process) {
  if (!screen || IsNoProcess(process)) return;
  for (SoundItem* item : ListItems<SoundItem>(&screen->sounds)) {
    if (!IsAmbient(item) && SameProcess(item->owner, process)) RemoveSoundItem(screen, item);
  }
}

void UpdateScreenSounds(Screen* screen) {
  PublishMixerVolumes();
  if (!screen) return;
  for (SoundItem* item : ListItems<SoundItem>(&screen->sounds)) {
    bool end = false;
    if (item->variable >= 0 && (item->preloaded || IsAmbient(item))) {
      int32_t v = GetGlobalVariable(item->variable);
      if (v < SOUND_VAR_START) {
        // The sample ended by itself: the variable returns to 0 and the item stays ready for
        // another start.
        if (v == SOUND_VAR_PLAYING && !Plays(item)) SetGlobalVariable(item->variable, 0);
      } else {
        if (v & SOUND_VAR_START) {
          // Replaces the request, or the next pass would start the sample over again.
          SetGlobalVariable(item->variable, SOUND_VAR_PLAYING);
          if (Plays(item)) StopChannel(ReadHandleSlot(&item->channel));
          Start(item);
        }
        if (v & SOUND_VAR_STOP) {
          if (Plays(item)) item->preloaded = 0;
          end = true;
        }
      }
    } else if (!Plays(item) && !IsNoProcess(item->owner)) {
      // The countdown runs only while the sample is silent. With a positive pause set, the item
      // goes on repeating, however low repeats has fallen.
      if (item->countdown > 0) {
        --item->countdown;
      } else if (--item->repeats > 0 || item->randomPause > 0 || item->fixedPause >= 1) {
        item->countdown = PauseFrames(item);
        Start(item);
      } else {
        end = true;
      }
    }
    // Last, because EndItem may release the item.
    if (end) EndItem(screen, item);
  }
  RunPendingProcesses();
}

SoundItem* FindSoundByVariable(Screen* screen, int32_t variable) {
  // Negative means no variable, and would match every item that has none.
  if (!screen || variable < 0) return nullptr;
  for (SoundItem* item : ListItems<SoundItem>(&screen->sounds))
    if (item->variable == variable) return item;
  return nullptr;
}

void ResetAmbientSound() {
  UnlinkAmbient();
  std::memset(static_cast<void*>(&g_ambient.item), 0, sizeof g_ambient.item);
  g_ambient.item.channel = -1;
  g_ambient.item.variable = -1;
}

void LinkAmbientSound(Screen* screen) {
  // Music already linked stays in its present list, even if that is another screen's.
  if (!screen || AmbientLinked()) return;
  ListInsert(&g_ambient.item, &screen->sounds);
  g_ambient.screen = screen;
  g_ambient.screenGeneration = screen->generation;
}

void CheckAmbientSound(Screen* screen) {
  SoundItem& a = g_ambient.item;
  if (a.sample.data && a.variable >= 0) {
    int32_t v = GetGlobalVariable(a.variable);
    // The sign is tested because a negative number could have the stop bit set as well.
    if (v > 0 && (v & SOUND_VAR_STOP)) {
      StopAmbientSound();
      UnlinkAmbient();
      return;
    }
  }
  LinkAmbientSound(screen);
}

void StopAmbientSound() {
  SoundItem& a = g_ambient.item;
  StopSampleChannels(&a.sample);
  a.channel = -1;
  FreeSample(&a.sample);
  // No music is left: nothing may start the freed sample again through its old variable.
  ListLink link = a.link;
  std::memset(static_cast<void*>(&a), 0, sizeof a);
  // The item stays in its list; EndItem unlinks it afterwards and needs the link for that.
  a.link = link;
  a.channel = -1;
  a.variable = -1;
}

const SoundItem* GetAmbientSound() { return &g_ambient.item; }

void SaveAmbientSound(DbFile* db, const char* key) {
  if (!db) return;
  uint8_t record[AMBIENT_RECORD_SIZE] = {};
  const SoundItem& a = g_ambient.item;
  // Without a playing channel the record stays all zero, and LoadAmbientSound stops at its empty
  // name.
  if (ReadHandleSlot(&a.channel) != -1) {
    std::memcpy(record, a.name, SOUND_ITEM_NAME_LEN - 1);
    if (const GlobalVar* var = a.variable >= 0 ? GetGlobalVarRecord(a.variable) : nullptr)
      std::memcpy(record + 32, var->name, strnlen(var->name, 31));
    uint32_t volume = static_cast<uint32_t>(a.sample.leftVolume), priority = static_cast<uint32_t>(a.priority);
    for (int i = 0; i < 4; ++i) {
      record[64 + i] = static_cast<uint8_t>(volume >> (8 * i));
      record[68 + i] = static_cast<uint8_t>(priority >> (8 * i));
    }
  }
  PutDbItem(db, key, record, AMBIENT_RECORD_SIZE);
}

void LoadAmbientSound(DbFile* db, const char* key) {
  if (!db) return;
  int found = 0;
  int row = FindDbItem(db, key, &found);
  if (!found || row < 0 || db->index[row].size < AMBIENT_RECORD_SIZE) return;
  uint8_t record[AMBIENT_RECORD_SIZE];
  if (ReadDbItem(db, key, record, AMBIENT_RECORD_SIZE) < 0) return;
  char name[SOUND_ITEM_NAME_LEN], variable[32];
  std::memcpy(name, record, 31);
  name[31] = 0;
  std::memcpy(variable, record + 32, 31);
  variable[31] = 0;
  if (!name[0]) return;
  ProcessAttributes attrs;
  attrs.cycles = 1;
  attrs.random = attrs.periodic = 0;
  // Unsigned, so a negative stored value counts as above 100 and becomes 100.
  uint32_t volume = record[64] | record[65] << 8 | record[66] << 16 | static_cast<uint32_t>(record[67]) << 24;
  attrs.volume = volume > 100 ? 100 : static_cast<int32_t>(volume);  // as the volume opcode clamps it
  attrs.pan = 0;
  attrs.loop = 1;
  attrs.ambient = 1;
  attrs.priority = static_cast<int32_t>(record[68] | record[69] << 8 | record[70] << 16 | static_cast<uint32_t>(record[71]) << 24);
  attrs.phaseVar = variable[0] ? FindGlobalVar(variable) : -1;
  attrs.preload = 0;
  // With no pause and no preload, -1 starts the music at once.
  attrs.delay = -1;
  char file[FILE_NAME_VALUE_SIZE];
  if (!LookUpFileName(name, file)) {
    ReportError("Cannot find sample name %s.\n", name);
    return;
  }
  LoadObjectSoundWith(CurrentScreen(), file, ProcessHandle{}, &attrs, SAMPLE_SOUND, name);
}

void ResetScreenSoundState() {
  // This order frees the sample while its pointers are still known; ResetAmbientSound only zeroes
  // them.
  StopAmbientSound();
  ResetAmbientSound();
}
