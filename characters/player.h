// The player character as the rest of the engine sees it: the frame loop, screen changes,
// patches, savegames, hit tests and user actions call these.
#pragma once
#include <cstdint>

#include "characters/character.h"
#include "script/process.h"

struct Character;
struct Region;
struct Screen;
struct ScreenObject;
struct SceneItem;

Character* GetPlayerCharacter();
void ClearCharacter();
// Frees everything the character subsystem holds and leaves it as at program start.
void ResetCharacterState();
int LoadCharacter(const char* fileName);  // 0 success, 1 failure
void FreeCharacterAnimations();
void EnableCharacterTool();
void CharacterTick(Character* character);
void CheckTrap(Character* character, Screen* screen);
void AutoScrollView(Character* character);
// The character tool's frame step (debug option).
void RunCharacterTool();

// Takes the character's scene item (and the character tool's walk region) off a screen that
// is freed.
void DetachCharacterFromScreen(Screen* screen);
// A screen's new walk region while the character tool's rectangle lies on that screen: the tool
// keeps it for its end. 1 when it did (the caller frees nothing then).
int KeepWalkRegionForTool(Screen* screen, Region* region);
// The character's foot point in scene coordinates.
void GetCharacterFootPoint(int* x, int* y);
// The character forgets the process that waits for it, when it is that one.
void ForgetCharacterWaiter(const Process* process);

// The player character as screen changes and patches see it.
int GetCharacterReferenceCount();  // 1 when the character stands on the screen
int GetCharacterDirection();
int CharacterHasSceneItem();
void StopMoving(int force);
void RemoveCharacterFromScreen();
void ReleaseCharacter();
void AcquireCharacter();  // on the current screen
void AcquireCharacter(Screen* screen);  // on a screen being built, not yet current
void AddCharacterToScreen(Screen* screen);
void SetCharacterPosition(int x, int y, int direction);

// The character's own screen object and the scene item it is drawn with.
ScreenObject* GetCharacterObject(Character* character);
SceneItem* GetCharacterSceneItem(Character* character);
int GetCharacterMoveState(const Character* character);
void SetMoveState(Character* character, int state, const char* label);
// The process that waits for the character's walk (none: index -1).
ProcessHandle GetCharacterWaiter(const Character* character);
void SetCharacterWaiter(Character* character, ProcessHandle process);
// 1 when a new user action may go ahead, 0 when a leave under way must finish.
int TryStopLeaving(Character* character);
void MoveCharacter(Character* character, int x, int y, int drawOnly, int finalDirection, int userMove, int mode);

// The player character's savegame state: the bound object's name, the character's name and
// script name, foot point, direction, reference count and enabled flag.
struct CharacterSaveState {
  char objectName[32];
  char name[32];
  char scriptName[32];
  int16_t footX;
  int16_t footY;
  int16_t direction;
  int16_t referenceCount;
  int16_t enabled;
};
// Fills the state of the player character (all zero when there is none).
void GetCharacterSaveState(CharacterSaveState* state);
// A loaded game sets the character's enabled flag and reference count.
void SetCharacterPresence(int enabled, int referenceCount);
