// Do-nothing builtins: input, inventory and mouse-area builtins.
#include "builtins/pending.h"

void CmdDisableUser() {}
void CmdEnableUser() {}
void CmdClearInventory(ScreenObject*) {}
void CmdRemoveFromInventory(ScreenObject*, const char*) {}
int32_t CmdCountFreeSlots() { return 0; }
void CmdEnableInventory() {}
void DisableInventory() {}
void CmdHideCursor() {}
void CmdShowCursor() {}
int32_t CmdInventorySize() { return 0; }
int32_t CmdIsSlotUsed(int32_t) { return 0; }
const char* CmdGetSlotObjectName(int32_t) { return ""; }
int32_t CmdFindInventorySlot(const char*) { return -1; }
void CmdCompactInventory() {}
int32_t CmdMouseArea(Process*, const char*, const char*, const char*) { return -1; }
int32_t CmdIsUserFree() { return 0; }
int32_t CmdIsInInventory(const char*) { return 0; }
