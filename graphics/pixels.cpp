/*
 * Keeps the video mode, colour keys, palette and shared buffers that drawing relies on, and
 * converts and darkens pixels. Screen size and depth are worked out from VideoMode on each call,
 * and AllocPixelAreas sizes the buffers by it, so they must be allocated again after a mode
 * change. 16-bit work also depends on the display's layout: BuildDisplayColourTables prepares the
 * key, the shadow bounds and Table16To32 together, and IsShadowPixel16 and DarkenPixel16 need that
 * done first.
 */
#include "graphics/pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/options.h"
#include "platform/display.h"
#include "platform/entry.h"

uint8_t ColourKey8 = 0;
uint16_t ColourKey16 = 0;
uint32_t ColourKey32 = 0;
int VideoMode = 0;
uint8_t* LoadArea = nullptr;
uint8_t* BWWorkArea = nullptr;
// Not allocated or freed here; ResetPixels only forgets the pointer.
uint8_t* WorkArea = nullptr;
uint8_t CurrentPalette[768] = {};
uint32_t Table16To32[65536];
ShadowState Shadow;

namespace {
// Widths and heights are paired by index, so a new size needs an entry in both.
constexpr int kWidths[3] = {640, 800, 1024};
constexpr int kHeights[3] = {480, 600, 768};
constexpr int kBits[3] = {8, 16, 32};
}  // namespace

int GetScreenWidth() { return kWidths[(VideoMode / 3) % 3]; }
int GetScreenHeight() { return kHeights[(VideoMode / 3) % 3]; }
// Mode 5 is size 1, 800x600, and depth 2, 32 bits. FindVideoMode's -1 must not be stored in
// VideoMode: -1 % 3 is -1, which would index before the table.
int GetScreenBits() { return kBits[VideoMode % 3]; }
int GetBytesPerPixel() { return GetScreenBits() / 8; }
// The overlay spans six screens by four. At 640x480 that is 3840 x 1920 bits, or 921,600 bytes.
int GetBWAreaWidth() { return GetScreenWidth() * 6; }
int GetBWAreaHeight() { return GetScreenHeight() * 4; }

int FindVideoMode(int width, int height, int bits) {
  for (int size = 0; size < 3; size++) {
    if (kWidths[size] != width || kHeights[size] != height) continue;
    for (int depth = 0; depth < 3; depth++) {
      if (kBits[depth] == bits) return size * 3 + depth;
    }
  }
  return -1;
}

void FreePicturePixels(Picture* picture) {
  if (picture == nullptr || picture->pixels == nullptr) return;
  // Shared buffers are recognised by their present address. A picture must not keep a LoadArea
  // pointer across AllocPixelAreas, or the stale address would no longer match and would be freed
  // a second time.
  if (picture->pixels == LoadArea || picture->pixels == WorkArea || picture->pixels == BWWorkArea) return;
  if (picture->kind == PK_TEXT_LINES || picture->kind == PK_RAIN) return;
  std::free(picture->pixels);
  picture->pixels = nullptr;
}

bool DisplayUses565() { return Entry.FullScreen != 0 && Display.GreenMask == 0x7E0; }

// Each field moves to the top of its byte and the missing low bits stay 0, so white in 5-6-5,
// 0xFFFF, becomes 0xF8FCF8 and not 0xFFFFFF.
void Build16To32Table(bool layout565) {
  for (uint32_t p = 0; p < 65536; p++) {
    uint32_t b = (p & 0x1F) << 3;
    uint32_t g = layout565 ? (p & 0x7E0) >> 3 : (p & 0x3E0) >> 2;
    uint32_t r = layout565 ? (p & 0xF800) >> 8 : (p & 0x7C00) >> 7;
    Table16To32[p] = r | (g << 8) | (b << 16);
  }
}

// Channels must be 0 to 255, as a larger value would carry into the next field. The colour (255,
// 128, 0) packs to 0xFC00 in 5-6-5 and to 0x7E00 in 5-5-5.
uint16_t PackRgb16(int r, int g, int b, bool layout565) {
  if (layout565) return static_cast<uint16_t>((b >> 3) + ((g >> 2) << 5) + ((r >> 3) << 11));
  return static_cast<uint16_t>((b >> 3) + ((g >> 3) << 5) + ((r >> 3) << 10));
}

