#include "core/pending.h"

void MoveLatchedMousePosition(int, int) {}

#include <cstdint>

#include "core/engine.h"

// The frame loop's generator: state * 214013 + 2531011, bits 16..30, never seeded.
namespace {
uint32_t g_randomState = 1;
}
int RandomBelow(int n) {
  if (n < 1) return 0;
  g_randomState = g_randomState * 214013u + 2531011u;
  return static_cast<int>((g_randomState >> 16) & 0x7FFF) % n;
}
void ResetRandom() { g_randomState = 1; }

// Placeholders until the engine core's set-up, frame loop and input land: the program links
// and runs its message loop. The set-up only checks that the game database is there.
#include <cstdio>

#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/input.h"

InputState Input;

namespace {
HandlerNode g_pendingRoots[INPUT_ROOT_COUNT];
}

int EngineInit(int, char**) {
  FILE* f = std::fopen("data.adb", "rb");
  if (!f) Fatal("Cannot open file data.adb.");
  std::fclose(f);
  return 1;
}
int DisplayPostSetup() { return 1; }
void DrawStartBanner() {}
int FrameTick() { return FRAME_DONE; }
void ShutdownEngine(const char*) {}
HandlerNode* GetInputRoot(int which) { return &g_pendingRoots[which]; }
int32_t DispatchInput(HandlerNode*) { return 1; }
void SetPendingScreenName(const char*) {}
