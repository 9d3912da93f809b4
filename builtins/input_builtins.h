// Builtins of the input gate and the mouse areas.
#pragma once
#include <cstdint>

struct Process;

void CmdDisableUser();
void CmdEnableUser();
// 1 when a user action could start now and nothing is held on the cursor.
int32_t CmdIsUserFree();
// The new area's id, or -1 on any failure.
int32_t CmdMouseArea(Process* process, const char* region, const char* openObject, const char* closeObject);
