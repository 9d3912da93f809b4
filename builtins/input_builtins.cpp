/*
 * Lets scripts lock and unlock player input, ask whether an action could start, and register mouse
 * areas. The lock is the shared counter InputGate.user_enabled, so each disable needs its own
 * enable, and the cursor is hidden and shown along with it.
 */
#include "builtins/input_builtins.h"

#include <initializer_list>

#include "core/diagnostics.h"
#include "core/engine.h"
#include "scenes/cursor.h"
#include "scenes/input_gate.h"
#include "scenes/mouse_areas.h"
#include "scenes/region.h"
#include "scenes/screen.h"
#include "script/lifetime.h"
#include "script/process.h"

void CmdDisableUser() {
  // There is no lower bound: two disables from 1 give -1, and two enables bring it back to 1.
  InputGate.user_enabled--;
  HideGameCursor(CurrentScreen());
}

void CmdEnableUser() {
  if (InputGate.user_enabled >= 1) {
    ReportError("user_enabled to (%d) - corrected to 1\n", InputGate.user_enabled + 1);
    InputGate.user_enabled = 1;
  } else {
    InputGate.user_enabled++;
  }
  ShowGameCursor(CurrentScreen(), 0);
}

int32_t CmdIsUserFree() { return CanStartUserAction() && !GetHeldObject() ? 1 : 0; }

int32_t CmdMouseArea(Process* process, const char* region, const char* openObject, const char* closeObject) {
  for (const char* name : {openObject, closeObject}) {
    if (!name || !IsObjectRecord(name)) {
      ReportError("Cannot find object %s for mouse_area.\n", name ? name : "");
      return -1;
    }
  }
  ScreenObject* self = process ? process->object : nullptr;
  // Both branches below yield a region this function owns, read fresh or copied from the object,
  // so it is freed again when no area takes it.
  Region* r = nullptr;
  if (region && region[0]) {
    r = RegionsDb ? ReadRegionFromDb(RegionsDb, region, nullptr) : nullptr;
    if (!r) {
      ReportError("Cannot find region name %s.\n", region);
      return -1;
    }
  } else {
    if (!self || !self->hitRegion) {
      ReportError("Cannot find region in object %s.\n", self ? self->name : "");
      return -1;
    }
    r = CopyRegion(self->hitRegion);
    if (!r) return -1;
  }
  int id = AddMouseArea(r, openObject, closeObject, self ? self->depth : 0);
  if (id < 0) FreeRegion(r);
  return id;
}
