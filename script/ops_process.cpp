// Opcodes of the process and its object: attributes, strings and clone variables, values,
// and the requests handed to the process runner.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "builtins/game_builtins.h"
#include "builtins/object_builtins.h"
#include "builtins/inventory_builtins.h"
#include "builtins/pending.h"
#include "builtins/screen_builtins.h"
#include "core/diagnostics.h"
#include "scenes/screen.h"
#include "core/engine.h"
#include "graphics/pixels.h"
#include "scenes/input_gate.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/pending.h"
#include "script/globals.h"
#include "script/ops.h"

namespace {

constexpr int CLONE_VAR_BUFFER = 160;

void SetRequestName(char* field, const char* name) {
  std::memset(field, 0, TEMP_STRING_SIZE);
  if (name) std::strncpy(field, name, TEMP_STRING_SIZE - 1);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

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
  const char* suffix = FindCloneSuffix(object);
  if (suffix) {
    int baseLength = static_cast<int>(suffix - object);
    return std::snprintf(out, static_cast<size_t>(capacity), "%.*s.%s%s", baseLength, object, var, suffix);
  }
  return std::snprintf(out, static_cast<size_t>(capacity), "%s.%s", object, var);
}

void CloneName(Process* p) {
  int32_t n = PopValue();
  const char* name = PopString();
  char* t = GetTempString();
  t[0] = 0;
  CopyIdent(t, name ? name : "");
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%d", n);
  size_t have = std::strlen(t), add = std::strlen(suffix);
  if (have + add > TEMP_STRING_SIZE - 1) {
    ReportError("CloneName too long: %s%s in %s\n", t, suffix, ProcessObjectName(p));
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
  if (ComposeCloneVarName(object, var, name, sizeof name) >= GLOBAL_NAME_SIZE) {
    ReportError("GetCloneVar too long: %s in %s\n", name, ProcessObjectName(p));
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
  PushValue(n);
}

void SetColour(Process* p) {
  int32_t c = PopValue();
  int32_t b = PopValue();
  int32_t a = PopValue();
  for (int32_t v : {a, b, c})
    if (v < 0 || v > 255) ReportError("Out of color bounds in %s.", ProcessObjectName(p));
  p->attr.colour = (a & 255) + (b & 255) * 256 + (c & 255) * 65536;
}

void SetTextAttribute(Process* p) {
  int32_t h = PopValue();
  p->attr.text = h;
  const char* s = GetObjectString(h);
  p->hasText = s != nullptr;
  std::memset(p->text, 0, sizeof p->text);
  if (s) std::strncpy(p->text, s, sizeof p->text - 1);
}

}  // namespace

int32_t ExecProcessOp(Process* p, int op) {
  ProcessAttributes& a = p->attr;
  switch (op) {
    // Requests.
    case 79: case 82: case 83: case 114: {
      SetRequestName(Request.RequestName, PopString());
      return op == 79 ? INTERP_ADD_OBJECT : op == 82 ? INTERP_LOAD_SCREEN : op == 83 ? INTERP_LOAD_SUBSCREEN
                                                                                     : INTERP_INVENTORY_INSERT;
    }
    case 80: {
      const char* base = PopString();
      const char* clone = PopString();
      SetRequestName(Request.RequestName, clone);
      SetRequestName(Request.RequestName2, base);
      return INTERP_ADD_CLONE;
    }
    case 141: {
      const char* object = PopString();
      const char* screen = PopString();
      if (CmdAddObjectToScreen(p, screen, object) != 0) return OP_CONTINUE;
      SetRequestName(Request.RequestName, object);
      return INTERP_ADD_OBJECT;
    }
    case 159:
      Request.RequestValue1 = PopValue();
      return INTERP_LOAD_GAME;
    case 160:
      CmdSaveGame(PopValue());
      return INTERP_RETURN;
    case 162: return INTERP_NEW_GAME;
    case 165: return INTERP_INVENTORY_DISABLE;
    case 209:
      Request.RequestValue2 = PopValue();
      Request.RequestValue1 = PopValue();
      return INTERP_MOUSE_AREA;
    case 243: {
      const char* definition = PopString();
      const char* script = PopString();
      const char* object = PopString();
      SetRequestName(Request.RequestName, object);
      if (CmdRunDialog(p, object, script, definition) > 0) return INTERP_ADD_OBJECT_WAIT;
      return p->state == PS_PASSIVE ? INTERP_YIELD : OP_CONTINUE;
    }
    // Attributes.
    case 122: a.preload = 1; break;
    case 130: {
      int32_t n = PopValue();
      p->sleep = n > 0 ? n : 0;  // a negative count is no sleep
      break;
    }
    case 131:
      a = ProcessAttributes{};
      p->hasText = 0;
      p->text[0] = 0;
      break;
    case 132: a.z = PopValue(); break;
    case 133: a.cycles = PopValue(); break;
    case 134: a.random = PopValue(); break;
    case 135: a.periodic = PopValue(); break;
    case 136: {
      int32_t pan = PopValue();
      a.volume = Clamp(PopValue(), 0, 100);
      a.pan = Clamp(pan, -100, 100);
      break;
    }
    case 137: a.y = PopValue(); a.x = PopValue(); break;
    case 138: a.phaseVar = SetGlobalVarByName(GetObjectString(PopValue()), 0); break;
    case 139: a.loop = 1; a.cycles = 1000000000; break;
    case 140: a.speed = PopValue(); break;
    case 173: a.delay = PopValue(); break;
    case 175: a.priority = PopValue(); break;
    case 184: break;
    case 185: a.h = PopValue(); a.w = PopValue(); break;
    case 197: a.ambient = 1; break;
    case 203: a.tile = PopValue(); a.resource = PopValue(); break;
    case 244: SetColour(p); break;
    case 250: SetTextAttribute(p); break;
    // Strings and clone variables.
    case 178: PushTempCopy(PopString()); break;
    case 179: CloneName(p); break;
    case 180: PushTempCopy(ProcessObjectName(p)); break;
    case 181: GetCloneVar(p); break;
    case 182: SetCloneVar(p); break;
    case 183: PushValue(p->object ? p->object->cloneNumber : 0); break;
    case 190: PushTempCopy(CmdGetSlotObjectName(PopValue())); break;
    case 245: PushValue(FindGlobalVar(PopString()) >= 0); break;
    // Values of the process and its object.
    case 147: PushValue(p->argX); break;
    case 148: PushValue(p->argY); break;
    case 174: {
      int32_t n = PopValue();
      PushValue(n > 0 ? RandomBelow(n) : 0);
      break;
    }
    case 193: {
      int32_t n = PopValue();
      if (p->object) p->object->parallax = n;
      break;
    }
    case 194: InputGate.LimitedMode = PopValue() > 0; break;
    case 226: Shadow.percent = PopValue(); break;  // ShadowPercent
  }
  return OP_CONTINUE;
}
