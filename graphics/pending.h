// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once

// Colour adjustment: the next frame applies the screen palette anew.
void RequestPaletteRefresh();
#include <cstdint>

#include "graphics/pixels.h"

// One open animation (its loader is not built yet; the record is the one animation items,
// cursors and the character loader hold).
struct Animation {
  uint8_t kind;         // 0 FLIC, 1 AVI
  Picture frame;        // the current frame
  int32_t framesRead;
  int32_t ticksPerFrame;
  int32_t currentFrame;
  int32_t frameCount;
  uint8_t* data;          // owned
  uint8_t* readPosition;  // inside data
  int32_t dataSize;
  int32_t boxX, boxY, boxWidth, boxHeight;
  uint8_t* convertedBox;  // owned: the box of the current frame in the display's depth
  int32_t sourceBytesPerPixel;
  uint8_t palette[768];
};

// Loaders return 0 on success, 1 on failure.
int LoadPictureFile(Picture* picture, const char* name);
int ConvertPictureDepth(Picture* picture, const char* name, uint8_t* destination);
void CropPictureInPlace(Picture* picture);
int GetPictureFileSize(const char* name, int* width, int* height);
int LoadAnimationFile(Animation* animation, const char* name);
// Stand-ins advance the frame number (wrapping to 0 after the last) and decode nothing.
void NextFlicFrame(Animation* animation);
void ConvertAviFrame(Animation* animation);
void FreeFlicInMemory(Animation* animation);
// Pictures: the darkening percentage applied when pictures are converted to the display.
void SetPictureDarkening(int percent);


void GrabScreen();
void ClearFontTable();
void FreeFonts();
void InitResourceList();
void FreeResourceList();
// Adjusts a 768-byte palette by brightness and contrast.
void AdjustPalette(uint8_t* rgb, int brightness, int contrast);
