// The headless backend: a virtual clock that moves only when the engine sleeps, and input read
// from the script file QIRN_EVENTS, one event a line: "FRAME KIND ARGS".
//   30 key ESCAPE          a key press by its key name; CTRL+, SHIFT+ and ALT+ prefixes hold
//                          those keys down (30 key CTRL+F12)
//   40 text abc            typed characters (UTF-8, delivered in Windows-1250), each as the
//                          press of its US-layout key, or of no key outside that layout
//   41 deadkey caron       the caron (or acute) dead key of a Czech layout: scan 13, 0xA1/0xB4
//   12 move 100 200        the pointer moves to a client position
//   12 click left 320 240  a click there, handled in frame 12 (left/right/middle): the pointer
//                          moves there before frame 11, as a player's does before clicking,
//                          since the game acts at the point it saw in the frame before; then
//                          before frame 12 a move, the button's press and its release
//   12 dclick left 320 240 a double click: press, release, double-click press, release
//   50 deactivate          the window loses (activate: regains) the focus
//   50 minimise            the window is minimised (restore: shown again)
//   60 close               the window is asked to close
// Lines starting with "#" and blank lines are skipped; a line that cannot be read is reported
// on standard error and skipped, and so is (as a warning) a click outside the display. A
// QIRN_EVENTS file that cannot be opened ends the start: a run without its input is no test.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/host/host_internal.h"

