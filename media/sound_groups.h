// Sound groups: eleven numbered sets of at most ten samples, of which one idle member plays at
// random on request (the character's footsteps, so that each step sounds a little different).
#pragma once
#include <cstdint>

#include "core/list.h"
#include "media/sample.h"

constexpr int SOUND_GROUP_COUNT = 11;
constexpr int SOUND_GROUP_SIZE = 10;
constexpr int SOUND_GROUP_ITEMS = SOUND_GROUP_SIZE + 1;  // the list's anchor is never lent

struct SoundGroupMember {
  ListLink link;
  Sample sample;    // owned, SAMPLE_SOUND
  int32_t channel;  // -1 none; the handle slot the mixer keeps up to date
};

void InitSoundGroups();
// Stops every member, frees its sample and returns its item.
void ClearSoundGroup(int group);
void FreeSoundGroups();
// Plays one idle member, searched from a random start; nothing for a group outside 0..10,
// an empty group or one whose members all play.
void PlayFromSoundGroup(int group, int32_t leftVolume, int32_t rightVolume);
// Appends a loaded sample (the group takes it over); 0 when the group is full or unknown.
int AddToSoundGroup(int group, const Sample* sample);
int GetSoundGroupCount(int group);  // members, -1 for a group outside 0..10 or not set up
const SoundGroupMember* GetSoundGroupMember(int group, int index);
// Back to the state at program start (the lists freed).
void ResetSoundGroupState();
