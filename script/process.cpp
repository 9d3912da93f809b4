/*
 * Runs script handlers cooperatively from a fixed table of slots. CreateProcess claims a free
 * slot, and InterpreterTick, or RunPendingProcesses for one just woken, hands it to RunProcess,
 * which calls InterpretProcess and serves the request it returns until the process waits or ends.
 * Request names and values travel in the shared Request record, and Processes.current holds the
 * running slot. Served calls may free processes or run others, so the runner compares generation
 * and state after them. ResetProcessTable must come first: a zeroed slot reads as PS_ACTIVE, so
 * CreateProcess could not claim it.
 */
#include "scenes/savegame.h"
#include "builtins/game_builtins.h"
#include "script/process.h"

#include <cstring>

#include "builtins/inventory_builtins.h"
#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "scenes/screen.h"
#include "core/engine.h"
#include "core/input.h"
#include "media/screen_sounds.h"
#include "scenes/input_gate.h"
#include "scenes/mouse_areas.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "script/interpreter.h"
#include "script/ops.h"
#include "script/lifetime.h"
#include "script/curtain.h"
#include "script/dialog.h"

ProcessTable Processes;

namespace {

// PS_DONE and PS_ERROR do not count, so a killed or failed handler does not stop the same action
// from starting again.
bool Busy(int32_t state) { return state == PS_ACTIVE || state == PS_PASSIVE; }

// Matches on object and entry offset together, since one object may have several handlers alive at
// once. The lowest matching slot wins.
Process* FindHandler(const ScreenObject* object, int32_t entry, bool passiveOnly) {
  for (Process& p : Processes.slots) {
    if (p.object != object || p.entry != entry) continue;
    if (passiveOnly ? p.state == PS_PASSIVE : Busy(p.state)) return &p;
  }
  return nullptr;
}

// Some handler of the object other than the given one that still counts as living.
bool ObjectHasOtherProcess(const ScreenObject* object, const Process* except) {
  // PS_ERROR counts here, unlike in Busy: an object whose handler failed is kept, not removed when
  // another of its handlers ends.
  for (const Process& p : Processes.slots)
    if (&p != except && p.object == object && (Busy(p.state) || p.state == PS_ERROR)) return true;
  return false;
}

// Clears the busy mark set before a call. When the call freed a screen, the object is touched
// only while its process still holds it: the screen that held it may be gone with it.
void EndBusy(ScreenObject* o, const Process* p, uint32_t generation, uint32_t screensFreed) {
  if (!o) return;
  if (Processes.screensFreed != screensFreed &&
      (p->generation != generation || p->object != o || p->state == PS_FREE))
    return;
  o->busy = 0;
}

// Serves a request whose call may run other code: the process waits and its object is busy
// meanwhile. Returns true when the process goes on.
template <typename Call>
bool ServeRequest(Process* p, Call call) {
  // PS_PASSIVE keeps InterpreterTick from entering this process again if the call runs other code.
  // Object, generation and free count are read beforehand because the call may change all three.
  p->state = PS_PASSIVE;
  ScreenObject* o = p->object;
  uint32_t generation = p->generation;
  uint32_t screensFreed = Processes.screensFreed;
  if (o) o->busy = 1;
  call();
  EndBusy(o, p, generation, screensFreed);
  // A slot freed and taken again by what the call ran belongs to another process now.
  if (p->generation != generation) return false;
  // KillProcesses only marks a process PS_DONE, so a kill that happened during the call is
  // completed here instead of being overwritten by PS_ACTIVE below.
  if (p->state == PS_DONE || p->state == PS_FREE) {  // ended, or its screen went
    p->state = PS_FREE;
    return false;
  }
  p->state = PS_ACTIVE;
  return true;
}

// Leaves the mouse position at the moment of the yield in argX and argY.
void YieldArgs(int index) { SetProcessArgs(index, Input.MouseX, Input.MouseY); }

// One of the current screen's listed objects: the screen's own object and the character's are
// in no list and go with their owners.
bool IsListedObject(const ScreenObject* o) {
  Screen* s = CurrentScreen();
  if (!s) return false;
  for (const ScreenObject* item : ListItems<ScreenObject>(&s->objects))
    if (item == o) return true;
  return false;
}

}  // namespace

