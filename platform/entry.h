// Program entry, message loop and idle handler.
#pragma once
#include <cstdint>

struct EntryState {
  int32_t WindowActive = 0;
  int32_t CursorHidden = 0;
  int32_t FullScreen = 1;
  int32_t MainWindow = 0;  // 0 until the main window exists
  int32_t FrameCount = 0;  // frames the idle handler has run
};
extern EntryState Entry;
void ResetEntryState();

constexpr int MAX_ENTRY_ARGS = 10;
constexpr int COMMAND_LINE_SIZE = 4096;

// The program's main: returns the process exit status (0, or 1 when set-up fails).
int RunProgram(int argc, char** argv);
// Splits the command line in place (a leading lower-case w selects a window) and hands the
// words to the engine core's set-up; returns its result.
int SplitCommandLine(char* commandLine, const char* programPath);
// The split alone: sets FullScreen and the argument array, returns the count of used entries.
int SplitCommandWords(char* commandLine, const char* programPath);
// The argument array of the last split (entry 0 the program's path) and its count.
char** GetEntryArgs(int* count);
int CreateMainWindow();
void OnIdle();
// Runs the message loop until the quit message.
void RunMessageLoop();
// Handles at most one waiting message; 1 when it took the quit message (which stays posted).
int PumpMessage();
void CloseDevices();
void ShowExitReport(int abnormal);
[[noreturn]] void FatalExit(int code);
void LogStartBanner(int first);
