// The player character's entry points for the rest of the engine.
#include "characters/player.h"

#include <cstring>

#include "characters/char_tool.h"
#include "characters/display.h"
#include "characters/movement.h"

namespace {
// Gives the rest of the engine short calls that act on the player character without passing it
// along. Most functions fetch it through Player() and forward to the overload that takes a
// Character, or read and write its fields directly. A second group takes the character as an
// argument and accepts null. The last two functions carry its state to and from a savegame.
Character* Player() { return GetPlayerCharacter(); }
}  // namespace

void DetachCharacterFromScreen(Screen* screen) {
  // The tool's hold on the screen is dropped in any case, even when the character is not on that
  // screen.
  ForgetCharacterToolScreen(screen);
  Character* c = Player();
  if (screen && c->screen == screen) RemoveCharacterFromScreen(c, screen);
}

void GetCharacterFootPoint(int* x, int* y) {
  *x = Player()->footX;
  *y = Player()->footY;
}

void ForgetCharacterWaiter(const Process* process) {
  Character* c = Player();
  const ProcessHandle h = GetProcessHandle(process);
  // Index and generation must both match, so a process that merely has the same index does not
  // clear the waiter. A negative index means nobody waits.
  if (c->waiter.index >= 0 && c->waiter.index == h.index && c->waiter.generation == h.generation)
    c->waiter = ProcessHandle{};
}

int GetCharacterReferenceCount() { return Player()->referenceCount; }
int GetCharacterDirection() { return Player()->direction; }
int CharacterHasSceneItem() { return Player()->sceneItem ? 1 : 0; }
void StopMoving(int force) { StopMoving(Player(), force); }
void RemoveCharacterFromScreen() { RemoveCharacterFromScreen(Player(), Player()->screen); }
void ReleaseCharacter() { ReleaseCharacter(Player()); }
void AcquireCharacter() { AcquireCharacter(Player(), CurrentScreen()); }
void AcquireCharacter(Screen* screen) { AcquireCharacter(Player(), screen); }
void AddCharacterToScreen(Screen* screen) { AddCharacterToScreen(Player(), screen); }
void SetCharacterPosition(int x, int y, int direction) { SetCharacterPosition(Player(), x, y, direction); }

// Null also for a character that is not loaded, so callers must test the result.
ScreenObject* GetCharacterObject(Character* c) { return c && c->loaded ? &c->object : nullptr; }
SceneItem* GetCharacterSceneItem(Character* c) { return c ? c->sceneItem : nullptr; }
int GetCharacterMoveState(const Character* c) { return c ? c->state : MS_STAND; }
ProcessHandle GetCharacterWaiter(const Character* c) { return c ? c->waiter : ProcessHandle{}; }
void SetCharacterWaiter(Character* c, ProcessHandle process) {
  if (c) c->waiter = process;
}

void GetCharacterSaveState(CharacterSaveState* state) {
  *state = CharacterSaveState{};
  const Character* c = Player();
  // The state was cleared above, so without a loaded character the caller gets zeros.
  if (!c->loaded) return;
  std::memcpy(state->objectName, c->object.name, sizeof state->objectName);
  std::memcpy(state->name, c->name, sizeof state->name);
  std::memcpy(state->scriptName, c->scriptName, sizeof state->scriptName);
  // The copies take a fixed number of bytes, so the last one is set to zero to end each string.
  state->objectName[31] = state->name[31] = state->scriptName[31] = 0;
  state->footX = static_cast<int16_t>(c->footX);
  state->footY = static_cast<int16_t>(c->footY);
  state->direction = c->direction;
  state->referenceCount = static_cast<int16_t>(c->referenceCount);
  state->enabled = static_cast<int16_t>(c->enabled);
}

void SetCharacterPresence(int enabled, int referenceCount) {
  Character* c = Player();
  c->enabled = enabled;
  // Larger counts are cut to 1, while zero and negative values pass through: 3 becomes 1, 0 stays
  // 0.
  c->referenceCount = referenceCount > 1 ? 1 : referenceCount;
}
