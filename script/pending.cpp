#include "script/pending.h"

int IsCurtainRunning() { return 0; }
int GetCurtainMask() { return -1; }