uint16_t RgbTo16(const uint8_t* rgb) { return PackRgb16(rgb[0], rgb[1], rgb[2], DisplayUses565()); }

// Both palette rows pack the 256 colours once per call and then look each pixel up; four
// pixels a step so the compiler keeps the table loads and stores in flight together.
void ConvertPaletteRowTo16(uint16_t* destination, const uint8_t* source, int count, const uint8_t* paletteRgb) {
  bool layout565 = DisplayUses565();
  uint16_t packed[256];
  for (int i = 0; i < 256; i++) {
    const uint8_t* c = paletteRgb + i * 3;
    packed[i] = PackRgb16(c[0], c[1], c[2], layout565);
  }
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    uint16_t a = packed[source[i]], b = packed[source[i + 1]], c = packed[source[i + 2]], d = packed[source[i + 3]];
    destination[i] = a, destination[i + 1] = b, destination[i + 2] = c, destination[i + 3] = d;
  }
  // Takes the last one to three pixels; a count of 10 leaves two for it.
  for (; i < count; i++) destination[i] = packed[source[i]];
}

void ConvertPaletteRowTo32(uint8_t* destination, const uint8_t* source, int count, const uint8_t* paletteRgb) {
  uint32_t packed[256];  // the bytes B, G, R, 100 of each colour, in memory order
  for (int i = 0; i < 256; i++) {
    const uint8_t* c = paletteRgb + i * 3;
    const uint8_t bytes[4] = {c[2], c[1], c[0], 100};
    std::memcpy(&packed[i], bytes, 4);
  }
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t a = packed[source[i]], b = packed[source[i + 1]], c = packed[source[i + 2]], d = packed[source[i + 3]];
    // The destination is a byte pointer with no promise of alignment, so whole pixels are stored
    // with memcpy.
    std::memcpy(destination + 4 * i, &a, 4);
    std::memcpy(destination + 4 * i + 4, &b, 4);
    std::memcpy(destination + 4 * i + 8, &c, 4);
    std::memcpy(destination + 4 * i + 12, &d, 4);
  }
  for (; i < count; i++) std::memcpy(destination + 4 * i, &packed[source[i]], 4);
}

// Both values are LIGHT_GREY_32 packed: 0xDE becomes 27 in five bits and 55 in six.
uint16_t LightGrey16(bool layout565) { return layout565 ? 0xDEFB : 0x6F7B; }

void BuildDisplayColourTables(bool layout565) {
  const uint8_t* key = Options.transparency;
  ColourKey16 = PackRgb16(key[0], key[1], key[2], layout565);
  const uint8_t greenMask = layout565 ? 0xFC : 0xF8;
  for (int c = 0; c < 3; c++) {
    uint8_t mask = c == 1 ? greenMask : 0xF8;
    // The bounds lose the same low bits as the pixels they are compared with. A channel of 100
    // comes back from Table16To32 as 96 in five bits; against an uncut minimum of 100 it would
    // fail, while the cut minimum is also 96.
    Shadow.min16[c] = Options.shadow_min[c] & mask;
    Shadow.max16[c] = Options.shadow_max[c] & mask;
  }
  Build16To32Table(layout565);
}

void LogShadowBounds() {
  Log(LOG_ALWAYS, "rmin=%d, rmax=%d\n", Shadow.min16[0], Shadow.max16[0]);
  Log(LOG_ALWAYS, "gmin=%d, gmax=%d\n", Shadow.min16[1], Shadow.max16[1]);
  Log(LOG_ALWAYS, "bmin=%d, bmax=%d\n", Shadow.min16[2], Shadow.max16[2]);
}

// The bounds are inclusive, and one channel out of range is enough to reject the colour.
int IsShadowColour32(uint32_t colour) {
  for (int c = 0; c < 3; c++) {
    uint32_t v = (colour >> (8 * c)) & 0xFF;
    if (v < Options.shadow_min[c] || v > Options.shadow_max[c]) return 0;
  }
  return 1;
}

