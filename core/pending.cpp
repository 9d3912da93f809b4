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
