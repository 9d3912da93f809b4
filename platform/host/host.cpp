// The host layer's common part: settings, the message queue, the single-instance lock, clocks,
// memory figures, folders and the pointer's counters. The backends add what differs.
#include "platform/host/host.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host/host_internal.h"

HostState Host;

namespace {

void CopySetting(char* out, int size, const char* name) {
  const char* value = std::getenv(name);
  std::snprintf(out, size, "%s", value ? value : "");
}

void ParseShotFrames(const char* list) {
  Host.shotAll = 1;
  Host.shotFrameCount = 0;
  if (!list || !*list) return;
  Host.shotAll = 0;
  const char* p = list;
  while (*p) {
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    if (end == p) {
      p++;
      continue;
    }
    if (n > 0 && n < INT_MAX && Host.shotFrameCount < 256)
      Host.shotFrames[Host.shotFrameCount++] = static_cast<int>(n);
    p = end;
  }
}

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Reads "Name: value kB" from a /proc file; -1 when missing.
int64_t ReadProcKb(const char* path, const char* name) {
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[256];
  int64_t result = -1;
  size_t len = std::strlen(name);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, name, len) == 0 && line[len] == ':') {
      result = std::strtoll(line + len + 1, nullptr, 10) * 1024;
      break;
    }
  }
  std::fclose(f);
  return result;
}

uint64_t Fnv1a64(const char* text) {
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    h ^= *p;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// ---- Start, settings -----------------------------------------------------------------------

void HostStart() {
  if (Host.started) return;
  Host.started = 1;
  // A file-size limit reached while a file is written fails that write (the writer reports
  // it and goes on) instead of ending the game.
  signal(SIGXFSZ, SIG_IGN);
  const char* video = std::getenv("QIRN_VIDEO");
  Host.headless = video && std::strcmp(video, "headless") == 0;
  const char* frames = std::getenv("QIRN_FRAMES");
  Host.frameLimit = frames ? std::atoi(frames) : 0;
  if (Host.frameLimit < 0) Host.frameLimit = 0;
  CopySetting(Host.logPath, sizeof Host.logPath, "QIRN_LOG");
  CopySetting(Host.shotDir, sizeof Host.shotDir, "QIRN_SHOTS");
  ParseShotFrames(std::getenv("QIRN_SHOT_FRAMES"));
  CopySetting(Host.cdromRoot, sizeof Host.cdromRoot, "QIRN_CDROM");
  const char* depth = std::getenv("QIRN_DEPTH");
  Host.depth = 0;
  if (depth && (std::atoi(depth) == 8 || std::atoi(depth) == 16 || std::atoi(depth) == 32))
    Host.depth = std::atoi(depth);
  const char* layout = std::getenv("QIRN_LAYOUT");
  Host.layout555 = layout && std::strcmp(layout, "555") == 0;
  if (Host.headless) HeadlessStart();
}

void HostStop() {
  if (!Host.started) return;
  HostDestroyWindow();
  if (Host.headless) {
    std::fprintf(stderr, "headless: frames=%d\n", Host.frame);
    HeadlessStop();
  } else {
    SdlQuit();
  }
}

void ResetHost() {
  if (Host.started && !Host.headless) SdlDestroyWindow();
  if (Host.started && Host.headless) HeadlessStop();
  HostReleaseInstanceLock();
  Host = HostState{};
  ResetShots();
}

int HostIsHeadless() {
  HostStart();
  return Host.headless;
}

int HostGetFrameLimit() {
  HostStart();
  return Host.frameLimit;
}

const char* HostGetLogPath() {
  HostStart();
  return Host.logPath[0] ? Host.logPath : nullptr;
}

// ---- Single instance ----------------------------------------------------------------------

int HostAcquireInstanceLock() {
  if (Host.instanceLockFd >= 0) return 1;
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) std::snprintf(folder, sizeof folder, ".");
  char temp[HOST_PATH_SIZE];
  HostGetTempFolder(temp, sizeof temp);
  char path[HOST_PATH_SIZE + 64];
  std::snprintf(path, sizeof path, "%sqirn-%016llx.lock", temp,
                static_cast<unsigned long long>(Fnv1a64(folder)));
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 1;  // no lock can be had: let the game run
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? 0 : 1;
  }
  Host.instanceLockFd = fd;
  return 1;
}

