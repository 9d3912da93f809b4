// The inventory: 35 slots shown as a 7 x 5 grid on a screen of its own.
#pragma once
#include <cstdint>

#include "core/input.h"
#include "scenes/screen.h"

struct DbFile;

constexpr int INVENTORY_SLOTS = 35;
constexpr int INVENTORY_COLUMNS = 7;
constexpr int INVENTORY_ROWS = 5;
constexpr int INVENTORY_CENTRE_SLOT = 17;
constexpr int INVENTORY_SLOT_RECORD_SIZE = 40;
constexpr int INVENTORY_RECORD_SIZE = INVENTORY_SLOTS * INVENTORY_SLOT_RECORD_SIZE;  // 1400
constexpr int INVENTORY_ITEM_DEPTH = 10;

enum InventorySlotState : int32_t {
  SLOT_EMPTY = 0,
  SLOT_NOT_PLACED = 1,  // its object is made when the inventory screen is next built
  SLOT_PLACED = 2,      // `object` is an object of the inventory screen
};

struct InventorySlot {
  char name[OBJECT_NAME_LEN];
  int32_t count;
  int32_t state;
  ScreenObject* object;  // SLOT_PLACED only; cleared when the object is freed
};

struct InventoryState {
  InventorySlot slots[INVENTORY_SLOTS] = {};
  int32_t enabled = 1;
  int32_t lastClicked = -1;
  Screen* screen = nullptr;  // kept while closed; cleared when freed
  int32_t shown = 0;
  Screen* openedFrom = nullptr;  // alive while the inventory is open (it is not current)
  Tool savedLists{};
};
extern InventoryState Inventory;
// Frees the inventory screen (and the screen it was opened from, while it is open): as at start.
void ResetInventoryState();

void ToggleInventory();
// Closes the open inventory whatever the player may do now (a game saved or loaded over it);
// nothing while an object is held.
void CloseShownInventory();
void ClickInventory(int x, int y);
ScreenObject* FindInventoryObjectAt(int x, int y);
int IsInventoryShown();
int HasInventoryScreen();
Screen* GetInventoryScreen();

int InsertInventoryItemByName(const char* name);  // the slot, or -1
int InsertInventoryItem(const char* name, int slot, int count);
int RemoveInventoryItem(ScreenObject* caller, const char* name);  // 1, or -1
void RemoveInventorySlotItem(ScreenObject* caller, int slot);
void ClearInventory(ScreenObject* caller);
int PutHeldObjectIntoInventory(ScreenObject* caller);  // 0 when nothing was held
void TakeItemFromInventoryToMouse(Screen* screen, const char* name);

int FindInventoryItem(const char* name);  // the slot, or -1
ScreenObject* GetInventorySlotObject(int slot);
const InventorySlot* GetInventorySlot(int slot);  // used slots only
int CountFreeInventorySlots();
int GetInventorySize();
void CompactInventorySlots(int start);
void ClearInventorySlots();
void ResetInventory(int keepRegion);
void SaveInventory(DbFile* db, const char* key);
void LoadInventory(DbFile* db, const char* key);
// The counts of stacked slots into the 1-bit overlay while the inventory is shown.
void DrawInventoryCounts();
void DisableInventory();
void EnableInventory();
int GetInventoryEnabled();  // the inventory_enabled counter (1 at start)

// An object is being freed / a screen is being freed: the slots let go of them.
void ForgetInventoryObject(const ScreenObject* object);
void ForgetInventoryScreen(const Screen* screen);
