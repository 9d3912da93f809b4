/*
 * Turns clicks, double clicks and keys into running script handlers or a walk. Each action first
 * passes UsedUpBeforeAction, then picks a handler entry by what is held, what is hovered and
 * whether limited mode is on. Single clicks go through StartHandler, which also settles an earlier
 * action the player character is still walking for; double clicks and keys start their processes
 * directly. Callers read the result to decide whether the event may be tried as something else.
 */
#include "scenes/user_actions.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/input.h"
#include "core/options.h"
#include "scenes/input_gate.h"
#include "scenes/mouse_areas.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/screen.h"
#include "script/process.h"

namespace {

// Longer log lines are cut to this size by vsnprintf.
constexpr int kLineSize = 160;

// The action's log line; the "charpos" numbers are the player character's foot and state.
void FormatLine(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, kLineSize, format, args);
  va_end(args);
}

void CharPos(int* fx, int* fy, int* state) {
  *fx = *fy = 0;
  // The coordinates are zeroed first, so they are defined even if this call leaves them alone.
  GetCharacterFootPoint(fx, fy);
  *state = GetCharacterMoveState(GetPlayerCharacter());
}

// Zero and negative entries mean that the object has no such handler.
bool HasHandler(int32_t entry) { return entry > 0; }
// Marked objects are the ones that still react to clicks while limited mode is on.
bool IsMarked(const ScreenObject* o) { return o->limitedModeActive == 1; }
bool Limited() { return InputGate.LimitedMode == 1; }

// The two steps every action begins with: a told text only ends, and a closed gate swallows
// the event. True when the event is used up.
bool UsedUpBeforeAction() {
  // This comes before the gate check, so a click can end a shown text even while the user is
  // disabled.
  if (EndShownText() == 1) return true;
  return IsUserEnabled() == 0;
}

// Starts a handler as a user action with the click position as its arguments.
void StartHandler(ScreenObject* o, int32_t entry, char kind, int x, int y, const char* line) {
  // A negative index means no process was started; the line then goes to the debug log only and
  // the earlier action is left alone.
  int index = StartUserAction(o, entry, kind);
  if (index < 0) {
    Log(LOG_DEBUG, "%s", line);
    return;
  }
  // The process must exist by now, because its index is what lets this call cancel it when the
  // character's walk cannot be interrupted.
  CheckUnstoppableLeave(index, GetPlayerCharacter());
  SetProcessArgs(index, x, y);
  if (Options.loguseractions) Log(LOG_ALWAYS, "%s", line);
}

void StartNamedHandler(ScreenObject* o, int32_t entry, char kind, int x, int y, const char* action) {
  int fx, fy, st;
  CharPos(&fx, &fy, &st);
  char line[kLineSize];
  FormatLine(line, "ua: %s.%s charpos(%d,%d,%d)\n", o->name, action, fx, fy, st);
  StartHandler(o, entry, kind, x, y, line);
}

void StartWithHandler(ScreenObject* o, const WithEntry& with, int x, int y) {
  int fx, fy, st;
  CharPos(&fx, &fy, &st);
  char line[kLineSize];
  FormatLine(line, "ua: %s.with %.32s charpos(%d,%d,%d)\n", o->name, with.name, fx, fy, st);
  StartHandler(o, with.entry, 'W', x, y, line);
}

// Finds the first used entry whose name matches without regard to case, or nullptr when there is
// no table or no match.
const WithEntry* FindWithEntry(const ScreenObject* o, const char* name) {
  for (int i = 0; o->withTable && i < o->withCount; ++i) {
    if (o->withTable[i].entry <= 0) continue;  // a free entry
    char entryName[OBJECT_NAME_LEN + 1];
    // The precision limits the read to 32 characters, so a name that fills its field needs no
    // terminating zero.
    std::snprintf(entryName, sizeof entryName, "%.32s", o->withTable[i].name);
    if (strcasecmp(entryName, name) == 0) return &o->withTable[i];
  }
  return nullptr;
}

