// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once

// Mouse areas: frees the inventory hover region and reads the one of that name.
void LoadInventoryRegion(const char* name);
