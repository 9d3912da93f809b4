// Do-nothing builtins: the film builtins.
#include "builtins/pending.h"

void CmdPlayFilm(Process*, const char*, const char*, const char*) {}
void CmdStopFilm() {}
