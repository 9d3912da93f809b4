// The object drawing effects: the scaled sprite path with fog, scene filter and lights.
#include <cmath>
#include <cstring>

#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/options.h"
#include "graphics/blit.h"
#include "graphics/effects.h"
#include "graphics/scaled.h"
#include "scenes/draw.h"
#include "scenes/draw_state.h"

// The result falls with distance and is cut to a whole number, so a light has a finite reach of
// about 4.6 radii. With radius 100, distance 0 gives 100, distance 100 gives 36, 460 gives 1 and
// 461 gives 0.
int LightIntensity(int64_t dx, int64_t dy, int64_t dz, int radius) {
  if (radius == 0) return 0;
  // Squares in floating point: script positions and depths can be far apart.
  const double fx = static_cast<double>(dx), fy = static_cast<double>(dy), fz = static_cast<double>(dz);
  const double i = 100.0 * std::exp(-std::sqrt(fx * fx + fz * fz + fy * fy) / radius);
  // A negative radius grows without bound; past this every channel is already saturated.
  return i >= 1e6 ? 1000000 : static_cast<int>(i);
}

// Fog goes on first and the scene filter tints the fogged result. Fog is taken from the fog
// picture at the sprite's scene position (screen position plus scroll), so it stays fixed to the
// scene as the view moves. Both pictures are used only when their depth equals the display's, and
// an 8-bit display gets neither.
void DrawSpriteOverlays(Screen* s, uint8_t* buffer, int bufferWidth, int x0, int y0, int w, int h, int screenX,
                        int screenY, int depthFactor) {
  if (!s || !buffer || w < 1 || h < 1) return;
  const int bits = GetScreenBits();
  if (s->fogPicture && s->fogPicture->pixels && s->fogPicture->bits == bits && bits != 8)
    BlendArea(buffer, bufferWidth, x0, y0, w, h, s->fogPicture->pixels, screenX + s->scrollX, screenY + s->scrollY,
              s->fogPicture->width, s->fogPicture->height, depthFactor);
  const Picture* f = s->filterPicture;
  if (!f || !f->pixels || f->bits != bits || bits == 8) return;
  int fx = 0, fy = 0;
  // One filter pixel, the one under the character's foot point, decides the tint of the whole
  // sprite. A foot point outside the picture or on a colour key pixel leaves the sprite untinted.
  GetCharacterFootPoint(&fx, &fy);
  if (fx < 0 || fy < 0 || fx >= f->width || fy >= f->height) return;
  const size_t at = static_cast<size_t>(fy) * f->width + fx;
  uint32_t colour;
  if (bits == 16) {
    uint16_t px;
    std::memcpy(&px, f->pixels + at * 2, 2);
    if (px == ColourKey16) return;
    colour = Get16To32(px);
  } else {
    uint32_t px;
    std::memcpy(&px, f->pixels + at * 4, 4);
    colour = ColourOfPixel32(px);
    if (colour == ColourKey32) return;
  }
  TintArea32(buffer, bufferWidth, x0, y0, w, h, PixelOfColour32(colour), s->filterStrength);
}

// Lights are applied one after another in list order, each working on the pixels the previous one
// left. The sprite is taken to stand centred on the character's foot point, so buffer column c
// lies at c + ox in the light's coordinates.
void ApplyLightsToSprite(Screen* s, uint8_t* buffer, int x0, int y0, int w, int h, int bufferWidth, int bpp) {
  if (!s || !buffer || (bpp != 2 && bpp != 4) || w < 1 || h < 1) return;
  int footX = 0, footY = 0;
  GetCharacterFootPoint(&footX, &footY);
  const int64_t ox = footX - w / 2;
  const int64_t D = GetScreenHeight() - footY;
  const bool layout565 = DisplayUses565();
  for (ScreenObject* o : ListItems<ScreenObject>(&s->objects)) {
    // D is the character's depth, counted up from the screen's bottom edge. With height 480 and
    // foot at 400 it is 80, and a light at depth 80 or more is skipped.
    if (!o->lightOn || o->lightDepth >= D) continue;
    if (o->lightRadius == 0 || o->lightDepthDivisor == 0) {
      Log(LOG_ERROR, "Light of object %s has radius %d and divisor %d: not drawn.\n", o->name, o->lightRadius,
          o->lightDepthDivisor);
      continue;
    }
    // The depth gap is stretched by a per-light ratio in 64 bits, so the product cannot overflow.
    // Light depth 50 against D 80 with ratio 2/1 gives -60; the sign is lost when LightIntensity
    // squares it.
    const int64_t dz = (static_cast<int64_t>(o->lightDepth) - D) * o->lightDepthMultiplier / o->lightDepthDivisor;
    const int radius = o->lightRadius;
    const int64_t lx = o->lightX, ly = o->lightY;
    const int64_t cdx[2] = {lx - (x0 + w - 1) - ox, lx - x0 - ox};
    const int64_t cdy[2] = {h - ly, -ly};
    bool any = false;
    for (int i = 0; i < 2 && !any; ++i)
      for (int j = 0; j < 2 && !any; ++j) any = LightIntensity(cdx[i], cdy[j], dz, radius) != 0;
    if (!any) continue;
    const int32_t v = o->lightColour;
    const int lc[3] = {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF};  // R, G, B
    for (int c = x0; c < x0 + w; ++c) {
      // A light with a hit region works by whole columns: the column is lit when its point on the
      // foot row lies inside the region.
      if (o->hitRegion && PointInRegion(static_cast<int>(c + ox), footY, o->hitRegion) != 1) continue;
      const int64_t dx = c + ox - lx;
      for (int i = 0; i < h; ++i) {
        const int64_t r = y0 + h - 1 - i;
        uint8_t* p = buffer + (static_cast<size_t>(y0 + i) * bufferWidth + c) * bpp;
        int ch[3];
        uint32_t px32 = 0;
        uint16_t px16 = 0;
        if (bpp == 2) {
          std::memcpy(&px16, p, 2);
          // Key and shadow pixels carry a meaning rather than a colour. Lighting them would turn
          // holes and shadows into visible pixels.
          if (px16 == ColourKey16 || IsShadowPixel16(px16)) continue;
          uint32_t col = Get16To32(px16);
          ch[0] = col & 0xFF;
          ch[1] = (col >> 8) & 0xFF;
          ch[2] = (col >> 16) & 0xFF;
        } else {
          std::memcpy(&px32, p, 4);
          uint32_t col = ColourOfPixel32(px32);
          if (col == ColourKey32 || IsShadowColour32(col)) continue;
          ch[0] = col & 0xFF;
          ch[1] = (col >> 8) & 0xFF;
          ch[2] = (col >> 16) & 0xFF;
        }
        const int64_t I = LightIntensity(dx, 2 * r - ly, dz, radius);
        for (int k = 0; k < 3; ++k) {
          // A colour of 0 or more pulls the channel towards the light's: channel 100, light 255,
          // intensity 36 gives 155. A negative colour is a brightening factor instead: -1 at
          // intensity 36 turns 100 into 136. The clamp below is needed because both forms can
          // leave 0..255.
          int64_t n = v >= 0 ? ((100 - I) * ch[k] + I * lc[k]) / 100 : ((100 - static_cast<int64_t>(v) * I) * ch[k]) / 100;
          ch[k] = static_cast<int>(n > 255 ? 255 : (n < 0 ? 0 : n));
        }
        if (bpp == 2) {
          px16 = PackRgb16(ch[0], ch[1], ch[2], layout565);
          std::memcpy(p, &px16, 2);
        } else {
          px32 = (px32 & 0xFF000000u) | (static_cast<uint32_t>(ch[0]) << 16) | (static_cast<uint32_t>(ch[1]) << 8) |
                 static_cast<uint32_t>(ch[2]);
          std::memcpy(p, &px32, 4);
        }
      }
    }
  }
}

