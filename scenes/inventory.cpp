/*
 * Keeps the player's items in a fixed grid of slots and runs the screen that shows them. A slot
 * holds a name and a count, and points to a live object only while it is SLOT_PLACED; otherwise
 * the item waits for a screen. ToggleInventory swaps the current screen for the inventory's, keeps
 * the old one alive in openedFrom and puts its own input bindings in place of the saved ones,
 * which closing restores. Inserting and removing keep slots and objects in step, and saving stores
 * names and counts only. The Forget functions drop pointers to objects and screens that go away.
 */
#include "core/names.h"
#include "scenes/inventory.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "builtins/sysvars.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/keys.h"
#include "data/database.h"
#include "graphics/overlay.h"
#include "graphics/pixels.h"
#include "scenes/bindings.h"
#include "scenes/cursor.h"
#include "scenes/dirty_rects.h"
#include "scenes/input_gate.h"
#include "scenes/mouse_areas.h"
#include "scenes/patch.h"
#include "scenes/user_actions.h"
#include "script/lifetime.h"
#include "script/process.h"

InventoryState Inventory;

// The comparison keeps one screen from being freed twice when both fields point to it.
void ResetInventoryState() {
  // While the inventory is open, the screen it was opened from is kept alive beside it.
  if (Inventory.openedFrom && Inventory.openedFrom != Inventory.screen) FreeScreen(Inventory.openedFrom);
  if (Inventory.screen) FreeScreen(Inventory.screen);
  Inventory = InventoryState{};
}

