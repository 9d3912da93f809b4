// Do-nothing builtins: input and mouse-area builtins.
#include "builtins/pending.h"

void CmdDisableUser() {}
void CmdEnableUser() {}
int32_t CmdMouseArea(Process*, const char*, const char*, const char*) { return -1; }
int32_t CmdIsUserFree() { return 0; }
