#include "platform/entry.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/options.h"
#include "core/text_export.h"
#include "graphics/pixels.h"
#include "media/cd_audio.h"
#include "media/mixer.h"
#include "media/film.h"
#include "media/sample.h"
#include "platform/host/host.h"
#include "platform/os_services.h"
#include "platform/display.h"
#include "platform/window.h"

EntryState Entry;

namespace {

constexpr const char* WINDOW_TITLE = "Ashen Lighthouse";
constexpr const char* NORMAL_SHUTDOWN = "QIRN normal shutdown\n";
constexpr int32_t FILM_TICK_MS = 40;  // a frame of the loop paced at 25 frames a second

struct EntryArgs {
  char* args[MAX_ENTRY_ARGS] = {};
  int count = 0;
  char commandLine[COMMAND_LINE_SIZE] = {};
};
EntryArgs g_args;

// The words after the program's name, joined by blanks, as the system hands a command line.
void JoinCommandLine(int argc, char** argv, char* out, int size) {
  int used = 0;
  out[0] = 0;
  for (int i = 1; i < argc; i++) {
    int n = std::snprintf(out + used, size - used, "%s%s", i > 1 ? " " : "", argv[i]);
    if (n < 0 || n >= size - used) break;
    used += n;
  }
}

// Emptying the log switch closes the stream it holds.
void CloseLogStream() { ClearLogHandle(); }

// The start-up and the message loop; the exit status.
int RunGuarded(int argc, char** argv) {
  LogStartBanner(1);
  LogMemoryStatus("after start");
  JoinCommandLine(argc, argv, g_args.commandLine, sizeof g_args.commandLine);
  Log(LOG_ALWAYS, "%s\n", g_args.commandLine);
  if (!SplitCommandLine(g_args.commandLine, argc > 0 ? argv[0] : "qirn")) return 1;
  if (!CreateMainWindow()) {
    CloseLogStream();
    return 1;
  }
  DrawStartBanner();
  DisplayPostSetup();
  char fpu[1000];
  DescribeFpuControlWord(fpu, sizeof fpu);
  Log(LOG_ERROR, "%s", fpu);
  RunMessageLoop();
  Log(LOG_ALWAYS, "counter=%" PRId64 ", freq=%" PRId64 "\n", GetPerfCounter(), GetPerfFrequency());
  ShutdownEngine(NORMAL_SHUTDOWN);
  CloseDevices();
  return 0;
}

// One tick of the frame loop that the film drives: the scripted input of the tick is delivered
// first (so a key can skip the film), the frame number advances as in every frame, and the wait
// that follows lasts until the film's next frame is due, and at least until a frame of the
// paced loop has passed since the tick began: so each tick shows at most one film frame, and the
// frame numbers never run faster than the paced loop's.
void RunFilmTick() {
  if (HostBeginFrame(Entry.FrameCount + 1) > 0) return;
  Entry.FrameCount++;
  const int32_t begun = GetPerfMs();
  PlayFilmFrame();
  const int32_t due = GetFilmWaitMs();
  const int32_t paced = FILM_TICK_MS - (GetPerfMs() - begun);
  const int32_t wait = due > paced ? due : paced;
  if (IsFilmPlaying() && wait > 0) SleepMs(wait);
  int limit = HostGetFrameLimit();
  if (limit > 0 && Entry.FrameCount == limit) HostPostClose();
}

}  // namespace

void ResetEntryState() {
  Entry = EntryState{};
  g_args = EntryArgs{};
}

int RunProgram(int argc, char** argv) {
  // "/t FILE": the texts database as a text file, and no game.
  if (argc >= 2 && std::strcmp(argv[1], "/t") == 0) return ExportTexts(argc - 1, argv + 1);
  if (!HostStart()) return 1;  // it said why
  // One instance per game folder: a second one ends at once, showing nothing.
  if (!HostAcquireInstanceLock()) return 0;
  if (const char* path = HostGetLogPath()) {
    if (!OpenLogFile(path)) std::fprintf(stderr, "Cannot open the log file %s\n", path);
  }
  // However the run is left, the exit report follows. A normal end has closed the log
  // switch by then, so only an early end reports itself as abnormal.
  int status;
  try {
    status = RunGuarded(argc, argv);
  } catch (...) {
    ShowExitReport(1);
    HostStop();
    throw;
  }
  ShowExitReport(1);
  HostStop();
  return status;
}

