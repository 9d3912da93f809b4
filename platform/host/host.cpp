// The host layer's common part: settings, the message queue, the single-instance lock, memory
// figures, folders, the pointer's counters and the shots. Everything that differs between a
// real window and the headless run is a call into the backend chosen at start.
#include "platform/host/host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    if (n > 0 && n < INT_MAX && Host.shotFrameCount < HOST_MAX_SHOT_FRAMES)
      Host.shotFrames[Host.shotFrameCount++] = static_cast<int>(n);
    p = end;
  }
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

void ReadSettings() {
  const char* frames = std::getenv("QIRN_FRAMES");
  Host.frameLimit = frames ? std::atoi(frames) : 0;
  if (Host.frameLimit < 0) Host.frameLimit = 0;
  CopySetting(Host.logPath, sizeof Host.logPath, "QIRN_LOG");
  CopySetting(Host.shotDir, sizeof Host.shotDir, "QIRN_SHOTS");
  ParseShotFrames(std::getenv("QIRN_SHOT_FRAMES"));
  CopySetting(Host.cdromRoot, sizeof Host.cdromRoot, "QIRN_CDROM");
  const char* depth = std::getenv("QIRN_DEPTH");
  const int bits = depth ? std::atoi(depth) : 0;
  Host.depth = bits == 8 || bits == 16 || bits == 32 ? bits : 0;
  const char* layout = std::getenv("QIRN_LAYOUT");
  Host.layout555 = layout && std::strcmp(layout, "555") == 0;
}

// Makes the folder and every missing folder above it, as mkdir -p does; 1 when the path names a
// folder afterwards, else 0 with errno set.
int MakeFolders(const char* path) {
  char partial[HOST_PATH_SIZE];
  std::snprintf(partial, sizeof partial, "%s", path);
  for (char* p = partial + 1; *p; p++) {
    if (*p != '/') continue;
    *p = 0;
    mkdir(partial, 0777);  // one that exists already is fine; the last test below decides
    *p = '/';
  }
  if (mkdir(partial, 0777) != 0 && errno != EEXIST) return 0;  // errno says why
  struct stat st;
  if (stat(partial, &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return 0;
  }
  return 1;
}

// The instance lock's owner: a forked child inherits the descriptor but not the lock's file.
pid_t g_lockOwner = 0;

}  // namespace

void PrintMessageBox(const char* title, const char* text) {
  std::fprintf(stderr, "%s: %s%s", title, text,
               *text && text[std::strlen(text) - 1] == '\n' ? "" : "\n");
}

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const HostBackend& Backend() {
  if (!Host.backend) {
    std::fprintf(stderr, "host: used before HostStart\n");
    std::abort();
  }
  return *Host.backend;
}

// ---- Start, settings -----------------------------------------------------------------------

int HostStart() {
  if (Host.backend) return 1;
  // A file-size limit reached while a file is written fails that write (the writer reports
  // it and goes on) instead of ending the game.
  signal(SIGXFSZ, SIG_IGN);
  ReadSettings();
  // The shots' folder is made at start; one that cannot be made would fail every frame's shot.
  if (Host.shotDir[0] && !MakeFolders(Host.shotDir)) {
    std::fprintf(stderr, "shots: cannot make the folder %s: %s\n", Host.shotDir, std::strerror(errno));
    return 0;
  }
  const char* video = std::getenv("QIRN_VIDEO");
  const HostBackend* backend =
      video && std::strcmp(video, "headless") == 0 ? &HeadlessBackend : &SdlBackend;
  if (!backend->start()) return 0;
  Host.backend = backend;
  Host.headless = backend == &HeadlessBackend;
  return 1;
}

void HostStop() {
  if (Host.backend) {
    HostDestroyWindow();
    Host.backend->reportEnd();
    Host.backend->stop();
    Host.backend = nullptr;
    Host.headless = 0;
  }
  HostReleaseInstanceLock();
}