// Returns 1 once the object has a handler and nothing is held, even if StartDoubleAction started
// no process.
int DoDouble(ScreenObject* o, int32_t entry, char kind, const char* action, int x, int y) {
  if (UsedUpBeforeAction()) return 1;
  if (!o || GetHeldObject() || !HasHandler(entry)) return 0;
  // In limited mode an unmarked object swallows the event instead of passing it on.
  if (Limited() && !IsMarked(o)) return 1;
  int index = StartDoubleAction(o, entry, kind);
  if (index >= 0) SetProcessArgs(index, x, y);
  if (Options.loguseractions) {
    int fx, fy, st;
    CharPos(&fx, &fy, &st);
    Log(LOG_ALWAYS, "ua: %s.%s charpos(%d,%d,%d)\n", o->name, action, fx, fy, st);
  }
  return 1;
}

}  // namespace

// Only a waiter that is itself a user action is replaced; with no character, no waiter or another
// kind of process the new action simply goes ahead.
int CheckUnstoppableLeave(int newProcessIndex, Character* character) {
  if (!character) return 1;
  ProcessHandle waiting = GetCharacterWaiter(character);
  Process* p = ResolveProcessHandle(waiting);
  if (!p || !IsUserActionProcess(p)) return 1;
  // The waiter is taken off the character before the stop is tried, and put back below if the
  // character refuses.
  SetCharacterWaiter(character, ProcessHandle{});
  if (!TryStopLeaving(character)) {
    SetCharacterWaiter(character, waiting);
    if (newProcessIndex != -1) {
      // The newly started process is given up, so the earlier action stays the one in force.
      if (Process* n = GetProcessByIndex(newProcessIndex)) n->state = PS_FREE;
    }
    if (Options.loguseractions) Log(LOG_ALWAYS, "Skipping next user action (unstoppable leave).\n");
    return 0;
  }
  // The walk was stopped, so the process waiting for its end has nothing left to wait for.
  FreeProcess(p);
  return 1;
}

int DoInfoAction(ScreenObject* o, int x, int y) {
  if (UsedUpBeforeAction()) return 1;
  if (!o || GetHeldObject() || !HasHandler(o->infoEntry)) return 0;
  if (Limited() && !IsMarked(o)) return 1;
  StartNamedHandler(o, o->infoEntry, 'I', x, y, "info");
  return 1;
}

// With nothing held this runs the object's use handler. With something held, the held object's
// useon handler comes first and the target's with handler may run in addition.
int DoUseAction(ScreenObject* o, int x, int y) {
  if (UsedUpBeforeAction()) return 1;
  ScreenObject* held = GetHeldObject();
  if (!o && !held) return 0;
  if (!held) {
    // Unlike the info action, a click the object does not take may still walk.
    if (!HasHandler(o->useEntry) || (Limited() && !IsMarked(o))) return 0;
    StartNamedHandler(o, o->useEntry, 'U', x, y, "use");
    return 1;
  }
  bool heldUseOn = HasHandler(held->useonEntry);
  // Nothing is under the pointer: the click counts as handled even when the held object has no
  // useon handler.
  if (!o) {
    if (heldUseOn) StartNamedHandler(held, held->useonEntry, 'O', x, y, "useon");
    return 1;
  }
  if (heldUseOn) StartNamedHandler(held, held->useonEntry, 'O', x, y, "useon");
  // In limited mode the held object's useon handler still runs, but the target's with handlers do
  // not.
  if (Limited()) return 1;
  char heldName[OBJECT_NAME_LEN + 1];
  std::snprintf(heldName, sizeof heldName, "%.32s", held->name);
  // An entry for exactly this held object takes precedence over the default one.
  if (const WithEntry* with = FindWithEntry(o, heldName)) {
    StartWithHandler(o, *with, x, y);
    return 1;
  }
  if (HasHandler(o->withDefaultEntry)) {
    StartNamedHandler(o, o->withDefaultEntry, 'D', x, y, "with default");
    return 1;
  }
  return heldUseOn ? 1 : 0;
}

