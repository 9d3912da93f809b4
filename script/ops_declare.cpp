// Handler declarations: each records where its body starts and skips over it.
#include <cstdlib>
#include <cstring>

#include "builtins/object_builtins.h"
#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "builtins/screen_builtins.h"
#include "core/diagnostics.h"
#include "core/names.h"
#include "scenes/screen.h"
#include "core/keys.h"
#include "script/ops.h"

namespace {


// Adds a named entry to the object's table, which is allocated at the first declaration with
// withCount slots. The calloc matters: an entry of 0 marks a free slot, and a real body offset is
// above 0 because a two-byte operand precedes it.
void DeclareWith(ScreenObject* o, int32_t entry, const char* name) {
  if (!name) name = "";
  if (!o->withTable && o->withCount > 0) {
    o->withTable = static_cast<WithEntry*>(std::calloc(static_cast<size_t>(o->withCount), sizeof(WithEntry)));
    if (!o->withTable) Fatal("Out of memory.\n");
  }
  for (int i = 0; i < o->withCount; ++i) {
    WithEntry& e = o->withTable[i];
    if (e.entry > 0) {
      if (SameNameNoCase(e.name, name)) return;  // the first declaration stays
      continue;
    }
    e.entry = entry;
    // Clearing the whole field first guarantees the terminator, since strncpy adds none when it
    // cuts a long name.
    std::memset(e.name, 0, sizeof e.name);
    std::strncpy(e.name, name, OBJECT_NAME_LEN - 1);
    return;
  }
}

// Key names that give no code of 1 or more are reported and leave the list unchanged.
void DeclareOnkey(ScreenObject* o, int32_t entry, const char* key) {
  int code = key ? GetKeyCodeByName(key) : -1;
  if (code < 1) {
    ReportError("Unknown key code %s in object %s.\n", key ? key : "", o->name);
    return;
  }
  // A duplicate is only reported; the new node is still added, at the head, so a walk of the list
  // meets the latest declaration first.
  for (OnKeyNode* n = o->onKeys; n; n = n->next)
    if (n->scanCode == static_cast<uint32_t>(code)) ReportError("Duplicate handler 'onkey %s' in object %s\n", key, o->name);
  OnKeyNode* node = static_cast<OnKeyNode*>(std::calloc(1, sizeof(OnKeyNode)));
  if (!node) Fatal("Out of memory.\n");
  node->entry = entry;
  node->scanCode = static_cast<uint32_t>(code);
  node->next = o->onKeys;
  o->onKeys = node;
}

}  // namespace

int32_t ExecDeclarationOp(Process* p, int op) {
  int32_t len;
  if (!ReadI16Operand(p, &len)) return OP_CONTINUE;
  int32_t entry = p->ip;
  // The operand has been read, so ip is at the body. With the operand at 100 and a length of 20,
  // entry is 102 and ip becomes 122.
  p->ip = entry + len;
  ScreenObject* o = p->object;
  const char* s = nullptr;
  // Popped before the object check, so the stack stays balanced even without an object.
  if (op == OP_WITH || op == OP_TRAP || op == OP_ONKEY) s = PopString();
  if (!o) return OP_CONTINUE;
  switch (op) {
    case OP_BODY:
      o->bodyEntry = entry;
      // The body runs at once in a process of its own, nested inside this call. The loop then
      // re-enters its prologue, even if no process could be created.
      if (o->runBody) {
        int index = CreateProcess(o, entry, 0);
        if (index >= 0) RunProcess(index);
        return OP_REENTER;
      }
      break;
    case OP_INFO: o->infoEntry = entry; break;
    case OP_USE: o->useEntry = entry; break;
    case OP_WITH_DEFAULT: o->withDefaultEntry = entry; break;
    case OP_WITH: DeclareWith(o, entry, s); break;
    case OP_MOVE: o->moveEntry = entry; break;
    case OP_TRAP:
      o->trapEntry = entry;
      CmdSetTrapRegion(o, s);
      break;
    case OP_THROW: o->throwEntry = entry; break;
    case OP_USEON: o->useonEntry = entry; break;
    case OP_DOUBLEUSE: o->doubleUseEntry = entry; break;
    case OP_DOUBLEINFO: o->doubleInfoEntry = entry; break;
    case OP_DOUBLEMOVE: o->doubleMoveEntry = entry; break;
    case OP_ONKEY: DeclareOnkey(o, entry, s); break;
  }
  return OP_CONTINUE;
}