void HostReleaseInstanceLock() {
  if (Host.instanceLockFd < 0) return;
  close(Host.instanceLockFd);
  Host.instanceLockFd = -1;
}

// ---- Window -------------------------------------------------------------------------------

int HostCreateWindow(const char* title, int fullScreen, int width, int height) {
  HostStart();
  if (Host.window.exists) return 1;
  HostWindowState& w = Host.window;
  w.fullScreen = fullScreen;
  w.width = width;
  w.height = height;
  if (!Host.headless && !SdlCreateWindow(title, fullScreen, width, height)) return 0;
  w.exists = 1;
  w.focused = 1;
  w.minimised = 0;
  return 1;
}

void HostDestroyWindow() {
  if (!Host.window.exists) return;
  if (!Host.headless) SdlDestroyWindow();
  Host.window.exists = 0;
  Host.window.focused = 0;
  Host.window.capture = 0;
}

int HostGetMainWindow() { return Host.window.exists ? 1 : 0; }

void HostHideWindow() {
  if (Host.window.exists && !Host.headless) SdlHideWindow();
}

void HostSetClientSize(int width, int height) {
  Host.window.width = width;
  Host.window.height = height;
  if (!Host.headless && Host.window.exists) SdlSetClientSize(width, height);
}

void HostGetClientRect(HostRect* out) {
  *out = HostRect{0, 0, Host.window.width, Host.window.height};
}

void HostGetWindowRect(int window, HostRect* out) {
  if (window != 1 || !Host.window.exists) {
    *out = HostRect{0, 0, 0, 0};
    return;
  }
  if (!Host.headless) {
    SdlGetWindowRect(out);
    return;
  }
  // Headless: the client area sits at the screen's origin; a window adds a 4-pixel frame and a
  // 24-pixel title above it.
  *out = HostRect{0, 0, Host.window.width, Host.window.height};
  if (!Host.window.fullScreen) *out = HostRect{-4, -28, Host.window.width + 4, Host.window.height + 4};
}

void HostClientToScreen(int* x, int* y) {
  if (!Host.headless && Host.window.exists) SdlClientToScreen(x, y);
}

int HostHasFocus() { return Host.window.exists && Host.window.focused; }
int HostIsMinimised() { return Host.window.exists && Host.window.minimised; }

void HostSetFocus() {
  if (!Host.window.exists) return;
  if (!Host.headless) SdlSetFocus();
}

// ---- Messages -----------------------------------------------------------------------------

HostMessage MakeMessage(uint32_t type) {
  HostMessage m{};
  m.type = type;
  m.window = 1;
  return m;
}

void QueuePush(const HostMessage& message) {
  if (Host.count == HOST_QUEUE_SIZE) return;  // a flooded queue drops the newest, as a system does
  Host.queue[(Host.head + Host.count) % HOST_QUEUE_SIZE] = message;
  Host.count++;
}

void QueuePushFront(const HostMessage& message) {
  if (Host.count == HOST_QUEUE_SIZE) Host.count--;
  Host.head = (Host.head + HOST_QUEUE_SIZE - 1) % HOST_QUEUE_SIZE;
  Host.queue[Host.head] = message;
  Host.count++;
}

void QueueKey(int scanCode, int character, uint32_t modifiers) {
  // Alt, F10 and keys held with Alt are system keys, as the system reports them.
  int system = (modifiers & HOST_MOD_ALT) || scanCode == 68 || scanCode == 56;
  HostMessage m = MakeMessage(system ? HM_SYSKEYDOWN : HM_KEYDOWN);
  m.keyData = (static_cast<uint32_t>(scanCode) & 0xFF) << 16 | 1;
  m.character = character;
  m.modifiers = modifiers;
  QueuePush(m);
}

void QueuePointer(uint32_t type, int x, int y) {
  Host.window.pointerX = x;
  Host.window.pointerY = y;
  if (type == HM_MOUSEMOVE) QueuePush(MakeMessage(HM_SETCURSOR));
  HostMessage m = MakeMessage(type);
  m.x = x;
  m.y = y;
  QueuePush(m);
}

int HostPeekMessage(HostMessage* out, int remove) {
  HostStart();
  if (!Host.headless) SdlPumpEvents(0);
  if (Host.count > 0) {
    *out = Host.queue[Host.head];
    if (remove) {
      Host.head = (Host.head + 1) % HOST_QUEUE_SIZE;
      Host.count--;
    }
    return 1;
  }
  if (Host.quitPosted) {
    *out = MakeMessage(HM_QUIT);
    out->window = 0;
    out->code = Host.quitCode;
    if (remove) Host.quitPosted = 0;
    return 1;
  }
  return 0;
}

