/*
 * Turns mouse buttons and three keys into posted input events, and lets configuration keywords
 * choose which events and which keys. RegisterUserBindings hangs one handler node per table row on
 * an input root and registers the keyword setters. The setters write UserBindings or a key slot,
 * and the tests and actions read those values when input arrives, so a changed setting works
 * without registering again.
 */
#include "scenes/bindings.h"

#include "core/input.h"
#include "core/keys.h"
#include "core/keywords.h"
#include "scenes/input_gate.h"

UserBindingState UserBindings;

void ResetUserBindings() { UserBindings = UserBindingState{}; }

int GetMoveActionSetting() { return UserBindings.moveaction; }

namespace {

// The test of the button nodes: the root a node hangs on already selects the button, so nothing is
// left to check.
int32_t Always() { return 1; }

// The pointer position is read when the action runs, so the event carries the place the pointer
// has at that moment.
int32_t PostAtPointer(uint32_t code) {
  PostEvent(code, Input.MouseX, Input.MouseY, 0);
  return 1;
}
int32_t PostLeft() { return PostAtPointer(UserBindings.leftClick); }
int32_t PostRight() { return PostAtPointer(UserBindings.rightClick); }
int32_t PostCentre() { return PostAtPointer(UserBindings.centreClick); }
int32_t PostLeftDouble() { return PostAtPointer(UserBindings.leftDouble); }
int32_t PostRightDouble() { return PostAtPointer(UserBindings.rightDouble); }
int32_t PostCentreDouble() { return PostAtPointer(UserBindings.centreDouble); }

// An unbound slot (0) never matches, not even a key that translated to no scan code.
int32_t IsBoundKey(int slot) {
  // IsUserEnabled is asked last, so only for a key that matches its slot; while it says no, the
  // key posts nothing.
  return KeyBindings[slot] != 0 && Input.LastScanCode == KeyBindings[slot] && IsUserEnabled();
}
int32_t IsLoadKey() { return IsBoundKey(KB_LOAD); }
int32_t IsSaveKey() { return IsBoundKey(KB_SAVE); }
int32_t IsOptionsKey() { return IsBoundKey(KB_OPTIONS); }
int32_t PostLoad() {
  PostEvent(EV_LOAD_SCREEN, 0, 0, 0);
  return 1;
}
int32_t PostSave() {
  PostEvent(EV_SAVE_SCREEN, 0, 0, 0);
  return 1;
}
int32_t PostOptions() {
  PostEvent(EV_OPTIONS, 0, 0, 0);
  return 1;
}

// The root is held as a number and looked up at registration, which lets the table be constant.
struct NodeSpec {
  int root;
  int32_t (*test)();
  int32_t (*action)();
};
// Load, save, options in this order, so that the keyboard root (newest first) tries
// options, save, load.
const NodeSpec kNodes[] = {
    {ROOT_LEFT, Always, PostLeft},
    {ROOT_RIGHT, Always, PostRight},
    {ROOT_MIDDLE, Always, PostCentre},
    {ROOT_LEFT_DOUBLE, Always, PostLeftDouble},
    {ROOT_RIGHT_DOUBLE, Always, PostRightDouble},
    {ROOT_MIDDLE_DOUBLE, Always, PostCentreDouble},
    {ROOT_KEYBOARD, IsLoadKey, PostLoad},
    {ROOT_KEYBOARD, IsSaveKey, PostSave},
    {ROOT_KEYBOARD, IsOptionsKey, PostOptions},
};
constexpr int kNodeCount = sizeof kNodes / sizeof kNodes[0];
// The roots are handed the addresses of these nodes, so they live at file scope and outlast
// RegisterUserBindings.
HandlerNode g_nodes[kNodeCount];

// The pair of events a button posts, chosen by the value's first character (upper case only).
int32_t SetButton(const char* value, uint32_t* single, uint32_t* dbl) {
  // "Use" gives EV_USE and EV_DOUBLE_USE; "use" matches no case and leaves both events as they
  // were.
  switch (value[0]) {
    case 'I': *single = EV_INFO; *dbl = EV_DOUBLE_INFO; break;
    case 'U': *single = EV_USE; *dbl = EV_DOUBLE_USE; break;
    case 'M': *single = EV_MOVE; *dbl = EV_DOUBLE_MOVE; break;
    default: break;
  }
  // Also 1 for a value that matched no case, so the caller can't tell an ignored value from an
  // accepted one.
  return 1;
}

// The key setters give SetKeyBinding the one-argument form a keyword needs, each with its slot
// fixed, and pass its result on.
int32_t SetUseKey(const char* v) { return SetKeyBinding(KB_USE, v); }
int32_t SetInfoKey(const char* v) { return SetKeyBinding(KB_INFO, v); }
int32_t SetMoveKey(const char* v) { return SetKeyBinding(KB_MOVE, v); }
int32_t SetTestMoveKey(const char* v) { return SetKeyBinding(KB_TESTMOVE, v); }
int32_t SetLoadKey(const char* v) { return SetKeyBinding(KB_LOAD, v); }
int32_t SetSaveKey(const char* v) { return SetKeyBinding(KB_SAVE, v); }
int32_t SetOptionsKey(const char* v) { return SetKeyBinding(KB_OPTIONS, v); }
int32_t SetInventoryKey(const char* v) { return SetKeyBinding(KB_INVENTORY, v); }
int32_t SetRightButton(const char* v) { return SetButton(v, &UserBindings.rightClick, &UserBindings.rightDouble); }
int32_t SetLeftButton(const char* v) { return SetButton(v, &UserBindings.leftClick, &UserBindings.leftDouble); }
int32_t SetCentreButton(const char* v) {
  return SetButton(v, &UserBindings.centreClick, &UserBindings.centreDouble);
}
int32_t SetMoveAction(const char* v) {
  // Any other first letter, M included, keeps the present setting.
  if (v[0] == 'I') UserBindings.moveaction = EV_INFO;
  else if (v[0] == 'U') UserBindings.moveaction = EV_USE;
  return 1;
}

}  // namespace

void RegisterUserBindings() {
  for (int i = 0; i < kNodeCount; ++i) {
    g_nodes[i] = HandlerNode{kNodes[i].test, kNodes[i].action, nullptr, nullptr};
    AddInputHandler(&g_nodes[i], GetInputRoot(kNodes[i].root));
  }
  AddKeyword("use_key", SetUseKey);
  AddKeyword("info_key", SetInfoKey);
  AddKeyword("move_key", SetMoveKey);
  AddKeyword("testmove_key", SetTestMoveKey);
  AddKeyword("load_key", SetLoadKey);
  AddKeyword("save_key", SetSaveKey);
  AddKeyword("options_key", SetOptionsKey);
  AddKeyword("inventory_key", SetInventoryKey);
  AddKeyword("rightbutton", SetRightButton);
  AddKeyword("leftbutton", SetLeftButton);
  AddKeyword("centerbutton", SetCentreButton);
  AddKeyword("moveaction", SetMoveAction);
  // These defaults are written on each call, so configured keys have to be read afterwards or they
  // are overwritten. The options slot gets no default here.
  SetKeyBinding(KB_LOAD, "F3");
  SetKeyBinding(KB_SAVE, "F2");
}
