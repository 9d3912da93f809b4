// Log lines, recoverable errors (the error ring) and the fatal exit.
#pragma once
#include <cstdio>

enum LogLevel {
  LOG_ALWAYS = 0,
  LOG_FATAL = 1,
  LOG_ERROR = 2,
  LOG_WARNING = 3,
  LOG_INFO = 4,
  LOG_DEBUG = 5,
};

constexpr int ERROR_RING_SIZE = 10;
constexpr int ERROR_LINE_SIZE = 1000;
constexpr int ERROR_LINE_FRAMES = 500;
constexpr int LAST_LOG_LINE_SIZE = 4096;

void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
const char* GetLastLogLine();
void ClearLogHandle();
// Opens a log stream (the host setting QIRN_LOG); nothing else opens one.
bool OpenLogFile(const char* path);
FILE* GetLogHandle();

void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ClearErrorRing();
int GetErrorRingIndex();
const char* GetErrorLine(int i);  // nullptr outside 0..9
void FlushFileToDisk(FILE* stream);

[[noreturn]] void Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sets the x87 unit to extended precision (SetFpuPrecision64) and describes its control word;
// without an x87 unit it only says so.
void DescribeFpuControlWord(char* buffer, int size);
// Logs the C library's heap figures at level 4 (an auxiliary diagnostic; nothing in the engine
// calls it). The heap is not walked or checked, so no "OK" is logged.
void LogHeapStatus();

// Back to the state at program start (for tests).
void ResetDiagnostics();
