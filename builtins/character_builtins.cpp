// The character builtins.
#include "builtins/character_builtins.h"

#include <cstdio>
#include <cstring>

#include "builtins/file_names.h"
#include "builtins/sysvars.h"
#include "characters/display.h"
#include "characters/jokes.h"
#include "characters/movement.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/names.h"
#include "scenes/patch.h"
#include "scenes/region.h"
#include "script/lifetime.h"
#include "script/curtain.h"
#include "script/dialog.h"

namespace {

// Turns a null name into an empty string, so that comparisons and %s messages can take it.
const char* Str(const char* s) { return s ? s : ""; }

// The player character when the name is its script name (compared exactly), else the
// builtin's message naming the given name.
Character* Named(const char* name, const char* verb) {
  Character* c = GetPlayerCharacter();
  // An empty given name equals an empty script name, so the second test keeps a character without
  // a script name from being found that way.
  if (std::strncmp(Str(name), c->scriptName, CHAR_NAME_SIZE) == 0 && c->scriptName[0]) return c;
  ReportError("Cannot %s. Character '%s' not found.\n", verb, Str(name));
  return nullptr;
}

// The first point of a region of the regions database.
bool RegionPoint(const char* regionName, int* x, int* y, Region** copy = nullptr) {
  char found[REGION_NAME_SIZE];
  Region* r = RegionsDb ? ReadRegionFromDb(RegionsDb, Str(regionName), found) : nullptr;
  if (!r) {
    ReportError("Cannot find region name %s.\n", Str(regionName));
    return false;
  }
  // The data is read as a count followed by x and y, so three words are the least that hold a
  // point: {4, 120, 80, ...} gives (120, 80). Otherwise the region's reference point is used.
  if (r->polygonCount > 0 && r->data && r->dataWords >= 3 && r->data[0] > 0) {
    *x = r->data[1];
    *y = r->data[2];
  } else {
    *x = r->refX;
    *y = r->refY;
  }
  // A caller that passes copy takes over the region and must free it, but only when the result is
  // true.
  if (copy) *copy = r;
  else FreeRegion(r);
  return true;
}

// The process waits while the character is not standing.
void WaitWhileMoving(Character* c, Process* p) {
  // Tested after the movement command has run, so a command that left the character standing does
  // not hold up the process.
  if (p && c->state != MS_STAND) TakeCharacterWaiter(c, p);
}

}  // namespace

void CmdSetCharacterScaleRange(int32_t nearScale, int32_t farScale) {
  // The two scales are stored in the current screen; without one the call does nothing.
  if (Screen* s = CurrentScreen()) {
    s->perspectiveNear = nearScale;
    s->perspectiveFar = farScale;
  }
}

void CmdLoadCharacter(const char* name, const char* file, const char* object) {
  char path[FILE_NAME_VALUE_SIZE];
  // Looked up before anything is loaded, so an unknown file name leaves the present character as
  // it was.
  if (!LookUpFileName(Str(file), path)) {
    ReportError("Cannot find character filename %s for %s.\n", Str(file), Str(name));
    return;
  }
  // The names may lie in the code of the character's own object, which the load frees.
  char scriptName[CHAR_NAME_SIZE], fileName[CHAR_NAME_SIZE], objectName[OBJECT_NAME_LEN];
  CopyName(scriptName, name, sizeof scriptName);
  CopyName(fileName, file, sizeof fileName);
  CopyName(objectName, object, sizeof objectName);
  Character* c = GetPlayerCharacter();
  LoadCharacter(path);
  CopyName(c->name, fileName, CHAR_NAME_SIZE);
  // Must be set before the next call, because CmdAssociateCharacter finds the character by this
  // script name.
  CopyName(c->scriptName, scriptName, CHAR_NAME_SIZE);
  CmdAssociateCharacter(scriptName, objectName);
}

void CmdAssociateCharacter(const char* name, const char* object) {
  Character* c = Named(name, "associate character");
  if (!c) return;
  char objectName[OBJECT_NAME_LEN];
  CopyName(objectName, object, sizeof objectName);  // it may lie in the code freed here
  FreeScreenObject(&c->object, c->screen);
  InitScreenObject(&c->object, objectName, 0);
  // When the code cannot be loaded the object stays freshly initialised, and no patch is applied
  // to it.
  if (LoadObjectCode(&c->object, objectName, 0) < 0) return;
  ApplyObjectPatch(&c->object);
}

void CmdUnloadCharacter(const char* name) {
  if (!Named(name, "unload character")) return;
  FreeCharacterAnimations();
  ClearCharacter();
}