void ResetHost() {
  const int started = Host.backend != nullptr;
  if (started) {
    HostDestroyWindow();
    Host.backend->stop();
  }
  HostReleaseInstanceLock();
  Host = HostState{};
  ResetShots();
  if (started) HostStart();
}

int HostIsHeadless() { return Host.headless; }
int HostGetFrameLimit() { return Host.frameLimit; }
const char* HostGetLogPath() { return Host.logPath[0] ? Host.logPath : nullptr; }

// ---- Single instance ----------------------------------------------------------------------

int HostAcquireInstanceLock() {
  if (Host.instanceLockFd >= 0) return 1;
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) std::snprintf(folder, sizeof folder, ".");
  char temp[HOST_PATH_SIZE];
  HostGetTempFolder(temp, sizeof temp);
  char* path = Host.instanceLockPath;
  std::snprintf(path, sizeof Host.instanceLockPath, "%sqirn-%016llx.lock", temp,
                static_cast<unsigned long long>(Fnv1a64(folder)));
  // The holder removes the file as it ends, so a lock won on a file that was removed meanwhile
  // guards nothing: it only counts while the path still names the locked file.
  for (int attempt = 0; attempt < 8; attempt++) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 1;  // no lock can be had: let the game run
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int busy = errno == EWOULDBLOCK;
      close(fd);
      return busy ? 0 : 1;
    }
    struct stat locked, named;
    if (fstat(fd, &locked) == 0 && stat(path, &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino) {
      Host.instanceLockFd = fd;
      g_lockOwner = getpid();
      return 1;
    }
    close(fd);
  }
  return 1;
}

void HostReleaseInstanceLock() {
  if (Host.instanceLockFd < 0) return;
  // Removed while still held, so that no later start can lock the old file.
  if (g_lockOwner == getpid()) unlink(Host.instanceLockPath);
  close(Host.instanceLockFd);
  Host.instanceLockFd = -1;
}

// ---- Window -------------------------------------------------------------------------------

int HostCreateWindow(const char* title, int fullScreen, int width, int height) {
  if (Host.window.exists) return 1;
  HostWindowState& w = Host.window;
  w.fullScreen = fullScreen;
  w.width = width;
  w.height = height;
  if (!Backend().createWindow(title, fullScreen, width, height)) return 0;
  w.exists = 1;
  Host.windowMade = 1;
  w.focused = 1;
  w.minimised = 0;
  return 1;
}

void HostDestroyWindow() {
  if (!Host.window.exists) return;
  // The windows it owns go with it.
  for (int id = 1; id <= HOST_MAX_AUX_WINDOWS; id++) HostCloseAuxWindow(id);
  Backend().destroyWindow();
  Host.window.exists = 0;
  Host.window.focused = 0;
  Host.window.capture = 0;
}

int HostGetMainWindow() { return Host.window.exists ? 1 : 0; }

void HostHideWindow() {
  if (Host.window.exists) Backend().hideWindow();
}

void HostSetClientSize(int width, int height) {
  Host.window.width = width;
  Host.window.height = height;
  if (Host.window.exists) Backend().setClientSize(width, height);
}

void HostGetClientRect(HostRect* out) {
  *out = HostRect{0, 0, Host.window.width, Host.window.height};
}

void HostGetWindowRect(int window, HostRect* out) {
  *out = HostRect{0, 0, 0, 0};
  if (window == 1 && Host.window.exists) Backend().getWindowRect(out);
}

void HostClientToScreen(int* x, int* y) {
  if (Host.window.exists) Backend().clientToScreen(x, y);
}

int HostHasFocus() { return Host.window.exists && Host.window.focused; }
int HostIsMinimised() { return Host.window.exists && Host.window.minimised; }

void HostSetFocus() {
  if (Host.window.exists) Backend().setFocus();
}

// ---- Auxiliary windows ----------------------------------------------------------------------

