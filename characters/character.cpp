// The character record and the subsystem's one state.
#include "characters/character.h"

#include <cstdlib>
#include <cstring>

#include "characters/char_tool.h"
#include "characters/display.h"
#include "core/diagnostics.h"
#include "scenes/region.h"

CharacterSubsystem Characters;

Character* GetPlayerCharacter() { return &Characters.player; }

void ClearCharacter() {
  Character* c = &Characters.player;
  std::memset(static_cast<void*>(c), 0, sizeof *c);
  c->waiter = ProcessHandle{};
  c->currentWayPoint = -1;
}

void ResetCharacterState() {
  Character* c = &Characters.player;
  if (Characters.tool.active) EndCharacterTool();
  // A screen that is freed takes the character off itself, so a screen held here is alive.
  if (c->screen) RemoveCharacterFromScreen(c, c->screen);
  c->referenceCount = 0;
  FreeCharacterAnimationsOf(c);
  if (Characters.tool.toolRegion) FreeRegion(Characters.tool.toolRegion);
  static const CharacterSubsystem kAtStart{};
  Characters = kAtStart;
  ClearCharacter();
}

void InitCharacter(Character* c) {
  c->referenceCount = 0;
  c->state = MS_STAND;
  c->way.count = 0;
  c->currentWayPoint = -1;
  c->redraw = 0;
  c->screen = nullptr;
  c->sceneItem = nullptr;
  c->enabled = 0;
  c->waiter = ProcessHandle{};
  c->size = 0;
  c->animsPerDirection = 1;
  c->directions = 8;
  c->animation = 0;
  c->exitRegion = nullptr;
  c->lastScreen[0] = 0;
  c->loadedPath[0] = 0;  // a save goes where this load or build reads or writes, never to an older file
  c->trapObject = nullptr;
  // The object of an earlier load may still hold code and run processes: they end with it.
  FreeScreenObject(&c->object, nullptr);
  InitScreenObject(&c->object, "", 0);
  if (c->sets) {  // a record reset for a new load or build owns no old sets any more
    for (int i = 0; i < c->setCapacity; i++) FreeAnimSet(&c->sets[i]);
    std::free(c->sets);
  }
  c->setCapacity = CHAR_SET_SLOTS;
  c->sets = static_cast<AnimSet*>(std::calloc(CHAR_SET_SLOTS, sizeof(AnimSet)));
  if (!c->sets) Fatal("Cannot allocate memory for character");
}

AnimSet* GetSet(Character* c, int slot) {
  if (!c->sets || slot < 0 || slot >= c->setCapacity) return nullptr;
  return &c->sets[slot];
}

AnimSet* GetShownSet(Character* c) {
  if (c->direction == DIRECTION_JOKE) return GetSet(c, JokeSlot(c));
  return GetSet(c, SetSlot(c, c->direction, c->animation < 0 ? 0 : c->animation));
}

void FreeAnimSet(AnimSet* set) {
  if (!set->frames) return;
  for (int i = 0; i < set->frameCount; i++) FreePicturePixels(&set->frames[i].frame);
  std::free(set->frames);
  set->frames = nullptr;
}

void FreeCharacterAnimationsOf(Character* c) {
  ReleaseCharacter(c);
  if (c->sets)
    for (int i = 0; i < c->setCapacity; i++) FreeAnimSet(&c->sets[i]);
  if (c->exitRegion) {
    FreeRegion(c->exitRegion);
    c->exitRegion = nullptr;
  }
  FreeScreenObject(&c->object, c->screen);
  std::free(c->sets);
  c->sets = nullptr;
}

void FreeCharacterAnimations() { FreeCharacterAnimationsOf(&Characters.player); }
