// Shared state of the host layer and the calls between its files (not for the engine).
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/host/host.h"

constexpr int HOST_QUEUE_SIZE = 512;
constexpr int HOST_PATH_SIZE = 1024;
constexpr int HOST_MAX_SHOT_FRAMES = 256;

// PC set-1 scan codes that the host itself looks at.
constexpr int SCAN_ALT = 56;
constexpr int SCAN_F10 = 68;
constexpr int SCAN_102ND = 86;  // the key left of Z on ISO keyboards

struct HostWindowState {
  int exists = 0;
  int fullScreen = 0;
  int width = 640, height = 480;  // the client area the game draws for
  int focused = 0;
  int minimised = 0;
  int capture = 0;
  int pointerX = 0, pointerY = 0;
  int cursorCount = 0;
  int cursorShape = HC_ARROW;
};

// The sound device's backend half. audio.cpp keeps what both backends share (the ring and its
// lock, whether the device is open and playing, a staged loss, the volume) and calls these for
// the rest: where the play cursor stands and how the sound thread is paced. Each half reads what
// it plays through PullOutput. A backend without a device leaves its slot empty: HostAudioOpen
// then fails and the game runs silent.
struct HostSoundDevice {
  int (*open)();    // the ring is made (zeroed, the cursor at its first byte); 1 ok
  void (*close)();  // after stop; the ring is freed after it
  void (*play)();   // looping, from where the cursor stands
  void (*stop)();
  uint32_t (*getPlayCursor)(int playing);  // the cursor's byte offset in the ring
  int (*waitTick)(int ms);                 // HostAudioWaitTick while the device is open
  void (*cancelWait)();                    // every wait returns 0 from now until the next open
};
extern const HostSoundDevice SdlSound;
extern const HostSoundDevice HeadlessSound;

// Films ask nothing of a backend: FFmpeg decodes them the same everywhere (film.cpp), their
// frames are presented as any image and their sound plays through the sound device. So the
// backend table has no film slot.

// What each backend fills in, chosen once by HostStart. host.cpp keeps everything both share
// (settings, the message queue, the lock, the pointer's counters, the shots) and calls only
// these for the rest; nothing else in the layer asks which backend runs.
struct HostBackend {
  const char* name;
  int (*start)();  // 1 ok; 0 after saying why on standard error
  void (*stop)();  // closes what start opened; the window is gone by then
  // The window.
  int (*createWindow)(const char* title, int fullScreen, int width, int height);
  void (*destroyWindow)();
  void (*hideWindow)();
  void (*setClientSize)(int width, int height);
  void (*getWindowRect)(HostRect* out);  // screen coordinates, frame and title included
  void (*clientToScreen)(int* x, int* y);
  void (*setFocus)();
  // Input: brings what the system has into the queue; with wait, blocks until a message came.
  void (*pumpEvents)(int wait);
  // The scripted input of the frames up to this one; the number of messages it made.
  int (*queueInputUpTo)(int frame);
  // The pointer.
  void (*warpPointer)(int x, int y);
  void (*setCapture)(int on);
  void (*updateCursor)();
  void (*messageBox)(const char* title, const char* text);
  // Auxiliary windows by slot (0 .. HOST_MAX_AUX_WINDOWS - 1): 1 made; the others act on a made one.
  int (*openAux)(int slot, const char* title, int x, int y, int width, int height, int owned);
  void (*closeAux)(int slot);
  void (*sizeAux)(int slot, int width, int height);
  void (*showAux)(int slot, const uint8_t* pixels, int pitch, int width, int height);
  void (*getScreenSize)(int* width, int* height);
  // The display.
  int (*getDesktopBits)();
  void (*present)(const HostImage& image);
  int (*setGammaRamp)(const uint16_t* red, const uint16_t* green, const uint16_t* blue);
  // Time and system facts.
  int64_t frequency;
  int64_t (*getCounter)();
  void (*sleep)(int ms);
  void (*sleepUntil)(int64_t counter);
  uint64_t (*getFileTime)();
  int (*isCdromDrive)(const char* root);
  // What the run says as it ends (HostStop, before stop): headless, its frame count.
  void (*reportEnd)();
  // The sound device's half; nullptr where a backend has none.
  const HostSoundDevice* sound;
};
extern const HostBackend SdlBackend;
extern const HostBackend HeadlessBackend;
// The headless backend's virtual clock, for the devices that run on it.
int64_t HeadlessGetCounter();

