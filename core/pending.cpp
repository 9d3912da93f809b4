#include "core/pending.h"

void MoveLatchedMousePosition(int, int) {}
