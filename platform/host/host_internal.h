// Shared state of the host layer and the calls between its files (not for the engine).
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/host/host.h"

constexpr int HOST_QUEUE_SIZE = 512;
constexpr int HOST_PATH_SIZE = 1024;

struct HostWindowState {
  int exists = 0;
  int fullScreen = 0;
  int width = 640, height = 480;
  int focused = 0;
  int minimised = 0;
  int capture = 0;
  int pointerX = 0, pointerY = 0;
  int cursorCount = 0;
  int cursorShape = HC_ARROW;
};

struct HostState {
  int started = 0;
  int headless = 0;
  int frameLimit = 0;
  char logPath[HOST_PATH_SIZE] = {};
  char shotDir[HOST_PATH_SIZE] = {};
  int shotAll = 1;
  int shotFrames[256] = {};
  int shotFrameCount = 0;
  char cdromRoot[8] = {};
  int depth = 32;
  int layout555 = 0;
  int modeBits = 0;  // 0 until a display mode is set
  int frame = 0;
  int presentCount = 0;
  char statusText[256] = {};
  HostWindowState window;
  // The message queue: a ring, plus the quit message that waits until the ring is empty.
  HostMessage queue[HOST_QUEUE_SIZE] = {};
  int head = 0, count = 0;
  int quitPosted = 0, quitCode = 0;
  int instanceLockFd = -1;
  uint16_t gamma[3][256] = {};
  int gammaSet = 0;
};
extern HostState Host;

// Queue helpers (host.cpp).
void QueuePush(const HostMessage& message);
void QueuePushFront(const HostMessage& message);
HostMessage MakeMessage(uint32_t type);
// Adds a key press: the system-key form for F10 and with Alt.
void QueueKey(int scanCode, int character, uint32_t modifiers);
void QueuePointer(uint32_t type, int x, int y);

// Key tables (host_keys.cpp).
int FindScanCodeByName(const char* name, int length);  // 1..83, 87, 88; 0 when unknown
int GetUsCharacter(int scanCode, int shift);          // the US layout's character, 0 for none
int FindScanCodeForCharacter(int character, int* shift);
int UnicodeToWindows1250(uint32_t codePoint);  // 0 when it has none
int SdlScancodeToPc(int sdlScancode);

// Headless backend (host_headless.cpp).
void HeadlessStart();
void HeadlessStop();
int64_t HeadlessGetCounter();
void HeadlessAdvance(int64_t ticks);
uint64_t HeadlessGetFileTime();
int HeadlessQueueUpTo(int frame);
int HeadlessQueueNextBatch();  // 0 when the script is used up

// SDL backend (host_sdl.cpp).
int SdlCreateWindow(const char* title, int fullScreen, int width, int height);
void SdlDestroyWindow();
void SdlHideWindow();
void SdlQuit();
void SdlPumpEvents(int wait);
void SdlSetClientSize(int width, int height);
void SdlGetWindowRect(HostRect* out);
void SdlClientToScreen(int* x, int* y);
void SdlSetFocus();
void SdlWarpPointer(int x, int y);
void SdlSetCapture(int on);
void SdlUpdateCursor();
void SdlMessageBox(const char* title, const char* text);
void SdlPresent(const HostImage& image);
int SdlSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue);
int SdlGetDesktopBits();

// Presented frames (host_shots.cpp).
void KeepPresentedFrame(const HostImage& image);
void WriteShotIfListed(const HostImage& image);
void ResetShots();
// Converts one image row to R, G, B bytes.
void ConvertRowToRgb(const HostImage& image, int row, uint8_t* rgb);
