// Drawing a screen into the work surface: background, then scene items far to near, each
// limited to the frame's dirty rectangles, with the object drawing effects.
#pragma once
#include <cstdint>

#include "scenes/screen.h"

constexpr int TEXT_LINES_MAX = 40;
constexpr int TEXT_LINE_HEIGHT = 16;

// What a scene item of kind PK_TEXT_LINES points to: the text's 1-bit bitmap (the picture's
// width and height) and one colour byte per 16-row line.
struct TextLines {
  const uint8_t* bitmap;
  uint8_t lineColours[TEXT_LINES_MAX];
};

// A locked work surface: pixels, bytes per row.
struct WorkTarget {
  uint8_t* pixels;
  int pitch;
};

// The frame's drawing: overlays, palette, labels, then DrawScreen.
void RenderFrame(Screen* screen);
// Locks the display's work surface and composes the screen into it.
void DrawScreen(Screen* screen);
// Composes the screen into a work surface the caller holds locked (the display, or a test's
// own buffer of screen height rows, screen width pixels, twice that with the wide surface).
void DrawScreenInto(Screen* screen, uint8_t* work, int pitch);

int GetScreenSoftFade(Screen* screen);
// F + (100 - F) * f / 100.
int CombineFade(int screenFade, int itemFade);
int ApplyScreenShift(Screen* screen);
void DrawBackground(Screen* screen, uint8_t* work, SceneItem* background, int pitch, int fadeLevel);
void CopyAreaToWorkArea(uint8_t* work, int x, int y, const uint8_t* source, int sourceX, int sourceY, int w, int h,
                        int sourceWidth, int pitch);
void RefreshDisplayPalette(const uint8_t* palette);
// Zeroes the work surface (unless a film plays) and the overlay's first screen.
void ClearWorkArea();
void ClearScreenAndPalette();
// The screen as the display presents it (the work surface with its ring origin undone), in
// a new buffer of screen-size rows; nullptr when the work surface cannot be read.
uint8_t* CopyShownWorkArea();
// The same, all zeros when the work surface cannot be read; nullptr without memory.
uint8_t* GrabWorkAreaCopy();
// The grab key: the shown screen into the next "grab%04d" file (the name is used up even
// when the work surface cannot be read).
void GrabShownScreen();
// The debug outlines of the objects' hit regions and the walk region, once per request.
void DrawRegionOutlines(Screen* screen);
// The next RenderFrame hands the current palette to the display again.
void MarkPaletteChanged();
// 0..10000: how much of a scaled sprite at this depth keeps its own colours.
int FogDepthFactor(const Screen* screen, int depth);
// Work surface width in pixels (the screen's, twice that with the wide surface).
int WorkSurfaceWidth();

// The wrapper family: each draws an item's box at screen position x, y through the dirty
// rectangles (or the whole screen while all is forced), piece by piece.
void DrawPictureClipped(Screen* screen, uint8_t* work, int x, int y, int w, int h, uint8_t* pixels, int sourceX,
                        int sourceY, int sourceWidth, int sourceHeight, const uint8_t* palette, int shadow, int fadeLevel,
                        int pitch);
void DrawClippedA(Screen* screen, uint8_t* work, int x, int y, int w, int h, const uint8_t* bitmap, int sourceX,
                  int sourceY, int bitmapWidth, int bitmapHeight, uint32_t colour, int pitch);
void DrawDitherClipped(Screen* screen, uint8_t* work, int x, int y, int w, int h, int colour, int pitch);
void DrawFillClipped(Screen* screen, uint8_t* work, int x, int y, int w, int h, uint8_t value, int pitch);

// pixels: rows of sourceWidth pixels, sourceHeight rows (the picture's size).
void DrawScaledSprite(Screen* screen, uint8_t* work, int x, int y, int sourceX, int sourceY, int w, int h,
                      uint8_t* pixels, int sourceWidth, int sourceHeight, int scale, int pitch, const uint8_t* palette,
                      int depthFactor, int fadeLevel, int anchorX, int anchorY);
void DrawSpriteOverlays(Screen* screen, uint8_t* buffer, int bufferWidth, int x0, int y0, int w, int h, int screenX,
                        int screenY, int depthFactor);
void ApplyLightsToSprite(Screen* screen, uint8_t* buffer, int x0, int y0, int w, int h, int bufferWidth,
                         int bytesPerPixel);
// Intensity of a light in percent at the given distances (whole part of 100 e^(-d / radius)).
int LightIntensity(int64_t dx, int64_t dy, int64_t dz, int radius);

// The zoom anchor the character's sprite update sets for the scaled drawing.
void SetZoomAnchor(int x, int y);
