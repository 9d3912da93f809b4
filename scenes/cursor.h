// The engine's own mouse cursor: a scene item of the screen at depth -10 showing the default
// picture, the hovered object's cursor image, or the object held on the cursor.
#pragma once
#include <cstdint>

#include "scenes/screen.h"

enum CursorMode : int32_t {
  CM_NONE = 0,
  CM_DEFAULT = 1,
  CM_PICTURE = 2,
  CM_ANIMATION = 3,
  CM_HELD_PICTURE = 4,
  CM_HELD_ANIMATION = 5,
};

constexpr int CURSOR_FILE_NAME_LEN = 32;

struct AnimItemRef {
  AnimItem* item = nullptr;
  uint32_t generation = 0;
};

struct CursorState {
  ScreenObject object{};  // OT_CURSOR; its name is the name of the cursor now shown
  Picture defaultPicture{};  // owned, display depth, cropped
  char defaultName[CURSOR_FILE_NAME_LEN] = {};
  int32_t mode = CM_NONE;
  ScreenObject* held = nullptr;  // cleared when the object is freed
  // The screen the cursor's items (and the held object) are on, by generation.
  uint32_t screenGeneration = 0;
  SceneItemRef item;  // "defmouse" / "mouse pic"
  AnimItemRef anim;   // the hovered object's cursor animation
  // The hovered object's images now shown: compared, never read (their owner may free them).
  const Picture* shownPicture = nullptr;
  const Animation* shownAnimation = nullptr;
  int32_t hideCount = 0;
  int32_t savedX = 0, savedY = 0;
  int32_t lastX = -1, lastY = -1;
  int32_t flashLevel = -100;
  int32_t flashStep = 10;
};
extern CursorState Cursor;
// Frees the default cursor picture: as at start.
void ResetCursor();

void InitCursorObject();
void FreeDefaultCursorPicture();
void SetDefaultCursor(Screen* screen, const char* fileName);
void ShowDefaultCursor(Screen* screen);
void SetCursorPicture(Screen* screen, Picture* picture, const char* name);
void SetCursorAnimation(Screen* screen, Animation* animation, const char* name);
// Takes the cursor's item off the screen it is on, forgets the held object, CM_NONE.
void RemoveCursorItem(Screen* screen);
// how 1: the object as it is drawn; how 0: its own cursor image.
void HoldObjectOnCursor(Screen* screen, ScreenObject* object, int how);
void UpdateCursorForHover(Screen* screen, ScreenObject* hovered);
// Moves the cursor to the pointer (force: also when the pointer did not move).
void UpdateCursorPosition(int force);
void HideGameCursor(Screen* screen);
void ShowGameCursor(Screen* screen, int restorePointer);

ScreenObject* GetHeldObject();
int IsHeldObject(const ScreenObject* object);
// 1 when the object is the held object or the cursor shows the object's own cursor image.
int CursorShowsObject(const ScreenObject* object);
const char* GetDefaultCursorName();
int IsDefaultCursor();  // no object held and no cursor picture set
int IsGameCursorHidden();
int GetCursorHeight();
int GetCursorMode();
// The object is being freed: the cursor lets go of it.
void ForgetCursorObject(const ScreenObject* object);