void HostWaitMessage() {
  HostStart();
  if (Host.count > 0 || Host.quitPosted) return;
  if (Host.headless) {
    // Nothing runs while the game waits, so the next scripted input arrives at once; the wall
    // clock goes on meanwhile. With no input left nothing could ever wake the game: close it.
    HeadlessAdvance(HOST_HEADLESS_FREQUENCY);
    if (!HeadlessQueueNextBatch()) {
      std::fprintf(stderr, "headless: waiting with no input left, closing\n");
      HostPostClose();
    }
    return;
  }
  SdlPumpEvents(1);
}

void HostPostMessage(const HostMessage& message) { QueuePush(message); }

void HostPostClose() { QueuePush(MakeMessage(HM_CLOSE)); }

void HostPostQuit(int code) {
  Host.quitPosted = 1;
  Host.quitCode = code;
}

void HostDefaultWindowProc(const HostMessage& message) {
  if (message.type == HM_CLOSE && message.window == 1 && Host.window.exists) {
    HostDestroyWindow();
    QueuePushFront(MakeMessage(HM_DESTROY));
  }
}

int HostBeginFrame(int frame) {
  HostStart();
  int made = Host.headless ? HeadlessQueueUpTo(frame) : 0;
  if (made == 0) Host.frame = frame;  // else the frame runs after its input
  return made;
}

int HostGetFrame() { return Host.frame; }

// ---- Pointer ------------------------------------------------------------------------------

void HostGetPointerPos(int* x, int* y) {
  *x = Host.window.pointerX;
  *y = Host.window.pointerY;
}

void HostWarpPointer(int x, int y) {
  if (!Host.window.exists) return;
  if (Host.headless) {
    QueuePointer(HM_MOUSEMOVE, x, y);
    return;
  }
  SdlWarpPointer(x, y);
}

void HostSetCapture() {
  if (!Host.window.exists || Host.window.capture) return;
  Host.window.capture = 1;
  if (!Host.headless) SdlSetCapture(1);
}

void HostReleaseCapture() {
  if (!Host.window.capture) return;
  Host.window.capture = 0;
  if (!Host.headless) SdlSetCapture(0);
}

int HostHasCapture() { return Host.window.capture; }

int HostShowCursor(int show) {
  Host.window.cursorCount += show ? 1 : -1;
  if (!Host.headless && Host.window.exists) SdlUpdateCursor();
  return Host.window.cursorCount;
}

int HostGetCursorCount() { return Host.window.cursorCount; }

void HostSetCursorShape(int shape) {
  Host.window.cursorShape = shape;
  if (!Host.headless && Host.window.exists) SdlUpdateCursor();
}

int HostGetCursorShape() { return Host.window.cursorShape; }

// ---- Boxes and status text -----------------------------------------------------------------

