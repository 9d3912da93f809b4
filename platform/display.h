// The display device: set-up with its fallbacks, the work surface the frames are composed into,
// presenting the changed parts of a frame, the palette of 8-bit modes, the gamma ramp, and
// off-screen surfaces with a colour key. All surfaces are the engine's own memory; the host only
// shows the primary image.
#pragma once
#include <cstdint>

using SurfaceHandle = uint32_t;

struct DisplayState {
  int32_t WideWorkSurface = 0;  // the work surface is twice the screen's width (full screen only)
  uint32_t GreenMask = 0;       // of the primary image; 0x7E0 marks a 5-6-5 display
  int32_t GammaSupported = 0;   // gamma control and full screen
  int32_t CurrentGammaLevel = 0;
  int32_t CurrentGammaPercent = 0;  // the percent SetGamma was last asked for
  int32_t LockState = -1;           // -1 nothing locked, 0 read lock, 1 write lock
};
extern DisplayState Display;
// Back to the state at program start, every surface released (for tests).
void ResetDisplay();

// 1 when the display is set up; 0 after reporting the failing step in a box titled "ERROR" and
// closing every device. A re-init (the display set up anew around a film) that fails reports
// the step to the error ring only and closes nothing: the caller sets the previous mode again.
int InitDirectDraw(int width, int height, int bits, int reinit);
void CloseDirectDraw(int keepObject);
// The memory to compose into and its pitch in bytes, or nullptr without a display.
uint8_t* LockWorkSurface(int* pitch, int write = 1);
void UnlockWorkSurface();
// Copies the frame's dirty rectangles (or the whole screen) to the primary image and shows it.
void PresentFrame();
int RestoreSurfaces();
// The visible screen in colour 0 (film start).
void ClearPrimarySurface();
// In 8-bit modes: the 256 display colours (768 bytes R, G, B).
void SetDisplayPalette(const uint8_t* rgb);
// Darkens the display through the gamma ramp: level = gamma + (100 - gamma) * percent / 100.
void SetGamma(int percent);
// Sets the ramp again for the percent last asked for.
void ReapplyGamma();
// The film's way to the screen (the device context of the primary surface): the size and
// depth of the display as set up now, the primary image to draw into with its pitch and host
// pixel format (nullptr without a display), and showing it as it stands.
void GetDisplaySize(int* width, int* height, int* bits);
uint8_t* LockPrimarySurface(int* pitch, int* hostFormat);
// The 256 colours (768 bytes R, G, B) an 8-bit display shows now, before the gamma ramp.
const uint8_t* GetDisplayPalette();
void ShowPrimarySurface();
// Shows the primary image with only the given rectangles (left, top, right, bottom, cut to the
// screen) changed since it was last shown: a film frame presents its box and its subtitle.
void ShowPrimarySurfaceRects(const int32_t (*rects)[4], int count);
// A rectangle of the work surface into a box of the primary image, stretched when the sizes
// differ, clipped to both; an off-screen surface copied whole at (x, y), clipped; and a
// rectangle of the primary image in colour 0.
void BltWorkSurfaceToPrimary(int sourceX, int sourceY, int sourceW, int sourceH, int left, int top, int right,
                             int bottom);
void BltSurfaceToPrimary(SurfaceHandle surface, int x, int y);
void FillPrimarySurface(int x, int y, int width, int height);
// In a window: the work bitmap copied into the work surface (a repaint).
void CopyWorkBitmapToSurface();

// Off-screen surfaces with the source colour key; 0 names none. A released surface's handle
// names nothing afterwards.
SurfaceHandle CreateVideoSurface(const uint8_t* pixels, int width, int height, int bytesPerPixel);
SurfaceHandle CreateSurfaceFromPixels(const uint8_t* pixels, int width, int height, int surfaceHeight,
                                      int bytesPerPixel);
// Surfaces here are never lost: 0.
int RestoreSurface(SurfaceHandle surface, const uint8_t* pixels, int width, int height, int bytesPerPixel);
void ReleaseSurface(SurfaceHandle surface);
void BltToWorkSurface(int x, int y, SurfaceHandle surface, int sourceX, int sourceY, int width, int height,
                      int keyed);
void FillWorkSurface(int x, int y, int width, int height);
void FillSurface(SurfaceHandle surface, int x, int y, int width, int height);
// The surface's pixels (rows of width * bytes per pixel), or nullptr for none.
const uint8_t* GetSurfacePixels(SurfaceHandle surface, int* width, int* height, int* bytesPerPixel);

// "%s (%s).\n" with the label and the result's text to the error ring, and in a box titled
// "ERROR" when showBox is not 0.
void ReportDirectDrawError(const char* label, uint32_t result, int showBox);
// The text of a DirectDraw result code ("unknown error - %lx" for others).
const char* DirectDrawResultText(uint32_t result, char* buffer, int size);
constexpr uint32_t DD_OK = 0;
constexpr uint32_t DDERR_UNSUPPORTED = 0x80004001;
constexpr uint32_t DDERR_OUTOFMEMORY = 0x8007000E;
constexpr uint32_t DDERR_INVALIDMODE = 0x88760078;
constexpr uint32_t DDERR_UNSUPPORTEDMODE = 0x8876024E;

// A status line on the main window: drawn over the shown image until a second of frames has
// been presented, so that the start banner can be read.
void DrawDisplayStatusText(int x, int y, const char* text);
constexpr int STATUS_TEXT_FRAMES = 25;

// For tests: setting a full-screen mode of this size fails (0, 0: none does).
void RefuseDisplayModeForTest(int width, int height);
// For tests: the work surface's pitch and the primary image (rows of width * bytes per pixel).
int GetWorkSurfacePitch();
const uint8_t* GetPrimaryImage();
