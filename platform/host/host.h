// The host layer: the only code that touches the operating system. Two backends, chosen at run
// time by QIRN_VIDEO: "sdl" (a real window, the default) and "headless" (no window, a virtual
// clock that advances only as the engine sleeps, input read from a script file).
// Everything the engine decides lives above this layer; the host only reports and carries out.
//
// HostStart chooses one backend, a table of functions (HostBackend in host_internal.h) that the
// rest of the layer calls for all that differs: host.cpp holds what both share (settings, the
// message queue, the one-instance lock, the pointer's counters, memory and folders, the shots),
// host_sdl.cpp and host_headless.cpp each only their own window, input, display and time. The
// sound device (audio.h) is shared in audio.cpp and audio_cd.cpp, with each backend's half in
// audio_sdl.cpp and audio_headless.cpp. Films (film.h) decode the same under both backends.
#pragma once
#include <cstdint>

// ---- Start, settings, single instance -------------------------------------------------------

// Reads the host settings, chooses the backend and starts it: the one call that starts the
// host, before anything else of it is used. 0 when the backend cannot run (the reason is on
// standard error: no display, no video, a QIRN_SHOTS folder that cannot be made); the program
// then ends with status 1.
int HostStart();
// Closes the window and the backend and gives up the one-instance lock; headless runs print
// their frame count to standard error.
void HostStop();
// For tests: stops the host and forgets everything; a host that was started starts again at
// once, reading the settings anew.
void ResetHost();
int HostIsHeadless();  // which backend HostStart chose, for tests
int HostGetFrameLimit();       // QIRN_FRAMES, 0 when unset
const char* HostGetLogPath();  // QIRN_LOG, nullptr when unset

// 1 when no other instance runs in this game folder (the lock is then held until HostStop or
// HostReleaseInstanceLock, which remove its file), 0 when one does.
int HostAcquireInstanceLock();
void HostReleaseInstanceLock();

// ---- The window ---------------------------------------------------------------------------

struct HostRect {
  int32_t left, top, right, bottom;  // right and bottom are one past the last pixel
};

// Creates the main window (its id, 1) or returns 0. Full screen covers the display; a window has
// a client area of exactly width x height.
int HostCreateWindow(const char* title, int fullScreen, int width, int height);
void HostDestroyWindow();
int HostGetMainWindow();  // 0 when there is none
void HostHideWindow();
void HostSetClientSize(int width, int height);
void HostGetClientRect(HostRect* out);            // client coordinates: (0, 0, w, h)
void HostGetWindowRect(int window, HostRect* out);  // screen coordinates, frame and title included
void HostClientToScreen(int* x, int* y);
int HostHasFocus();
int HostIsMinimised();
void HostSetFocus();

// ---- Auxiliary windows (the debug windows) ---------------------------------------------------

constexpr int HOST_MAX_AUX_WINDOWS = 4;
// A plain window beside the main one that shows an image of its own: titled, at (x, y) on the
// screen with a client area of width x height, owned by the main window when owned is 1 (kept
// above it). Its id (not 0; it names nothing once the window is closed, also when the main
// window goes, which closes them all), or 0 when it cannot be made (no main window, none free).
// Headless there is no screen: the window exists only as its id. Input in it is not the game's.
int HostOpenAuxWindow(const char* title, int x, int y, int width, int height, int owned);
void HostCloseAuxWindow(int id);
void HostSetAuxWindowSize(int id, int width, int height);
// Shows an image of bytes B, G, R, x (rows of pitch bytes) at the client area's top left.
void HostShowAuxWindow(int id, const uint8_t* pixels, int pitch, int width, int height);
// The size of the screen the windows are placed on (headless: 1024 x 768).
void HostGetScreenSize(int* width, int* height);
constexpr int HOST_HEADLESS_SCREEN_W = 1024, HOST_HEADLESS_SCREEN_H = 768;

// ---- Messages -----------------------------------------------------------------------------

enum HostMessageType : uint32_t {
  HM_NONE = 0,
  HM_DESTROY,
  HM_SIZE,
  HM_ACTIVATE,
  HM_PAINT,
  HM_CLOSE,
  HM_QUIT,
  HM_SETCURSOR,
  HM_KEYDOWN,
  HM_SYSKEYDOWN,  // F10 and keys pressed together with Alt
  HM_SYSCOMMAND,
  HM_MOUSEMOVE,
  HM_LBUTTONDOWN,
  HM_LBUTTONUP,
  HM_LBUTTONDBLCLK,
  HM_RBUTTONDOWN,
  HM_RBUTTONUP,
  HM_RBUTTONDBLCLK,
  HM_MBUTTONDOWN,
  HM_MBUTTONUP,
  HM_MBUTTONDBLCLK,
};

enum HostSizeType { HS_RESTORED = 0, HS_MINIMISED = 1, HS_MAXIMISED = 2, HS_MAXHIDE = 4 };
constexpr uint32_t HOST_SC_KEYMENU = 0xF100;
constexpr uint32_t HOST_MOD_CTRL = 1, HOST_MOD_SHIFT = 2, HOST_MOD_ALT = 4;

struct HostMessage {
  uint32_t type;
  int32_t window;
  int32_t x, y;         // pointer messages: client position
  uint32_t keyData;     // key messages: the PC set-1 scan code in bits 16 to 23
  int32_t character;    // key messages: the typed character in Windows-1250, 0 for none
  uint32_t modifiers;   // HOST_MOD_* keys held down when the message was made
  int32_t sizeType;     // HM_SIZE: HostSizeType
  int32_t activating;   // HM_ACTIVATE: 1 the window gains activation, 0 it loses it
  int32_t minimised;    // HM_ACTIVATE: the window is minimised
  int32_t otherWindow;  // HM_ACTIVATE: the window losing (or gaining) activation, 0 for none
  uint32_t command;     // HM_SYSCOMMAND
  int32_t code;         // HM_QUIT: exit code
};

