#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/pending.h"




Screen* LoadOldScreen(const char*) { return nullptr; }
int IsTextBeingTold() { return 0; }