namespace {

// Both edges belong to the grid, so it measures 616 by 445 pixels, which is 7 cells of 88 by 5
// cells of 89.
constexpr int GRID_LEFT = 11, GRID_TOP = 18, GRID_RIGHT = 626, GRID_BOTTOM = 462;
constexpr int CELL_WIDTH = 88, CELL_HEIGHT = 89;
constexpr int ITEM_BOX_WIDTH = 70, ITEM_BOX_HEIGHT = 71;

bool ValidSlot(int slot) { return slot >= 0 && slot < INVENTORY_SLOTS; }
bool Used(const InventorySlot& s) { return s.state != SLOT_EMPTY; }

// The screen the items' objects live on: the current one while the inventory is shown.
Screen* ItemScreen() { return Inventory.shown ? CurrentScreen() : Inventory.screen; }

// Returns -1 outside the grid. With 7 columns and 5 rows, the point 200, 200 gives column 189 * 7
// / 616 = 2 and row 182 * 5 / 445 = 2, so slot 16.
int SlotAt(int x, int y) {
  if (x < GRID_LEFT || x > GRID_RIGHT || y < GRID_TOP || y > GRID_BOTTOM) return -1;
  int column = (x - GRID_LEFT) * INVENTORY_COLUMNS / 616;
  int row = (y - GRID_TOP) * INVENTORY_ROWS / 445;
  if (column >= INVENTORY_COLUMNS) column = INVENTORY_COLUMNS - 1;
  if (row >= INVENTORY_ROWS) row = INVENTORY_ROWS - 1;
  return column + INVENTORY_COLUMNS * row;
}

// Centres the picture in the item box of its cell: with 7 columns, slot 9 is column 2, row 1, and
// a picture 40 by 31 lands at 211, 136. The position is set in a copy, so the cursor picture
// itself is unchanged. An earlier scene item goes first, or the item would be drawn twice.
void PlaceItemPicture(Screen* s, ScreenObject* o, int slot) {
  if (!s || !o || !o->cursorPicture || !o->cursorPicture->pixels) return;
  const int column = slot % INVENTORY_COLUMNS, row = slot / INVENTORY_COLUMNS;
  Picture p = *o->cursorPicture;
  p.x = CELL_WIDTH * column + 20 + (ITEM_BOX_WIDTH - p.width) / 2;
  p.y = CELL_HEIGHT * row + 27 + (ITEM_BOX_HEIGHT - p.height) / 2;
  if (o->sceneItem) RemoveSceneItem(s, &o->sceneItem);
  o->sceneItem = AddSceneItem(s, &p, INVENTORY_ITEM_DEPTH, nullptr, o->name);
}

// Returns -1 when the grid is full. Without an inventory screen the lowest free slot is used. With
// one, the first item goes to the centre slot, later ones to the cell last clicked if the
// inventory is open and that cell is free, and otherwise to the highest free slot.
int ChooseFreeSlot() {
  int lowest = -1, highest = -1, used = 0;
  for (int i = 0; i < INVENTORY_SLOTS; ++i) {
    if (Used(Inventory.slots[i])) {
      ++used;
    } else {
      if (lowest < 0) lowest = i;
      highest = i;
    }
  }
  if (!SysVar.inventory_scr[0]) return lowest;
  if (used == 0) return INVENTORY_CENTRE_SLOT;
  if (Inventory.shown && ValidSlot(Inventory.lastClicked) && !Used(Inventory.slots[Inventory.lastClicked]))
    return Inventory.lastClicked;
  return highest;
}

// --- the inventory's own bindings while it is open ---
int32_t Post(int x, int y) {
  PostEvent(EV_INVENTORY_CLICK, x, y, 0);
  return 1;
}
// An unbound slot (0) never matches, not even a key that translated to no scan code.
bool KeyIs(int slot) {
  return KeyBindings[slot] != 0 && Input.LastScanCode == static_cast<uint32_t>(KeyBindings[slot]);
}
int32_t UserTest() { return IsUserEnabled() > 0 ? 1 : 0; }
int32_t ClickAction() { return Post(Input.MouseX, Input.MouseY); }
// The point 0, 0 lies in the corner that ClickInventory takes as a request to close, so closing
// needs no event of its own.
int32_t CloseAction() { return Post(0, 0); }
int32_t InventoryKeyTest() { return KeyIs(KB_INVENTORY) && IsUserEnabled() > 0; }
int32_t QuitKeyTest() { return KeyIs(KB_QUIT) && IsUserEnabled() > 0; }
int32_t MoveKeyTest() { return KeyIs(KB_MOVE); }
int32_t UseKeyTest() { return KeyIs(KB_USE); }
int32_t InfoKeyTest() { return KeyIs(KB_INFO); }
int32_t GrabKeyTest() { return KeyIs(KB_GRAB); }
int32_t GrabAction() {
  PostEvent(EV_GRAB, 0, 0, 0);
  return 1;
}

// The handler lists are given the addresses of these nodes, so they must outlive the function that
// hangs them.
HandlerNode g_clickNode, g_closeNode, g_keyNodes[6];

void HangInventoryBindings() {
  g_clickNode = {UserTest, ClickAction, nullptr, nullptr};
  g_closeNode = {UserTest, CloseAction, nullptr, nullptr};
  // The buttons trade roles with the user's setting: if the left one is bound to info, the right
  // one clicks and the left one closes.
  const bool leftIsInfo = UserBindings.leftClick == EV_INFO;
  AddInputHandler(&g_clickNode, GetInputRoot(leftIsInfo ? ROOT_RIGHT : ROOT_LEFT));
  AddInputHandler(&g_closeNode, GetInputRoot(leftIsInfo ? ROOT_LEFT : ROOT_RIGHT));
  g_keyNodes[0] = {InventoryKeyTest, CloseAction, nullptr, nullptr};
  g_keyNodes[1] = {QuitKeyTest, CloseAction, nullptr, nullptr};
  g_keyNodes[2] = {MoveKeyTest, ClickAction, nullptr, nullptr};
  g_keyNodes[3] = {UseKeyTest, ClickAction, nullptr, nullptr};
  g_keyNodes[4] = {InfoKeyTest, ClickAction, nullptr, nullptr};
  g_keyNodes[5] = {GrabKeyTest, GrabAction, nullptr, nullptr};
  // Each node goes in front, so the grab key is tried first and the inventory key last.
  for (HandlerNode& n : g_keyNodes) AddInputHandler(&n, GetInputRoot(ROOT_KEYBOARD));
}

// A screen made current again without being built anew is drawn whole, as a new screen is:
// the work surface still holds the other screen.
void MakeCurrentAgain(Screen* s) {
  SetCurrentScreen(s);
  if (s) AddDirtyRect(s, 0, 0, GetScreenWidth(), GetScreenHeight(), "inventory switch");
}

// Gives the stored items their objects once the inventory screen exists. The slots are emptied
// first because InsertInventoryItem fills in name, count and object only for an empty slot; each
// item returns to its own slot with its old count.
void PlaceAllItems() {
  InventorySlot saved[INVENTORY_SLOTS];
  std::memcpy(saved, Inventory.slots, sizeof saved);
  std::memset(Inventory.slots, 0, sizeof Inventory.slots);
  for (int i = INVENTORY_SLOTS - 1; i >= 0; --i)
    if (saved[i].state != SLOT_EMPTY) InsertInventoryItem(saved[i].name, i, saved[i].count);
}

// One item of a stack: the stack's object stays in its cell, shown with its count, so the
// cursor holds an object of its own made from the same record. The count goes down only when
// that object is held, so nothing is lost.
void TakeOneFromStack(int slot) {
  Screen* screen = CurrentScreen();
  char name[OBJECT_NAME_LEN];
  CopyName(name, Inventory.slots[slot].name, OBJECT_NAME_LEN);
  ScreenObject* keeper = Inventory.slots[slot].object;
  ScreenObject* one = AddAnotherObject(name, screen, 1);
  // Making the object can run code that changes the screen; the take is then given up with the
  // stack untouched.
  if (!one || CurrentScreen() != screen) return;
  HoldObjectOnCursor(screen, one, 0);
  if (GetHeldObject() != one) {
    RemoveObject(nullptr, one, screen);
    return;
  }
  // The caller made sure the count is above 1, so this only lowers it, such as 3 to 2, and the
  // keeper stays in its cell.
  RemoveInventorySlotItem(keeper, slot);
}

// The fields are cleared before any screen is freed: with shown at 0, ForgetInventoryScreen leaves
// the bindings and the screen to return to alone.
void CloseInventory(Screen* current) {
  Screen* back = Inventory.openedFrom;
  Inventory.shown = 0;
  Inventory.openedFrom = nullptr;
  WriteScreenPatch(current);
  // The inventory's own screen is kept for the next opening. Another screen that took its place
  // while it was open is freed.
  if (current == Inventory.screen) RemoveCursorItem(current);
  else FreeScreen(current);
  MakeCurrentAgain(back);
  ShowDefaultCursor(back);
  LoadHandlerLists(&Inventory.savedLists);
  AcquireCharacter();
}

}  // namespace

