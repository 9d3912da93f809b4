/*
 * Keeps the sample lists behind the numbered groups and starts one idle member of a group on
 * request. InitSoundGroups has to run first, since the group functions look their list up through
 * Group, which gives nullptr until then. Members own their samples, and the mixer gets the address
 * of a member's channel when it plays, so an item is stopped before it goes back to the list.
 */
#include "media/sound_groups.h"

#include <cstring>

#include "core/engine.h"
#include "media/mixer.h"

namespace {

struct SoundGroupState {
  List groups[SOUND_GROUP_COUNT] = {};
  int ready = 0;
};
SoundGroupState g_groups;

List* Group(int group) {
  if (!g_groups.ready || group < 0 || group >= SOUND_GROUP_COUNT) return nullptr;
  return &g_groups.groups[group];
}

}  // namespace

void InitSoundGroups() {
  // A second call starts over: the old members are stopped and freed first.
  if (g_groups.ready) FreeSoundGroups();
  for (List& l : g_groups.groups)
    ListInit(&l, LIST_DYNAMIC, "Sound group", sizeof(SoundGroupMember), SOUND_GROUP_ITEMS, nullptr);
  g_groups.ready = 1;
}

void ClearSoundGroup(int group) {
  List* l = Group(group);
  if (!l) return;
  // The head is fetched anew each round, because the release takes it out of the list.
  while (SoundGroupMember* m = static_cast<SoundGroupMember*>(ListFirst(l))) {
    StopSampleChannels(&m->sample);
    FreeSample(&m->sample);
    ListRelease(m, l);
  }
}

void FreeSoundGroups() {
  if (!g_groups.ready) return;
  for (int g = 0; g < SOUND_GROUP_COUNT; ++g) {
    ClearSoundGroup(g);
    ListFree(&g_groups.groups[g]);
  }
  // Cleared last, as ClearSoundGroup finds its list only while this is set.
  g_groups.ready = 0;
}

void PlayFromSoundGroup(int group, int32_t left, int32_t right) {
  List* l = Group(group);
  if (!l || l->busy == 0) return;
  int k = RandomBelow(l->busy);
  SoundGroupMember* picked = static_cast<SoundGroupMember*>(ListFirst(l));
  for (int i = 0; i < k; ++i) picked = static_cast<SoundGroupMember*>(ListNext(picked, l));
  SoundGroupMember* m = picked;
  // With four members and k = 2 the third is tried first, then the fourth, first and second.
  while (ReadPlayCount(&m->sample) > 0) {
    SoundGroupMember* next = static_cast<SoundGroupMember*>(ListNext(m, l));
    m = next ? next : static_cast<SoundGroupMember*>(ListFirst(l));
    if (m == picked) return;  // every member plays
  }
  SetSampleVolumes(&m->sample, left, right);
  m->sample.priority = SAMPLE_DEFAULT_PRIORITY;
  StartSample(&m->sample, &m->channel);
}

int AddToSoundGroup(int group, const Sample* sample) {
  List* l = Group(group);
  if (!l || l->busy >= SOUND_GROUP_SIZE) return 0;
  SoundGroupMember* m = static_cast<SoundGroupMember*>(ListAlloc(l));
  m->sample = *sample;
  m->channel = -1;
  return 1;
}

int GetSoundGroupCount(int group) {
  List* l = Group(group);
  return l ? l->busy : -1;
}

const SoundGroupMember* GetSoundGroupMember(int group, int index) {
  List* l = Group(group);
  if (!l) return nullptr;
  SoundGroupMember* m = static_cast<SoundGroupMember*>(ListFirst(l));
  for (int i = 0; m && i < index; ++i) m = static_cast<SoundGroupMember*>(ListNext(m, l));
  return m;
}

void ResetSoundGroupState() { FreeSoundGroups(); }
