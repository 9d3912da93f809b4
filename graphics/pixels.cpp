#include "graphics/pixels.h"

#include "platform/os_services.h"

uint8_t ColourKey8 = 0;
uint16_t ColourKey16 = 0;
uint32_t ColourKey32 = 0;
int VideoMode = 0;
uint8_t* LoadArea = nullptr;
uint8_t* BWWorkArea = nullptr;
uint8_t CurrentPalette[768] = {};

namespace {
constexpr int kWidths[3] = {640, 800, 1024};
constexpr int kHeights[3] = {480, 600, 768};
constexpr int kBits[3] = {8, 16, 32};
}  // namespace

int GetScreenWidth() { return kWidths[(VideoMode / 3) % 3]; }
int GetScreenHeight() { return kHeights[(VideoMode / 3) % 3]; }
int GetScreenBits() { return kBits[VideoMode % 3]; }
int GetBytesPerPixel() { return GetScreenBits() / 8; }
int GetBWAreaWidth() { return GetScreenWidth() * 6; }
int GetBWAreaHeight() { return GetScreenHeight() * 4; }

void ShowStatusText(int x, int y, const char* text) { DrawMainWindowText(x, y, text, 1); }
