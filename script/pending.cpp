#include "script/pending.h"

#include "core/diagnostics.h"

int IsCurtainRunning() { return 0; }
int GetCurtainMask() { return -1; }
void StepCurtain() {}
void StepDialog() {}
void ReverseCurtain() {}
void StartCurtain(ProcessHandle, int, int, int, int) {}
void SetCurtainProcess(ProcessHandle) {}