int IsInventoryShown() { return Inventory.shown; }

// Does nothing while an object is held on the cursor; only ToggleInventory carries a held object
// across.
void CloseShownInventory() {
  Screen* current = CurrentScreen();
  if (Inventory.shown && current && Inventory.openedFrom && !GetHeldObject()) CloseInventory(current);
}
int GetInventoryEnabled() { return Inventory.enabled; }
int HasInventoryScreen() { return SysVar.inventory_scr[0] ? 1 : 0; }
Screen* GetInventoryScreen() { return Inventory.screen; }

// Opens or closes, depending on whether the current screen bears the inventory screen's name. It
// is refused while text is being told, while the inventory is disabled and on a sub screen.
void ToggleInventory() {
  Screen* current = CurrentScreen();
  if (!current || !SysVar.inventory_scr[0] || IsTextBeingTold() || Inventory.enabled < 1 || IsSubScreen(current))
    return;
  const bool opening = strcasecmp(current->name, SysVar.inventory_scr) != 0;
  if (!opening && !Inventory.shown) return;  // a screen of that name entered by a normal change
  // The held object's record travels to the other screen; its processes cannot follow it.
  ScreenObject carried{};
  bool held = false;
  if (ScreenObject* h = GetHeldObject()) {
    RemoveCursorItem(current);
    KillProcesses(h);
    CopyScreenObject(&carried, h, current);
    held = true;
  }
  if (opening) {
    Inventory.openedFrom = current;
    ReleaseCharacter();
    RemoveCursorItem(current);
    // Saving must come before hanging, or the inventory's own handlers would be in the lists that
    // closing brings back.
    SaveHandlerLists(&Inventory.savedLists);
    HangInventoryBindings();
    // Set before the load, so that ItemScreen already answers with the current screen when items
    // are placed on it.
    Inventory.shown = 1;
    // Only the first opening loads the screen and places the items. Later ones find the screen
    // with its objects still on it.
    if (Inventory.screen) {
      MakeCurrentAgain(Inventory.screen);
      ShowDefaultCursor(Inventory.screen);
    } else {
      // The screen opened from stays alive beside it: the load must not tear it down.
      SetCurrentScreen(nullptr);
      char name[SCREEN_NAME_LEN];
      CopyName(name, SysVar.inventory_scr, SCREEN_NAME_LEN);
      if (LoadScreen(name, 0) < 0 || !CurrentScreen()) {
        // A failed load takes the opening back step by step. These two fields go first: if
        // ForgetInventoryScreen ran for the failed screen with shown still 1, it would free the
        // screen about to become current again.
        Inventory.shown = 0;
        Inventory.openedFrom = nullptr;
        if (Screen* failed = CurrentScreen()) FreeScreen(failed);
        MakeCurrentAgain(current);
        ShowDefaultCursor(current);
        LoadHandlerLists(&Inventory.savedLists);
        AcquireCharacter();
      } else {
        Inventory.screen = CurrentScreen();
        PlaceAllItems();
      }
    }
  } else {
    CloseInventory(current);
  }
  // The copied record becomes a new object in the current screen's list. If there is no screen to
  // receive it, it is freed here, since nothing else owns it.
  if (held) {
    Screen* now = CurrentScreen();
    if (now) {
      ScreenObject* o = static_cast<ScreenObject*>(ListAlloc(&now->objects));
      CopyScreenObject(o, &carried, nullptr);
      HoldObjectOnCursor(now, o, 0);
    } else {
      FreeScreenObject(&carried, nullptr);
    }
  }
}

