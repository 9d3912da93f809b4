/*
 * Holds one film frame in memory as YUY2 and draws parts of it into the primary image, converting
 * to the display's pixel format on the way. A frame's path is create, lock and fill, blit; the
 * blit only writes the primary image, and showing it is a separate call. All functions share a
 * single surface, so creating a new one drops the last, and empty pixels mean that there is none.
 */
#include "platform/film_surface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/diagnostics.h"
#include "media/film_player.h"
#include "platform/display.h"
#include "platform/host/film.h"
#include "platform/host/host.h"

namespace {

// A side longer than this is no film frame: refused before any memory is taken for it.
constexpr int kMaxFilmSurfaceSide = 4096;
constexpr int kTestSize = 10;
constexpr uint32_t DDERR_INVALIDOBJECT = 0x88760082;
constexpr uint32_t DDERR_INVALIDRECT = 0x88760096;
constexpr uint32_t DDERR_OUTOFVIDEOMEMORY = 0x8876017C;
// YUY2 black: Y' 16 and Cb', Cr' 128 for each pair.
constexpr uint8_t kBlackPair[4] = {16, 128, 16, 128};

struct FilmSurfaceState {
  std::vector<uint8_t> pixels;  // rows of width * 2 bytes
  int width = 0, height = 0;    // width even: a pair of pixels shares its chroma
  std::vector<uint8_t> converted;  // the surface in display pixels, for one blit
  // 0 once the stretch test has failed. Releasing the surface leaves it alone, so the result
  // outlives the test surface until ResetFilmSurface.
  int32_t stretch = 1;
};
FilmSurfaceState g_filmSurface;

}  // namespace

// Returns 1 with a black surface in place, or 0 with none. With test set it also tries two blits,
// which draw into the top left corner of the primary image.
int CreateFilmSurface(int width, int height, int test) {
  const char* label = "YUY2 Film Surface:";
  ReleaseFilmSurface();
  int displayWidth = 0, displayHeight = 0, bits = 0;
  GetDisplaySize(&displayWidth, &displayHeight, &bits);
  if (displayWidth == 0) {
    ReportDirectDrawError(label, DDERR_INVALIDOBJECT, 0);
    return 0;
  }
  if (width < 1 || height < 1 || width > kMaxFilmSurfaceSide || height > kMaxFilmSurfaceSide) {
    ReportDirectDrawError(label, DDERR_OUTOFVIDEOMEMORY, 0);
    return 0;
  }
  FilmSurfaceState& s = g_filmSurface;
  // Rounded up to even, so 5 becomes 6 and a row takes 12 bytes: whole 4-byte pairs, which the
  // fill below relies on.
  s.width = (width + 1) & ~1;
  s.height = height;
  try {
    s.pixels.resize(static_cast<size_t>(s.width) * s.height * 2);
  } catch (const std::bad_alloc&) {
    ReleaseFilmSurface();
    ReportDirectDrawError(label, DDERR_OUTOFVIDEOMEMORY, 0);
    return 0;
  }
  // The zeros left by resize are not black in YUY2, where neutral chroma is 128.
  for (size_t i = 0; i < s.pixels.size(); i += 4) std::memcpy(&s.pixels[i], kBlackPair, 4);
  if (!test) {
    Log(LOG_ALWAYS, "%s OK\n", label);
    return 1;
  }
  // No palette map is passed, so an 8-bit display fails here with DDERR_UNSUPPORTED and the
  // surface is released.
  if (uint32_t r = BltFilmSurfaceToPrimary(0, 0, kTestSize, kTestSize, 0, 0, kTestSize, kTestSize, nullptr);
      r != DD_OK) {
    ReportDirectDrawError("YUY2 Surface Blt:", r, 0);
    ReleaseFilmSurface();
    return 0;
  }
  // A failed stretch is not fatal: the surface stays and only the flag is cleared.
  if (uint32_t r = BltFilmSurfaceToPrimary(0, 0, kTestSize, kTestSize, 0, 0, 2 * kTestSize, 2 * kTestSize, nullptr);
      r != DD_OK) {
    ReportDirectDrawError("YUY2 Surface StretchBlt:", r, 0);
    s.stretch = 0;
  }
  return 1;
}

