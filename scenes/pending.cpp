#include "scenes/pending.h"

void LoadInventoryRegion(const char*) {}
