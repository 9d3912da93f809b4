// Object lifetime and screen switching: loading an object's code and running its
// declarations, adding, reviving, cloning and removing objects, and changing screens.
#pragma once
#include <cstdint>

struct Screen;
struct ScreenObject;

enum ScreenLoadMode : int32_t {
  SCREEN_LOAD_NORMAL = 0,
  SCREEN_LOAD_SUBSCREEN = 1,
  SCREEN_LOAD_PREVIOUS = 2,
};

struct ScreenSwitchState {
  int32_t PendingLoadMode = SCREEN_LOAD_NORMAL;
};
extern ScreenSwitchState ScreenSwitch;
// Back to the state at program start (for tests).
void ResetScreenSwitch();

// 1 when the objects database holds a screen (kind 0) or an object (kind 1) of that name.
int IsScreenRecord(const char* name);
int IsObjectRecord(const char* name);

// Loads the object's code from the record of that name and runs its declarations; 1 or -1.
int LoadObjectCode(ScreenObject* object, const char* recordName, int32_t runBody);
// Adds the named object to the screen or revives it, and raises its reference count by the
// increment; the object, or nullptr.
ScreenObject* AddObject(const char* name, Screen* screen, int32_t runBody, int32_t increment);
// A new object of that name, also when the screen already has one (an item taken from a
// stack of the inventory, beside the stack's own object); reference count 1.
ScreenObject* AddAnotherObject(const char* name, Screen* screen, int32_t runBody);
// The same for an object called `name` whose code is the record `base`.
ScreenObject* AddClone(const char* name, Screen* screen, int32_t runBody, int32_t increment, const char* base);
// The number after the last dot of the name (0 when none).
int32_t ParseCloneNumber(const char* name);
// -1 when the screen holds no object of that name; otherwise as RemoveObject.
int RemoveObjectByName(ScreenObject* caller, const char* name, Screen* screen);
// Lowers the reference count and removes the object at 0; 1, or 0 when it was already removed.
int RemoveObject(ScreenObject* caller, ScreenObject* object, Screen* screen);
// Loads the object's code again without its body and keeps its reference count.
void ReloadObject(ScreenObject* object, Screen* screen);

// Frees every process made on this screen (the screen is being freed, whoever frees it).
void FreeProcessesOfScreen(const Screen* screen);

// Screen changes; the frame carries them out.
void RequestScreen(const char* name);  // a normal change
void RequestSubScreen(const char* name);
void RequestPreviousScreen();
void ReturnToPreviousScreen();
// Leaves the current screen and builds the named one; 1, or -1 when its code cannot be
// loaded (the frame loop then goes on without a current screen).
int LoadScreen(const char* name, int writePatch);
