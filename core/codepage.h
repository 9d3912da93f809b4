// The internal 8-bit character set and its maps to and from Windows-1250.
// Bytes below 128 are ASCII; the Czech and Slovak letters sit at 0x80..0xA9 in Kamenicky order.
// The fonts are laid out in Windows-1250 and the keyboard types Windows-1250, so two 128-entry
// maps convert the upper half: a byte c above 127 becomes map[c - 0x80].
#pragma once
#include <cstdint>

constexpr int CODE_PAGE_MAP_SIZE = 128;
constexpr int CODE_PAGE_WINDOWS_1250 = 1250;

// Internal -> Windows-1250 (drawing) and Windows-1250 -> internal (typing).
extern const uint8_t* RenderMap;
extern const uint8_t* InputMap;

uint8_t MapInternalToWindows1250(uint8_t c);
uint8_t MapWindows1250ToInternal(uint8_t c);

// In place, every byte above 127 of a zero-terminated text.
void ToWindows1250(char* text);
void FromWindows1250(char* text);
// The same, only while the option `charset` is 1250.
void TextToWindows1250(char* text);
void TextFromWindows1250(char* text);

// Both maps become the identity (a `charset` other than 1250); nothing in the engine undoes it.
void SetCodePageIdentity();
// Back to the Windows-1250 maps (for tests).
void ResetCodePage();
