/*
 * Turns the pointer's position into objects added to a screen: an area's open object when the
 * pointer enters its region, its close object when it leaves. Areas sit in one sorted list inside
 * the shared `MouseAreas` table and are known outside by their index in it. Adding an object can
 * run script that deletes or adds areas, so walks over the list hold id and generation pairs and
 * look each area up again before using it. The inventory hover follows the same open, closed and
 * limited states with a single region and the names in `SysVar`.
 */
#include "scenes/mouse_areas.h"

#include <cstdio>
#include <cstring>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/options.h"
#include "scenes/input_gate.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/region.h"
#include "scenes/screen.h"
#include "script/lifetime.h"

MouseAreaTable MouseAreas;

namespace {

int32_t CompareAreaOrder(const void* existing, const void* item) {
  int32_t a = static_cast<const MouseArea*>(existing)->order;
  int32_t b = static_cast<const MouseArea*>(item)->order;
  return a < b ? -1 : (a == b ? 0 : 1);
}

// Does no range check: `id` must be from 0 to MOUSE_AREA_ITEMS - 1 and the list initialised.
// Outside callers go through GetMouseArea.
MouseArea* AreaAt(int id) {
  return reinterpret_cast<MouseArea*>(MouseAreas.areas.area + static_cast<size_t>(id) * sizeof(MouseArea));
}

void AddNamedObject(const char* name, Screen* screen) {
  if (!name || !name[0] || !screen) return;
  // The name may lie inside a MouseArea that the added object's body deletes, so AddObject gets a
  // copy on the stack, cut to 31 characters.
  char copy[MOUSE_AREA_NAME_SIZE];
  std::snprintf(copy, sizeof copy, "%s", name);
  AddObject(copy, screen, 1, 1);
}

void LogUserAction(const char* format, const char* name) {
  if (Options.loguseractions) Log(LOG_ALWAYS, format, name);
}

// An area as a walk holds it while open and close bodies run: a body may delete any area,
// its own among them, and add new ones under the freed ids.
struct AreaHandle {
  int id;
  uint32_t generation;
};

// The areas in list order when the walk starts; areas added during it wait for the next one.
int TakeAreaHandles(AreaHandle* out) {
  // `out` needs room for MOUSE_AREA_ITEMS handles. The id is the item's distance from the start of
  // the array in whole items, so list order and id order can differ.
  int n = 0;
  for (MouseArea* a : ListItems<MouseArea>(&MouseAreas.areas)) {
    const int id = static_cast<int>((reinterpret_cast<uint8_t*>(a) - MouseAreas.areas.area) / sizeof(MouseArea));
    out[n++] = AreaHandle{id, a->generation};
  }
  return n;
}

MouseArea* AreaOf(AreaHandle h) {
  MouseArea* a = GetMouseArea(h.id);
  // The generation check catches an id that was deleted and given to a new area during the walk;
  // the used flag alone would accept the newcomer.
  return a && a->generation == h.generation ? a : nullptr;
}

}  // namespace

void InitMouseAreas() {
  if (MouseAreas.ready) return;
  ListInit(&MouseAreas.areas, LIST_DYNAMIC, "MouseAreas list", sizeof(MouseArea), MOUSE_AREA_ITEMS,
           CompareAreaOrder);
  // Every item starts unused, so GetMouseArea gives null for an id that was not handed out yet.
  for (int i = 0; i < MOUSE_AREA_ITEMS; ++i) {
    AreaAt(i)->used = 0;
    AreaAt(i)->region = nullptr;
  }
  MouseAreas.ready = 1;
}

void FreeMouseAreas() {
  if (MouseAreas.ready) {
    // The regions go first, because the pointers to them live in the array that ListFree releases.
    for (int i = 0; i < MOUSE_AREA_ITEMS; ++i) {
      if (AreaAt(i)->used && AreaAt(i)->region) FreeRegion(AreaAt(i)->region);
    }
    ListFree(&MouseAreas.areas);
  }
  if (MouseAreas.hoverRegion) FreeRegion(MouseAreas.hoverRegion);
  MouseAreas = MouseAreaTable{};
}