int HostOpenAuxWindow(const char* title, int x, int y, int width, int height, int owned) {
  if (!Host.window.exists || width < 1 || height < 1) return 0;
  for (int slot = 0; slot < HOST_MAX_AUX_WINDOWS; slot++) {
    if (Host.auxOpen[slot]) continue;
    if (!Backend().openAux(slot, title, x, y, width, height, owned)) return 0;
    Host.auxOpen[slot] = 1;
    // The id carries the slot's generation: an id kept after its window went names nothing.
    Host.auxGeneration[slot] = (Host.auxGeneration[slot] + 1) & 0xFFFF;
    return slot + 1 + (Host.auxGeneration[slot] << 8);
  }
  return 0;
}

namespace {
int AuxSlot(int id) {
  const int slot = (id & 0xFF) - 1;
  if (slot < 0 || slot >= HOST_MAX_AUX_WINDOWS || !Host.auxOpen[slot]) return -1;
  return (id >> 8) == Host.auxGeneration[slot] ? slot : -1;
}
}  // namespace

void HostCloseAuxWindow(int id) {
  const int slot = AuxSlot(id);
  if (slot < 0) return;
  Backend().closeAux(slot);
  Host.auxOpen[slot] = 0;
}

void HostSetAuxWindowSize(int id, int width, int height) {
  const int slot = AuxSlot(id);
  if (slot >= 0 && width > 0 && height > 0) Backend().sizeAux(slot, width, height);
}

void HostShowAuxWindow(int id, const uint8_t* pixels, int pitch, int width, int height) {
  const int slot = AuxSlot(id);
  if (slot >= 0 && pixels && width > 0 && height > 0) Backend().showAux(slot, pixels, pitch, width, height);
}

void HostGetScreenSize(int* width, int* height) { Backend().getScreenSize(width, height); }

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
  int system = (modifiers & HOST_MOD_ALT) || scanCode == SCAN_F10 || scanCode == SCAN_ALT;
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
  Backend().pumpEvents(0);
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
  if (Host.count > 0 || Host.quitPosted) return;
  Backend().pumpEvents(1);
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
  int made = Backend().queueInputUpTo(frame);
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
  if (Host.window.exists) Backend().warpPointer(x, y);
}

void HostSetCapture() {
  if (!Host.window.exists || Host.window.capture) return;
  Host.window.capture = 1;
  Backend().setCapture(1);
}

void HostReleaseCapture() {
  if (!Host.window.capture) return;
  Host.window.capture = 0;
  Backend().setCapture(0);
}

int HostHasCapture() { return Host.window.capture; }

int HostShowCursor(int show) {
  Host.window.cursorCount += show ? 1 : -1;
  if (Host.window.exists) Backend().updateCursor();
  return Host.window.cursorCount;
}

int HostGetCursorCount() { return Host.window.cursorCount; }

void HostSetCursorShape(int shape) {
  Host.window.cursorShape = shape;
  if (Host.window.exists) Backend().updateCursor();
}

int HostGetCursorShape() { return Host.window.cursorShape; }

// ---- Boxes and status text -----------------------------------------------------------------

void HostMessageBox(const char* title, const char* text) {
  // Without a window (or a host) there is nothing to own the box: the text goes to stderr.
  if (!Host.backend || !Host.window.exists) PrintMessageBox(title, text);
  else Host.backend->messageBox(title, text);
}

void HostDrawText(int, int, const char* text, int) {
  std::snprintf(Host.statusText, sizeof Host.statusText, "%s", text);
}

const char* HostGetStatusText() { return Host.statusText; }

// ---- Time ---------------------------------------------------------------------------------

int64_t HostGetPerfCounter() { return Backend().getCounter(); }
int64_t HostGetPerfFrequency() { return Backend().frequency; }

uint32_t HostGetTicks() {
  const HostBackend& b = Backend();
  return static_cast<uint32_t>(b.getCounter() / (b.frequency / 1000));
}

void HostSleep(int ms) { Backend().sleep(ms); }
void HostSleepUntil(int64_t counter) { Backend().sleepUntil(counter); }
uint64_t HostGetFileTime() { return Backend().getFileTime(); }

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

int HostIsCdromDrive(const char* root) { return Backend().isCdromDrive(root); }

// ---- Display ------------------------------------------------------------------------------

