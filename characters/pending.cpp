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
