/*
 * Formats messages into fixed buffers and passes them to an optional log stream, and keeps recent
 * errors in a ring that can be read line by line. A reported error enters the ring, is logged
 * whole, is then split into one entry per line, and the log is forced to disk. Ring entries expire
 * by being read, not by time. Fatal bypasses the ring: it logs, closes the stream, prints to
 * standard output and exits.
 */
#include "core/diagnostics.h"

#include <malloc.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "core/options.h"
#include "graphics/colour_adjust.h"
#include "platform/entry.h"

namespace {

struct ErrorEntry {
  char text[ERROR_LINE_SIZE];
  // Reads left before GetErrorLine blanks the text.
  int countdown;
};

struct DiagnosticsState {
  FILE* logHandle = nullptr;
  char lastLogLine[LAST_LOG_LINE_SIZE] = {};
  ErrorEntry ring[ERROR_RING_SIZE] = {};
  int newest = 0;
};

DiagnosticsState g_diag;
// The sound thread reports errors too; the ring and the line buffer are updated under this.
std::recursive_mutex g_diagLock;

// Gives each line its own entry, starting at the newest: "a\nb\n" leaves "a" and then "b", with no
// empty entry for the final line feed. A text with more lines than the ring holds overwrites its
// own first lines.
void SplitErrorLines() {
  for (;;) {
    ErrorEntry& e = g_diag.ring[g_diag.newest];
    e.countdown = ERROR_LINE_FRAMES;
    char* lf = std::strchr(e.text, '\n');
    if (!lf) return;
    *lf = 0;
    if (lf[1] == 0) return;
    int next = (g_diag.newest + 1) % ERROR_RING_SIZE;
    ErrorEntry& n = g_diag.ring[next];
    char rest[ERROR_LINE_SIZE];
    std::snprintf(rest, sizeof rest, "%s", lf + 1);
    std::memcpy(n.text, rest, sizeof rest);
    g_diag.newest = next;
  }
}

}  // namespace

// Does nothing without an open stream, so GetLastLogLine returns the last line that was really
// written. No line feed is added; longer text is cut to the buffer.
void Log(int level, const char* format, ...) {
  if (level > Options.loglevel || !g_diag.logHandle) return;
  std::lock_guard<std::recursive_mutex> lock(g_diagLock);
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(g_diag.lastLogLine, sizeof g_diag.lastLogLine, format, ap);
  va_end(ap);
  std::fputs(g_diag.lastLogLine, g_diag.logHandle);
}

const char* GetLastLogLine() { return g_diag.lastLogLine; }

void ClearLogHandle() {
  // The only stream ever set is the one the host setting opened: close it with the switch.
  if (g_diag.logHandle) std::fclose(g_diag.logHandle);
  g_diag.logHandle = nullptr;
}

// Empties an existing file. If opening fails, the current stream stays in use.
bool OpenLogFile(const char* path) {
  FILE* f = std::fopen(path, "w");
  if (!f) return false;
  // Line buffering hands each finished line to the system at once, so little is lost if the
  // process dies.
  std::setvbuf(f, nullptr, _IOLBF, 0);
  g_diag.logHandle = f;
  return true;
}

FILE* GetLogHandle() { return g_diag.logHandle; }

void ReportError(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(g_diagLock);
  g_diag.newest = (g_diag.newest + 1) % ERROR_RING_SIZE;
  ErrorEntry& e = g_diag.ring[g_diag.newest];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(e.text, sizeof e.text, format, ap);
  va_end(ap);
  // Logged before the split, which cuts the text at its first line feed. The "%s" keeps percent
  // signs in the message from being read as formats. Log takes the same lock again, so the mutex
  // has to be recursive.
  Log(LOG_ERROR, "%s", e.text);
  SplitErrorLines();
  if (g_diag.logHandle) FlushFileToDisk(g_diag.logHandle);
}

void ClearErrorRing() {
  std::lock_guard<std::recursive_mutex> lock(g_diagLock);
  for (ErrorEntry& e : g_diag.ring) {
    e.text[0] = 0;
    e.countdown = 0;
  }
  g_diag.newest = 0;
}

int GetErrorRingIndex() { return g_diag.newest; }

// Reading has a side effect: each call uses up one count. A fresh line is returned 500 times, and
// the next call blanks it. The pointer leads into the ring, so a later report can change the text.
const char* GetErrorLine(int i) {
  if (i < 0 || i >= ERROR_RING_SIZE) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(g_diagLock);
  ErrorEntry& e = g_diag.ring[i];
  e.countdown--;
  if (e.countdown < 0) {
    e.countdown = 0;
    e.text[0] = 0;
  }
  return e.text;
}

void FlushFileToDisk(FILE* stream) {
  if (!stream) return;
  std::fflush(stream);
  // fflush only reaches the system; fsync reaches the disk. It works on a duplicate descriptor, so
  // that closing it leaves the stream open.
  int fd = dup(fileno(stream));
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

void Fatal(const char* format, ...) {
  char text[1000];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  Log(LOG_ALWAYS, "%s\n", text);
  // Closed here so that the buffered message is written before the process ends.
  if (g_diag.logHandle) {
    std::fclose(g_diag.logHandle);
    g_diag.logHandle = nullptr;
  }
  std::printf("%s\n", text);
  std::fflush(stdout);
  // A fatal end is a failure: exit status 1.
  FatalExit(1);
}

void DescribeFpuControlWord(char* buffer, int size) {
  if (size <= 0) return;
#if defined(__x86_64__) || defined(__i386__)
  uint16_t cw = 0;
  // Changes the unit's precision as well as filling cw. A word of 0x037F decodes as extended
  // precision (bits 8-9 are 3), round to nearest (bits 10-11 are 0) and masks 3f.
  SetFpuPrecision64(&cw);
  static const char* const kPrecision[4] = {"single(24bit)", "reserved", "double(53bit)", "extended(64bit)"};
  static const char* const kRounding[4] = {"round to nearest (even)", "round down", "round up",
                                           "round toward zero"};
  std::snprintf(buffer, static_cast<size_t>(size),
                "FPU control word is set to: 0x%04x, that means:\nPrecision: %s\nRounding: %s\nException masks: %02x\n",
                cw, kPrecision[(cw >> 8) & 3], kRounding[(cw >> 10) & 3], cw & 0x3F);
#else
  // Without an x87 unit there is no control word to set or describe.
  std::snprintf(buffer, static_cast<size_t>(size), "FPU control word: none on this processor\n");
#endif
}

void LogHeapStatus() {
  // The C library offers no walk of its heap and no check of it on demand: the figures it
  // keeps are reported, and no verdict, since none was obtained.
  const struct mallinfo2 m = mallinfo2();
  Log(LOG_INFO, "Heap status:\n");
  Log(LOG_INFO, "  heap %zu bytes: %zu in use, %zu free in %zu blocks\n", m.arena, m.uordblks, m.fordblks,
      m.ordblks);
  Log(LOG_INFO, "  mapped %zu bytes in %zu blocks\n", m.hblkhd, m.hblks);
  Log(LOG_INFO, "  the blocks were not checked\n");
}

void ResetDiagnostics() {
  std::lock_guard<std::recursive_mutex> lock(g_diagLock);
  // Closed first, because the assignment below overwrites the only handle to the stream.
  if (g_diag.logHandle) std::fclose(g_diag.logHandle);
  g_diag = DiagnosticsState{};
}
