// Bitmap fonts cut from picture grids, and texts laid out in lines (wrapped, aligned) and
// rendered into pictures of the display's depth on the colour key.
#pragma once
#include <cstdint>

#include "graphics/pixels.h"

constexpr int FONT_COUNT = 100;
constexpr int FONT_GLYPHS = 256;
// A text lays out at most this many lines; a longer one is cut (the line widths are kept
// in a table of this size).
constexpr int FONT_MAX_LINES = 100;
constexpr uint32_t FONT_CLEARED_KEY = 0xFFFFFF;

// Alignment codes of a laid-out text: where the anchor lies and how lines sit in the box.
enum TextAlign : int32_t {
  TEXT_ALIGN_LEFT = 1,
  TEXT_ALIGN_RIGHT = 2,
  TEXT_ALIGN_CENTRE = 3,
  TEXT_ALIGN_CENTRE_IN_VIEW = 4,  // centred, kept inside the view, standing above the anchor
};

// The view an align-4 text is kept inside: the scroll position, and how far an object held
// on the cursor lifts the text (half the cursor's height, 0 when none is held).
struct TextView {
  int32_t scrollX = 0, scrollY = 0;
  int32_t cursorLift = 0;
};

// Every font empty with the key colour white (display set-up).
void ClearFontTable();
// Frees every glyph and sets the key colours back to white (shut-down).
void FreeFonts();
// The font tables as at program start, everything they held freed.
void ResetFontState();

// Cuts font `font` from the picture's grid of cells, left to right, top to bottom from
// (x0, y0); keyColour (R | G<<8 | B<<16) is transparent inside the glyphs. Glyphs are held
// in the display's depth.
void LoadFont(int font, const char* pictureName, int x0, int y0, int cellWidth, int cellHeight, uint32_t keyColour);
int GetFontHeight(int font);
uint32_t GetFontKeyColour(int font);
// Glyph c of a font (its box inside the cell and its pixels), or nullptr outside the tables.
const Picture* GetFontGlyph(int font, int c);

// Lays out and renders the text; the pixels are new and the caller's. maxWidth -1: no
// wrapping. The caller's text is never changed. No pixels for no text or a bad font.
Picture RenderText(int x, int y, int align, const char* text, int font, int maxWidth, const TextView* view = nullptr);
// The widths of the laid-out lines (at most FONT_MAX_LINES): the line count, the picture's width.
int MeasureTextLines(const char* text, int font, int maxWidth, int32_t* lineWidths, int32_t* pictureWidth);

// One glyph into the destination at (x, y), clipped to it; the font's key colour becomes the
// engine's colour key.
void BlitGlyph(Picture* destination, const Picture* glyph, int x, int y, uint32_t keyColour);

using SurfaceHandle = uint32_t;
// A text on zero pixels in an off-screen surface three lines high (film subtitles); 0 when
// nothing could be rendered.
SurfaceHandle RenderTextSurface(int* outWidth, int* outHeight, int align, const char* text, int font, int maxWidth);
