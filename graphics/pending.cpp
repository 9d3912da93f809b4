#include "graphics/pending.h"

void SetPictureDarkening(int) {}

void ClearFontTable() {}
void FreeFonts() {}