// A click that ends shown text does nothing more. With an empty hand, a click takes an item, or
// gives information in the centre cell; with an object held, it uses that object on the cell, or
// runs its info entry in the centre.
void ClickInventory(int x, int y) {
  if (EndShownText()) return;
  if (x <= 3 && y <= 3) {
    ToggleInventory();
    return;
  }
  const int slot = SlotAt(x, y);
  if (slot < 0) return;
  // Remembered so that ChooseFreeSlot can put an item back where the user last clicked.
  Inventory.lastClicked = slot;
  InventorySlot& s = Inventory.slots[slot];
  ScreenObject* o = s.state == SLOT_PLACED ? s.object : nullptr;
  ScreenObject* held = GetHeldObject();
  if (!held) {
    if (slot == INVENTORY_CENTRE_SLOT) {
      DoInfoAction(o, x - GRID_LEFT, y - GRID_TOP);
    } else if (o && s.count > 1) {
      TakeOneFromStack(slot);
    } else if (o) {
      // The last item leaves its slot before it is held. Its object has then been through
      // RemoveObject, so alive is set to 1 for its stay on the cursor.
      RemoveInventorySlotItem(o, slot);
      o->alive = 1;
      HoldObjectOnCursor(CurrentScreen(), o, 0);
    }
    return;
  }
  if (slot == INVENTORY_CENTRE_SLOT) {
    // An info entry of 0 or less means there is nothing to run.
    if (held->infoEntry > 0) CreateProcess(held, held->infoEntry, 1);
  } else {
    DoUseAction(o, x - GRID_LEFT, y - GRID_TOP);
  }
}

ScreenObject* FindInventoryObjectAt(int x, int y) {
  const int slot = SlotAt(x, y);
  if (slot < 0) return nullptr;
  return Inventory.slots[slot].state == SLOT_PLACED ? Inventory.slots[slot].object : nullptr;
}

int InsertInventoryItemByName(const char* name) {
  if (!name || !IsObjectRecord(name)) {
    ReportError("Cannot insert object. %s not exists.\n", name ? name : "");
    return -1;
  }
  // FindInventoryItem gives -1 for an item not yet owned, which asks InsertInventoryItem to choose
  // a free slot; an owned item goes to its existing slot.
  return InsertInventoryItem(name, FindInventoryItem(name), 1);
}