namespace {

enum ScriptKind { SK_KEY, SK_CHAR, SK_DEADKEY, SK_MOVE, SK_CLICK, SK_DCLICK, SK_ACTIVATE,
                  SK_DEACTIVATE, SK_MINIMISE, SK_RESTORE, SK_CLOSE };

struct ScriptEvent {
  int frame;
  int kind;
  int a, b, c;  // scan code, character, modifiers / button, x, y
  int line = 0;  // of the events file, for the warnings
};

constexpr int MAX_SCRIPT_EVENTS = 20000;
// The clock starts one second in, so that no reading is ever 0.
constexpr int64_t CLOCK_START = HOST_HEADLESS_FREQUENCY;
// The file time of the clock's start: 2005-04-15 09:04:37 UTC.
constexpr uint64_t FILE_TIME_START = 127580294770000000ull;

struct HeadlessState {
  std::atomic<int64_t> counter{CLOCK_START};
  ScriptEvent* events = nullptr;
  int eventCount = 0;
  int next = 0;
  const char* path = nullptr;  // the events file
  int parsingLine = 0;
};
HeadlessState g_headless;

int ParseButton(const char* word) {
  if (strcasecmp(word, "left") == 0) return 0;
  if (strcasecmp(word, "right") == 0) return 1;
  if (strcasecmp(word, "middle") == 0) return 2;
  return -1;
}

int AddEvent(const ScriptEvent& e) {
  if (g_headless.eventCount >= MAX_SCRIPT_EVENTS) return 0;
  ScriptEvent& added = g_headless.events[g_headless.eventCount++];
  added = e;
  if (added.line == 0) added.line = g_headless.parsingLine;
  return 1;
}

// Decodes one UTF-8 sequence; advances p. Bad bytes are taken as they are.
uint32_t NextCodePoint(const unsigned char*& p) {
  uint32_t c = *p++;
  int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (more == 0) return c;
  uint32_t cp = c & (0x3F >> more);
  for (int i = 0; i < more; i++) {
    if ((*p & 0xC0) != 0x80) return c;
    cp = cp << 6 | (*p++ & 0x3F);
  }
  return cp;
}

int ParseKey(char* keyText, int frame) {
  uint32_t modifiers = 0;
  for (;;) {
    char* plus = std::strchr(keyText, '+');
    if (!plus || plus == keyText) break;
    *plus = 0;
    if (strcasecmp(keyText, "CTRL") == 0) modifiers |= HOST_MOD_CTRL;
    else if (strcasecmp(keyText, "SHIFT") == 0) modifiers |= HOST_MOD_SHIFT;
    else if (strcasecmp(keyText, "ALT") == 0) modifiers |= HOST_MOD_ALT;
    else return 0;
    keyText = plus + 1;
  }
  int scan = FindScanCodeByName(keyText, static_cast<int>(std::strlen(keyText)));
  if (scan == 0) return 0;
  int character = GetUsCharacter(scan, (modifiers & HOST_MOD_SHIFT) != 0);
  if (modifiers & HOST_MOD_CTRL) {
    int lower = GetUsCharacter(scan, 0);
    character = lower >= 'a' && lower <= 'z' ? lower - 'a' + 1 : 0;
  }
  if (modifiers & HOST_MOD_ALT) character = 0;
  return AddEvent(ScriptEvent{frame, SK_KEY, scan, character, static_cast<int>(modifiers)});
}

int ParseLine(char* line) {
  char* save = nullptr;
  char* frameWord = strtok_r(line, " \t\r\n", &save);
  if (!frameWord || frameWord[0] == '#') return 1;
  char* end = nullptr;
  long frame = std::strtol(frameWord, &end, 10);
  if (*end || frame < 0 || frame > 100000000) return 0;
  char* kind = strtok_r(nullptr, " \t\r\n", &save);
  if (!kind) return 0;
  int f = static_cast<int>(frame);
  if (strcasecmp(kind, "key") == 0) {
    char* name = strtok_r(nullptr, " \t\r\n", &save);
    return name && ParseKey(name, f);
  }
  if (strcasecmp(kind, "text") == 0) {
    // The rest of the line after one blank, as typed.
    char* rest = save;
    if (!rest) return 0;
    rest[std::strcspn(rest, "\r\n")] = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(rest);
    while (*p) {
      int character = UnicodeToWindows1250(NextCodePoint(p));
      if (character == 0) continue;
      int shift = 0;
      int scan = FindScanCodeForCharacter(character, &shift);
      if (!AddEvent(ScriptEvent{f, SK_CHAR, scan, character, shift ? int{HOST_MOD_SHIFT} : 0}))
        return 0;
    }
    return 1;
  }
  if (strcasecmp(kind, "deadkey") == 0) {
    char* which = strtok_r(nullptr, " \t\r\n", &save);
    if (!which) return 0;
    if (strcasecmp(which, "caron") == 0) return AddEvent(ScriptEvent{f, SK_DEADKEY, 13, 0xA1, HOST_MOD_SHIFT});
    if (strcasecmp(which, "acute") == 0) return AddEvent(ScriptEvent{f, SK_DEADKEY, 13, 0xB4, 0});
    return 0;
  }
  if (strcasecmp(kind, "move") == 0 || strcasecmp(kind, "click") == 0 ||
      strcasecmp(kind, "dclick") == 0) {
    int button = 0;
    int k = SK_MOVE;
    if (strcasecmp(kind, "move") != 0) {
      char* b = strtok_r(nullptr, " \t\r\n", &save);
      button = b ? ParseButton(b) : -1;
      if (button < 0) return 0;
      k = strcasecmp(kind, "click") == 0 ? SK_CLICK : SK_DCLICK;
    }
    char* xs = strtok_r(nullptr, " \t\r\n", &save);
    char* ys = strtok_r(nullptr, " \t\r\n", &save);
    if (!xs || !ys) return 0;
    char* xe = nullptr;
    char* ye = nullptr;
    long x = std::strtol(xs, &xe, 10);
    long y = std::strtol(ys, &ye, 10);
    if (*xe || *ye || x < -32768 || x > 32767 || y < -32768 || y > 32767) return 0;
    return AddEvent(ScriptEvent{f, k, button, static_cast<int>(x), static_cast<int>(y)});
  }
  static const struct {
    const char* name;
    int kind;
  } SIMPLE[] = {{"activate", SK_ACTIVATE}, {"deactivate", SK_DEACTIVATE},
                {"minimise", SK_MINIMISE}, {"minimize", SK_MINIMISE},
                {"restore", SK_RESTORE},   {"close", SK_CLOSE}};
  for (const auto& s : SIMPLE)
    if (strcasecmp(kind, s.name) == 0) return AddEvent(ScriptEvent{f, s.kind, 0, 0, 0});
  return 0;
}

int LoadScript(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::fprintf(stderr, "headless: cannot open the events file %s: %s\n", path, std::strerror(errno));
    return 0;
  }
  g_headless.path = path;
  char line[4096];
  int number = 0;
  while (std::fgets(line, sizeof line, f)) {
    number++;
    g_headless.parsingLine = number;
    char copy[sizeof line];
    std::memcpy(copy, line, sizeof line);
    if (!ParseLine(line)) {
      copy[std::strcspn(copy, "\r\n")] = 0;
      std::fprintf(stderr, "headless: %s:%d: cannot read \"%s\"\n", path, number, copy);
    }
  }
  std::fclose(f);
  // A click acts where the game saw the pointer in the frame before (the frame's step that
  // takes the pointer's position runs after its input): the pointer gets there one frame
  // early, after whatever else that frame's lines do.
  // A click in the frame before, elsewhere, needs the pointer there in that frame: then this
  // click acts where that one did, as a player's would.
  const int lines = g_headless.eventCount;
  for (int i = 0; i < lines; i++) {
    const ScriptEvent& e = g_headless.events[i];
    if ((e.kind != SK_CLICK && e.kind != SK_DCLICK) || e.frame == 0) continue;
    int clash = 0;
    for (int j = 0; j < lines; j++) {
      const ScriptEvent& o = g_headless.events[j];
      clash |= (o.kind == SK_CLICK || o.kind == SK_DCLICK) && o.frame == e.frame - 1 &&
               (o.b != e.b || o.c != e.c);
    }
    if (clash) {
      std::fprintf(stderr,
                   "headless: %s: the click of frame %d follows one elsewhere in frame %d and "
                   "acts at its point; leave a frame between them\n",
                   path, e.frame, e.frame - 1);
      continue;
    }
    AddEvent(ScriptEvent{e.frame - 1, SK_MOVE, 0, e.b, e.c, e.line});
  }
  // Stable order by frame: lines of one frame keep their order.
  for (int i = 1; i < g_headless.eventCount; i++) {
    ScriptEvent e = g_headless.events[i];
    int j = i;
    while (j > 0 && g_headless.events[j - 1].frame > e.frame) {
      g_headless.events[j] = g_headless.events[j - 1];
      j--;
    }
    g_headless.events[j] = e;
  }
  return 1;
}