void ResetProcessTable() {
  for (Process& p : Processes.slots) {
    uint32_t generation = p.generation;
    // Process{} zeroes the state, and 0 is PS_ACTIVE, so PS_FREE has to be written explicitly
    // afterwards. The parent likewise needs -1, because 0 is a valid slot.
    p = Process{};
    p.generation = generation;  // handles held from before stay stale
    p.state = PS_FREE;
    p.parent = -1;
  }
  Processes.current = -1;
  // Taking the present flag as the last seen one keeps the first tick from reporting a change that
  // did not happen.
  Processes.lastStopped = IsInterpreterStopped();
  std::memset(Request.RequestName, 0, sizeof Request.RequestName);
}

// Takes the lowest PS_FREE slot and returns its index, or -1 after an error report when there is
// none. PS_DONE slots cannot be taken until they are swept. The process is only made ready here;
// no code runs yet.
int CreateProcess(ScreenObject* object, int32_t entry, int32_t userAction) {
  for (int i = 0; i < MAX_PROCESSES; ++i) {
    Process& p = Processes.slots[i];
    if (p.state != PS_FREE) continue;
    p.code = object ? object->code : nullptr;
    p.codeLength = (object && object->code) ? object->codeLength : 0;
    p.strings = object ? object->stringTable : nullptr;
    p.stringCount = object ? object->stringCount : 0;
    p.depth = 0;
    p.ip = entry;
    p.entry = entry;
    p.state = PS_ACTIVE;
    p.object = object;
    // The parent is the process running at this moment, or -1 when the call comes from outside a
    // run.
    p.parent = Processes.current;
    p.sleep = 0;
    p.screen = CurrentScreen();
    p.screenGeneration = p.screen ? p.screen->generation : 0;
    p.ownedAnimations = nullptr;
    p.ownedSounds = nullptr;
    p.pendingRun = 0;
    p.userAction = userAction;
    // Raising the generation makes handles to the slot's former process stale, while the index
    // stays the same.
    ++p.generation;
    return i;
  }
  ReportError("process table full\n");
  return -1;
}

// Gives -1 for nullptr and for a pointer outside the table, which GetProcessByIndex turns back
// into nullptr.
int GetProcessIndex(const Process* p) {
  if (!p || p < Processes.slots || p >= Processes.slots + MAX_PROCESSES) return -1;
  return static_cast<int>(p - Processes.slots);
}

Process* GetProcessByIndex(int index) {
  return (index >= 0 && index < MAX_PROCESSES) ? &Processes.slots[index] : nullptr;
}

Process* GetCurrentProcess() { return GetProcessByIndex(Processes.current); }

Process* FindHandlerProcess(const ScreenObject* object, int32_t entry) { return FindHandler(object, entry, false); }
Process* FindPassiveHandlerProcess(const ScreenObject* object, int32_t entry) { return FindHandler(object, entry, true); }

// Refuses with -1 while the object's single or double handler for this kind is still active or
// passive. With kind 'M', moveEntry 40 and doubleMoveEntry 90, a process at 90 also blocks a new
// one at 40. The process created uses the given entry, not the one looked up for the check.
int StartUserAction(ScreenObject* o, int32_t entry, char kind) {
  int32_t first = entry, second = 0;
  switch (kind) {
    case 'D': first = o->withDefaultEntry; break;
    case 'I': first = o->infoEntry; second = o->doubleInfoEntry; break;
    case 'K': case 'W': first = entry; break;
    case 'M': first = o->moveEntry; second = o->doubleMoveEntry; break;
    case 'O': first = o->useonEntry; break;
    case 'T': first = o->throwEntry; break;
    case 'U': first = o->useEntry; second = o->doubleUseEntry; break;
  }
  // A second entry of 0 means there is no double handler to look for.
  if (FindHandlerProcess(o, first) || (second != 0 && FindHandlerProcess(o, second))) {
    Log(LOG_DEBUG, "Skipping next user action (action is already running).\n");
    return -1;
  }
  return CreateProcess(o, entry, 1);
}

