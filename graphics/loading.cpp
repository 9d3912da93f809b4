// The picture and animation front end: resources first, then the decoders by content.
#include "graphics/loading.h"

#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "data/groupfile.h"
#include "graphics/formats/formats.h"
#include "graphics/resources.h"

// The first factor is widened so the whole product is 64-bit. At 1024x768 in 32 bits it is 1024 *
// 768 * 4 = 3,145,728 bytes, the size AllocPixelAreas gives the LoadArea.
int64_t GetLoadAreaSize() {
  return static_cast<int64_t>(GetScreenWidth()) * GetScreenHeight() * GetBytesPerPixel();
}

// Only the pixel count is limited, not each side: in a 640x480 mode a 1600x100 picture fits, as
// 160,000 is below 307,200. The 64-bit product keeps large sizes from a file header from wrapping
// into a small number.
bool FitsLoadArea(int64_t width, int64_t height) {
  return LoadArea && width > 0 && height > 0 &&
         width * height <= static_cast<int64_t>(GetScreenWidth()) * GetScreenHeight();
}

int LoadPictureFile(Picture* picture, const char* name) {
  if (CopyResourceToLoadArea(picture, name)) {
    Log(LOG_INFO, "Loading picture %s from resources.\n", name);
    return 0;
  }
  FILE* file = OpenDataFile(name, "rb");
  if (!file) return 1;
  int r = OpenFlicFirstFrame(picture, file, 0);
  // A decoder that turned the file down may have left it anywhere, so each next one starts from
  // offset 0. If the rewind fails, the earlier failure stays in r and the next decoder is skipped.
  if (r != 0 && SeekDataFile(file, 0, SEEK_SET) == 0) r = LoadBmp(picture, file, 0);
  if (r != 0 && SeekDataFile(file, 0, SEEK_SET) == 0) r = LoadPcx(picture, file, 0);
  if (r != 0 && SeekDataFile(file, 0, SEEK_SET) == 0) r = LoadJpeg(picture, file, 0);
  Log(r != 0 ? LOG_ERROR : LOG_INFO, "Loading picture %s :%i\n", name, r);
  CloseDataFile(file);
  return r;
}

int ConvertPictureDepth(Picture* picture, const char* name, uint8_t* destination) {
  // Pixels that no longer lie in the LoadArea count as already converted: the call succeeds and a
  // given destination is not written.
  if (picture->pixels != LoadArea) return 1;
  // The size is counted in the display's depth, since that is what the output holds. An 8-bit
  // 100x50 picture on a 32-bit display needs 20,000 bytes.
  int64_t size = static_cast<int64_t>(picture->width) * picture->height * GetBytesPerPixel();
  if (size <= 0) {
    Log(LOG_ERROR, "Loading picture %s with zero size\n", name);
    return 0;
  }
  uint8_t* out = destination ? destination : static_cast<uint8_t*>(std::malloc(size));
  if (!out) {
    Log(LOG_ERROR, "Out of memory loading picture %s\n", name);
    return 0;
  }
  int screenBits = GetScreenBits();
  if (picture->bits == screenBits) {
    // The copy frees the shared LoadArea for the next load. From here the picture points at the
    // caller's buffer, or at a malloc block that FreePicturePixels can release.
    std::memcpy(out, picture->pixels, size);
    picture->pixels = out;
    return 1;
  }
  if (picture->bits == 8 && (screenBits == 16 || screenBits == 32)) {
    const uint8_t* src = picture->pixels;
    int count = picture->width * picture->height;
    picture->bits = screenBits;
    picture->pixels = out;
    if (screenBits == 16)
      ConvertPaletteRowTo16(reinterpret_cast<uint16_t*>(out), src, count, CurrentPalette);
    else
      ConvertPaletteRowTo32(out, src, count, CurrentPalette);
    return 1;
  }
  // On this path the picture is unchanged and still points into the LoadArea. Only a block
  // allocated here is freed; a caller's destination stays with the caller.
  Log(LOG_ERROR, "Cannot convert to color depth loading picture %s\n", name);
  if (!destination) std::free(out);
  return 0;
}

int GetPictureFileSize(const char* name, int32_t* width, int32_t* height) {
  FILE* file = OpenDataFile(name, "rb");
  if (!file) return 1;
  Picture p;
  int r = OpenFlicFirstFrame(&p, file, 1);
  if (r != 0 && SeekDataFile(file, 0, SEEK_SET) == 0) r = LoadBmp(&p, file, 1);
  if (r == 0) {
    *width = p.width;
    *height = p.height;
  }
  Log(r > 0 ? LOG_ERROR : LOG_INFO, "Loading picture %s :%i\n", name, r);
  CloseDataFile(file);
  return r;
}

int ReadPaletteFile(uint8_t* rgb, const char* name) {
  // Reading into a local copy leaves the caller's palette as it was when both readers fail.
  uint8_t palette[768];
  int r = ReadFlicPaletteFile(palette, name);
  if (r != 0) r = ReadBmpPalette(palette, name);
  if (r == 0) std::memcpy(rgb, palette, sizeof palette);
  Log(r != 0 ? LOG_ERROR : LOG_INFO, "read_pal: %d\n", r);
  return r;
}

int LoadAnimationFile(Animation* animation, const char* name) {
  int r = LoadFlicAnimation(animation, name);
  if (r != 0) r = LoadAviAnimation(animation, name);
  Log(r != 0 ? LOG_ERROR : LOG_INFO, "Loading animation %s :%i\n", name, r);
  return r;
}

int GetAnimationFrameCount(const char* name) {
  int n = GetFlicFrameCount(name);
  return n != -1 ? n : GetAviFrameCount(name);
}

int LoadAnimationFrame(Picture* picture, const char* name, int frame) {
  int r = LoadFlicFrame(picture, name, frame);
  // Only a 1 from the FLIC loader passes the file on to the AVI loader; another result goes
  // straight back to the caller.
  return r == 1 ? LoadAviFrame(picture, name, frame) : r;
}

int OpenAnimationStream(Animation* animation, const char* name) {
  return OpenFlicStream(animation, name) == 1 ? OpenAviStream(animation, name) : 0;
}

int ReadNextAnimationFrame(Animation* animation) {
  switch (animation->kind) {
    case ANIM_FLIC: return ReadFlicStreamFrame(animation);
    case ANIM_AVI: return ReadAviStreamFrame(animation);
    default: return -1;
  }
}

void CloseFlicStream(Animation* animation) {
  if (animation->kind == ANIM_AVI) {
    CloseAviStream(animation);
    return;
  }
  CloseFlicStreamFile(animation);
}

// Pointers are cleared after freeing, so a second call does no harm. The stream fields are not
// touched here.
void FreeFlicInMemory(Animation* animation) {
  FreePicturePixels(&animation->frame);
  std::free(animation->data);
  animation->data = nullptr;
  animation->dataLength = 0;
  std::free(animation->convertedBox);
  animation->convertedBox = nullptr;
}
