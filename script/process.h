// Processes: the table of 100 running script handlers, the runner that serves the
// interpreter's requests, and the once-a-frame tick.
#pragma once
#include <cstdint>


constexpr int MAX_PROCESSES = 100;
constexpr int PROCESS_STACK_DEPTH = 100;
constexpr int PROCESS_TEXT_SIZE = 256;

enum ProcessState : int32_t {
  PS_ACTIVE = 0,
  PS_PASSIVE = 1,
  PS_DONE = 2,
  PS_ERROR = 3,
  PS_FREE = 4,
};

// Values that opcodes set for the next tell, animation, sample or film of the process;
// the attribute-reset opcode puts them back to these.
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
  int32_t text = -1;  // the handle as the script gave it
  int32_t resource = -1;
  int32_t tile = 0;
};

// A process slot and the generation it had when the reference was taken: a slot reused
// since no longer matches, so a stale reference wakes or reads nothing.
struct ProcessHandle {
  int32_t index = -1;
  uint32_t generation = 0;
};
inline bool IsNoProcess(ProcessHandle p) { return p.index < 0; }

struct Screen;
struct ScreenObject;

struct Process {
  const uint8_t* code;
  int32_t codeLength;
  const uint8_t* strings;
  int32_t stringCount;
  int32_t depth;
  int32_t ip;
  int32_t entry;
  int32_t stack[PROCESS_STACK_DEPTH];
  int32_t state;
  ScreenObject* object;
  int32_t parent;
  int32_t sleep;
  Screen* screen;
  uint32_t screenGeneration;  // tells the screen it was made in from a later one at its address
  void* ownedAnimations;  // head of the ring of animation items it started
  int32_t pendingRun;
  void* ownedSounds;      // head of the ring of sound items it started
  ProcessAttributes attr;
  // The text attribute's string, copied when it was set (a temporary string would be
  // overwritten by later ones before the film reads it); empty with hasText 0.
  char text[PROCESS_TEXT_SIZE];
  int32_t hasText;
  int32_t argX, argY;
  int32_t userAction;
  uint32_t generation;  // raised whenever the slot is taken
};

// The table and the runner's state.
struct ProcessTable {
  Process slots[MAX_PROCESSES];
  int32_t current;  // index of the running process, -1 between runs
  int32_t lastStopped;  // the stopped flag seen at the previous tick
  uint32_t screensFreed;  // counts frees of screens' processes, so a served call can tell one happened
};
extern ProcessTable Processes;

void ResetProcessTable();
int CreateProcess(ScreenObject* object, int32_t entry, int32_t userAction);
int GetProcessIndex(const Process* process);
Process* GetProcessByIndex(int index);
Process* GetCurrentProcess();
Process* FindHandlerProcess(const ScreenObject* object, int32_t entry);
Process* FindPassiveHandlerProcess(const ScreenObject* object, int32_t entry);
int StartUserAction(ScreenObject* object, int32_t entry, char kind);
int StartDoubleAction(ScreenObject* object, int32_t entry, char kind);
int IsUserActionProcess(const Process* process);
void SetProcessArgs(int index, int32_t x, int32_t y);
void KillProcesses(ScreenObject* object);  // nullptr: all
void ReleaseProcessItems(Process* process);
void FreeProcess(Process* process);
void FreeScreenProcesses(Screen* screen);  // the current screen when nullptr
// The process was made in this screen (the same address and the same generation).
bool IsProcessOfScreen(const Process& p, const Screen* screen);
void RunPendingProcesses();
void RunProcess(int index);
void InterpreterTick();
const char* GetProcessStateName(int32_t state);

// Handles for wakers: the one to keep, and the process it still names (nullptr when the
// slot was freed or taken again since).
ProcessHandle GetProcessHandle(const Process* process);
Process* ResolveProcessHandle(ProcessHandle handle);
// PS_PASSIVE becomes PS_ACTIVE, only for the process the handle still names; 1 when woken.
int WakeProcessHandle(ProcessHandle handle);
// The same, also setting the pending-run flag so that the process runs in this frame
// (animation and sound steps).
void WakeProcess(ProcessHandle handle);
// The same for a process in hand (the end of a film).
void WakeProcess(Process* process);
void SetProcessPassive(ProcessHandle handle);
// The process's attributes, or nullptr when the handle is stale or none.
const ProcessAttributes* GetProcessAttributes(ProcessHandle handle);
// The head of the process's animation ring, or nullptr when the handle is stale or none.
void** GetProcessAnimationRing(ProcessHandle handle);
void** GetProcessSoundRing(ProcessHandle handle);
// Name of the object whose code is running, for messages ("" when none).
const char* GetRunningObjectName();