// A double action replaces the single one it grew from, so it needs that handler to be waiting: an
// active one, or none at all, gives -1. For 'U' the search goes from useEntry to withDefaultEntry
// and then through withTable, stopping at the first match.
int StartDoubleAction(ScreenObject* o, int32_t entry, char kind) {
  Process* single = nullptr;
  if (kind == 'I') single = FindPassiveHandlerProcess(o, o->infoEntry);
  else if (kind == 'M') single = FindPassiveHandlerProcess(o, o->moveEntry);
  else if (kind == 'U') {
    single = FindPassiveHandlerProcess(o, o->useEntry);
    if (!single) single = FindPassiveHandlerProcess(o, o->withDefaultEntry);
    for (int i = 0; !single && o->withTable && i < o->withCount; ++i)
      single = FindPassiveHandlerProcess(o, o->withTable[i].entry);
  }
  if (!single) return -1;
  // Freed before the new process is made, so even a full table has a slot for it.
  FreeProcess(single);
  return CreateProcess(o, entry, 1);
}

int IsUserActionProcess(const Process* p) {
  const ScreenObject* o = p ? p->object : nullptr;
  // Entry 0 is refused first, as it would otherwise match every handler field of the object that
  // is 0.
  if (!o || p->entry == 0) return 0;
  int32_t e = p->entry;
  if (e == o->infoEntry || e == o->moveEntry || e == o->useEntry || e == o->withDefaultEntry || e == o->doubleInfoEntry ||
      e == o->doubleMoveEntry || e == o->doubleUseEntry)
    return 1;
  for (int i = 0; o->withTable && i < o->withCount; ++i)
    if (o->withTable[i].entry == e) return 1;
  return 0;
}

void SetProcessArgs(int index, int32_t x, int32_t y) {
  Process* p = GetProcessByIndex(index);
  if (!p) return;
  p->argX = x;
  p->argY = y;
}

// For nullptr or a pointer outside the table the handle keeps its index of -1, which
// ResolveProcessHandle answers with nullptr.
ProcessHandle GetProcessHandle(const Process* p) {
  ProcessHandle h;
  int i = GetProcessIndex(p);
  if (i >= 0) {
    h.index = i;
    h.generation = p->generation;
  }
  return h;
}

// Two checks are needed. With a handle of index 7 and generation 3, a slot freed but not retaken
// still has generation 3 and is caught by PS_FREE; once retaken it has generation 4 and fails the
// comparison.
Process* ResolveProcessHandle(ProcessHandle h) {
  Process* p = GetProcessByIndex(h.index);
  if (!p || p->generation != h.generation || p->state == PS_FREE) return nullptr;
  return p;
}

int WakeProcessHandle(ProcessHandle h) {
  Process* p = ResolveProcessHandle(h);
  if (!p || p->state != PS_PASSIVE) return 0;
  p->state = PS_ACTIVE;
  return 1;
}

// Does not set pendingRun, so the process waits for the table walk in InterpreterTick rather than
// for RunPendingProcesses.
void WakeProcess(Process* p) {
  if (p && p->state == PS_PASSIVE) p->state = PS_ACTIVE;
}

void WakeProcess(ProcessHandle h) {
  Process* p = ResolveProcessHandle(h);
  if (!p || p->state != PS_PASSIVE) return;
  p->state = PS_ACTIVE;
  p->pendingRun = 1;
}

void SetProcessPassive(ProcessHandle h) {
  Process* p = ResolveProcessHandle(h);
  if (p) p->state = PS_PASSIVE;
}

const ProcessAttributes* GetProcessAttributes(ProcessHandle h) {
  Process* p = ResolveProcessHandle(h);
  return p ? &p->attr : nullptr;
}

void** GetProcessAnimationRing(ProcessHandle h) {
  Process* p = ResolveProcessHandle(h);
  return p ? &p->ownedAnimations : nullptr;
}

void** GetProcessSoundRing(ProcessHandle h) {
  Process* p = ResolveProcessHandle(h);
  return p ? &p->ownedSounds : nullptr;
}

const char* GetRunningObjectName() {
  Process* p = GetCurrentProcess();
  return (p && p->object) ? p->object->name : "";
}

// Marks slots PS_DONE instead of freeing them, so that none is reused while a caller up the stack
// may still be serving it. ServeRequest or the sweep at the end of InterpreterTick frees them
// later.
void KillProcesses(ScreenObject* object) {
  for (Process& p : Processes.slots) {
    if (p.state == PS_FREE || (object && p.object != object)) continue;
    p.state = PS_DONE;
    ReleaseProcessItems(&p);
  }
}

// Reads the generation only from the given screen and never follows p.screen, which may point to a
// screen already freed.
bool IsProcessOfScreen(const Process& p, const Screen* screen) {
  return screen && p.screen == screen && p.screenGeneration == screen->generation;
}

