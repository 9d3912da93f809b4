// Engine set-up, shut-down and the frame loop.
#pragma once
#include <cstdint>

enum FrameResult {
  FRAME_QUIT = 0,
  FRAME_DONE = 1,
  FRAME_SCREEN_PENDING = 2,
};

constexpr int SCREEN_NAME_SIZE = 32;
constexpr int MAX_COMMAND_WORDS = 9;

// Set-up before the display exists; 1 on success, 0 when a pixel buffer cannot be had.
int EngineInit(int argc, char** argv);
// After the display device is open; returns 1.
int DisplayPostSetup();
void ShutdownEngine(const char* message);
// Frees the start-up's own step sample: as at program start.
void ResetSetupState();
void FinishShutdown(const char* message);
void OpenDatabases(const char* programPath);
void CloseDatabases();
void BuildDefaultPalette();
void LoadOrPlayStepSample();
void DrawStartBanner();
int SetVideoModeAndAllocAreas(int w, int h, int bits);

// One frame of the engine.
int FrameTick();

// Frees everything every subsystem holds and leaves the engine as at program start: each
// subsystem's own reset, in order (core/engine_state.cpp; a new subsystem adds its reset there).
void ResetEngineState();

// 0..n-1 from the engine's own generator; 0 without drawing for n < 1.
int RandomBelow(int n);
void ResetRandom();

// The screen that the next frame starts (its own copy of the name), or none.
void SetPendingScreenName(const char* name);
void ClearPendingScreenName();
bool HasPendingScreen();
const char* GetPendingScreenName();  // nullptr when none

struct FrameLoopState {
  int64_t FrameClock = 0;
  int32_t SlowcompPhase = 0;
  char PendingScreenName[SCREEN_NAME_SIZE] = {};
  bool HasPendingScreen = false;
  int32_t WritePatchOnLeave = 0;
  int32_t LoggedMusicVolume = -1;
  uint32_t RandomState = 1;
  int32_t DrawWholeNextFrame = 0;  // the next frame draws the whole screen, whatever changed
};
extern FrameLoopState FrameLoop;
void ResetFrameLoop();

// The databases: the four game-data handles all refer to "data.adb".
struct DbFile;
extern DbFile* ObjectsDb;
extern DbFile* TextsDb;
extern DbFile* FileNamesDb;
extern DbFile* RegionsDb;
extern DbFile* PatchDb;