// Returns the slot, or -1 for a null name, a full inventory or a slot out of range. With no item
// screen yet, only name and count are stored, and PlaceAllItems makes the object later.
int InsertInventoryItem(const char* name, int slot, int count) {
  if (!name) return -1;
  if (slot == -1) {
    slot = ChooseFreeSlot();
    if (slot < 0) {
      ReportError("Inventory is full. Cannot insert %s.\n", name);
      return -1;
    }
  }
  if (!ValidSlot(slot)) return -1;
  Screen* screen = ItemScreen();
  ScreenObject* obj = nullptr;
  bool placed = false;
  if (screen) {
    obj = AddObject(name, screen, 1, count);
    if (!obj) {
      // Nothing is stored when the object cannot be made; an item already there stays.
      return slot;
    }
    placed = true;
    screen = ItemScreen();  // its code may have changed screens
  }
  InventorySlot& s = Inventory.slots[slot];
  if (s.state == SLOT_EMPTY) {
    CopyName(s.name, name, OBJECT_NAME_LEN);
    s.count = count;
    s.state = placed ? SLOT_PLACED : SLOT_NOT_PLACED;
    s.object = placed ? obj : nullptr;
    if (placed) {
      obj->flags |= OF_IN_INVENTORY;
      PlaceItemPicture(screen, obj, slot);
    }
  } else if (placed && s.state == SLOT_PLACED && s.object == obj) {
    ++s.count;
  }
  // The object's reference count follows the slot's count, cut to 16 bits.
  if (placed) obj->referenceCount = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(s.count)));
  return slot;
}

// A stack of 3 just becomes 2 and its object stays. Taking the last one clears the slot before
// RemoveObject runs, so the slot never points to an object being removed.
void RemoveInventorySlotItem(ScreenObject* caller, int slot) {
  if (!ValidSlot(slot)) return;
  InventorySlot& s = Inventory.slots[slot];
  if (s.state == SLOT_EMPTY) return;
  --s.count;
  if (s.count >= 1) return;
  ScreenObject* o = s.state == SLOT_PLACED ? s.object : nullptr;
  std::memset(&s, 0, sizeof s);
  Screen* screen = ItemScreen();
  if (!o || !screen) return;
  o->flags &= ~OF_IN_INVENTORY;
  if (o->sceneItem) RemoveSceneItem(screen, &o->sceneItem);  // its pixels are the cursor picture's
  RemoveObject(caller, o, screen);
}

int RemoveInventoryItem(ScreenObject* caller, const char* name) {
  const int slot = FindInventoryItem(name);
  if (slot < 0) {
    ReportError("Cannot remove object %s from inventory.\n", name ? name : "");
    return -1;
  }
  RemoveInventorySlotItem(caller, slot);
  return 1;
}

// Takes one item from each slot except the centre one, so a stack of 3 keeps 2.
void ClearInventory(ScreenObject* caller) {
  for (int i = 0; i < INVENTORY_SLOTS; ++i)
    if (i != INVENTORY_CENTRE_SLOT) RemoveInventorySlotItem(caller, i);
}

// Returns 0 when nothing is held or there is no screen, 1 otherwise. The name is copied out
// because the held object may be removed before its name is needed for the insert.
int PutHeldObjectIntoInventory(ScreenObject* caller) {
  ScreenObject* h = GetHeldObject();
  Screen* current = CurrentScreen();
  if (!h || !current) return 0;
  ShowDefaultCursor(current);
  char name[OBJECT_NAME_LEN];
  CopyName(name, h->name, OBJECT_NAME_LEN);
  const int slot = FindInventoryItem(name);
  ScreenObject* keeper = GetInventorySlotObject(slot);
  if (Inventory.shown && keeper && keeper != h && IsObjectRecord(name)) {
    // It joins a stack whose own object stays: that object counts it, and the held one goes.
    InventorySlot& s = Inventory.slots[slot];
    ++s.count;
    keeper->referenceCount = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(s.count)));
    RemoveObject(caller, h, current);
    return 1;
  }
  // With the inventory closed, the held object belongs to the current screen while items live on
  // Inventory.screen, so it is removed and the item is made again from its name.
  if (!Inventory.shown) RemoveObject(caller, h, current);
  InsertInventoryItemByName(name);
  return 1;
}

