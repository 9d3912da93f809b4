// What the graphics hand to the display and the main window.
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/os_services.h"

void SetPaletteRgb(const uint8_t* rgb) { SetDisplayPalette(rgb); }

void ShowStatusText(int x, int y, const char* text) {
  DrawMainWindowText(x, y, text, 1);
  // The host has no text output of its own: the line is drawn over the shown image.
  DrawDisplayStatusText(x, y, text);
}

uint32_t DrawScreenPoint(int, int, uint32_t colour) { return colour; }
void SetDrawColour(uint32_t) {}
void DrawScreenLine(int, int, int, int) {}
