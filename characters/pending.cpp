#include "characters/pending.h"

void DetachCharacterFromScreen(Screen*) {}
void GetCharacterFootPoint(int* x, int* y) {
  *x = 0;
  *y = 0;
}
void ForgetCharacterWaiter(const Process*) {}
