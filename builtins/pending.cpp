#include "builtins/pending.h"

void ClearTellState() {}