void ResetMouseAreas() {
  FreeMouseAreas();
  InitMouseAreas();
}

int AddMouseArea(Region* region, const char* openObject, const char* closeObject, int order) {
  if (!MouseAreas.ready) InitMouseAreas();
  auto* a = static_cast<MouseArea*>(ListGetFree(&MouseAreas.areas));
  if (!a) return -1;
  // From here the list owns the region, and DeleteMouseArea or FreeMouseAreas frees it.
  a->region = region;
  std::snprintf(a->openObject, sizeof a->openObject, "%s", openObject ? openObject : "");
  std::snprintf(a->closeObject, sizeof a->closeObject, "%s", closeObject ? closeObject : "");
  a->enableCount = 1;
  a->state = MA_CLOSED;
  a->used = 1;
  a->order = order;
  a->generation = ++MouseAreas.lastGeneration;
  // Inserted last, since the comparison reads `order` from the item.
  ListInsertSorted(a, &MouseAreas.areas);
  return static_cast<int>((reinterpret_cast<uint8_t*>(a) - MouseAreas.areas.area) / sizeof(MouseArea));
}

MouseArea* GetMouseArea(int id) {
  if (!MouseAreas.ready || id < 0 || id >= MouseAreas.areas.count) return nullptr;
  MouseArea* a = AreaAt(id);
  return a->used ? a : nullptr;
}

// Adds no close object, even when the area is open.
int DeleteMouseArea(int id) {
  MouseArea* a = GetMouseArea(id);
  if (!a) return 0;
  a->used = 0;
  if (a->region) FreeRegion(a->region);
  a->region = nullptr;
  ListRelease(a, &MouseAreas.areas);
  // With no area left the ids start from the beginning again.
  if (MouseAreas.areas.busy == 0) ListReset(&MouseAreas.areas);
  return 1;
}

void EnableMouseArea(Screen*, int id) {
  // A counter, not a flag: areas react at 1 or more. Two disables take a new area from 1 to -1,
  // and it then needs two enables to react again.
  if (MouseArea* a = GetMouseArea(id)) a->enableCount++;
}

void DisableMouseArea(Screen* screen, int id) {
  MouseArea* a = GetMouseArea(id);
  if (!a) return;
  CloseMouseArea(screen, a);
  a->enableCount--;
}

void SetMouseAreaState(int area, int state) {
  if (state == -1) {
    // Just the delete reports an unused id; enabling or disabling one does nothing.
    if (!DeleteMouseArea(area)) ReportError("Unused mouse_area ID: %d.\n", area);
  } else if (state == 1) {
    EnableMouseArea(CurrentScreen(), area);
  } else if (state == 0) {
    DisableMouseArea(CurrentScreen(), area);
  } else {
    ReportError("Forbidden value (%d) of 2nd parameter.\n", state);
  }
}

// The state changes before the body runs: the body may delete the area, and another may take
// its item.
void CloseMouseArea(Screen* screen, MouseArea* area) {
  // An area in MA_LIMITED had its close object added when limited mode began, so it goes back to
  // MA_CLOSED without adding it again.
  const bool wasOpen = area->state == MA_OPEN;
  area->state = MA_CLOSED;
  if (wasOpen) AddNamedObject(area->closeObject, screen);
}

void CloseAllMouseAreas() {
  if (!MouseAreas.ready) return;
  Screen* screen = CurrentScreen();
  AreaHandle walk[MOUSE_AREA_ITEMS];
  const int n = TakeAreaHandles(walk);
  for (int i = 0; i < n; ++i)
    if (MouseArea* a = AreaOf(walk[i])) CloseMouseArea(screen, a);
}

void CloseInventoryHover() {
  if (MouseAreas.hoverState == MA_OPEN) AddNamedObject(SysVar.inv_close, CurrentScreen());
  MouseAreas.hoverState = MA_CLOSED;
}

int GetInventoryHoverState() { return MouseAreas.hoverState; }

