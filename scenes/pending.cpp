#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/pending.h"



int LoadGame(int) { return 0; }

Screen* LoadOldScreen(const char*) { return nullptr; }
void ReadSaveSlotNames() {}
void WriteSaveSlotNames() {}
void FreeSaveThumbnail() {}