void ReleaseFilmSurface() {
  FilmSurfaceState& s = g_filmSurface;
  s.pixels.clear();
  s.pixels.shrink_to_fit();
  s.converted.clear();
  s.converted.shrink_to_fit();
  s.width = s.height = 0;
}

// The pointer holds until the surface is released or created again. Without a surface the outputs
// are left untouched.
uint8_t* LockFilmSurface(int* pitch, int* width, int* height) {
  FilmSurfaceState& s = g_filmSurface;
  if (s.pixels.empty()) return nullptr;
  *pitch = s.width * 2;
  *width = s.width;
  *height = s.height;
  return s.pixels.data();
}

uint32_t BltFilmSurfaceToPrimary(int sx, int sy, int sw, int sh, int left, int top, int right, int bottom,
                                 const uint8_t* paletteMap) {
  FilmSurfaceState& s = g_filmSurface;
  if (s.pixels.empty()) return DDERR_INVALIDOBJECT;
  int pitch = 0, format = 0, width = 0, height = 0, bits = 0;
  GetDisplaySize(&width, &height, &bits);
  uint8_t* primary = LockPrimarySurface(&pitch, &format);
  if (!primary) return DDERR_INVALIDOBJECT;
  // A YUY2 surface has no way to a palette but through the film's map.
  if (format == HPF_INDEXED8 && !paletteMap) return DDERR_UNSUPPORTED;
  const int dw = right - left, dh = bottom - top;
  if (sx < 0 || sy < 0 || sw <= 0 || sh <= 0 || sx + sw > s.width || sy + sh > s.height || dw <= 0 || dh <= 0)
    return DDERR_INVALIDRECT;
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(right, width), y1 = std::min(bottom, height);
  if (x0 >= x1 || y0 >= y1) return DD_OK;
  // Palette displays go through 32-bit colour first, since the map is indexed from such a pixel.
  const int convertedFormat = format == HPF_INDEXED8 ? HPF_XRGB8888 : format;
  const int bpp = convertedFormat == HPF_XRGB8888 ? 4 : 2;
  const size_t convertedPitch = static_cast<size_t>(s.width) * bpp;
  // The whole surface is converted on every blit, however small the rectangle; the buffer is kept
  // for the next one.
  s.converted.resize(convertedPitch * s.height);
  if (!HostFilmConvertYuyv(s.pixels.data(), s.width * 2, s.width, s.height, s.converted.data(),
                           static_cast<int>(convertedPitch), convertedFormat))
    return DDERR_UNSUPPORTED;
  // The nearest source pixel of each destination pixel, as the work surface's blit picks it.
  for (int y = y0; y < y1; y++) {
    // Measured from the unclipped top, so clipping does not shift the picture: with top -4, sh 10
    // and dh 20, screen row 0 reads source row sy + 2. The product is taken in 64 bits.
    const int64_t row = sy + int64_t{y - top} * sh / dh;
    const uint8_t* src = s.converted.data() + static_cast<size_t>(row) * convertedPitch;
    uint8_t* dst = primary + static_cast<size_t>(y) * pitch;
    if (format == HPF_INDEXED8) {
      for (int x = x0; x < x1; x++) {
        const int64_t column = sx + int64_t{x - left} * sw / dw;
        dst[x] = paletteMap[PaletteMapIndex(src + column * 4)];
      }
    } else if (sw == dw) {
      // Equal widths need no column scaling, though rows may still be stretched; x0 - left skips
      // the source pixels cut off at the left edge.
      std::memcpy(dst + static_cast<size_t>(x0) * bpp, src + static_cast<size_t>(sx + (x0 - left)) * bpp,
                  static_cast<size_t>(x1 - x0) * bpp);
    } else {
      for (int x = x0; x < x1; x++) {
        const int64_t column = sx + int64_t{x - left} * sw / dw;
        std::memcpy(dst + static_cast<size_t>(x) * bpp, src + column * bpp, bpp);
      }
    }
  }
  return DD_OK;
}

int GetFilmStretch() { return g_filmSurface.stretch; }

void ResetFilmSurface() {
  ReleaseFilmSurface();
  g_filmSurface.stretch = 1;
}
