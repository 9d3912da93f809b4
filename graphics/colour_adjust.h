// Colour arithmetic: R, G, B to hue, saturation and value and back, and the brightness and
// contrast adjustment of 8-bit display palettes.
#pragma once
#include <cstdint>

// r, g, b 0..255; hue in degrees 0..360 or -1 for greys; saturation and value 0..1.
void RgbToHsv(int r, int g, int b, double* hue, double* saturation, double* value);
void HsvToRgb(double hue, double saturation, double value, int* r, int* g, int* b);
// The brightness (bright) and contrast rule on one colour's value; 50 and 50 leave it as it is.
void AdjustColour(uint8_t* rgb, int bright, int contrast);
// destination gets the adjusted copy of the 768-byte source palette (only on 8-bit displays;
// other displays get it unchanged).
void AdjustPalette(uint8_t* destination, const uint8_t* source, int bright, int contrast);

// The next drawn frame applies the screen palette anew (gfx_bright, gfx_contrast changed).
void RequestPaletteRefresh();
// True once after each request; the screen drawing asks it.
bool TakePaletteRefreshRequest();
void ResetColourAdjust();

// Sets the x87 unit to a 64-bit mantissa and returns the control word through the pointer (0
// where there is no x87 unit, which is then left alone). The start-up's FPU description calls it.
void SetFpuPrecision64(uint16_t* controlWord);
