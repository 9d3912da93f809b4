#include "media/pending.h"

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