// Without a throw handler, the held object's own with table is searched for its own name.
int DoThrowAction(int x, int y) {
  if (UsedUpBeforeAction()) return 1;
  ScreenObject* held = GetHeldObject();
  if (!held) return 0;
  if (HasHandler(held->throwEntry)) {
    StartNamedHandler(held, held->throwEntry, 'T', x, y, "throw");
    return 1;
  }
  char heldName[OBJECT_NAME_LEN + 1];
  std::snprintf(heldName, sizeof heldName, "%.32s", held->name);
  const WithEntry* with = FindWithEntry(held, heldName);
  if (!with) return 0;
  StartWithHandler(held, *with, x, y);
  return 1;
}

// Tries a move handler, then the inventory corner, then a walk. Starting a walk also returns 0; 1
// means a handler was chosen or the click was swallowed.
int DoMoveAction(ScreenObject* o, Character* character, int x, int y) {
  if (UsedUpBeforeAction()) return 1;
  if (o && IsNoToolActive() && !GetHeldObject() && HasHandler(o->moveEntry)) {
    if (Limited() && !IsMarked(o)) return 1;
    StartNamedHandler(o, o->moveEntry, 'M', x, y, "move");
    return 1;
  }
  // Limited mode allows no walking and no inventory.
  if (Limited()) return 1;
  // The top left corner, up to pixel 3 both ways, works as the inventory button.
  if (x <= 3 && y <= 3 && IsNoToolActive()) {
    ToggleInventory();
    return 0;
  }
  if (GetHeldObject() || GetInventoryHoverState() != MA_CLOSED) return 0;
  // No process was started for a walk, so -1 leaves nothing to cancel.
  int ok = CheckUnstoppableLeave(-1, character);
  if (character && GetCharacterMoveState(character) == MS_TOSTOP) SetMoveState(character, MS_WALK, "before move");
  if (Options.loguseractions) {
    int fx, fy, st;
    CharPos(&fx, &fy, &st);
    Log(LOG_ALWAYS, "ua: move %d,%d charpos(%d,%d,%d)\n", x, y, fx, fy, st);
  }
  // After a refused stop the character keeps its present walk.
  if (ok == 1 && character) MoveCharacter(character, x, y, 0, -1, 1, 0);
  return 0;
}

// A null object yields entry 0, which DoDouble checks only after the shown text and the gate have
// had their turn.
int DoDoubleInfoAction(ScreenObject* o, int x, int y) {
  return DoDouble(o, o ? o->doubleInfoEntry : 0, 'I', "doubleinfo", x, y);
}
int DoDoubleUseAction(ScreenObject* o, int x, int y) {
  return DoDouble(o, o ? o->doubleUseEntry : 0, 'U', "doubleuse", x, y);
}
int DoDoubleMoveAction(ScreenObject* o, int x, int y) {
  return DoDouble(o, o ? o->doubleMoveEntry : 0, 'M', "doublemove", x, y);
}

// A key is not tied to the pointer: each object on the screen with a matching scan code gets its
// handler started, with the pointer position as arguments.
void DoKeyAction(int x, int y, int key) {
  if (UsedUpBeforeAction()) return;
  Screen* screen = CurrentScreen();
  if (!screen) return;
  for (ScreenObject* o : ListItems<ScreenObject>(&screen->objects)) {
    const OnKeyNode* k = o->onKeys;
    while (k && k->scanCode != static_cast<uint32_t>(key)) k = k->next;
    if (!k) continue;
    int fx, fy, st;
    CharPos(&fx, &fy, &st);
    int index = StartUserAction(o, k->entry, 'K');
    // One object's failed start does not keep the others from reacting.
    if (index < 0) {
      Log(LOG_DEBUG, "ua: %s.onkey %d charpos(%d,%d,%d)\n", o->name, key, fx, fy, st);
      continue;
    }
    SetProcessArgs(index, x, y);
    if (Options.loguseractions) Log(LOG_ALWAYS, "ua: %s.onkey %d charpos(%d,%d,%d)\n", o->name, key, fx, fy, st);
  }
}
