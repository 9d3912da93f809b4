// Screen grabs.
#include "graphics/grab.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/diagnostics.h"
#include "data/files.h"
#include "graphics/formats/formats.h"
#include "graphics/pixels.h"
#include "platform/display.h"

namespace {
int GrabCounter = 1;  // never reset in a run; it stops after the last number
}

// Restarting at 1 overwrites nothing by itself, because GrabScreenFrom skips numbers whose file
// can be opened.
void ResetGrabCounter() { GrabCounter = 1; }
void SetGrabCounter(int number) { GrabCounter = number; }

// Fills all PCX_HEADER_SIZE bytes of `h` for a run-length coded picture with one 8-bit plane.
void BuildPcxGrabHeader(uint8_t* h) {
  std::memset(h, 0, PCX_HEADER_SIZE);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  // The header holds the last column and row, not the size: a width of 640 is stored as 639.
  PutU16(h + 8, GetScreenWidth() - 1);
  PutU16(h + 10, GetScreenHeight() - 1);
  PutU16(h + 12, GetScreenWidth());
  PutU16(h + 14, GetScreenHeight());
  h[65] = 1;
  PutU16(h + 66, GetScreenWidth());
  PutU16(h + 68, 1);
}

// Returns the number used in the file name, or 0 when nothing was written.
int GrabScreenFrom(const uint8_t* pixels, int pitch) {
  Log(LOG_ALWAYS, "grabbing screen to file:\n");
  const char* extension = GetBytesPerPixel() == 1 ? "PCX" : "BMP";
  char name[32];
  bool found = false;
  int number = 0;
  while (GrabCounter <= GRAB_LAST_NUMBER) {
    // The number is used up before the outcome is known, so a failed grab leaves a gap.
    number = GrabCounter++;
    std::snprintf(name, sizeof name, "grab%04d.%s", number, extension);
    FILE* f = std::fopen(name, "rb");
    if (!f) {
      found = true;
      break;
    }
    std::fclose(f);
  }
  if (!found || !pixels) return 0;
  int w = GetScreenWidth(), h = GetScreenHeight();
  if (GetBytesPerPixel() != 1) return SavePixelsBmp(name, pixels, pitch, w, h, GetScreenBits()) ? number : 0;
  std::vector<uint8_t> out(PCX_HEADER_SIZE);
  BuildPcxGrabHeader(out.data());
  // Worst case: two bytes per pixel, then the palette's marker byte and 768 colours.
  out.reserve(PCX_HEADER_SIZE + static_cast<size_t>(w) * h * 2 + 769);
  for (int y = 0; y < h; y++) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < w; x++) {
      // Bytes from 192 up would read as run counts, so 200 becomes 193, 200 while 5 stays 5.
      if (row[x] >= 192) out.push_back(193);  // a run of one
      out.push_back(row[x]);
    }
  }
  out.push_back(12);
  out.insert(out.end(), CurrentPalette, CurrentPalette + 768);
  return ReplaceFileWithBytes(name, out.data(), out.size()) ? number : 0;
}

int SaveScreenBmp(const char* path) {
  int pitch = 0;
  uint8_t* pixels = LockWorkSurface(&pitch, 0);  // for reading
  if (!pixels) return 0;
  int r = SavePixelsBmp(path, pixels, pitch, GetScreenWidth(), GetScreenHeight(), GetScreenBits());
  // Reached whether or not the save succeeded, so the lock is always released.
  UnlockWorkSurface();
  return r;
}