// The sprite is built in LoadArea first, so that effects change a copy and not the picture's own
// pixels, and is then drawn through the dirty rectangles. The palette is used up by the copy into
// LoadArea, which is why DrawPictureClipped gets none.
void DrawScaledSprite(Screen* s, uint8_t* work, int x, int y, int sourceX, int sourceY, int w, int h,
                      uint8_t* pixels, int sourceWidth, int sourceHeight, int scale, int pitch, const uint8_t* palette,
                      int depthFactor, int fadeLevel, int anchorX, int anchorY) {
  if (!s || !pixels || !LoadArea || scale == 0) return;
  const int W = GetScreenWidth(), H = GetScreenHeight(), bpp = GetBytesPerPixel();
  const int loadPitch = W * bpp;
  if (scale == SCALE_NATURAL || scale < 0) {
    // The load area holds one screen: a larger sprite is cut to it.
    if (w > W) w = W;
    if (h > H) h = H;
    if (w < 1 || h < 1) return;
    BlitOpaque(LoadArea, 0, 0, W, H, pixels, sourceX, sourceY, sourceWidth, sourceHeight, w, h, loadPitch, palette, 0);
    DrawSpriteOverlays(s, LoadArea, W, 0, 0, w, h, x, y, depthFactor);
    ApplyLightsToSprite(s, LoadArea, 0, 0, w, h, W, bpp);
    DrawPictureClipped(s, work, x, y, w, h, LoadArea, 0, 0, W, H, nullptr, 1, fadeLevel, pitch);
    return;
  }
  // 64-bit products keep large sizes from overflowing. At half of SCALE_NATURAL a width of 101
  // becomes 50, and a sprite that shrinks below one pixel is not drawn.
  int64_t dw = static_cast<int64_t>(w) * scale / SCALE_NATURAL, dh = static_cast<int64_t>(h) * scale / SCALE_NATURAL;
  if (dw > W) dw = W;
  if (dh > H) dh = H;
  if (dw < 1 || dh < 1) return;
  // Zoom, fog, tint and light once, only when a rectangle needs the sprite.
  RectPiece box{x, y, static_cast<int>(dw), static_cast<int>(dh)};
  bool needed = false;
  int first = 1, rx, ry, rw, rh;
  while (!needed && NextDirtyRectOf(s, &first, &rx, &ry, &rw, &rh, nullptr)) {
    RectPiece r{rx, ry, rw, rh};
    // With no output rectangle IntersectRects serves as a plain yes or no, and the first overlap
    // ends the loop.
    needed = IntersectRects(nullptr, &r, &box);
  }
  if (!needed) return;
  BlitZoomed(LoadArea, 0, 0, sourceX, sourceY, sourceWidth, sourceHeight, pixels, W, scale, loadPitch, 0, palette,
             anchorX, anchorY);
  DrawSpriteOverlays(s, LoadArea, W, 0, 0, box.w, box.h, x, y, depthFactor);
  ApplyLightsToSprite(s, LoadArea, 0, 0, box.w, box.h, W, bpp);
  DrawPictureClipped(s, work, x, y, box.w, box.h, LoadArea, 0, 0, W, H, nullptr, 1, fadeLevel, pitch);
  (void)w;
  (void)h;
}