int SplitCommandLine(char* commandLine, const char* programPath) {
  int count = SplitCommandWords(commandLine, programPath);
  return EngineInit(count, g_args.args);
}

int SplitCommandWords(char* commandLine, const char* programPath) {
  char* p = commandLine;
  if (*p == 'w') {
    Entry.FullScreen = 0;
    p++;
    while (*p == ' ') p++;
  } else {
    Entry.FullScreen = 1;
  }
  g_args.args[0] = const_cast<char*>(programPath);
  g_args.count = 1;
  for (int i = 1; i < MAX_ENTRY_ARGS; i++) {
    g_args.args[i] = p;
    if (!*p) continue;
    g_args.count++;
    while (*p && *p != ' ') p++;
    if (*p == ' ') {
      *p++ = 0;
      while (*p == ' ') p++;
    }
  }
  return g_args.count;
}

char** GetEntryArgs(int* count) {
  *count = g_args.count;
  return g_args.args;
}

int CreateMainWindow() {
  int width = GetScreenWidth();
  int height = GetScreenHeight();
  int bits = GetScreenBits();
  int window = HostCreateWindow(WINDOW_TITLE, Entry.FullScreen, width, height);
  if (!window) return 0;
  Entry.MainWindow = window;
  HostSetFocus();
  if (!InitDirectDraw(width, height, bits, 0)) {
    HostDestroyWindow();
    Entry.MainWindow = 0;
    return 0;
  }
  Entry.WindowActive = 1;
  if (Options.sound != 0) {
    // Without sound devices the game runs silent.
    OpenCdAudio();
    if (InitDirectSound()) InitMixer();
  }
  return 1;
}

void OnIdle() {
  if (!Entry.WindowActive) {
    HostWaitMessage();
    return;
  }
  if (IsFilmPlaying()) {
    RunFilmTick();
    return;
  }
  // Scripted input of the coming frame arrives as messages before the frame runs.
  if (HostBeginFrame(Entry.FrameCount + 1) > 0) return;
  Entry.FrameCount++;
  int result = FrameTick();
  if (result == FRAME_QUIT) {
    HostPostClose();
    return;
  }
  if (result == FRAME_DONE && !IsFilmPlaying()) PresentFrame();
  Entry.CursorHidden = 1;
  if (HostGetCursorShape() != HC_NONE) HostSetCursorShape(HC_NONE);
  int limit = HostGetFrameLimit();
  if (limit > 0 && Entry.FrameCount == limit) HostPostClose();
}

void RunMessageLoop() {
  for (;;) {
    HostMessage m;
    if (HostPeekMessage(&m, 1)) {
      if (m.type == HM_QUIT) break;
      MainWindowProc(m);
    } else {
      OnIdle();
    }
  }
}

int PumpMessage() {
  HostMessage m;
  if (!HostPeekMessage(&m, 1)) return 0;
  if (m.type == HM_QUIT) {
    // The interpreter does not look at the result: the loop must still see the quit.
    HostPostQuit(m.code);
    return 1;
  }
  MainWindowProc(m);
  return 0;
}

void CloseDevices() {
  EndFilm(1);
  CloseDirectDraw(0);
  CloseDirectSound();
  CloseCdAudio();
}

void ShowExitReport(int abnormal) {
  if (abnormal) Log(LOG_ALWAYS, "\nAbnormal termination!\n");
  char line[LAST_LOG_LINE_SIZE];
  std::snprintf(line, sizeof line, "%s", GetLastLogLine());
  ClearLogHandle();
  if (line[0] == 0 || std::strcmp(line, "\n") == 0 || std::strcmp(line, NORMAL_SHUTDOWN) == 0)
    return;
  HostHideWindow();
  HostMessageBox("QIRN", line);
}

void FatalExit(int code) {
  ShowExitReport(0);
  HostStop();
  std::exit(code);
}

void LogStartBanner(int first) {
  if (first != 1) return;
  ClearErrorRing();
  Log(LOG_ALWAYS, "\n\nQIRN version 2.299 ( made %s %s )  started\ndemo\n", __DATE__, __TIME__);
}
