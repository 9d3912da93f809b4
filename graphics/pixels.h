// Pixel formats, colour keys, video modes and the shared pixel buffers.
#pragma once
#include <cstdint>

// The colour key in each depth; the "transparency" option sets them, the display set-up
// rebuilds the 16-bit one for the display's layout.
extern uint8_t ColourKey8;
extern uint16_t ColourKey16;
extern uint32_t ColourKey32;

// 0..8: size * 3 + depth, for 640x480, 800x600, 1024x768 at 8, 16, 32 bits.
extern int VideoMode;
int GetScreenWidth();
int GetScreenHeight();
int GetScreenBits();
int GetBytesPerPixel();
int GetBWAreaWidth();
int GetBWAreaHeight();

// Screen-sized buffer every decoder writes into, and the 1-bit overlay.
extern uint8_t* LoadArea;
extern uint8_t* BWWorkArea;

// 256 entries of R, G, B.
extern uint8_t CurrentPalette[768];

// A status line on the main window (loading messages).
void ShowStatusText(int x, int y, const char* text);
