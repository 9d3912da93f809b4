/*
 * Decides whether the user may act and whether the program goes on. The user is enabled only while
 * both counters are exactly 1, and told text blocks action on top of that. A quit request is just
 * a flag, which CheckEndFlag keeps until the user can act and then answers as escape_scr says.
 */
#include "builtins/tell.h"
#include "scenes/input_gate.h"

#include <cstdio>
#include <cstring>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "scenes/screen.h"
#include "script/lifetime.h"
#include "script/curtain.h"
#include "script/dialog.h"

InputGateState InputGate;

void ResetInputGate() { InputGate = InputGateState{}; }

int IsUserEnabled() { return InputGate.user_enabled == 1 && InputGate.sysuser_enabled == 1; }

int CanUserActNow() { return IsUserEnabled() && !IsTextBeingTold(); }

int CanStartUserAction() { return CanUserActNow(); }

// There is no lower limit: two calls take 1 to -1, and two EnableSystemUser calls are needed to
// return.
void DisableSystemUser() { InputGate.sysuser_enabled--; }

void EnableSystemUser() {
  // A counter of 2 would fail the test for exactly 1 and lock the user out, so it stops at 1.
  if (InputGate.sysuser_enabled >= 1) {
    ReportError("sysuser_enabled to (%d) - corrected to 1\n", InputGate.sysuser_enabled + 1);
    InputGate.sysuser_enabled = 1;
    return;
  }
  InputGate.sysuser_enabled++;
}

void RaiseQuitRequest() { InputGate.QuitRequested = 1; }

int CheckEndFlag() {
  if (!InputGate.QuitRequested) return 1;
  Log(LOG_ALWAYS, "endflag\n");
  if (!CanUserActNow()) return 1;  // kept: tried again next frame
  char name[32];
  std::snprintf(name, sizeof name, "%s", SysVar.escape_scr);
  int result;
  if (std::strcmp(name, "quit") == 0) {
    result = 0;
  } else if (IsSubScreen(CurrentScreen())) {
    // On a sub screen the request is used up without opening another.
    result = 1;
  } else if (std::strcmp(name, "none") == 0) {
    result = 0;
  } else {
    if (IsScreenRecord(name)) RequestSubScreen(name);
    else AddObject(name, CurrentScreen(), 1, 1);
    result = 1;
  }
  InputGate.QuitRequested = 0;
  return result;
}
