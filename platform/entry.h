// Program entry, message loop and idle handler.
#pragma once
#include <cstdint>

struct EntryState {
  int32_t WindowActive = 0;
  int32_t CursorHidden = 0;
  int32_t FullScreen = 1;
  int32_t MainWindow = 0;  // 0 until the main window exists
};
extern EntryState Entry;
void ResetEntryState();

// The program's main: returns the process exit status.
int RunProgram(int argc, char** argv);
int SplitCommandLine(char* commandLine, const char* programPath);
int CreateMainWindow();
void OnIdle();
// Handles at most one waiting message; 1 when it took the quit message.
int PumpMessage();
void CloseDevices();
void ShowExitReport(int abnormal);
[[noreturn]] void FatalExit(int code);
void LogStartBanner(int first);
