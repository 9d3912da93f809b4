#include "scenes/pending.h"

void LoadInventoryRegion(const char*) {}

void RemoveCursorItem(Screen*) {}
void UpdateCursorPosition(int) {}
int CursorShowsObject(const ScreenObject*) { return 0; }
