// The operating-system services the engine uses (the seam to the host layer).
#pragma once
#include <cstdint>

int64_t GetPerfCounter();
int64_t GetPerfFrequency();
int32_t GetPerfMs();
uint32_t GetTicks();
void SleepMs(int ms);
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
void GetTempDirectory(char* buffer, int size);