void HostMessageBox(const char* title, const char* text) {
  HostStart();
  if (Host.headless || !Host.window.exists) {
    std::fprintf(stderr, "%s: %s%s", title, text,
                 *text && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
    return;
  }
  SdlMessageBox(title, text);
}

void HostDrawText(int, int, const char* text, int) {
  std::snprintf(Host.statusText, sizeof Host.statusText, "%s", text);
}

const char* HostGetStatusText() { return Host.statusText; }

// ---- Time ---------------------------------------------------------------------------------

int64_t HostGetPerfCounter() {
  HostStart();
  if (Host.headless) return HeadlessGetCounter();
  return MonotonicNs();
}

int64_t HostGetPerfFrequency() {
  HostStart();
  return Host.headless ? HOST_HEADLESS_FREQUENCY : 1000000000;
}

uint32_t HostGetTicks() {
  HostStart();
  int64_t ms = Host.headless ? HeadlessGetCounter() / (HOST_HEADLESS_FREQUENCY / 1000)
                             : MonotonicNs() / 1000000;
  return static_cast<uint32_t>(ms);
}

void HostSleep(int ms) {
  HostStart();
  if (Host.headless) {
    HeadlessAdvance(ms > 0 ? static_cast<int64_t>(ms) * (HOST_HEADLESS_FREQUENCY / 1000)
                           : HOST_YIELD_TICKS);
    return;
  }
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint64_t HostGetFileTime() {
  HostStart();
  if (Host.headless) return HeadlessGetFileTime();
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return 116444736000000000ull + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// ---- System facts -------------------------------------------------------------------------

void HostGetMemoryStatus(HostMemoryStatus* out) {
  *out = HostMemoryStatus{};
  int64_t total = ReadProcKb("/proc/meminfo", "MemTotal");
  int64_t avail = ReadProcKb("/proc/meminfo", "MemAvailable");
  if (avail < 0) avail = ReadProcKb("/proc/meminfo", "MemFree");
  int64_t swapTotal = ReadProcKb("/proc/meminfo", "SwapTotal");
  int64_t swapFree = ReadProcKb("/proc/meminfo", "SwapFree");
  out->totalPhys = total > 0 ? total : 0;
  out->availPhys = avail > 0 ? avail : 0;
  if (out->availPhys > out->totalPhys) out->availPhys = out->totalPhys;
  out->memoryLoad =
      out->totalPhys > 0
          ? static_cast<int32_t>((out->totalPhys - out->availPhys) * 100 / out->totalPhys)
          : 0;
  // The page file is physical memory plus swap, as the system counts it.
  out->totalPageFile = out->totalPhys + (swapTotal > 0 ? swapTotal : 0);
  out->availPageFile = out->availPhys + (swapFree > 0 ? swapFree : 0);
  // Virtual memory: the address-space limit (the user half of the 48-bit space without one)
  // and what the process has mapped.
  rlimit limit{};
  int64_t totalVirtual = int64_t{1} << 47;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<int64_t>(limit.rlim_cur) < totalVirtual)
    totalVirtual = static_cast<int64_t>(limit.rlim_cur);
  int64_t used = ReadProcKb("/proc/self/status", "VmSize");
  if (used < 0) used = 0;
  if (used > totalVirtual) used = totalVirtual;
  out->totalVirtual = totalVirtual;
  out->availVirtual = totalVirtual - used;
}

void HostGetTempFolder(char* buffer, int size) {
  if (size <= 0) return;
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  size_t len = std::strlen(dir);
  std::snprintf(buffer, size, "%s%s", dir, dir[len - 1] == '/' ? "" : "/");
}

int HostIsCdromDrive(const char* root) {
  HostStart();
  return Host.headless && Host.cdromRoot[0] && std::strcmp(root, Host.cdromRoot) == 0;
}

// ---- Display ------------------------------------------------------------------------------

void HostGetDisplayFormat(HostDisplayFormat* out) {
  HostStart();
  int bits = Host.modeBits ? Host.modeBits
           : Host.depth    ? Host.depth
           : Host.headless ? 32
                           : SdlGetDesktopBits();
  *out = HostDisplayFormat{bits, 0, 0, 0};
  if (bits == 16 && Host.layout555) *out = HostDisplayFormat{16, 0x7C00, 0x3E0, 0x1F};
  else if (bits == 16) *out = HostDisplayFormat{16, 0xF800, 0x7E0, 0x1F};
  else if (bits == 32) *out = HostDisplayFormat{32, 0xFF0000, 0xFF00, 0xFF};
}

int HostSetDisplayMode(int width, int height, int bits) {
  HostStart();
  if (bits != 8 && bits != 16 && bits != 32) return 0;
  Host.modeBits = bits;
  HostSetClientSize(width, height);
  return 1;
}

void HostRestoreDisplayMode() { Host.modeBits = 0; }

int HostHasGammaControl() {
  HostStart();
  return 1;
}

int HostSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  HostStart();
  std::memcpy(Host.gamma[0], red, sizeof Host.gamma[0]);
  std::memcpy(Host.gamma[1], green, sizeof Host.gamma[1]);
  std::memcpy(Host.gamma[2], blue, sizeof Host.gamma[2]);
  Host.gammaSet = 1;
  if (!Host.headless && Host.window.exists) return SdlSetGammaRamp(red, green, blue);
  return 1;
}

int64_t HostGetVideoMemory() { return int64_t{64} << 20; }

void HostPresentImage(const HostImage& image) {
  HostStart();
  if (!image.pixels || image.width <= 0 || image.height <= 0) return;
  Host.presentCount++;
  if (Host.headless) KeepPresentedFrame(image);
  else if (Host.window.exists) SdlPresent(image);
  WriteShotIfListed(image);
}

int HostGetPresentCount() { return Host.presentCount; }
