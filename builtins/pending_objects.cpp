// Do-nothing builtins: object, picture and resource builtins.
#include "builtins/pending.h"

// Takes the calls that would change objects, pictures, the palette or the mouse and keeps nothing
// of them, so a setter has no influence on what a getter returns later. Objects and names are not
// read and may be null.
void CmdSetObjectMousePicture(ScreenObject*, const char*) {}
void CmdSetObjectRegion(ScreenObject*, const char*) {}
// 1 for each name, so the result does not tell whether such a picture exists.
int32_t CmdSetObjectPicture(ScreenObject*, const char*) { return 1; }
int32_t CmdSetObjectAnimation(ScreenObject*, const char*, Process*) { return 1; }
void CmdSetObjectZ(ScreenObject*, int32_t) {}
void CmdMakeBackground(ScreenObject*) {}
void CmdSetObjectText(ScreenObject*, const char*) {}
void CmdSetScreenRegion(const char*) {}
void CmdRemoveObject(ScreenObject*, const char*) {}
void CmdSetPalette(ScreenObject*, const char*) {}
void CmdReadPalette(ScreenObject*, const char*) {}
void CmdObjTextOff() {}
void CmdClearScreen() {}
void CmdObjTextOn() {}
void CmdSetMousePicture(const char*) {}
void CmdHoldObject(const char*, int32_t) {}
void CmdResetMouse() {}
// The position and size getters answer 0 even after CmdMoveObject.
int32_t CmdGetObjectX(const char*) { return 0; }
int32_t CmdGetObjectY(const char*) { return 0; }
int32_t CmdGetObjectScreenX(const char*) { return 0; }
int32_t CmdGetObjectScreenY(const char*) { return 0; }
int32_t CmdGetObjectWidth(const char*) { return 0; }
int32_t CmdGetObjectHeight(const char*) { return 0; }
void CmdMoveObject(const char*, int32_t, int32_t) {}
void CmdSetObjectHitOffset(const char*, int32_t, int32_t) {}
void CmdPickUpSelf(ScreenObject*) {}
void CmdGenRegion(Process*, const char*) {}
void CmdSetPictureWindow(Process*, const char*) {}
void CmdSetObjectLimitedActive(const char*, int32_t) {}
void CmdRotateObjectPicture(const char*, int32_t) {}
// Each load gives -1, and CmdFreeResource ignores what it gets, so pairs of the two hold no
// memory.
int32_t CmdLoadResource(const char*) { return -1; }
void CmdFreeResource(int32_t) {}
void CmdSetObjectFade(const char*, int32_t) {}
void CmdSetScreenFade(int32_t) {}
void CmdHideObject(const char*) {}
int32_t CmdSetScreenPicture(ScreenObject*, const char*) { return 1; }
