// The region, patch and screen builtins: region points, trap regions, and objects, texts and
// regions of the current screen at once or of another screen through its patch.
#pragma once
#include <cstdint>

struct Process;
struct ScreenObject;

void CmdSetTrapRegion(ScreenObject* object, const char* name);
void CmdSetObjectTextPatched(const char* object, const char* text);
void CmdSetObjectRegionPatched(const char* object, const char* region);
void CmdSetScreenRegionPatched(Process* process, const char* screen, const char* region);
int32_t CmdAddObjectToScreen(Process* process, const char* screen, const char* object);
void CmdRemoveObjectFromScreen(Process* process, const char* screen, const char* object);
int32_t CmdIsObjectInScreen(Process* process, const char* screen, const char* object);
int32_t CmdGetRegionX(const char* name);
int32_t CmdGetRegionY(const char* name);
int32_t CmdIsCurrentScreen(const char* name);

