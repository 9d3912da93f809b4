#include "platform/pending.h"

#include "platform/display.h"
#include "platform/host/host.h"

int InitDirectDraw(int width, int height, int bits, int) {
  if (!HostSetDisplayMode(width, height, bits)) return 0;
  HostDisplayFormat format;
  HostGetDisplayFormat(&format);
  Display.GreenMask = format.greenMask;
  return 1;
}
void CloseDirectDraw(int keepObject) {
  if (!keepObject) HostRestoreDisplayMode();
}
void PresentFrame() {}
void SetGamma(int) {}
void CopyWorkBitmapToSurface() {}
void SetDisplayPalette(const uint8_t*) {}

uint8_t* LockWorkSurface(int*) { return nullptr; }
void UnlockWorkSurface() {}
void DebugShowFreeMemory(int) {}