void QueueButton(int button, int x, int y, int dclick) {
  static const uint32_t DOWN[3] = {HM_LBUTTONDOWN, HM_RBUTTONDOWN, HM_MBUTTONDOWN};
  static const uint32_t UP[3] = {HM_LBUTTONUP, HM_RBUTTONUP, HM_MBUTTONUP};
  static const uint32_t DBL[3] = {HM_LBUTTONDBLCLK, HM_RBUTTONDBLCLK, HM_MBUTTONDBLCLK};
  QueuePointer(HM_MOUSEMOVE, x, y);
  QueuePointer(DOWN[button], x, y);
  QueuePointer(UP[button], x, y);
  if (dclick) {
    QueuePointer(DBL[button], x, y);
    QueuePointer(UP[button], x, y);
  }
}

void QueueActivate(int activating) {
  HostWindowState& w = Host.window;
  w.focused = activating;
  HostMessage m = MakeMessage(HM_ACTIVATE);
  m.activating = activating;
  m.minimised = w.minimised;
  QueuePush(m);
}

void QueueSize(int minimised) {
  Host.window.minimised = minimised;
  HostMessage m = MakeMessage(HM_SIZE);
  m.sizeType = minimised ? HS_MINIMISED : HS_RESTORED;
  QueuePush(m);
}

int QueueEvent(const ScriptEvent& e) {
  int before = Host.count + Host.quitPosted;
  if (!Host.window.exists) return 0;
  switch (e.kind) {
    case SK_KEY:
    case SK_CHAR:
    case SK_DEADKEY:
      QueueKey(e.a, e.b, static_cast<uint32_t>(e.c));
      break;
    case SK_MOVE:
      QueuePointer(HM_MOUSEMOVE, e.b, e.c);
      break;
    case SK_CLICK:
    case SK_DCLICK:
      // Delivered all the same (a real pointer can be dragged outside), but almost always a
      // coordinate meant for another display mode.
      if (e.b < 0 || e.c < 0 || e.b >= Host.window.width || e.c >= Host.window.height)
        std::fprintf(stderr, "headless: %s:%d: warning: the click at (%d, %d) is outside the %dx%d display\n",
                     g_headless.path, e.line, e.b, e.c, Host.window.width, Host.window.height);
      QueueButton(e.a, e.b, e.c, e.kind == SK_DCLICK);
      break;
    case SK_ACTIVATE:
      QueueActivate(1);
      break;
    case SK_DEACTIVATE:
      QueueActivate(0);
      break;
    case SK_MINIMISE:
      // The system takes the activation first, then reports the new size.
      Host.window.minimised = 1;
      QueueActivate(0);
      QueueSize(1);
      break;
    case SK_RESTORE:
      QueueSize(0);
      QueueActivate(1);
      break;
    case SK_CLOSE:
      HostPostClose();
      break;
  }
  return Host.count + Host.quitPosted - before;
}

int HeadlessQueueUpTo(int frame) {
  int made = 0;
  while (g_headless.next < g_headless.eventCount &&
         g_headless.events[g_headless.next].frame <= frame)
    made += QueueEvent(g_headless.events[g_headless.next++]);
  return made;
}

int HeadlessStart() {
  g_headless.counter = CLOCK_START;
  g_headless.eventCount = 0;
  g_headless.next = 0;
  const char* path = std::getenv("QIRN_EVENTS");
  if (path && *path) {
    g_headless.events = new ScriptEvent[MAX_SCRIPT_EVENTS];
    if (!LoadScript(path)) {
      delete[] g_headless.events;
      g_headless.events = nullptr;
      return 0;
    }
  }
  return 1;
}

void HeadlessStop() {
  delete[] g_headless.events;
  g_headless.events = nullptr;
  g_headless.eventCount = 0;
  g_headless.next = 0;
}

