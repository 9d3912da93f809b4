/*
 * Carries out script commands on regions, object texts and screen contents. A command first looks
 * for its target in the current screen and changes it there; otherwise it checks that the named
 * records exist and stores the change as a patch of the other screen. Text and region changes made
 * on the current screen are written to the patch as well, but only after they have succeeded.
 * Commands that would patch another screen are refused while the current one is applying its own
 * patches.
 */
#include "builtins/screen_builtins.h"

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/names.h"
#include "data/database.h"
#include "scenes/patch.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/object_label.h"
#include "scenes/region.h"
#include "scenes/screen.h"
#include "script/lifetime.h"
#include "script/process.h"

namespace {


const char* Str(const char* s) { return s ? s : ""; }
const char* RunningName(const Process* p) { return (p && p->object) ? p->object->name : ""; }

bool HasItem(DbFile* db, const char* name) {
  int found = 0;
  return db && name && FindDbItem(db, name, &found) >= 0 && found;
}

// No screen, or the current one.
bool IsHere(const char* screen) {
  Screen* s = CurrentScreen();
  return !screen || !screen[0] || (s && SameNameNoCase(s->name, screen));
}

// Patches of other screens stay as they are while the current screen applies its own.
bool RefusedWhilePatching(const Process* p) {
  Screen* s = CurrentScreen();
  // True means refused and already reported, so callers just return.
  if (!s || !IsScreenBeingPatched(s->name)) return false;
  ReportError("Attempt to change screen patch (%s) in patching process in %s\n", s->name, RunningName(p));
  return true;
}

int32_t RegionPoint(const char* name, bool wantY) {
  Region* r = ReadRegionFromDb(RegionsDb, name, nullptr);
  // The data begins with the point count of the first polygon, followed by x and y of its first
  // point; that takes three words. For data 4, 10, 20 the results are x 10 and y 20.
  if (!r || r->polygonCount < 1 || r->dataWords < 3 || r->data[0] < 1) {
    if (r) FreeRegion(r);
    ReportError("Cannot find region name %s.\n", Str(name));
    return -1;
  }
  int32_t v = wantY ? r->data[2] : r->data[1];
  FreeRegion(r);
  return v;
}

}  // namespace

// The object takes ownership of the region read here, and the one it held before is freed. An
// unknown name leaves the old trap region in place.
void CmdSetTrapRegion(ScreenObject* o, const char* name) {
  Region* r = ReadRegionFromDb(RegionsDb, name, nullptr);
  if (!r) {
    ReportError("Cannot find region name %s.\n", Str(name));
    return;
  }
  if (!o) {
    FreeRegion(r);
    return;
  }
  if (o->trapRegion) FreeRegion(o->trapRegion);
  o->trapRegion = r;
}

int32_t CmdGetRegionX(const char* name) { return RegionPoint(name, false); }
int32_t CmdGetRegionY(const char* name) { return RegionPoint(name, true); }

int32_t CmdIsCurrentScreen(const char* name) {
  Screen* s = CurrentScreen();
  return (s && name && SameNameNoCase(s->name, name)) ? 1 : 0;
}

void CmdSetObjectTextPatched(const char* object, const char* text) {
  Screen* s = CurrentScreen();
  if (ScreenObject* o = (s && object) ? FindScreenObject(s, object) : nullptr) {
    // The label goes first, while the object still has its old text.
    if (s->hoveredObject == o && s->labelItem) HideObjectLabel(s);
    // A text that fails to load is not recorded in the patch either.
    if (LoadObjectText(o, text) < 0) return;
    PatchObjectText(o->name, text);
    return;
  }
  if (!IsObjectRecord(object)) {
    ReportError("Object %s does not exist.\n", Str(object));
    return;
  }
  if (!HasItem(TextsDb, text)) {
    ReportError("Text %s does not exist.\n", Str(text));
    return;
  }
  PatchObjectText(object, text);
}

void CmdSetObjectRegionPatched(const char* object, const char* region) {
  Screen* s = CurrentScreen();
  if (ScreenObject* o = (s && object) ? FindScreenObject(s, object) : nullptr) {
    if (SetObjectRegion(o, region) < 0) return;
    PatchObjectRegion(o->name, region);
    return;
  }
  if (!IsObjectRecord(object)) {
    ReportError("Object %s does not exist.\n", Str(object));
    return;
  }
  if (!HasItem(RegionsDb, region)) {
    ReportError("Region %s does not exist.\n", Str(region));
    return;
  }
  PatchObjectRegion(object, region);
}

void CmdSetScreenRegionPatched(Process* p, const char* screen, const char* region) {
  Screen* s = CurrentScreen();
  if (s && screen && SameNameNoCase(s->name, screen)) {
    if (SetScreenRegion(s, region) < 0) return;
    PatchScreenRegion(s->name, region);
    return;
  }
  // Tested only for other screens: a region set on the current screen is still accepted while its
  // patches are being applied.
  if (RefusedWhilePatching(p)) return;
  if (!IsScreenRecord(screen)) {
    ReportError("Object %s does not exist in %s.\n", Str(screen), RunningName(p));
    return;
  }
  if (!HasItem(RegionsDb, region)) {
    ReportError("Region %s does not exist in %s.\n", Str(region), RunningName(p));
    return;
  }
  PatchScreenRegion(screen, region);
}

// 0 asks the caller to do the adding; 1 means that the matter is closed here, whether patched,
// refused or reported.
int32_t CmdAddObjectToScreen(Process* p, const char* screen, const char* object) {
  if (IsHere(screen)) return 0;  // the interpreter adds it to the current screen itself
  if (RefusedWhilePatching(p)) return 1;
  if (!IsScreenRecord(screen)) {
    ReportError("Screen %s does not exist.\n", screen);
    return 1;
  }
  PatchAddObject(object, screen);
  return 1;
}

void CmdRemoveObjectFromScreen(Process* p, const char* screen, const char* object) {
  if (IsHere(screen)) {
    RemoveObjectByName(p ? p->object : nullptr, object, CurrentScreen());
    return;
  }
  if (RefusedWhilePatching(p)) return;
  if (!IsScreenRecord(screen)) {
    ReportError("Screen %s does not exist.\n", screen);
    return;
  }
  PatchRemoveObject(object, screen);
}

int32_t CmdIsObjectInScreen(Process* p, const char* screen, const char* object) {
  if (!IsHere(screen)) {
    // The inventory screen is answered from the inventory items, not from a patch.
    if (SysVar.inventory_scr[0] && SameNameNoCase(SysVar.inventory_scr, screen))
      return (object && FindInventoryItem(object) >= 0) ? 1 : 0;
    return IsObjectInScreenPatch(object, screen);
  }
  // Here the refusal concerns the current screen itself: while its patches are being applied the
  // answer is -1, neither yes nor no.
  if (RefusedWhilePatching(p)) return -1;
  Screen* s = CurrentScreen();
  ScreenObject* o = (s && object) ? FindScreenObject(s, object) : nullptr;
  return (o && o->alive) ? 1 : 0;
}
