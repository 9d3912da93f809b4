#include "graphics/pending.h"


void ClearFontTable() {}
SceneItem* CreateTextObject(ScreenObject*, int, int, int, const char*, int, int) { return nullptr; }
void FreeFonts() {}
