#include "script/lifetime.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "data/database.h"
#include "scenes/patch.h"
#include "scenes/screen.h"
#include "script/interpreter.h"
#include "script/object_code.h"
#include "script/process.h"

namespace {

const char* NameOrNone(const ScreenObject* o) { return o ? o->name : "none"; }

// True while the object is still one of the screen's living list items (code that ran may
// have destroyed it).
bool StillOnScreen(Screen* screen, ScreenObject* object) {
  for (ScreenObject* o : ListItems<ScreenObject>(&screen->objects))
    if (o == object) return true;
  return false;
}

void FreeHandlers(ScreenObject* o) {
  std::free(o->withTable);
  o->withTable = nullptr;
  for (OnKeyNode* k = o->onKeys; k;) {
    OnKeyNode* next = k->next;
    std::free(k);
    k = next;
  }
  o->onKeys = nullptr;
  if (o->hitRegion) FreeRegion(o->hitRegion);
  o->hitRegion = nullptr;
}

// Adds the object named `name` with the code of record `record`; clones are marked before
// their code runs, so that their body sees its number.
ScreenObject* AddNamed(const char* name, Screen* screen, int32_t runBody, int32_t increment, const char* record,
                       bool clone, bool another = false) {
  if (!name || !screen) return nullptr;
  // Code that runs here may even leave the screen (saving from a sub-screen goes back to its
  // screen first): the screen is known by its generation afterwards, not by its address.
  const bool current = screen == CurrentScreen();
  const uint32_t generation = screen->generation;
  auto screenGone = [&] { return current && FindScreenByGeneration(generation) != screen; };
  ScreenObject* o = another ? nullptr : FindScreenObject(screen, name);
  if (!o) {
    o = AddScreenObject(screen, name, OT_OBJECT);
    if (clone) {
      o->cloneNumber = ParseCloneNumber(name);
      o->flags |= OF_CLONE;
    }
    if (LoadObjectCode(o, record, runBody) < 0) {
      if (!screenGone() && StillOnScreen(screen, o)) RemoveScreenObject(o, screen);
      return nullptr;
    }
    // Its own body may have removed it and its last process may have ended meanwhile.
    if (screenGone() || !StillOnScreen(screen, o)) return nullptr;
    ApplyObjectPatch(o);
  } else if (!o->alive) {
    o->alive = 1;
    int index = CreateProcess(o, 0, 0);
    if (index < 0) {
      o->alive = 0;
      ReportError("Cannot recover object %s deleted in own body.\n", o->name);
      return nullptr;
    }
    o->runBody = 0;
    RunProcess(index);
    if (screenGone() || !StillOnScreen(screen, o)) return nullptr;
  }
  int32_t count = o->referenceCount + increment;
  o->referenceCount = static_cast<int16_t>(count > INT16_MAX ? INT16_MAX : count < INT16_MIN ? INT16_MIN : count);
  if (!clone) Log(LOG_DEBUG, "adding object %s (%d)\n", o->name, o->referenceCount);
  return o;
}

}  // namespace

int IsScreenRecord(const char* name) { return IsScreenRecord(ObjectsDb, name); }
int IsObjectRecord(const char* name) { return IsObjectRecord(ObjectsDb, name); }

int LoadObjectCode(ScreenObject* o, const char* recordName, int32_t runBody) {
  if (!o) return -1;
  FreeObjectCode(o);
  std::free(o->text);
  o->text = nullptr;
  if (!ReadObjectRecord(ObjectsDb, recordName, o, READ_OBJECT_CODE) || o->codeKind != 1 || o->codeLength == 0 ||
      !o->code) {
    ReportError("Cannot read code of object %s.\n", o->name);
    return -1;
  }
  o->alive = 1;
  int index = CreateProcess(o, 0, 0);
  if (index < 0) return -1;
  o->runBody = runBody;
  RunProcess(index);
  return 1;
}

ScreenObject* AddObject(const char* name, Screen* screen, int32_t runBody, int32_t increment) {
  Log(LOG_ALWAYS, "adding object %s\n", name ? name : "");
  return AddNamed(name, screen, runBody, increment, name, false);
}

ScreenObject* AddAnotherObject(const char* name, Screen* screen, int32_t runBody) {
  Log(LOG_ALWAYS, "adding object %s\n", name ? name : "");
  return AddNamed(name, screen, runBody, 1, name, false, true);
}

ScreenObject* AddClone(const char* name, Screen* screen, int32_t runBody, int32_t increment, const char* base) {
  return AddNamed(name, screen, runBody, increment, base, true);
}

int32_t ParseCloneNumber(const char* name) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) return 0;
  long long v = std::strtoll(dot + 1, nullptr, 10);
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

int RemoveObjectByName(ScreenObject* caller, const char* name, Screen* screen) {
  ScreenObject* o = (screen && name) ? FindScreenObject(screen, name) : nullptr;
  if (!o) {
    ReportError("Cannot remove object %s in %s.\n", name ? name : "", NameOrNone(caller));
    return -1;
  }
  return RemoveObject(caller, o, screen);
}

int RemoveObject(ScreenObject* caller, ScreenObject* o, Screen* screen) {
  if (!o || !screen) return 0;
  if (!o->alive) {
    ReportError("Object %s in %s is already removed.\n", o->name, NameOrNone(caller));
    return 0;
  }
  Log(LOG_DEBUG, "removing object %s (%d)\n", o->name, o->referenceCount);
  if (o->referenceCount > INT16_MIN) --o->referenceCount;
  if (o->referenceCount > 0) return 1;
  HideScreenObject(o, screen);
  FreeHandlers(o);
  if (caller == o || o->busy) {
    // Its own code is running: the runner destroys it when its last process ends.
    o->alive = 0;
  } else if (IsObjectCodeRunning(o)) {
    // Code of another object, run in the middle of this one's: it is gone for the scripts now,
    // its processes end, and the runner frees it once the run of its code has returned.
    o->alive = 0;
    KillProcesses(o);
  } else {
    RemoveScreenObject(o, screen);
  }
  return 1;
}

void ReloadObject(ScreenObject* o, Screen* screen) {
  if (!o) return;
  int16_t count = o->referenceCount;
  HideScreenObject(o, screen);
  FreeScreenObject(o, screen);
  if (LoadObjectCode(o, o->name, 0) > 0) ApplyObjectPatch(o);
  o->referenceCount = count;
}

void FreeProcessesOfScreen(const Screen* screen) {
  if (screen) FreeScreenProcesses(const_cast<Screen*>(screen));
}
