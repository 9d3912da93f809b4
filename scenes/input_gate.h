// The input gate (user counters, limited mode) and the quit request.
#pragma once
#include <cstdint>

struct InputGateState {
  int32_t user_enabled = 1;
  int32_t sysuser_enabled = 1;
  int32_t LimitedMode = 0;
  int32_t QuitRequested = 0;
};
extern InputGateState InputGate;
void ResetInputGate();

int IsUserEnabled();
int CanUserActNow();
// The second check of a user action, when its process first runs.
int CanStartUserAction();
// The engine's own counter, lowered while a curtain runs or a slot name is edited.
void DisableSystemUser();
void EnableSystemUser();
void RaiseQuitRequest();
// The first decision of every frame: 0 when the program is to end, 1 otherwise.
int CheckEndFlag();
