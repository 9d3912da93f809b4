#include "builtins/pending.h"

void ClearTellState() {}
int EndShownText() { return 0; }
int UpdateShownText(int, int, Screen*) { return 0; }