void ReleaseProcessItems(Process* p) {
  if (!p) return;
  ProcessHandle h = GetProcessHandle(p);
  Screen* s = p->screen;  // the items live in the screen the process was made in
  // Items are removed only while their screen is still the current one. Otherwise the ring heads
  // are simply dropped, since s may no longer be valid.
  if (IsProcessOfScreen(*p, CurrentScreen())) {
    if (p->ownedAnimations) RemoveProcessAnimations(s, h);
    if (p->ownedSounds) RemoveProcessSounds(s, h);
  }
  p->ownedAnimations = nullptr;
  p->ownedSounds = nullptr;
  ForgetCharacterWaiter(p);
}

void FreeProcess(Process* p) {
  if (!p) return;
  p->state = PS_FREE;
  ReleaseProcessItems(p);
}

// Called while a screen goes away. Object and screen pointers are cleared so that nothing reaches
// the freed screen through the slot, and the raised screensFreed tells EndBusy that an object it
// holds may be gone.
void FreeScreenProcesses(Screen* screen) {
  if (!screen) screen = CurrentScreen();
  for (Process& p : Processes.slots) {
    if (!IsProcessOfScreen(p, screen) || p.state == PS_FREE) continue;
    // The items go with the screen; the rings are only forgotten.
    p.state = PS_FREE;
    p.ownedAnimations = nullptr;
    p.ownedSounds = nullptr;
    p.object = nullptr;
    p.screen = nullptr;
    ForgetCharacterWaiter(&p);
  }
  ++Processes.screensFreed;
  Processes.current = -1;
  std::memset(Request.RequestName, 0, sizeof Request.RequestName);
}

void RunPendingProcesses() {
  for (int i = 0; i < MAX_PROCESSES; ++i) {
    Process& p = Processes.slots[i];
    if (!p.pendingRun || p.state != PS_ACTIVE) continue;
    // Cleared before the run, so a wake that arrives during it sets the flag again and is not
    // lost.
    p.pendingRun = 0;
    RunProcess(i);
  }
}

