#include "platform/pending.h"

void DebugShowFreeMemory(int) {}