int IsShadowPixel16(uint16_t pixel) {
  uint32_t colour = Table16To32[pixel];
  for (int c = 0; c < 3; c++) {
    uint32_t v = (colour >> (8 * c)) & 0xFF;
    if (v < Shadow.min16[c] || v > Shadow.max16[c]) return 0;
  }
  return 1;
}

namespace {
// Scripts set the shadow percent without bounds: keep it where the arithmetic stays in a channel.
int32_t ShadowFactor() { return 10000 - std::clamp(Shadow.percent, -500, 100) * 100; }
// At 30 percent the factor is 7000, so 200 becomes 140. A negative percent brightens: -500 gives
// 60000, and 200 would reach 1200 but is held at 255.
uint32_t DarkenChannel(uint32_t v, int32_t factor) {
  int32_t r = static_cast<int32_t>(v) * factor / 10000;
  return static_cast<uint32_t>(std::clamp(r, 0, 255));
}
}  // namespace

// The top byte is kept as it was. With a percent of 0 the function returns before writing outKey,
// so the caller must give it a value beforehand.
uint32_t DarkenColour32(uint32_t pixel, uint32_t* outKey) {
  if (Shadow.percent == 0) return pixel;
  int32_t factor = ShadowFactor();
  uint32_t result = pixel & 0xFF000000u;
  for (int c = 0; c < 3; c++) result |= DarkenChannel((pixel >> (8 * c)) & 0xFF, factor) << (8 * c);
  *outKey = ColourKeyPixel32();
  return result;
}

// The pixel is unpacked through Table16To32 but repacked in the layout the display reports now.
// The two must agree, or the channels land in the wrong bits. As in DarkenColour32, outKey is not
// written at 0 percent.
uint16_t DarkenPixel16(uint16_t pixel, uint16_t* outKey) {
  if (Shadow.percent == 0) return pixel;
  int32_t factor = ShadowFactor();
  uint32_t colour = Table16To32[pixel];
  uint32_t r = DarkenChannel(colour & 0xFF, factor);
  uint32_t g = DarkenChannel((colour >> 8) & 0xFF, factor);
  uint32_t b = DarkenChannel((colour >> 16) & 0xFF, factor);
  *outKey = ColourKey16;
  return PackRgb16(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), DisplayUses565());
}

// Call this after VideoMode is set. Each pointer is cleared between free and calloc, so a failure
// leaves null and not a dangling address, and FreePixelAreas can still be called.
int AllocPixelAreas() {
  std::free(LoadArea);
  LoadArea = nullptr;
  size_t loadSize = static_cast<size_t>(GetScreenWidth()) * GetScreenHeight() * GetBytesPerPixel();
  LoadArea = static_cast<uint8_t*>(std::calloc(loadSize, 1));
  if (LoadArea == nullptr) {
    Log(LOG_FATAL, "Fatal: out of memory allocating LoadArea\n");
    return 0;
  }
  std::free(BWWorkArea);
  BWWorkArea = nullptr;
  size_t bwSize = static_cast<size_t>(GetBWAreaWidth()) * GetBWAreaHeight() / 8;
  // Zeroed memory means an overlay with no bits set.
  BWWorkArea = static_cast<uint8_t*>(std::calloc(bwSize, 1));
  if (BWWorkArea == nullptr) {
    Log(LOG_FATAL, "Fatal: out of memory allocating BWWorkArea\n");
    return 0;
  }
  return 1;
}

void FreePixelAreas() {
  std::free(LoadArea);
  LoadArea = nullptr;
  std::free(BWWorkArea);
  BWWorkArea = nullptr;
}

void ResetPixels() {
  FreePixelAreas();
  ColourKey8 = 0;
  ColourKey16 = 0;
  ColourKey32 = 0;
  VideoMode = 0;
  WorkArea = nullptr;
  std::memset(CurrentPalette, 0, sizeof CurrentPalette);
  Shadow = ShadowState{};
  // The table is refilled for 5-5-5, the layout DisplayUses565 reports outside full screen.
  Build16To32Table(false);
}