// Looks at the next message; with remove it is taken. Pending system events are read first.
// The quit message comes only when no other message waits.
int HostPeekMessage(HostMessage* out, int remove);
// Blocks until a message waits (headless: delivers the next scripted input at once).
void HostWaitMessage();
void HostPostMessage(const HostMessage& message);
void HostPostClose();
void HostPostQuit(int code);
// What the system does with a message the window procedure leaves to it: a close request
// destroys the window, which sends the destroy message ahead of anything else waiting.
void HostDefaultWindowProc(const HostMessage& message);
// Headless: queues the scripted input of every frame up to this one not yet delivered and
// returns how many messages that made. When none, the frame is about to run: it is remembered
// for the exit line and the shots.
int HostBeginFrame(int frame);
int HostGetFrame();

// ---- Pointer ------------------------------------------------------------------------------

enum HostCursorShape { HC_NONE = 0, HC_ARROW = 1, HC_WAIT = 2 };
void HostGetPointerPos(int* x, int* y);  // client coordinates
void HostWarpPointer(int x, int y);       // client coordinates; a move message follows
void HostSetCapture();
void HostReleaseCapture();
int HostHasCapture();
int HostShowCursor(int show);  // raises or lowers the display count, returns it; shown at >= 0
int HostGetCursorCount();
void HostSetCursorShape(int shape);
int HostGetCursorShape();

// ---- Boxes and status text -----------------------------------------------------------------

// A modal box with an OK button (headless: "TITLE: text" on standard error).
void HostMessageBox(const char* title, const char* text);
void HostDrawText(int x, int y, const char* text, int highlight);
const char* HostGetStatusText();  // the text last drawn

// ---- Time ---------------------------------------------------------------------------------

int64_t HostGetPerfCounter();
int64_t HostGetPerfFrequency();
uint32_t HostGetTicks();  // milliseconds, wrapping
// ms milliseconds; 0 only yields (headless: 0 advances the clock by HOST_YIELD_TICKS).
void HostSleep(int ms);
// Returns once the performance counter has reached the value (at once when it has): sleeps to
// an absolute deadline and spins only for the last fraction of a millisecond (headless: the
// clock moves to the value).
void HostSleepUntil(int64_t counter);
uint64_t HostGetFileTime();  // UTC in 100-nanosecond units since 1601
constexpr int64_t HOST_HEADLESS_FREQUENCY = 10000000;
constexpr int64_t HOST_YIELD_TICKS = 1000;  // 0.1 ms

// ---- System facts -------------------------------------------------------------------------

struct HostMemoryStatus {
  int32_t memoryLoad;  // percent of physical memory in use
  int64_t totalPhys, availPhys;
  int64_t totalPageFile, availPageFile;
  int64_t totalVirtual, availVirtual;
};
void HostGetMemoryStatus(HostMemoryStatus* out);
// The temporary folder, ending with "/" (cut to fit the buffer).
void HostGetTempFolder(char* buffer, int size);
// 1 when the root names a CD-ROM drive. There are none here; headless tests may name one
// with QIRN_CDROM.
int HostIsCdromDrive(const char* root);

// ---- Display ------------------------------------------------------------------------------

enum HostPixelFormat { HPF_INDEXED8 = 0, HPF_RGB565, HPF_RGB555, HPF_XRGB8888 };

struct HostDisplayFormat {
  int32_t bits;
  uint32_t redMask, greenMask, blueMask;
};
// The format of the visible screen: the mode set by HostSetDisplayMode, else the desktop's
// (QIRN_DEPTH and QIRN_LAYOUT headless).
void HostGetDisplayFormat(HostDisplayFormat* out);
int HostSetDisplayMode(int width, int height, int bits);  // 1 ok
void HostRestoreDisplayMode();
int HostHasGammaControl();
int HostSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue);
int64_t HostGetVideoMemory();

struct HostImage {
  const uint8_t* pixels;
  int32_t pitch;  // bytes per row
  int32_t width, height;
  int32_t format;          // HostPixelFormat
  const uint8_t* palette;  // 256 x R, G, B for HPF_INDEXED8
  // What changed since the last present: changedCount rectangles of the image, or everything
  // when changed is nullptr. A present with nothing changed costs a window nothing unless it
  // needs repainting.
  const HostRect* changed = nullptr;
  int32_t changedCount = 0;
};
// Where an image of imageW x imageH is shown in an output (a window's pixels) of outW x outH:
// as large as fits with its aspect ratio kept, centred, the rest black borders.
HostRect HostFitImage(int imageW, int imageH, int outW, int outH);
// An output point as the image's point under it, through the same fit. Points on the borders
// go to the nearest edge of the image; points outside the output (a captured pointer) keep
// their distance, so that they stay outside.
void HostOutputToImage(const HostRect& shown, int imageW, int imageH, int outW, int outH, int* x,
                       int* y);
// An image point as an output point that shows it (the first, where a pixel is shown larger).
void HostImageToOutput(const HostRect& shown, int imageW, int imageH, int* x, int* y);
// Shows the image in the window, scaled to fit with its aspect ratio kept and black borders
// (headless keeps a copy, updating only what changed); QIRN_SHOTS writes it as PNG.
void HostPresentImage(const HostImage& image);
int HostGetPresentCount();
// How often a window was drawn on the screen (headless: never): presents that changed nothing
// draw nothing.
int HostGetWindowDrawCount();
// Headless: the last presented frame as R, G, B bytes (palette applied), else nullptr.
const uint8_t* HostGetPresentedRgb(int* width, int* height);