void HostGetDisplayFormat(HostDisplayFormat* out) {
  int bits = Host.modeBits ? Host.modeBits : Host.depth ? Host.depth : Backend().getDesktopBits();
  *out = HostDisplayFormat{bits, 0, 0, 0};
  if (bits == 16 && Host.layout555) *out = HostDisplayFormat{16, 0x7C00, 0x3E0, 0x1F};
  else if (bits == 16) *out = HostDisplayFormat{16, 0xF800, 0x7E0, 0x1F};
  else if (bits == 32) *out = HostDisplayFormat{32, 0xFF0000, 0xFF00, 0xFF};
}

int HostSetDisplayMode(int width, int height, int bits) {
  if (bits != 8 && bits != 16 && bits != 32) return 0;
  Host.modeBits = bits;
  HostSetClientSize(width, height);
  return 1;
}

void HostRestoreDisplayMode() { Host.modeBits = 0; }

int HostHasGammaControl() { return 1; }

int HostSetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  std::memcpy(Host.gamma[0], red, sizeof Host.gamma[0]);
  std::memcpy(Host.gamma[1], green, sizeof Host.gamma[1]);
  std::memcpy(Host.gamma[2], blue, sizeof Host.gamma[2]);
  Host.gammaSet = 1;
  if (Host.window.exists) return Backend().setGammaRamp(red, green, blue);
  return 1;
}

int64_t HostGetVideoMemory() { return int64_t{64} << 20; }

void HostPresentImage(const HostImage& image) {
  if (!image.pixels || image.width <= 0 || image.height <= 0) return;
  Host.presentCount++;
  Backend().present(image);
  WriteShotIfListed(image);
}

int HostGetPresentCount() { return Host.presentCount; }
int HostGetWindowDrawCount() { return Host.windowDrawCount; }

// ---- Fitting the image to the window ------------------------------------------------------

HostRect HostFitImage(int imageW, int imageH, int outW, int outH) {
  if (imageW <= 0 || imageH <= 0 || outW <= 0 || outH <= 0) return HostRect{0, 0, outW, outH};
  // The larger of the two scales that fit, in whole pixels: the width when the output is
  // relatively taller, else the height.
  int w = outW, h = outH;
  if (int64_t{outW} * imageH <= int64_t{outH} * imageW) {
    h = static_cast<int>(int64_t{outW} * imageH / imageW);
  } else {
    w = static_cast<int>(int64_t{outH} * imageW / imageH);
  }
  const int left = (outW - w) / 2, top = (outH - h) / 2;
  return HostRect{left, top, left + w, top + h};
}

namespace {
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
}  // namespace

void HostOutputToImage(const HostRect& shown, int imageW, int imageH, int outW, int outH, int* x,
                       int* y) {
  const int w = shown.right - shown.left, h = shown.bottom - shown.top;
  if (w <= 0 || h <= 0 || imageW <= 0 || imageH <= 0) return;
  const int inside = *x >= 0 && *x < outW && *y >= 0 && *y < outH;
  int64_t ix = FloorDiv((int64_t{*x} - shown.left) * imageW, w);
  int64_t iy = FloorDiv((int64_t{*y} - shown.top) * imageH, h);
  if (inside) {
    ix = ix < 0 ? 0 : ix >= imageW ? imageW - 1 : ix;
    iy = iy < 0 ? 0 : iy >= imageH ? imageH - 1 : iy;
  }
  *x = static_cast<int>(ix);
  *y = static_cast<int>(iy);
}

void HostImageToOutput(const HostRect& shown, int imageW, int imageH, int* x, int* y) {
  if (imageW <= 0 || imageH <= 0) return;
  const int w = shown.right - shown.left, h = shown.bottom - shown.top;
  // The first output pixel that the fit maps back to the point (rounding up).
  *x = shown.left + static_cast<int>(-FloorDiv(-int64_t{*x} * w, imageW));
  *y = shown.top + static_cast<int>(-FloorDiv(-int64_t{*y} * h, imageH));
}
