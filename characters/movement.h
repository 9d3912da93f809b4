// The movement state machine: walks, leaves, stops and turns of the player character, the
// per-frame update, and the script process that waits for them.
#pragma once
#include "characters/character.h"

constexpr int MOVE_WALK = 0;
constexpr int MOVE_LEAVE = 1;
constexpr int MOVE_SHORT_LEAVE = 2;
constexpr int LEAVE_EDGE_DISTANCE = 50;
constexpr int LEAVE_CURTAIN_FRAMES = 20;
constexpr int OUT_OF_REGION_RING_RADIUS = 8;

void MoveCharacter(Character* character, int x, int y, int drawOnly, int finalDirection, int userMove, int mode);
void LeaveScreenTo(Character* character, int x, int y, int kind);
void StopCharacter(Character* character, int direction);
void StopMoving(Character* character, int force);
int TryStopLeaving(Character* character);
void CharacterTick(Character* character);
void SetCharacterPosition(Character* character, int x, int y, int direction);
void TurnCharacterTowards(Character* character, int x, int y);
void StartWaySegment(Character* character);
void TurnStep(Character* character);
void SetMoveState(Character* character, int state, const char* label);
// An 8-direction character faces even directions only: an odd one is lowered.
int NormalizeDirection(const Character* character, int direction);

// The waiting process: woken when the operation ends (handed to a running curtain after a
// leave when toCurtain), released on a stop (a user action's process is freed, another one
// woken); either way the character forgets it.
void WakeCharacterWaiter(Character* character, int toCurtain);
void ReleaseCharacterWaiter(Character* character);
// A builtin makes the process wait: the one it replaces is woken first.
void TakeCharacterWaiter(Character* character, Process* process);
// 1 while the character is walking or has a walk queued.
int IsCharacterMoving(const Character* character);
