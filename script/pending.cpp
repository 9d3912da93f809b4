#include "script/pending.h"

#include "core/diagnostics.h"

int IsCurtainRunning() { return 0; }
int GetCurtainMask() { return -1; }

namespace {
constexpr int kStandInVariables = 4096;
int32_t g_variables[kStandInVariables];
}  // namespace

const ProcessAttributes* GetProcessAttributes(ProcessHandle) { return nullptr; }
void** GetProcessAnimationRing(ProcessHandle) { return nullptr; }
void SetProcessPassive(ProcessHandle) {}
void WakeProcess(ProcessHandle) {}
void RunPendingProcesses() {}
void KillProcesses(ScreenObject*) {}
const char* GetRunningObjectName() { return ""; }

int32_t GetGlobalVariable(int32_t index) {
  return index >= 0 && index < kStandInVariables ? g_variables[index] : 0;
}
void SetGlobalVariable(int32_t index, int32_t value) {
  if (index >= 0 && index < kStandInVariables) g_variables[index] = value;
}

void ToggleInterpreterStop() { ReportError("toggle\n"); }
