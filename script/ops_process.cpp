// Opcodes of the process and its object: attributes, strings and clone variables, values,
// and the requests handed to the process runner.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "builtins/game_builtins.h"
#include "builtins/object_builtins.h"
#include "builtins/inventory_builtins.h"
#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "builtins/screen_builtins.h"
#include "core/diagnostics.h"
#include "scenes/screen.h"
#include "core/engine.h"
#include "graphics/pixels.h"
#include "scenes/input_gate.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "script/globals.h"
#include "script/ops.h"

namespace {

// The cycle count of a looped animation: more than any game runs.
constexpr int32_t LOOP_CYCLES = 1000000000;

constexpr int CLONE_VAR_BUFFER = 160;

// Copies a name into a fixed request field of TEMP_STRING_SIZE bytes. Zeroing it first removes the
// previous request's name and guarantees a terminator after a cut; a null name leaves it empty.
void SetRequestName(char* field, const char* name) {
  std::memset(field, 0, TEMP_STRING_SIZE);
  if (name) std::strncpy(field, name, TEMP_STRING_SIZE - 1);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// PushTempString takes no pointer, so it has to follow the filling of the buffer from
// GetTempString directly. A null string is pushed as an empty one.
void PushTempCopy(const char* s) {
  char* t = GetTempString();
  t[0] = 0;
  CopyIdent(t, s ? s : "");
  PushTempString();
}

// The name of a clone variable: base.var.N for an object named base.N, else object.var.
// Returns its length (which may exceed what the buffer keeps).
int ComposeCloneVarName(const char* object, const char* var, char* out, int capacity) {
  if (!object) object = "";
  if (!var) var = "";
  // The suffix includes its dot, which is why the format has none before the last %s. For "door.3"
  // and "open", baseLength is 4 and the result is "door.open.3".
  const char* suffix = FindCloneSuffix(object);
  if (suffix) {
    int baseLength = static_cast<int>(suffix - object);
    return std::snprintf(out, static_cast<size_t>(capacity), "%.*s.%s%s", baseLength, object, var, suffix);
  }
  return std::snprintf(out, static_cast<size_t>(capacity), "%s.%s", object, var);
}

// Pushes name.N, built in a temp buffer: "door" and 3 give have = 4 and add = 2, so "door.3" with
// the terminator at index 6.
void CloneName(Process* p) {
  int32_t n = PopValue();
  const char* name = PopString();
  char* t = GetTempString();
  t[0] = 0;
  CopyIdent(t, name ? name : "");
  // Sixteen bytes hold the longest case, a dot, a minus sign, ten digits and the terminator.
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%d", n);
  size_t have = std::strlen(t), add = std::strlen(suffix);
  if (have + add > TEMP_STRING_SIZE - 1) {
    ReportError("CloneName too long: %s%s in %s\n", t, suffix, ProcessObjectName(p));
    // Keeps as much of the suffix as fits and leaves one byte for the terminator; the shortened
    // name is still pushed.
    add = TEMP_STRING_SIZE - 1 - have;
  }
  std::memcpy(t + have, suffix, add);
  t[have + add] = 0;
  PushTempString();
}

void GetCloneVar(Process* p) {
  const char* var = PopString();
  const char* object = PopString();
  char name[CLONE_VAR_BUFFER];
  // snprintf returns the full length even when it cut the text, so the test also catches names
  // longer than the local buffer. The limit is the size of a global name, terminator included.
  if (ComposeCloneVarName(object, var, name, sizeof name) >= GLOBAL_NAME_SIZE) {
    ReportError("GetCloneVar too long: %s in %s\n", name, ProcessObjectName(p));
    // The script expects one result, so the failure path pushes 0 to keep the stack level.
    PushValue(0);
    return;
  }
  PushValue(GetGlobalVarValue(FindGlobalVar(name)));
}

void SetCloneVar(Process* p) {
  int32_t n = PopValue();
  const char* var = PopString();
  const char* object = PopString();
  char name[CLONE_VAR_BUFFER];
  if (ComposeCloneVarName(object, var, name, sizeof name) >= GLOBAL_NAME_SIZE) {
    ReportError("SetCloneVar too long: %s in %s\n", name, ProcessObjectName(p));
    PushValue(0);
    return;
  }
  SetGlobalVarByName(name, n);
  // The assignment leaves its value on the stack, so a script can use it as an expression.
  PushValue(n);
}

// Packs three components with the first in the lowest byte: 255, 128, 0 gives 255 + 128 * 256 =
// 33023.
void SetColour(Process* p) {
  int32_t c = PopValue();
  int32_t b = PopValue();
  int32_t a = PopValue();
  for (int32_t v : {a, b, c})
    if (v < 0 || v > 255) ReportError("Out of color bounds in %s.", ProcessObjectName(p));
  // Values out of range are reported but still stored, cut to their low eight bits, so 300 becomes
  // 44.
  p->attr.colour = (a & 255) + (b & 255) * 256 + (c & 255) * 65536;
}

// Keeps the handle in the attributes and a copy of the text, cut to fit, in the process. hasText
// records that a string was found, even an empty one.
void SetTextAttribute(Process* p) {
  int32_t h = PopValue();
  p->attr.text = h;
  const char* s = GetObjectString(h);
  p->hasText = s != nullptr;
  std::memset(p->text, 0, sizeof p->text);
  if (s) std::strncpy(p->text, s, sizeof p->text - 1);
}

}  // namespace

// Runs one process opcode. Request cases fill the shared Request first and then return the INTERP_
// code that tells the runner what to do with it; most others change the process or push a value
// and continue.
int32_t ExecProcessOp(Process* p, int op) {
  ProcessAttributes& a = p->attr;
  switch (op) {
    // Requests.
    case OP_ADD_OBJECT: case OP_LOAD_SCREEN: case OP_LOAD_SUB_SCREEN: case OP_INVENTORY_INSERT: {
      SetRequestName(Request.RequestName, PopString());
      switch (op) {
        case OP_ADD_OBJECT: return INTERP_ADD_OBJECT;
        case OP_LOAD_SCREEN: return INTERP_LOAD_SCREEN;
        case OP_LOAD_SUB_SCREEN: return INTERP_LOAD_SUBSCREEN;
        default: return INTERP_INVENTORY_INSERT;
      }
    }
    // The base is on top. The clone's name goes into RequestName and the base into RequestName2.
    case OP_ADD_CLONE: {
      const char* base = PopString();
      const char* clone = PopString();
      SetRequestName(Request.RequestName, clone);
      SetRequestName(Request.RequestName2, base);
      return INTERP_ADD_CLONE;
    }
    case OP_ADD_OBJECT_TO_SCREEN: {
      const char* object = PopString();
      const char* screen = PopString();
      // Only a result of 0 leads to a request for the runner; with any other the script simply
      // continues.
      if (CmdAddObjectToScreen(p, screen, object) != 0) return OP_CONTINUE;
      SetRequestName(Request.RequestName, object);
      return INTERP_ADD_OBJECT;
    }
    case OP_LOAD_GAME:
      Request.RequestValue1 = PopValue();
      return INTERP_LOAD_GAME;
    case OP_SAVE_GAME:
      CmdSaveGame(PopValue());
      return INTERP_RETURN;
    case OP_NEW_GAME: return INTERP_NEW_GAME;
    case OP_DISABLE_INVENTORY: return INTERP_INVENTORY_DISABLE;
    case OP_SET_MOUSE_AREA_STATE:
      // The second value is on top, so it is stored first.
      Request.RequestValue2 = PopValue();
      Request.RequestValue1 = PopValue();
      return INTERP_MOUSE_AREA;
    case OP_RUN_DIALOG: {
      const char* definition = PopString();
      const char* script = PopString();
      const char* object = PopString();
      SetRequestName(Request.RequestName, object);
      // RequestName is filled before the call, ready for the runner if the result is above 0.
      // Otherwise the process state decides between yielding and going on.
      if (CmdRunDialog(p, object, script, definition) > 0) return INTERP_ADD_OBJECT_WAIT;
      return p->state == PS_PASSIVE ? INTERP_YIELD : OP_CONTINUE;
    }
    // Attributes.
    case OP_PRELOAD: a.preload = 1; break;
    case OP_SLEEP: {
      int32_t n = PopValue();
      p->sleep = n > 0 ? n : 0;  // a negative count is no sleep
      break;
    }
    case OP_RESET_ATTR:
      // This resets p->attr itself, since a is a reference. The text copy and its flag live
      // outside the attributes and are cleared separately.
      a = ProcessAttributes{};
      p->hasText = 0;
      p->text[0] = 0;
      break;
    case OP_SET_Z: a.z = PopValue(); break;
    case OP_SET_CYCLES: a.cycles = PopValue(); break;
    case OP_SET_RANDOM: a.random = PopValue(); break;
    case OP_SET_PERIODIC: a.periodic = PopValue(); break;
    // Pan is on top. Both are clamped, so a volume of 150 becomes 100 and a pan of -200 becomes
    // -100.
    case OP_SET_VOLUME: {
      int32_t pan = PopValue();
      a.volume = Clamp(PopValue(), 0, 100);
      a.pan = Clamp(pan, -100, 100);
      break;
    }
    case OP_SET_XY: a.y = PopValue(); a.x = PopValue(); break;
    // Sets the named variable to 0 and keeps what SetGlobalVarByName returns, so the phase starts
    // from zero.
    case OP_SET_PHASE_VAR: a.phaseVar = SetGlobalVarByName(GetObjectString(PopValue()), 0); break;
    // Loop and cycle count are set together; a later OP_SET_CYCLES replaces the count but leaves
    // loop at 1.
    case OP_SET_LOOP: a.loop = 1; a.cycles = LOOP_CYCLES; break;
    case OP_SET_SPEED: a.speed = PopValue(); break;
    case OP_SET_DELAY: a.delay = PopValue(); break;
    case OP_SET_PRIORITY: a.priority = PopValue(); break;
    case OP_NOP: break;
    case OP_SET_WH: a.h = PopValue(); a.w = PopValue(); break;
    case OP_SET_AMBIENT: a.ambient = 1; break;
    case OP_SET_RESOURCE: a.tile = PopValue(); a.resource = PopValue(); break;
    case OP_SET_COLOUR: SetColour(p); break;
    case OP_SET_TEXT: SetTextAttribute(p); break;
    // Strings and clone variables.
    case OP_STR_COPY: PushTempCopy(PopString()); break;
    case OP_CLONE_NAME: CloneName(p); break;
    case OP_SELF_NAME: PushTempCopy(ProcessObjectName(p)); break;
    case OP_GET_CLONE_VAR: GetCloneVar(p); break;
    case OP_SET_CLONE_VAR: SetCloneVar(p); break;
    case OP_CLONE_NUMBER: PushValue(p->object ? p->object->cloneNumber : 0); break;
    case OP_GET_SLOT_OBJECT_NAME: PushTempCopy(CmdGetSlotObjectName(PopValue())); break;
    case OP_VAR_EXISTS: PushValue(FindGlobalVar(PopString()) >= 0); break;
    // Values of the process and its object.
    case OP_ARG_X: PushValue(p->argX); break;
    case OP_ARG_Y: PushValue(p->argY); break;
    case OP_RANDOM: {
      int32_t n = PopValue();
      // A bound of zero or less gives 0 and RandomBelow is not called.
      PushValue(n > 0 ? RandomBelow(n) : 0);
      break;
    }
    case OP_SET_SCROLL_FACTOR: {
      // Popped before the object test, so the stack is the same with or without an object.
      int32_t n = PopValue();
      if (p->object) p->object->parallax = n;
      break;
    }
    case OP_SET_LIMITED_MODE: InputGate.LimitedMode = PopValue() > 0; break;
    case OP_SET_SHADOW: Shadow.percent = PopValue(); break;  // ShadowPercent
  }
  return OP_CONTINUE;
}
