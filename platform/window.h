// The main window's message handling and the keyboard translation.
#pragma once
#include <cstdint>

#include "platform/host/host.h"

struct WindowProcState {
  uint32_t LastButtonMessage = 0;  // the last button-down or double-click message
  int32_t PendingCaron = 0;        // dead keys waiting for the next composed key
  int32_t PendingAcute = 0;
};
extern WindowProcState WindowProc;
void ResetWindowProcState();

// Handles one message of the main window; what it leaves goes to the host's default handling.
int MainWindowProc(const HostMessage& message);
// One key press: keyData carries the scan code in bits 16 to 23, character is what the
// keyboard layout made of it (Windows-1250, 0 for none).
void KeyTranslate(uint32_t keyData, int character);
// Applies a pending dead key and the input code-page map; returns the character to deliver.
int ComposeDeadKey(int character);
// 1 when the client point (x, y) of the main window lies inside the window's outer rectangle
// (edges included); 0 for a window of none.
int IsPointInWindow(int window, int x, int y);
