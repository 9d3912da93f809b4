#include "script/pending.h"

#include "core/diagnostics.h"

int IsCurtainRunning() { return 0; }
int GetCurtainMask() { return -1; }
void StepCurtain() {}
void StepDialog() {}
void RequestPreviousScreen() {}
void RequestSubScreen(const char*) {}
void AddObject(const char*, Screen*, int32_t, int32_t) {}
void AddClone(const char*, Screen*, int32_t, int32_t, const char*) {}

void LoadScreen(const char*, int) {}
int IsScreenRecord(const char*) { return 0; }
