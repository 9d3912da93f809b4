// Input bindings: the nodes that turn button releases and a few keys into input events,
// and the configuration keywords that choose what each button does.
#pragma once
#include <cstdint>

struct UserBindingState {
  uint32_t leftClick = 3;     // EV_INFO
  uint32_t rightClick = 4;    // EV_USE
  uint32_t centreClick = 17;  // EV_MOVE
  uint32_t leftDouble = 11;   // EV_DOUBLE_INFO
  uint32_t rightDouble = 12;  // EV_DOUBLE_USE
  uint32_t centreDouble = 13; // EV_DOUBLE_MOVE
  int32_t moveaction = 3;     // the click that walks when it finds nothing: EV_INFO or EV_USE
};
extern UserBindingState UserBindings;
void ResetUserBindings();

// Hangs the nine binding nodes on the input roots, registers the binding keywords and binds
// the load and save keys to F3 and F2.
void RegisterUserBindings();
int GetMoveActionSetting();
