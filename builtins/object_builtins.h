// The object, picture and resource builtins: pictures, animations, depth, position, fade,
// hit regions and labels of the current screen's objects, the cursor pictures, the palette,
// the resource list and the screen's picture, fade and region.
#pragma once
#include <cstdint>

struct Process;
struct ScreenObject;

// A null name removes the object's cursor images instead of setting one.
void CmdSetObjectMousePicture(ScreenObject* object, const char* name);
void CmdSetObjectRegion(ScreenObject* object, const char* name);
// Returns -1 when the name is unknown, otherwise 1, which does not promise that the picture
// loaded.
int32_t CmdSetObjectPicture(ScreenObject* object, const char* name);
// Also overwrites the process's cycles, phase variable, loop and speed; a null process is allowed.
int32_t CmdSetObjectAnimation(ScreenObject* object, const char* name, Process* process);
void CmdSetObjectZ(ScreenObject* object, int32_t z);
void CmdMakeBackground(ScreenObject* object);
void CmdSetObjectText(ScreenObject* object, const char* text);
void CmdSetScreenRegion(const char* name);
void CmdRemoveObject(ScreenObject* object, const char* name);
void CmdSetPalette(ScreenObject* object, const char* name);
void CmdReadPalette(ScreenObject* object, const char* name);
void CmdObjTextOff();
void CmdClearScreen();
void CmdObjTextOn();
void CmdSetMousePicture(const char* name);
// A nonzero `silent` leaves the object's picture in the scene and requires that it has one.
void CmdHoldObject(const char* name, int32_t silent);
void CmdResetMouse();
// The position getters return 0 after reporting an object that is unknown or shows nothing.
int32_t CmdGetObjectX(const char* name);
int32_t CmdGetObjectY(const char* name);
int32_t CmdGetObjectScreenX(const char* name);
int32_t CmdGetObjectScreenY(const char* name);
int32_t CmdGetObjectWidth(const char* name);
int32_t CmdGetObjectHeight(const char* name);
// For an object with parallax, x and y are the position before the scroll shift.
void CmdMoveObject(const char* name, int32_t x, int32_t y);
void CmdSetObjectHitOffset(const char* name, int32_t x, int32_t y);
void CmdPickUpSelf(ScreenObject* object);
void CmdGenRegion(Process* process, const char* name);
// Reads the window, or a resource to show instead, from the process's attributes.
void CmdSetPictureWindow(Process* process, const char* name);
// Values above 0 are stored as 1, the rest as 0.
void CmdSetObjectLimitedActive(const char* name, int32_t active);
void CmdRotateObjectPicture(const char* name, int32_t angle);
int32_t CmdLoadResource(const char* name);
void CmdFreeResource(int32_t handle);
// Accepts -500 to 100 inclusive; other values are reported and change nothing.
void CmdSetObjectFade(const char* name, int32_t fade);
void CmdSetScreenFade(int32_t fade);
void CmdHideObject(const char* name);
int32_t CmdSetScreenPicture(ScreenObject* object, const char* name);

