// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once
#include <cstdint>

// Curtains: 1 while one runs; the bits of the running curtain (-1 at start-up).
int IsCurtainRunning();
int GetCurtainMask();
struct ScreenObject;

// A process slot and the generation it had when the reference was taken: a slot reused
// since no longer matches, so a stale reference wakes or reads nothing.
struct ProcessHandle {
  int32_t index = -1;
  uint32_t generation = 0;
};
inline bool IsNoProcess(ProcessHandle p) { return p.index < 0; }

// The attributes that opcodes set for a process's next operation.
struct ProcessAttributes {
  int32_t cycles = 1;
  int32_t random = 0;
  int32_t periodic = 0;
  int32_t volume = 100;
  int32_t pan = 0;
  int32_t x = 0, y = 0, w = 0, h = 0;
  int32_t z = 0;
  int32_t phaseVar = -1;
  int32_t loop = 0;
  int32_t priority = 100;
  int32_t speed = 100;
  int32_t preload = 0;
  int32_t ambient = 0;
  int32_t delay = -1;
  int32_t colour = 0xFFFFFF;
  int32_t text = -1;
  int32_t resource = -1;
  int32_t tile = 0;
};

// The process's attributes, or nullptr when the handle is stale or none.
const ProcessAttributes* GetProcessAttributes(ProcessHandle process);
// The head of the process's animation ring (an AnimItem*), or nullptr.
void** GetProcessAnimationRing(ProcessHandle process);
void SetProcessPassive(ProcessHandle process);
// A passive process becomes active with its pending-run flag set; a stale handle does nothing.
void WakeProcess(ProcessHandle process);
void RunPendingProcesses();
void KillProcesses(ScreenObject* object);
// Name of the object whose code is running, for messages ("" when none).
const char* GetRunningObjectName();

// Global variables (the stand-in keeps a plain table so that writers and readers meet).
int32_t GetGlobalVariable(int32_t index);
void SetGlobalVariable(int32_t index, int32_t value);


// Ctrl+F12: stops or resumes the interpreter (reports "toggle" through the error ring).
void ToggleInterpreterStop();
