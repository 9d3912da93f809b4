/*
 * Passes script commands on to the inventory and the game cursor, turning some results into 0 or 1
 * and copying a slot's name out for the script.
 */
#include "builtins/inventory_builtins.h"

#include <cstring>

#include "scenes/cursor.h"
#include "scenes/inventory.h"

void CmdClearInventory(ScreenObject* object) { ClearInventory(object); }

void CmdRemoveFromInventory(ScreenObject* object, const char* name) { RemoveInventoryItem(object, name); }

int32_t CmdCountFreeSlots() { return CountFreeInventorySlots(); }

void CmdEnableInventory() { EnableInventory(); }

void CmdHideCursor() { HideGameCursor(CurrentScreen()); }

void CmdShowCursor() { ShowGameCursor(CurrentScreen(), 0); }

int32_t CmdInventorySize() { return GetInventorySize(); }

int32_t CmdIsSlotUsed(int32_t slot) { return GetInventorySlot(slot) ? 1 : 0; }

const char* CmdGetSlotObjectName(int32_t slot) {
  // The buffer outlives the call but is shared, so the next call overwrites the name. Clearing it
  // first leaves an empty string for an unused slot and a zero after the copied bytes.
  static char name[OBJECT_NAME_LEN];
  std::memset(name, 0, sizeof name);
  if (const InventorySlot* s = GetInventorySlot(slot)) std::memcpy(name, s->name, OBJECT_NAME_LEN - 1);
  return name;
}

int32_t CmdFindInventorySlot(const char* name) { return FindInventoryItem(name); }

void CmdCompactInventory() { CompactInventorySlots(0); }

int32_t CmdIsInInventory(const char* name) { return FindInventoryItem(name) >= 0 ? 1 : 0; }
