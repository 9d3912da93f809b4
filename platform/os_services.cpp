/*
 * Passes the engine's requests for time, sleep, memory figures, cursor, text and paths on to the
 * host layer, mostly as single calls. The code here adds the conversion of counter values to
 * milliseconds, the subtraction that gives used memory, and a few checks on arguments or on the
 * main window. It keeps no state of its own; the main window is read from Entry.
 */
#include "platform/os_services.h"

#include <cinttypes>
#include <cstring>

#include "core/diagnostics.h"
#include "media/film.h"
#include "platform/entry.h"
#include "platform/host/host.h"

int64_t GetPerfCounter() { return HostGetPerfCounter(); }

int64_t GetPerfFrequency() { return HostGetPerfFrequency(); }

// A frequency of zero or less gives 0 instead of a division by zero. Otherwise the quotient is cut
// towards zero: 25,000,000 counts at 10,000,000 per second give 2500.
int32_t PerfCounterToMs(int64_t counter, int64_t frequency) {
  if (frequency <= 0) return 0;
  __int128 ms = static_cast<__int128>(counter) * 1000 / frequency;
  // Keeps the low 32 bits, so the result wraps: 2,147,483,648 ms, nearly 25 days, comes out as
  // -2,147,483,648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

int32_t GetPerfMs() { return PerfCounterToMs(GetPerfCounter(), GetPerfFrequency()); }

uint32_t GetTicks() { return HostGetTicks(); }

void SleepMs(int ms) { HostSleep(ms); }

void SleepUntilCounter(int64_t counter) { HostSleepUntil(counter); }

void GetSystemFileTime(uint64_t* out) { *out = HostGetFileTime(); }

int64_t GetUsedVirtualMemory() {
  HostMemoryStatus status;
  HostGetMemoryStatus(&status);
  return status.totalVirtual - status.availVirtual;
}

void LogMemoryStatus(const char* title) {
  HostMemoryStatus s;
  HostGetMemoryStatus(&s);
  Log(LOG_ALWAYS, "%s\n", title);
  Log(LOG_ALWAYS, "Used memory %d\n", s.memoryLoad);
  Log(LOG_ALWAYS, "Total physical memory %" PRId64 "\n", s.totalPhys);
  Log(LOG_ALWAYS, "Free physical memory %" PRId64 "\n", s.availPhys);
  Log(LOG_ALWAYS, "Size of page file %" PRId64 "\n", s.totalPageFile);
  Log(LOG_ALWAYS, "Free page file %" PRId64 "\n", s.availPageFile);
  Log(LOG_ALWAYS, "Total virtual memory %12" PRId64 "\n", s.totalVirtual);
  Log(LOG_ALWAYS, "Free virtual memory  %12" PRId64 "\n", s.availVirtual);
  Log(LOG_ALWAYS, "Used virtual memory  %12" PRId64 "\n", s.totalVirtual - s.availVirtual);
  Log(LOG_ALWAYS, "\n");
}

int IsFilmPlaying() { return IsFilmPlayerPlaying(); }

void SetCursorClientPos(int x, int y) {
  // Without a main window the request is dropped.
  if (Entry.MainWindow) HostWarpPointer(x, y);
}

void ShowCursorOn() { HostShowCursor(1); }

void ShowCursorOff() { HostShowCursor(0); }

void DebugTextOut(int x, int y, const char* text, int highlight, int window) {
  // Without a window (the start-up's status texts) the text goes to the screen's top left.
  (void)window;
  if (!text) return;
  HostDrawText(x, y, text, highlight);
}

void DrawMainWindowText(int x, int y, const char* text, int highlight) {
  DebugTextOut(x, y, text, highlight, Entry.MainWindow);
}

int IsCdromPath(const char* path) {
  // The drive's root is the path's first three characters, as in "D:\".
  char root[4] = {};
  // At most three characters are copied, so the fourth byte stays zero and ends the string. A
  // shorter path is padded with zeros; path itself must not be null.
  std::strncpy(root, path, 3);
  return HostIsCdromDrive(root) ? 1 : 0;
}

void GetTempDirectory(char* buffer, int size) { HostGetTempFolder(buffer, size); }