void TakeItemFromInventoryToMouse(Screen* screen, const char* name) {
  RemoveInventoryItem(nullptr, name);
  if (ScreenObject* o = AddObject(name, screen, 1, 1)) HoldObjectOnCursor(screen, o, 0);
}

// Letter case is ignored and the first match wins; -1 means the item is not owned.
int FindInventoryItem(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < INVENTORY_SLOTS; ++i)
    if (Used(Inventory.slots[i]) && strncasecmp(Inventory.slots[i].name, name, OBJECT_NAME_LEN) == 0) return i;
  return -1;
}

ScreenObject* GetInventorySlotObject(int slot) {
  if (!ValidSlot(slot) || Inventory.slots[slot].state != SLOT_PLACED) return nullptr;
  return Inventory.slots[slot].object;
}

const InventorySlot* GetInventorySlot(int slot) {
  if (!ValidSlot(slot) || !Used(Inventory.slots[slot])) return nullptr;
  return &Inventory.slots[slot];
}

int CountFreeInventorySlots() {
  int n = 0;
  for (const InventorySlot& s : Inventory.slots) n += Used(s) ? 0 : 1;
  return n;
}

int GetInventorySize() { return INVENTORY_SLOTS; }

// Closes gaps from start onwards and keeps the order: A, empty, empty, B, C becomes A, B, C.
// Object pointers move with their slots, but the pictures are not placed anew.
void CompactInventorySlots(int start) {
  if (start < 0) start = 0;
  for (int i = start; i < INVENTORY_SLOTS; ++i) {
    if (Used(Inventory.slots[i])) continue;
    int j = i + 1;
    while (j < INVENTORY_SLOTS && !Used(Inventory.slots[j])) ++j;
    if (j >= INVENTORY_SLOTS) return;
    Inventory.slots[i] = Inventory.slots[j];
    std::memset(&Inventory.slots[j], 0, sizeof Inventory.slots[j]);
  }
}

void ClearInventorySlots() { std::memset(Inventory.slots, 0, sizeof Inventory.slots); }

// The screen is freed only when it is not the current one; a current inventory screen is merely
// let go. With the pointer null, the next opening loads the screen again.
void ResetInventory(int keepRegion) {
  ClearInventorySlots();
  if (Inventory.screen && Inventory.screen != CurrentScreen()) FreeScreen(Inventory.screen);
  Inventory.screen = nullptr;
  if (!keepRegion) LoadInventoryRegion(nullptr);
}

// Each used slot is written as the name from byte 0, the count from byte 32, lowest byte first,
// and a used mark at byte 36; a count of 258 is stored as 2, 1, 0, 0. The name must end before
// byte 32. Empty slots stay zero.
void SaveInventory(DbFile* db, const char* key) {
  if (!db || !key) return;
  uint8_t record[INVENTORY_RECORD_SIZE] = {};
  for (int i = 0; i < INVENTORY_SLOTS; ++i) {
    const InventorySlot& s = Inventory.slots[i];
    uint8_t* r = record + i * INVENTORY_SLOT_RECORD_SIZE;
    if (!Used(s)) continue;
    std::memcpy(r, s.name, OBJECT_NAME_LEN);
    r[OBJECT_NAME_LEN - 1] = 0;
    const uint32_t count = static_cast<uint32_t>(s.count);
    for (int b = 0; b < 4; ++b) r[32 + b] = static_cast<uint8_t>(count >> (8 * b));
    r[36] = 1;
  }
  WriteNewDbItem(db, key, record, sizeof record);
}

