// Key names, the US layout's characters, SDL scancodes as PC set-1 scan codes, Windows-1250.
#include <SDL.h>

#include <cstring>
#include <strings.h>

#include "platform/host/host_internal.h"

namespace {

// The engine's key names by scan code (1..83), then F11 and F12.
const char* const KEY_NAMES[84] = {
    "",         "ESCAPE",    "1",         "2",        "3",        "4",        "5",
    "6",        "7",         "8",         "9",        "0",        "MINUS",    "EQUAL",
    "BKSPACE",  "TAB",       "Q",         "W",        "E",        "R",        "T",
    "Y",        "U",         "I",         "O",        "P",        "BRACKETL", "BRACKETR",
    "ENTER",    "CTRL",      "A",         "S",        "D",        "F",        "G",
    "H",        "J",         "K",         "L",        "SEMICOLON", "APOSTROPH", "TILDA",
    "SHIFT_L",  "BACKSLASH", "Z",         "X",        "C",        "V",        "B",
    "N",        "M",         "COMMA",     "POINT",    "SLASH",    "SHIFT_R",  "PRINTSCN",
    "ALT",      "SPACE",     "CAPSLOCK",  "F1",       "F2",       "F3",       "F4",
    "F5",       "F6",        "F7",        "F8",       "F9",       "F10",      "NUMLOCK",
    "SCROLL",   "HOME",      "UP",        "PGUP",     "GREYMINUS", "LEFT",    "NUM_5",
    "RIGHT",    "GREYPLUS",  "END",       "DOWN",     "PGDN",     "INSERT",   "DELETE",
};

// The US layout's characters by scan code, unshifted and shifted (0 for none).
const char US_PLAIN[58] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};
// Indexed by scan code just as US_PLAIN, so both tables must keep the same 58 entries in the same
// order: code 9 is '8' plain and '*' shifted. Keys that Shift does not alter (Escape, Backspace,
// Tab, Enter, the keypad '*', Space) repeat their character here.
const char US_SHIFT[58] = {
    0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   9,
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S',
    'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
    'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};

// Windows-1250 bytes 0x80..0xFF as Unicode code points (0 where the code page has none).
const uint16_t CP1250[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160,
    0x2039, 0x015A, 0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0,
    0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6,
    0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1,
    0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A,
    0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2,
    0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED,
    0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159,
    0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

}  // namespace

// The name is compared without regard to case and needs no terminating zero, since length bounds
// every comparison. An empty name matches nothing and gives 0.
int FindScanCodeByName(const char* name, int length) {
  // F11 and F12 do not follow F10 in the code set: their codes 87 and 88 lie past the end of
  // KEY_NAMES, so they are matched apart.
  if (length == 3 && strncasecmp(name, "F11", 3) == 0) return 87;
  if (length == 3 && strncasecmp(name, "F12", 3) == 0) return 88;
  for (int code = 1; code <= 83; code++) {
    // The lengths must agree first, because strncasecmp alone would accept a prefix: "E" would
    // stop at "ESCAPE" (code 1) before it reached its own key, code 18.
    if (static_cast<int>(std::strlen(KEY_NAMES[code])) == length &&
        strncasecmp(name, KEY_NAMES[code], length) == 0)
      return code;
  }
  return 0;
}

int GetUsCharacter(int scanCode, int shift) {
  // Code 86 lies beyond the 58 table entries, so it has to be answered before the range check
  // below turns it into 0.
  if (scanCode == SCAN_102ND) return shift ? '|' : '\\';  // as on a US keyboard with 102 keys
  if (scanCode < 0 || scanCode >= 58) return 0;
  return static_cast<unsigned char>(shift ? US_SHIFT[scanCode] : US_PLAIN[scanCode]);
}

// The reverse of GetUsCharacter, searched from the lowest code up, so a character found on two
// keys gives the first: '*' is Shift with code 9, not the keypad's 55, and '\\' is 43, not the
// 102nd key. The character must not be 0, which would match the blank entry of code 29;
// TranslateText skips 0 before it calls.
int FindScanCodeForCharacter(int character, int* shift) {
  for (int code = 1; code < 58; code++) {
    // The plain table is tried first, so a character that a key gives both ways, such as Space,
    // reports no shift.
    if (static_cast<unsigned char>(US_PLAIN[code]) == character) {
      *shift = 0;
      return code;
    }
    if (static_cast<unsigned char>(US_SHIFT[code]) == character) {
      *shift = 1;
      return code;
    }
  }
  *shift = 0;
  // Letters outside ASCII end here, as neither table holds them; TranslateText then queues the
  // character with scan code 0 unless a dead key left its own code.
  return 0;
}

int UnicodeToWindows1250(uint32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  // The position in the table gives the byte: U+0141 stands at index 35, so it becomes 0x80 + 35 =
  // 0xA3.
  for (int i = 0; i < 128; i++)
    if (CP1250[i] != 0 && CP1250[i] == codePoint) return 0x80 + i;
  return 0;
}

int SdlScancodeToPc(int s) {
  // SDL numbers the letters alphabetically, while PC codes follow the rows of the keyboard, so a
  // table is needed: A gives 30, Q gives 16.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
    static const uint8_t LETTERS[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    return LETTERS[s - SDL_SCANCODE_A];
  }
  // SDL puts 0 after 9, as the PC codes do, so one offset serves all ten digits: 1 gives 2 and 0
  // gives 2 + 9 = 11.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) return 2 + (s - SDL_SCANCODE_1);
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return 59 + (s - SDL_SCANCODE_F1);
  // Several keys share one code here: the keypad digits with the navigation keys, and the left and
  // right Ctrl. The result therefore cannot tell which of them was pressed.
  switch (s) {
    case SDL_SCANCODE_ESCAPE: return 1;
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_BACKSPACE: return 14;
    case SDL_SCANCODE_TAB: return 15;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 28;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 29;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_LSHIFT: return 42;
    case SDL_SCANCODE_BACKSLASH: return 43;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    // Sharing code 53 makes the keypad's divide key a character key for IsCharacterKey, unlike the
    // keypad's multiply key at 55.
    case SDL_SCANCODE_SLASH: case SDL_SCANCODE_KP_DIVIDE: return 53;
    case SDL_SCANCODE_RSHIFT: return 54;
    case SDL_SCANCODE_KP_MULTIPLY: case SDL_SCANCODE_PRINTSCREEN: return 55;
    // The side is lost in the code; SdlModifiersToHost tells left from right by the modifier state
    // instead.
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 56;
    case SDL_SCANCODE_SPACE: return 57;
    case SDL_SCANCODE_CAPSLOCK: return 58;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
    case SDL_SCANCODE_SCROLLLOCK: return 70;
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_MINUS: return 74;
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_5: return 76;
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_PLUS: return 78;
    case SDL_SCANCODE_END: case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_DELETE: case SDL_SCANCODE_KP_PERIOD: return 83;
    case SDL_SCANCODE_NONUSBACKSLASH: return SCAN_102ND;
    case SDL_SCANCODE_F11: return 87;
    case SDL_SCANCODE_F12: return 88;
    // TranslateKey drops a press whose key has no code here.
    default: return 0;
  }
}

// TranslateKey takes a press of these keys that made no character, without Ctrl or Alt, for a dead
// key and queues nothing. The gaps matter for that: left Shift (42) carries no character either,
// and its press would be lost if it were included.
int IsCharacterKey(int s) {
  return (s >= 2 && s <= 13) || (s >= 16 && s <= 27) || (s >= 30 && s <= 41) || (s >= 43 && s <= 53) ||
         s == SCAN_102ND;
}

uint32_t SdlModifiersToHost(uint16_t mod, int madeText) {
  uint32_t m = 0;
  if (mod & KMOD_CTRL) m |= HOST_MOD_CTRL;
  if (mod & KMOD_SHIFT) m |= HOST_MOD_SHIFT;
  // The left Alt counts even when text was made. With the right Alt alone, a press that produced a
  // letter gives no Alt, and one that produced nothing gives HOST_MOD_ALT, which also keeps
  // TranslateKey from treating it as a dead key.
  if ((mod & KMOD_LALT) || ((mod & KMOD_RALT) && !madeText)) m |= HOST_MOD_ALT;
  return m;
}
