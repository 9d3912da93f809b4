// Input bindings: the nodes that turn button releases and a few keys into input events,
// and the configuration keywords that choose what each button does.
#pragma once
#include <cstdint>

#include "core/input.h"

// The events each button posts for a single and a double click.
struct UserBindingState {
  uint32_t leftClick = EV_INFO;
  uint32_t rightClick = EV_USE;
  uint32_t centreClick = EV_MOVE;
  uint32_t leftDouble = EV_DOUBLE_INFO;
  uint32_t rightDouble = EV_DOUBLE_USE;
  uint32_t centreDouble = EV_DOUBLE_MOVE;
  int32_t moveaction = EV_INFO;  // the click that walks when it finds nothing: EV_INFO or EV_USE
};
extern UserBindingState UserBindings;
void ResetUserBindings();

// Hangs the nine binding nodes on the input roots, registers the binding keywords and binds
// the load and save keys to F3 and F2.
void RegisterUserBindings();
int GetMoveActionSetting();