// Runs one process until it waits, yields or ends. Each pass interprets up to the next request and
// serves it; going stays true when the process may continue at once. Calls can nest, because a
// served request may run other processes.
void RunProcess(int index) {
  Process* p = GetProcessByIndex(index);
  if (!p || p->state == PS_FREE) return;
  if (p->userAction) {
    // The permission check applies to the first run only; a handler already under way is not cut
    // off when input closes later. A refused process has run no code and owns no items, so setting
    // PS_FREE is enough.
    p->userAction = 0;
    if (!CanUserActNow() || (InputGate.LimitedMode && !(p->object && p->object->limitedModeActive))) {
      p->state = PS_FREE;
      return;
    }
  }
  int32_t outer = Processes.current;
  const uint32_t generation = p->generation;
  bool going = true;
  while (going) {
    Processes.current = index;
    int32_t r = InterpretProcess(p);
    // What its code ran freed it with its screen, or the slot serves another process now.
    if (p->generation != generation || p->state == PS_FREE) break;
    // Kept in a local because the object is still needed after FreeProcess.
    ScreenObject* o = p->object;
    switch (r) {
      case INTERP_ENDED:
        FreeProcess(p);
        // An object no longer alive is removed by its last handler: no other process may hold it,
        // its code must not be running, and it must be in the current screen's list.
        if (o && !o->alive && !ObjectHasOtherProcess(o, p) && !IsObjectCodeRunning(o) && IsListedObject(o))
          RemoveScreenObject(o, CurrentScreen());
        going = false;
        break;
      case INTERP_YIELD:
        YieldArgs(index);
        going = false;
        break;
      case INTERP_LOAD_SCREEN:
        FreeProcess(p);
        RequestScreen(Request.RequestName);
        going = false;
        break;
      case INTERP_LOAD_SUBSCREEN:
        RequestSubScreen(Request.RequestName);
        FreeProcess(p);
        going = false;
        break;
      case INTERP_ADD_OBJECT:
        going = ServeRequest(p, [] { AddObject(Request.RequestName, CurrentScreen(), 1, 1); });
        break;
      case INTERP_ADD_CLONE:
        going = ServeRequest(p, [] { AddClone(Request.RequestName, CurrentScreen(), 1, 1, Request.RequestName2); });
        break;
      case INTERP_INVENTORY_INSERT:
        going = ServeRequest(p, [] { InsertInventoryItemByName(Request.RequestName); });
        break;
      case INTERP_MOUSE_AREA:
        going = ServeRequest(p, [] { SetMouseAreaState(Request.RequestValue1, Request.RequestValue2); });
        break;
      case INTERP_NEW_GAME:
        going = ServeRequest(p, [] { StartNewGame(); });
        break;
      case INTERP_INVENTORY_DISABLE:
        going = ServeRequest(p, [] { DisableInventory(); });
        break;
      case INTERP_ADD_OBJECT_WAIT: {
        // Unlike INTERP_ADD_OBJECT, the process does not go on after the call. It stays passive
        // until something wakes it, and a wake during AddObject is kept because the state is not
        // written again.
        p->state = PS_PASSIVE;
        const uint32_t generation = p->generation;
        const uint32_t screensFreed = Processes.screensFreed;
        if (o) o->busy = 1;
        AddObject(Request.RequestName, CurrentScreen(), 1, 1);
        EndBusy(o, p, generation, screensFreed);
        if (p->generation == generation && p->state == PS_DONE) p->state = PS_FREE;
        going = false;
        break;
      }
      case INTERP_LOAD_GAME: {
        p->state = PS_PASSIVE;
        const uint32_t generation = p->generation;
        const uint32_t screensFreed = Processes.screensFreed;
        if (o) o->busy = 1;
        // On success neither p nor o may be touched, as both belong to the state before the load,
        // so the busy mark is not cleared. On failure the process resumes in the same loop.
        if (LoadGame(Request.RequestValue1)) {
          going = false;  // the table was replaced
          break;
        }
        EndBusy(o, p, generation, screensFreed);
        if (p->generation != generation || p->state == PS_FREE) {
          going = false;  // a failed load may still have freed the screen
          break;
        }
        p->state = PS_ACTIVE;
        break;
      }
      case INTERP_INVENTORY_DISABLE_YIELD: {
        const uint32_t generation = p->generation;
        const uint32_t screensFreed = Processes.screensFreed;
        if (o) o->busy = 1;
        const int before = GetInventoryEnabled();
        // The value is compared before and after: a drop from 1 to 0 is noted for the tell, while
        // 0 staying 0 is not, so an inventory that was already off is not opened later.
        DisableInventory();
        // The tell opens again exactly what this closed.
        if (GetInventoryEnabled() < before) NoteTellDisabledInventory();
        EndBusy(o, p, generation, screensFreed);
        YieldArgs(index);
        going = false;
        break;
      }
      case INTERP_RETURN:
        going = false;
        break;
      default:
        // No other code exists; ending the process is safer than running it again.
        Log(LOG_ERROR, "Unknown interpreter result %d in object %s.\n", r, o ? o->name : "");
        FreeProcess(p);
        going = false;
        break;
    }
  }
  // Restores the caller's slot after a nested run: if slot 3 adds an object whose code runs in
  // slot 8, current is 3 again when slot 8 returns.
  Processes.current = outer;
}

void InterpreterTick() {
  StepCurtain();
  int stopped = IsInterpreterStopped();
  if (stopped != Processes.lastStopped) {
    ReportError(stopped ? "Interpreter stopped." : "Interpreter running.");
    Processes.lastStopped = stopped;
  }
  StepDialog();
  // Slots run in index order with state and screen tested afresh each time. A process that slot 5
  // makes active in slot 9 runs in this tick; one in slot 2 waits for the next.
  for (int i = 0; i < MAX_PROCESSES; ++i) {
    Process& p = Processes.slots[i];
    if (p.state == PS_ACTIVE && IsProcessOfScreen(p, CurrentScreen())) RunProcess(i);
  }
  // Killed processes are freed only after the walk, so their slots are not taken again by
  // CreateProcess during it.
  for (Process& p : Processes.slots)
    if (p.state == PS_DONE && IsProcessOfScreen(p, CurrentScreen())) p.state = PS_FREE;
}

const char* GetProcessStateName(int32_t state) {
  switch (state) {
    case PS_ACTIVE: return "PS_ACTIVE";
    case PS_PASSIVE: return "PS_PASSIVE";
    case PS_DONE: return "PS_DONE";
    case PS_ERROR: return "PS_ERROR";
    case PS_FREE: return "PS_FREE";
  }
  return "unknown";
}