int HeadlessCreateWindow(const char*, int, int, int) { return 1; }
void HeadlessNothing() {}
void HeadlessSetClientSize(int, int) {}

// The client area sits at the screen's origin; a window adds a 4-pixel frame and a 24-pixel
// title above it.
void HeadlessGetWindowRect(HostRect* out) {
  const HostWindowState& w = Host.window;
  *out = HostRect{0, 0, w.width, w.height};
  if (!w.fullScreen) *out = HostRect{-4, -28, w.width + 4, w.height + 4};
}

void HeadlessClientToScreen(int*, int*) {}

void HeadlessAdvance(int64_t ticks) {
  int64_t to = g_headless.counter + ticks;
  // A sound tick due on the way runs with the clock standing at its own time.
  for (int64_t due = HeadlessAudioNextTick(); due >= 0 && due <= to; due = HeadlessAudioNextTick()) {
    if (due > g_headless.counter) g_headless.counter = due;
    HeadlessAudioRunTick();
  }
  g_headless.counter = to;
}

void HeadlessPumpEvents(int wait) {
  if (!wait) return;
  // Nothing runs while the game waits, so the next scripted input arrives at once; the wall
  // clock goes on meanwhile. With no input left nothing could ever wake the game: close it.
  HeadlessAdvance(HOST_HEADLESS_FREQUENCY);
  if (g_headless.next >= g_headless.eventCount) {
    std::fprintf(stderr, "headless: waiting with no input left, closing\n");
    HostPostClose();
    return;
  }
  HeadlessQueueUpTo(g_headless.events[g_headless.next].frame);
}

void HeadlessWarpPointer(int x, int y) { QueuePointer(HM_MOUSEMOVE, x, y); }
void HeadlessSetCapture(int) {}
int HeadlessGetDesktopBits() { return 32; }
int HeadlessSetGammaRamp(const uint16_t*, const uint16_t*, const uint16_t*) { return 1; }

void HeadlessSleep(int ms) {
  HeadlessAdvance(ms > 0 ? static_cast<int64_t>(ms) * (HOST_HEADLESS_FREQUENCY / 1000)
                         : HOST_YIELD_TICKS);
}

// Through HeadlessAdvance, as every sleep: whatever runs on the virtual clock sees it pass.
void HeadlessSleepUntil(int64_t counter) {
  const int64_t now = g_headless.counter.load();
  if (now < counter) HeadlessAdvance(counter - now);
}

uint64_t HeadlessGetFileTime() {
  return FILE_TIME_START +
         static_cast<uint64_t>(g_headless.counter.load() - CLOCK_START) *
             (10000000 / HOST_HEADLESS_FREQUENCY);
}

int HeadlessIsCdromDrive(const char* root) {
  return Host.cdromRoot[0] && std::strcmp(root, Host.cdromRoot) == 0;
}

// The frame count tells a test or a script how far the run got.
void HeadlessReportEnd() {
  if (Host.windowMade) std::fprintf(stderr, "headless: frames=%d\n", Host.frame);
}

int HeadlessOpenAux(int, const char*, int, int, int, int, int) { return 1; }
void HeadlessCloseAux(int) {}
void HeadlessSizeAux(int, int, int) {}
void HeadlessShowAux(int, const uint8_t*, int, int, int) {}
void HeadlessGetScreenSize(int* width, int* height) {
  *width = HOST_HEADLESS_SCREEN_W;
  *height = HOST_HEADLESS_SCREEN_H;
}

}  // namespace

int64_t HeadlessGetCounter() { return g_headless.counter.load(); }

const HostBackend HeadlessBackend = {
    "headless",
    HeadlessStart,
    HeadlessStop,
    HeadlessCreateWindow,
    HeadlessNothing,  // destroyWindow
    HeadlessNothing,  // hideWindow
    HeadlessSetClientSize,
    HeadlessGetWindowRect,
    HeadlessClientToScreen,
    HeadlessNothing,  // setFocus
    HeadlessPumpEvents,
    HeadlessQueueUpTo,
    HeadlessWarpPointer,
    HeadlessSetCapture,
    HeadlessNothing,  // updateCursor
    PrintMessageBox,
    HeadlessOpenAux,
    HeadlessCloseAux,
    HeadlessSizeAux,
    HeadlessShowAux,
    HeadlessGetScreenSize,
    HeadlessGetDesktopBits,
    KeepPresentedFrame,
    HeadlessSetGammaRamp,
    HOST_HEADLESS_FREQUENCY,
    HeadlessGetCounter,
    HeadlessSleep,
    HeadlessSleepUntil,
    HeadlessGetFileTime,
    HeadlessIsCdromDrive,
    HeadlessReportEnd,
    &HeadlessSound,
};
