#include "characters/pending.h"

void DetachCharacterFromScreen(Screen*) {}
void GetCharacterFootPoint(int* x, int* y) {
  *x = 0;
  *y = 0;
}
void ForgetCharacterWaiter(const Process*) {}

Character* GetPlayerCharacter() { return nullptr; }
void ClearCharacter() {}
int LoadCharacter(const char*) { return 1; }
void FreeCharacterAnimations() {}
void EnableCharacterTool() {}
void CharacterTick(Character*) {}
void CheckTrap(Character*, Screen*) {}
void AutoScrollView(Character*) {}
void RunCharacterTool() {}

int GetCharacterReferenceCount() { return 0; }
int GetCharacterDirection() { return 0; }
int CharacterHasSceneItem() { return 0; }
void StopMoving(int) {}
void RemoveCharacterFromScreen() {}
void ReleaseCharacter() {}
void AcquireCharacter() {}
void AddCharacterToScreen(Screen*) {}
void SetCharacterPosition(int, int, int) {}

ScreenObject* GetCharacterObject(Character*) { return nullptr; }
SceneItem* GetCharacterSceneItem(Character*) { return nullptr; }
int GetCharacterMoveState(const Character*) { return 0; }
void SetMoveState(Character*, int, const char*) {}
ProcessHandle GetCharacterWaiter(const Character*) { return ProcessHandle{}; }
void SetCharacterWaiter(Character*, ProcessHandle) {}
int TryStopLeaving(Character*) { return 1; }
void MoveCharacter(Character*, int, int, int, int, int, int) {}

void GetCharacterSaveState(CharacterSaveState* state) { *state = CharacterSaveState{}; }
void SetCharacterPresence(int, int) {}
void StartJokeAnimation(Character*, const char*, int, int, int, int, int) {}
void EndJokeAnimation(Character*) {}
int GetJokeFinalDirection(const Character*) { return 0; }
