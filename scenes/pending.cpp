#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/pending.h"




