// The operating-system services the engine uses (the seam to the host layer).
#pragma once
#include <cstdint>

int64_t GetPerfCounter();
int64_t GetPerfFrequency();
int32_t GetPerfMs();
// counter x 1000 / frequency, formed without overflow and truncated to 32 bits.
int32_t PerfCounterToMs(int64_t counter, int64_t frequency);
uint32_t GetTicks();
void SleepMs(int ms);
// Returns once GetPerfCounter has reached the value: an absolute deadline, so that the time
// spent before the call is not slept again.
void SleepUntilCounter(int64_t counter);
void GetSystemFileTime(uint64_t* out);
int64_t GetUsedVirtualMemory();
void LogMemoryStatus(const char* title);
int IsFilmPlaying();
void SetCursorClientPos(int x, int y);
void ShowCursorOn();
void ShowCursorOff();
void DebugTextOut(int x, int y, const char* text, int highlight, int window);
void DrawMainWindowText(int x, int y, const char* text, int highlight);
int IsCdromPath(const char* path);
// The temporary folder, ending with "/".
void GetTempDirectory(char* buffer, int size);
