// Screen grabs: the first free "grab%04d.%s" in the current folder, PCX with the current
// palette in 8-bit modes, 24-bit BMP otherwise.
#pragma once
#include <cstdint>

constexpr int GRAB_LAST_NUMBER = 9999;

// Writes the visible screen (the work surface, locked for reading) as a 24-bit BMP; nothing
// when it cannot be locked. 1 when written.
int SaveScreenBmp(const char* path);
// Grabs w x h screen pixels of the display's depth whose rows lie `pitch` bytes apart, in
// screen order (the grab key's caller undoes the work surface's ring first).
// Returns the number written, or 0.
int GrabScreenFrom(const uint8_t* pixels, int pitch);
// The 128-byte header of an 8-bit grab for the current screen size.
void BuildPcxGrabHeader(uint8_t* header);
// Back to 1, as at start-up (for tests).
void ResetGrabCounter();
// The number the next grab tries first (for tests).
void SetGrabCounter(int number);
