// Key names (PC scan codes 1..83) and the key-binding table: numbered action slots, each
// holding the scan code bound to it (0 unbound).
#pragma once
#include <cstdint>

constexpr int KEY_NAME_COUNT = 83;
constexpr int KEY_NAME_SIZE = 10;
constexpr int KEY_BINDING_SLOTS = 200;

enum KeyBindingSlot {
  KB_QUIT = 1,
  KB_INFO = 2,
  KB_USE = 3,
  KB_MOVE = 4,
  KB_TESTMOVE = 5,
  KB_INVENTORY = 6,
  KB_OPTIONS = 7,
  KB_LOAD = 8,
  KB_SAVE = 9,
  KB_CHARTOOL_FIRST = 11,  // the character tool's keys, 11..24
  KB_CHARTOOL_LAST = 24,
  KB_INVENTORY_EXTRA = 57,
  KB_GRAB = 79,
};

constexpr uint32_t SCAN_ESCAPE = 1;

// Entry i names scan code i + 1.
extern const char KeyNames[KEY_NAME_COUNT][KEY_NAME_SIZE];
extern uint32_t KeyBindings[KEY_BINDING_SLOTS];

// The scan code of the first key name found at the start of `name` (without regard to case,
// ended by a byte that is not a letter or digit), or -1.
int GetKeyCodeByName(const char* name);
// 1 when `name` is a key: the slot takes its scan code; else 0 and the slot is unchanged.
int SetKeyBinding(int slot, const char* name);
// All slots cleared, slot 1 ESCAPE, "debugging" 1: the bindings as at start.
void ResetKeyBindings();
// Registers the configuration keywords "quit", "grab" and "debugging" (once, at start-up).
void RegisterKeyBindingKeywords();
// All slots cleared, nothing registered (for tests).
void ClearKeyBindings();
