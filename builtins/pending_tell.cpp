// Do-nothing builtins: telling texts and choices.
#include "builtins/pending.h"

int32_t CmdTell(Process*, const char*, const char*, int32_t, int32_t, const char*) { return -1; }
void CmdMarkNpcTell() {}
void CmdSetNpcTalkVar(int32_t) {}
void CmdSetCharTalkVars(int32_t, int32_t) {}
