// Do-nothing builtins: the film builtins and the path finder's grid test.
#include "builtins/pending.h"

void CmdPlayFilm(Process*, const char*, const char*, const char*) {}
void CmdStopFilm() {}
void CmdWalkGridTest(Process*) {}