void CmdAnimateCharacter(const char* name, int32_t animation, int32_t speed, int32_t x, int32_t y) {
  Character* c = Named(name, "animate character");
  if (!c) return;
  // Resumes what CmdStopCharacter paused with direction -1. The animation, speed and position
  // given here are then ignored, and the old joke goes on.
  if (c->state == MS_JOKE && c->jokePaused) {
    c->jokePaused = 0;
    return;
  }
  StartJokeAnimation(c, JOKES_FILE, animation, 0, speed, x, y);
}

int32_t CmdGetCharacterPhase(const char* name) {
  Character* c = Named(name, "get character phase");
  if (!c) return -1;
  // -1 means either that no joke is playing or that the name was not found; only the latter
  // reports an error.
  return c->state == MS_JOKE ? c->phase : -1;
}

void CmdHideCharacter(const char* name) {
  if (Character* c = Named(name, "hide character")) ReleaseCharacter(c);
}

void CmdShowCharacter(const char* name) {
  if (Character* c = Named(name, "show character")) AcquireCharacter(c, CurrentScreen());
}

void CmdDisableCharacter(const char* name) {
  // A counter and not a flag: two disables take 1 down to -1, and it takes two calls of
  // CmdEnableCharacter to get back to 1.
  if (Character* c = Named(name, "disable character")) c->enabled--;
}

void CmdEnableCharacter(const char* name) {
  if (Character* c = Named(name, "enable character")) c->enabled++;
}

void CmdSetCharacter(const char* name, const char* target, int32_t direction) {
  Character* c = Named(name, "set character");
  int x, y;
  // x and y are set only when RegionPoint succeeds, so a missing region must end the command here.
  if (!c || !RegionPoint(target, &x, &y)) return;
  SetCharacterPosition(c, x, y, direction);
}

void CmdMoveCharacter(Process* p, const char* name, const char* target, int32_t direction, int32_t userWalk) {
  Character* c = Named(name, "move character");
  int x, y;
  if (!c || !RegionPoint(target, &x, &y)) return;
  MoveCharacter(c, x, y, 0, direction, userWalk, MOVE_WALK);
  WaitWhileMoving(c, p);
}

void CmdLeaveCharacter(Process* p, const char* name, const char* target, int32_t mode) {
  Character* c = Named(name, "leave character");
  int x, y;
  Region* region = nullptr;
  if (!c || !RegionPoint(target, &x, &y, &region)) return;
  LeaveScreenTo(c, x, y, mode);
  // The state shows whether LeaveScreenTo set the character moving. If so, the region passes to
  // the character as its exit region, replacing and freeing the one held before, and the process
  // waits.
  if (c->state != MS_STAND) {
    if (c->exitRegion) FreeRegion(c->exitRegion);
    c->exitRegion = region;
    if (p) TakeCharacterWaiter(c, p);
    return;
  }
  // The character is standing, so there is no walk to wait for: the region is released here and
  // the curtain starts at once on behalf of the process.
  FreeRegion(region);
  if (!p) return;
  StartCurtain(GetProcessHandle(p), SysVar.screen_curtain, SysVar.sound_curtain, SysVar.music_curtain, 1);
  // Without a running curtain nothing would ever wake the process.
  if (IsCurtainRunning()) p->state = PS_PASSIVE;
}

void CmdStopCharacter(Process* p, const char* name, int32_t direction) {
  Character* c = Named(name, "stop character");
  if (!c) return;
  // Direction -1 pauses a running joke and leaves its state alone, so CmdAnimateCharacter can
  // resume it. A second -1 while it is paused goes on to StopCharacter.
  if (direction == -1 && c->state == MS_JOKE && !c->jokePaused) {
    c->jokePaused = 1;
    return;
  }
  StopCharacter(c, direction);
  WaitWhileMoving(c, p);
}

void CmdPointCharacter(Process* p, const char* name, const char* target) {
  Character* c = Named(name, "point character");
  int x, y;
  if (!c || !RegionPoint(target, &x, &y)) return;
  TurnCharacterTowards(c, x, y);
  WaitWhileMoving(c, p);
}

void CmdSetCharacterDir(const char* name, int32_t direction, Process* p) {
  Character* c = Named(name, "set character dir");
  if (!c) return;
  // Taken before StopCharacter, which may change the direction the test below compares with.
  const int before = c->direction;
  StopCharacter(c, direction);
  // Waits only for a real turn: -1 or the direction already faced lets the process run on.
  if (direction != -1 && direction != before) WaitWhileMoving(c, p);
}

int32_t CmdGetCharacterX(const char* name) {
  Character* c = Named(name, "get character x-coord");
  // -1 stands for a name that was not found, which Named has already reported.
  return c ? c->footX : -1;
}

int32_t CmdGetCharacterY(const char* name) {
  Character* c = Named(name, "get character y-coord");
  return c ? c->footY : -1;
}
