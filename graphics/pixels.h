// Pixel formats, colour keys, the shadow range, video modes, pictures and the shared pixel buffers.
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
// The mode of that size and depth, or -1 when there is none.
int FindVideoMode(int width, int height, int bits);

// Screen-sized buffer every decoder writes into, and the 1-bit overlay.
extern uint8_t* LoadArea;
extern uint8_t* BWWorkArea;
// The locked memory of the display's work surface, valid between a lock and its unlock.
extern uint8_t* WorkArea;

// 256 entries of R, G, B.
extern uint8_t CurrentPalette[768];

// Draw kinds of pictures and scene items.
enum PictureKind : uint8_t {
  PK_NORMAL = 0,
  PK_RLL = 1,
  PK_DITHER = 2,
  PK_MASK = 3,
  PK_GREY = 4,
  PK_FILL = 5,
  PK_TEXT_LINES = 6,
  PK_RAIN = 7,
  PK_HIDDEN = 8,
  PK_TEXT = 9,
  PK_DARKEN = 10,
  PK_CHARACTER = 11,
};

// An image header; pixels are rows of width pixels end to end. Sizes are signed so that
// clipping arithmetic stays signed; the file form of the record is written field by field.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;  // 8, 16 or 32; for PK_DARKEN the darkening percent
  int32_t x = 0;
  int32_t y = 0;
  uint8_t* pixels = nullptr;
  uint8_t kind = PK_NORMAL;
  const uint8_t* palette = nullptr;  // none, or 256 entries B, G, R, x for 8-bit pixels
};

// Frees a picture's pixels and clears the pointer, except for the shared buffers and the
// kinds whose data belong to others. The palette is never freed here.
void FreePicturePixels(Picture* picture);

// --- 16-bit layouts and colour conversions ---

// The display's 16-bit layout as the display reports it now: 5-6-5 only full screen with a
// green mask of 0x7E0, else 5-5-5.
bool DisplayUses565();

// One entry per 16-bit pixel of the layout in force: its colour value R | G<<8 | B<<16.
extern uint32_t Table16To32[65536];
void Build16To32Table(bool layout565);
inline uint32_t Get16To32(uint16_t pixel) { return Table16To32[pixel]; }

uint16_t PackRgb16(int r, int g, int b, bool layout565);
// rgb: three bytes R, G, B, packed in the layout in force.
uint16_t RgbTo16(const uint8_t* rgb);
void ConvertPaletteRowTo16(uint16_t* destination, const uint8_t* source, int count, const uint8_t* paletteRgb);
void ConvertPaletteRowTo32(uint8_t* destination, const uint8_t* source, int count, const uint8_t* paletteRgb);

// The light grey that the overlay and the fills write for colour number 1.
uint16_t LightGrey16(bool layout565);
constexpr uint32_t LIGHT_GREY_32 = 0xDEDEDE;

// --- shadow range ---
struct ShadowState {
  uint8_t min16[3] = {0, 0, 0};  // R, G, B cut to the 16-bit layout's precision
  uint8_t max16[3] = {0, 0, 0};
  int32_t percent = 0;  // ShadowPercent: how much a shadow pixel darkens what lies beneath
};
extern ShadowState Shadow;

// Repacks ColourKey16 from the "transparency" option, cuts the shadow bounds and fills
// Table16To32, all for the given layout. Run after every display set-up.
void BuildDisplayColourTables(bool layout565);
// The cut shadow bounds as three log lines.
void LogShadowBounds();

// colour: R | G<<8 | B<<16, tested against shadow_min..shadow_max as read.
int IsShadowColour32(uint32_t colour);
int IsShadowPixel16(uint16_t pixel);
// The colour value of a 32-bit pixel (bytes B, G, R, x).
inline uint32_t ColourOfPixel32(uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}
// A colour value as a 32-bit pixel B, G, R, 0.
inline uint32_t PixelOfColour32(uint32_t colour) { return ColourOfPixel32(colour); }
inline uint32_t ColourKeyPixel32() { return PixelOfColour32(ColourKey32); }
uint32_t DarkenColour32(uint32_t pixel, uint32_t* outKey);
uint16_t DarkenPixel16(uint16_t pixel, uint16_t* outKey);

// --- pixel buffers ---
// Frees and reallocates LoadArea and BWWorkArea for the current video mode; 1 ok, 0 when
// out of memory (logged; when the LoadArea fails the BWWorkArea is not touched).
int AllocPixelAreas();
void FreePixelAreas();

// Back to the state at program start (for tests); the buffers are freed.
void ResetPixels();

// --- display hand-over ---
// Hands a palette (768 bytes R, G, B) to the display; only 8-bit modes act on it.
void SetPaletteRgb(const uint8_t* rgb);
// A status line on the main window (loading messages).
void ShowStatusText(int x, int y, const char* text);
// Debug drawing entry points: they draw nothing.
uint32_t DrawScreenPoint(int x, int y, uint32_t colour);
void SetDrawColour(uint32_t colour);
void DrawScreenLine(int x1, int y1, int x2, int y2);
