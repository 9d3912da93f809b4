// The character builtins: load, place, walk, turn, stop, hide and query the player character.
#pragma once
#include <cstdint>

struct Process;

void CmdSetCharacterScaleRange(int32_t nearScale, int32_t farScale);
void CmdLoadCharacter(const char* name, const char* file, const char* object);
void CmdUnloadCharacter(const char* name);
void CmdAssociateCharacter(const char* name, const char* object);
void CmdAnimateCharacter(const char* name, int32_t animation, int32_t speed, int32_t x, int32_t y);
void CmdHideCharacter(const char* name);
void CmdShowCharacter(const char* name);
void CmdDisableCharacter(const char* name);
void CmdEnableCharacter(const char* name);
// userWalk: 1 for the walk opcode that counts as the player's, 0 for the other.
void CmdMoveCharacter(Process* process, const char* name, const char* target, int32_t direction, int32_t userWalk);
void CmdLeaveCharacter(Process* process, const char* name, const char* target, int32_t mode);
void CmdSetCharacter(const char* name, const char* target, int32_t direction);
void CmdSetCharacterDir(const char* name, int32_t direction, Process* process);
void CmdPointCharacter(Process* process, const char* name, const char* target);
int32_t CmdGetCharacterPhase(const char* name);
int32_t CmdGetCharacterX(const char* name);
int32_t CmdGetCharacterY(const char* name);
void CmdStopCharacter(Process* process, const char* name, int32_t direction);
