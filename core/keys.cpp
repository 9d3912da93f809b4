/*
 * Turns key names into PC scan codes and stores them in the binding slots. A configuration line
 * such as quit = F10 reaches BindQuitKey as the text F10, which SetKeyBinding looks up as 68 and
 * puts into slot KB_QUIT. RegisterKeyBindingKeywords must run before the configuration is read, or
 * these lines match no keyword.
 */
#include "core/keys.h"

#include <cstring>

#include "core/keywords.h"
#include "core/options.h"

// The position gives the code, so the order must not change: F1 is entry 58 and has scan code 59.
// A name has at most 9 characters plus the zero.
const char KeyNames[KEY_NAME_COUNT][KEY_NAME_SIZE] = {
    "ESCAPE",    "1",         "2",        "3",        "4",       "5",      "6",        "7",
    "8",         "9",         "0",        "MINUS",    "EQUAL",   "BKSPACE", "TAB",     "Q",
    "W",         "E",         "R",        "T",        "Y",       "U",      "I",        "O",
    "P",         "BRACKETL",  "BRACKETR", "ENTER",    "CTRL",    "A",      "S",        "D",
    "F",         "G",         "H",        "J",        "K",       "L",      "SEMICOLON", "APOSTROPH",
    "TILDA",     "SHIFT_L",   "BACKSLASH", "Z",       "X",       "C",      "V",        "B",
    "N",         "M",         "COMMA",    "POINT",    "SLASH",   "SHIFT_R", "PRINTSCN", "ALT",
    "SPACE",     "CAPSLOCK",  "F1",       "F2",       "F3",      "F4",     "F5",       "F6",
    "F7",        "F8",        "F9",       "F10",      "NUMLOCK", "SCROLL", "HOME",     "UP",
    "PGUP",      "GREYMINUS", "LEFT",     "NUM_5",    "RIGHT",   "GREYPLUS", "END",    "DOWN",
    "PGDN",      "INSERT",    "DELETE",
};

uint32_t KeyBindings[KEY_BINDING_SLOTS];

namespace {

int32_t BindQuitKey(const char* value) { return SetKeyBinding(KB_QUIT, value); }
int32_t BindGrabKey(const char* value) { return SetKeyBinding(KB_GRAB, value); }

int32_t SetDebugging(const char* value) {
  int32_t v;
  // Text without a number keeps the old setting and is still accepted, so the line is not
  // reported.
  if (ScanIntValue(value, &v)) Options.debugging = v;
  return 1;
}

}  // namespace

int GetKeyCodeByName(const char* name) {
  // MatchKeyword wants the name to end there, so F10 is not taken for F1 although F1 comes first.
  for (int i = 0; i < KEY_NAME_COUNT; ++i)
    if (MatchKeyword(name, KeyNames[i])) return i + 1;
  return -1;
}

int SetKeyBinding(int slot, const char* name) {
  int code = GetKeyCodeByName(name);
  if (code < 1) return 0;
  KeyBindings[slot] = static_cast<uint32_t>(code);
  return 1;
}

void ClearKeyBindings() { std::memset(KeyBindings, 0, sizeof KeyBindings); }

void ResetKeyBindings() {
  ClearKeyBindings();
  KeyBindings[KB_QUIT] = SCAN_ESCAPE;
  Options.debugging = 1;
}

void RegisterKeyBindingKeywords() {
  AddKeyword("quit", BindQuitKey);
  AddKeyword("grab", BindGrabKey);
  AddKeyword("debugging", SetDebugging);
}
