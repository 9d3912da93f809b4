#include "graphics/pending.h"


void ClearFontTable() {}
void FreeFonts() {}