void LoadInventoryRegion(const char* name) {
  if (MouseAreas.hoverRegion) FreeRegion(MouseAreas.hoverRegion);
  // Cleared before the lookup, so an empty name or a failed read leaves no hover region and
  // UpdateInventoryHover returns at once.
  MouseAreas.hoverRegion = nullptr;
  if (!name || !name[0]) return;
  MouseAreas.hoverRegion = RegionsDb ? ReadRegionFromDb(RegionsDb, name, nullptr) : nullptr;
  if (!MouseAreas.hoverRegion) ReportError("Cannot find inventory region name %s.\n", name);
}

void UpdateMouseAreas(int x, int y, Screen* screen) {
  if (!MouseAreas.ready || !IsNoToolActive()) return;
  if (screen) {
    // Regions are in view coordinates and the pointer is in screen coordinates: with scrollX 640,
    // a pointer at 700 is tested at 60.
    x -= screen->scrollX;
    y -= screen->scrollY;
  }
  AreaHandle walk[MOUSE_AREA_ITEMS];
  const int n = TakeAreaHandles(walk);
  for (int i = 0; i < n; ++i) {
    MouseArea* a = AreaOf(walk[i]);
    if (!a || a->enableCount < 1) continue;
    // Tested before IsUserEnabled, so limited mode closes areas even while the user is disabled.
    // Without limited mode, a disabled user leaves open areas open.
    if (InputGate.LimitedMode == 1) {
      // Added again every frame while limited mode lasts.
      if (a->state != MA_CLOSED) {
        LogUserAction("ua: mouse_area close: %s\n", a->closeObject);
        a->state = MA_LIMITED;
        AddNamedObject(a->closeObject, screen);
      }
      continue;
    }
    if (!IsUserEnabled()) continue;
    if (PointInRegion(x, y, a->region) == 1) {
      // An area left in MA_LIMITED does not reopen under a resting pointer. The pointer has to
      // leave first, which sets MA_CLOSED, and then enter again.
      if (a->state == MA_CLOSED) {
        LogUserAction("ua: mouse_area open: %s\n", a->openObject);
        a->state = MA_OPEN;
        AddNamedObject(a->openObject, screen);
        // With areas of order 1 and 2 both under the pointer, the first opens in this frame and
        // the second in the next. Areas further down the list also wait until then to close.
        return;  // one area opens per frame
      }
    } else {
      // Logged before the close, because the close body may delete the area that holds the name.
      if (a->state == MA_OPEN) LogUserAction("ua: mouse_area close: %s\n", a->closeObject);
      CloseMouseArea(screen, a);
    }
  }
}

void UpdateInventoryHover(int x, int y, Screen* screen) {
  if (!MouseAreas.hoverRegion || !IsNoToolActive() || GetInventoryEnabled() < 1) return;
  if (InputGate.LimitedMode == 1) {
    if (MouseAreas.hoverState != MA_CLOSED) {
      LogUserAction("ua: dialog inventory close %s\n", SysVar.inv_close);
      AddNamedObject(SysVar.inv_close, screen);
      MouseAreas.hoverState = MA_LIMITED;
    }
    return;
  }
  if (!IsUserEnabled()) return;
  if (screen) {
    x -= screen->scrollX;
    y -= screen->scrollY;
  }
  if (PointInRegion(x, y, MouseAreas.hoverRegion) != 1) {
    // Outside the region this runs every frame, but adds the close object just for MA_OPEN;
    // MA_LIMITED turns quietly into MA_CLOSED, so the next entry can open again.
    CloseInventoryHover();
  } else if (MouseAreas.hoverState == MA_CLOSED) {
    // Gaps are closed up before the open object is added, but the slots stay as they are while an
    // object is held.
    if (!GetHeldObject()) CompactInventorySlots(0);
    AddNamedObject(SysVar.inv_open, screen);
    MouseAreas.hoverState = MA_OPEN;
    LogUserAction("ua: inventory open %s\n", SysVar.inv_open);
  }
}
