// Placeholders until the program entry is built.
#include <cstdlib>

#include "platform/entry.h"

int RunProgram(int, char**) { return 0; }
void FatalExit(int code) { std::exit(code); }

#include "platform/os_services.h"

void DrawMainWindowText(int, int, const char*, int) {}

EntryState Entry;
void ResetEntryState() { Entry = EntryState{}; }