struct HostState {
  const HostBackend* backend = nullptr;  // set by HostStart
  int headless = 0;                      // the headless backend runs (HostIsHeadless)
  int frameLimit = 0;
  char logPath[HOST_PATH_SIZE] = {};
  char shotDir[HOST_PATH_SIZE] = {};
  int shotAll = 1;
  int shotFrames[HOST_MAX_SHOT_FRAMES] = {};
  int shotFrameCount = 0;
  char cdromRoot[8] = {};
  int depth = 0;  // QIRN_DEPTH, 0 when unset
  int layout555 = 0;
  int modeBits = 0;  // 0 until a display mode is set
  int frame = 0;
  int presentCount = 0;
  int windowDrawCount = 0;
  char statusText[256] = {};
  HostWindowState window;
  int windowMade = 0;  // a main window was made in this run
  int auxOpen[HOST_MAX_AUX_WINDOWS] = {};
  int auxGeneration[HOST_MAX_AUX_WINDOWS] = {};
  // The message queue: a ring, plus the quit message that waits until the ring is empty.
  HostMessage queue[HOST_QUEUE_SIZE] = {};
  int head = 0, count = 0;
  int quitPosted = 0, quitCode = 0;
  int instanceLockFd = -1;
  char instanceLockPath[HOST_PATH_SIZE + 64] = {};
  uint16_t gamma[3][256] = {};
  int gammaSet = 0;
};
extern HostState Host;

// The started backend; a call before HostStart is a fault of the program, reported and ended.
const HostBackend& Backend();

// Queue helpers (host.cpp).
void QueuePush(const HostMessage& message);
void QueuePushFront(const HostMessage& message);
HostMessage MakeMessage(uint32_t type);
// Adds a key press: the system-key form for F10 and with Alt.
void QueueKey(int scanCode, int character, uint32_t modifiers);
void QueuePointer(uint32_t type, int x, int y);
int64_t MonotonicNs();
// A message box as text on standard error: "TITLE: text".
void PrintMessageBox(const char* title, const char* text);

// Key tables (host_keys.cpp).
int FindScanCodeByName(const char* name, int length);  // 1..83, 87, 88; 0 when unknown
int GetUsCharacter(int scanCode, int shift);          // the US layout's character, 0 for none
int FindScanCodeForCharacter(int character, int* shift);
int UnicodeToWindows1250(uint32_t codePoint);  // 0 when it has none
int SdlScancodeToPc(int sdlScancode);
// 1 for the keys of the main block that a layout gives characters (digits, letters, signs and
// the 102nd key); 0 for the others, which carry none or a control character.
int IsCharacterKey(int scanCode);
// SDL's modifier state as HOST_MOD_*. AltGr is not Alt: a right Alt with which the layout made
// a character counts as no modifier (the left Alt and a right Alt that made nothing are Alt).
uint32_t SdlModifiersToHost(uint16_t sdlMod, int madeText);

// The sound device (audio.cpp, audio_headless.cpp).
// What the device plays next: `bytes` of the ring from `at` (wrapping; at most the ring's size),
// with the CD stream mixed in, read under the ring's lock.
void PullOutput(uint32_t at, uint8_t* out, uint32_t bytes);
// Headless clock: the virtual time at which the sound thread's next tick is due, or -1 when it
// does not wait for one; and running that tick (returns when the thread waits again).
int64_t HeadlessAudioNextTick();
void HeadlessAudioRunTick();

// Presented frames (host_shots.cpp).
void KeepPresentedFrame(const HostImage& image);
void WriteShotIfListed(const HostImage& image);
void ResetShots();
// Converts one image row to R, G, B bytes.
void ConvertRowToRgb(const HostImage& image, int row, uint8_t* rgb);
