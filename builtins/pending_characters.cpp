// Do-nothing builtins: character builtins.
#include "builtins/pending.h"

// Lets the character commands be called with no result: the parameters have no names because no
// body reads them, so null names are harmless and nothing is remembered between calls.
void CmdSetCharacterScaleRange(int32_t, int32_t) {}
void CmdLoadCharacter(const char*, const char*, const char*) {}
void CmdUnloadCharacter(const char*) {}
void CmdAssociateCharacter(const char*, const char*) {}
void CmdAnimateCharacter(const char*, int32_t, int32_t, int32_t, int32_t) {}
void CmdHideCharacter(const char*) {}
void CmdShowCharacter(const char*) {}
void CmdDisableCharacter(const char*) {}
void CmdEnableCharacter(const char*) {}
// The process is left untouched, so the call itself does not make a script wait for the walk.
void CmdMoveCharacter(Process*, const char*, const char*, int32_t, int32_t) {}
void CmdLeaveCharacter(Process*, const char*, const char*, int32_t) {}
void CmdSetCharacter(const char*, const char*, int32_t) {}
void CmdSetCharacterDir(const char*, int32_t, Process*) {}
void CmdPointCharacter(Process*, const char*, const char*) {}
// 0 for each name, null included.
int32_t CmdGetCharacterPhase(const char*) { return 0; }
int32_t CmdGetCharacterX(const char*) { return 0; }
int32_t CmdGetCharacterY(const char*) { return 0; }
void CmdStopCharacter(Process*, const char*, int32_t) {}
