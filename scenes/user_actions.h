// User actions: a click, double click or key of the player turned into the start of one
// handler of the object under the pointer, or into a walk of the player character.
#pragma once

struct ScreenObject;
struct Character;

// 1 when a new user action may go ahead; an earlier user action the character walks for
// is freed. newProcessIndex is -1 when the action started no process.
int CheckUnstoppableLeave(int newProcessIndex, Character* character);

// 1 when the action was handled or the click swallowed, 0 when it did not apply.
int DoInfoAction(ScreenObject* hovered, int x, int y);
int DoUseAction(ScreenObject* hovered, int x, int y);
int DoThrowAction(int x, int y);
int DoMoveAction(ScreenObject* hovered, Character* character, int x, int y);
int DoDoubleInfoAction(ScreenObject* hovered, int x, int y);
int DoDoubleUseAction(ScreenObject* hovered, int x, int y);
int DoDoubleMoveAction(ScreenObject* hovered, int x, int y);
void DoKeyAction(int x, int y, int key);
