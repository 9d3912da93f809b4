// Hue, saturation and value, and the palette's brightness and contrast, in double precision.
#include "graphics/colour_adjust.h"

#include <cmath>
#include <cstring>

#include "graphics/pixels.h"

namespace {
// Several requests made before the next take count as one, since only this flag remembers them.
bool PaletteRefreshRequested = false;
}

void RgbToHsv(int r, int g, int b, double* hue, double* saturation, double* value) {
  double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
  double max = std::fmax(rf, std::fmax(gf, bf));
  double min = std::fmin(rf, std::fmin(gf, bf));
  *value = max;
  *saturation = max != 0 ? (max - min) / max : 0;
  // Leaving here also keeps delta from being zero in the divisions below; black comes this way
  // too, its saturation having been set to 0.
  if (*saturation == 0) {
    *hue = -1;
    return;
  }
  double delta = max - min;
  double rc = (max - rf) / delta, gc = (max - gf) / delta, bc = (max - bf) / delta;
  double h;
  // max equals one of the channels exactly; on a tie red goes before green and green before blue.
  // Magenta (255, 0, 255) gives 0 - 1 = -1, then -60, which wraps to 300.
  if (rf == max)
    h = bc - gc;
  else if (gf == max)
    h = 2 + rc - bc;
  else
    h = 4 + gc - rc;
  h *= 60;
  if (h < 0) h += 360;
  *hue = h;
}

void HsvToRgb(double hue, double saturation, double value, int* r, int* g, int* b) {
  double rf, gf, bf;
  if (hue == -1 || saturation == 0) {
    rf = gf = bf = value;
  } else {
    if (hue == 360) hue = 0;
    double sector = std::floor(hue / 60);
    if (sector < 0) sector = 0;
    int i = static_cast<int>(sector);
    // f is the position within the 60-degree sector: hue 300 gives sector 5 and f 0, so at full
    // saturation p is 0 and q equals value, which is magenta again.
    double f = hue / 60 - i;
    double p = (1 - saturation) * value;
    double q = (1 - saturation * f) * value;
    double t = (1 - saturation * (1 - f)) * value;
    switch (i) {
      case 1: rf = q, gf = value, bf = p; break;
      case 2: rf = p, gf = value, bf = t; break;
      case 3: rf = p, gf = q, bf = value; break;
      case 4: rf = t, gf = p, bf = value; break;
      case 5: rf = value, gf = p, bf = q; break;
      default: rf = value, gf = t, bf = p; break;
    }
  }
  *r = static_cast<int>(std::floor(rf * 255 + 0.5));
  *g = static_cast<int>(std::floor(gf * 255 + 0.5));
  *b = static_cast<int>(std::floor(bf * 255 + 0.5));
}

void AdjustColour(uint8_t* rgb, int bright, int contrast) {
  double h, s, v;
  RgbToHsv(rgb[0], rgb[1], rgb[2], &h, &s, &v);
  // Contrast stretches the value around 0.5 before brightness scales it: 0.75 at contrast 100
  // becomes 1.0, which bright 25 halves to 0.5. The clamp below keeps the channels within a byte.
  v = (bright / 50.0) * ((contrast / 50.0) * (v - 0.5) + 0.5);
  if (v < 0) v = 0;
  if (v > 1) v = 1;
  int r, g, b;
  HsvToRgb(h, s, v, &r, &g, &b);
  rgb[0] = static_cast<uint8_t>(r);
  rgb[1] = static_cast<uint8_t>(g);
  rgb[2] = static_cast<uint8_t>(b);
}

void AdjustPalette(uint8_t* destination, const uint8_t* source, int bright, int contrast) {
  uint8_t out[768];
  // Working on a copy lets destination and source be the same palette.
  std::memcpy(out, source, sizeof out);
  if (GetScreenBits() == 8)
    for (int i = 0; i < 256; i++) AdjustColour(out + 3 * i, bright, contrast);
  std::memcpy(destination, out, sizeof out);
}

void RequestPaletteRefresh() { PaletteRefreshRequested = true; }

bool TakePaletteRefreshRequest() {
  bool r = PaletteRefreshRequested;
  PaletteRefreshRequested = false;
  return r;
}

void ResetColourAdjust() { PaletteRefreshRequested = false; }

void SetFpuPrecision64(uint16_t* controlWord) {
  uint16_t cw = 0;
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fnstcw %0" : "=m"(cw));
  // Sets both precision-control bits and keeps the rounding mode and exception masks as they were.
  cw = static_cast<uint16_t>(cw | 0x300);
  asm volatile("fldcw %0" : : "m"(cw));
#endif
  if (controlWord) *controlWord = cw;
}
