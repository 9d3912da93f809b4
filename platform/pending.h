// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once
#include <cstdint>

// The display device. The stub sets the host's display mode and succeeds, so the program runs.
int InitDirectDraw(int width, int height, int bits, int reinit);
void CloseDirectDraw(int keepObject);
void PresentFrame();
void SetGamma(int percent);
// In a window: the work bitmap copied into the work surface (a repaint).
void CopyWorkBitmapToSurface();
// The display's work surface: its memory and pitch while locked, nullptr when it cannot be had.
uint8_t* LockWorkSurface(int* pitch);
void UnlockWorkSurface();
// Debug: the free memory on the main window.
void DebugShowFreeMemory(int show);