// The old contents go first, so a missing key, a record of another size or a failed read leaves
// the inventory empty.
void LoadInventory(DbFile* db, const char* key) {
  ResetInventory(1);
  if (!db || !key) return;
  uint8_t record[INVENTORY_RECORD_SIZE];
  int found = 0;
  int row = FindDbItem(db, key, &found);
  if (!found || row < 0 || db->index[row].size != INVENTORY_RECORD_SIZE) return;
  if (ReadDbItem(db, key, record, sizeof record) < 0) return;
  for (int i = 0; i < INVENTORY_SLOTS; ++i) {
    const uint8_t* r = record + i * INVENTORY_SLOT_RECORD_SIZE;
    const uint32_t used = r[36] | r[37] << 8 | r[38] << 16 | static_cast<uint32_t>(r[39]) << 24;
    if (!used) continue;
    InventorySlot& s = Inventory.slots[i];
    std::memcpy(s.name, r, OBJECT_NAME_LEN);
    // The stored name may lack an ending zero, and later comparisons and copies rely on one.
    s.name[OBJECT_NAME_LEN - 1] = 0;
    s.count = static_cast<int32_t>(r[32] | r[33] << 8 | r[34] << 16 | static_cast<uint32_t>(r[35]) << 24);
    // The reset above dropped the inventory screen, so these items get their objects from
    // PlaceAllItems when it is next opened.
    s.state = SLOT_NOT_PLACED;
    s.object = nullptr;
  }
}

// A single item shows no number. The text stands in the slot's cell, laid out with the same cell
// size as the pictures.
void DrawInventoryCounts() {
  if (!Inventory.shown || !BWWorkArea) return;
  const int w = GetBWAreaWidth(), h = GetBWAreaHeight();
  for (int i = 0; i < INVENTORY_SLOTS; ++i) {
    const InventorySlot& s = Inventory.slots[i];
    if (!Used(s) || s.count <= 1) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%d", s.count);
    DrawBWText(BWWorkArea, CELL_WIDTH * (i % INVENTORY_COLUMNS) + 30, CELL_HEIGHT * (i / INVENTORY_COLUMNS) + 27, text,
               w, h);
  }
}

// Calls nest: two disables need two enables before ToggleInventory opens again. Neither call
// counts while the inventory is shown, so a pair split across an opening would not balance.
void DisableInventory() {
  if (Inventory.shown) return;
  --Inventory.enabled;
  Log(LOG_ALWAYS, "inventory_disabled (%d)\n", Inventory.enabled);
  if (Inventory.enabled < 1) CloseInventoryHover();
}

void EnableInventory() {
  if (Inventory.shown) return;
  if (Inventory.enabled >= 1) {
    ReportError("inventory_enabled to (%d) - corrected to 1\n", Inventory.enabled + 1);
    Inventory.enabled = 1;
    return;
  }
  ++Inventory.enabled;
  Log(LOG_ALWAYS, "inventory_enabled to (%d)\n", Inventory.enabled);
}

// Needed before an object's memory goes, since a placed slot would otherwise keep pointing to it.
void ForgetInventoryObject(const ScreenObject* o) {
  if (!o) return;
  for (InventorySlot& s : Inventory.slots)
    if (s.state == SLOT_PLACED && s.object == o) {
      // The item stays in the inventory; its object is made again with the screen.
      s.state = SLOT_NOT_PLACED;
      s.object = nullptr;
    }
}

void ForgetInventoryScreen(const Screen* screen) {
  if (!screen) return;
  if (screen == Inventory.screen) Inventory.screen = nullptr;
  if (!Inventory.shown) return;
  // Without a screen to return to, CloseShownInventory refuses to close.
  if (screen == Inventory.openedFrom) {
    Inventory.openedFrom = nullptr;
    return;
  }
  if (screen != CurrentScreen()) return;
  // The open inventory goes without being closed (its code changed screens): the bindings
  // come back and the screen it was opened from, which nothing can return to, goes too.
  Inventory.shown = 0;
  LoadHandlerLists(&Inventory.savedLists);
  // The pointer is taken and cleared before the free, and shown is already 0, so a nested call for
  // that screen changes nothing more here.
  Screen* back = Inventory.openedFrom;
  Inventory.openedFrom = nullptr;
  if (back) FreeScreen(back);
}
