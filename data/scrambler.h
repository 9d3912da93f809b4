// The data scrambler: one routine that scrambles and unscrambles (it is its own inverse).
#pragma once
#include <cstddef>

constexpr int SCRAMBLE_KEY_LENGTH = 52;

// Writes `length` bytes to `destination`: each source byte XOR the key phrase's next character
// XOR 0xFF, the phrase starting anew at every call. Destination and source may be the same.
void ScrambleBuffer(void* destination, const void* source, size_t length);

// The key phrase (a build setting), zero-terminated.
const char* GetScrambleKey();
