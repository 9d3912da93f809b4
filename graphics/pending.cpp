#include "graphics/pending.h"

void RequestPaletteRefresh() {}

#include <cstdlib>

int LoadPictureFile(Picture*, const char*) { return 1; }
int ConvertPictureDepth(Picture*, const char*, uint8_t*) { return 0; }
void CropPictureInPlace(Picture*) {}
int GetPictureFileSize(const char*, int*, int*) { return 1; }
int LoadAnimationFile(Animation*, const char*) { return 1; }

void NextFlicFrame(Animation* animation) {
  if (!animation || animation->frameCount < 1) return;
  animation->currentFrame = (animation->currentFrame + 1) % animation->frameCount;
}

void ConvertAviFrame(Animation* animation) { NextFlicFrame(animation); }

void FreeFlicInMemory(Animation* animation) {
  if (!animation) return;
  std::free(animation->frame.pixels);
  animation->frame.pixels = nullptr;
  std::free(animation->data);
  animation->data = nullptr;
  animation->readPosition = nullptr;
  std::free(animation->convertedBox);
  animation->convertedBox = nullptr;
}
void SetPictureDarkening(int) {}

void GrabScreen() {}
void ClearFontTable() {}
void FreeFonts() {}
void InitResourceList() {}
void FreeResourceList() {}
void AdjustPalette(uint8_t*, int, int) {}
