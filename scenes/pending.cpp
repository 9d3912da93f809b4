#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/pending.h"



int LoadGame(int) { return 0; }

void ReadSaveSlotNames() {}
void WriteSaveSlotNames() {}
void FreeSaveThumbnail() {}
