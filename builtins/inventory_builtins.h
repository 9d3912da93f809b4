// Inventory and cursor builtins: the script's view of the slots and the nested cursor hiding.
#pragma once
#include <cstdint>

struct ScreenObject;

void CmdClearInventory(ScreenObject* object);
void CmdRemoveFromInventory(ScreenObject* object, const char* name);
int32_t CmdCountFreeSlots();
void CmdEnableInventory();
void CmdHideCursor();
void CmdShowCursor();
int32_t CmdInventorySize();
int32_t CmdIsSlotUsed(int32_t slot);
// The name of the slot's object (at most 31 characters), or an empty string.
const char* CmdGetSlotObjectName(int32_t slot);
int32_t CmdFindInventorySlot(const char* name);
void CmdCompactInventory();
int32_t CmdIsInInventory(const char* name);
