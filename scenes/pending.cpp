#include "scenes/pending.h"

void LoadInventoryRegion(const char*) {}

void RemoveCursorItem(Screen*) {}
void UpdateCursorPosition(int) {}
int CursorShowsObject(const ScreenObject*) { return 0; }
void InsertInventoryItemByName(const char*) {}
void SetMouseAreaState(int, int) {}
int LoadGame(int) { return 0; }
int CanStartUserAction() { return 1; }
void SetLimitedMode(int) {}
int GetLimitedMode() { return 0; }
