// The screen drawing: background, scene items far to near, fade.
#include "scenes/draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/options.h"
#include "core/script_numbers.h"
#include "graphics/blit.h"
#include "graphics/colour_adjust.h"
#include "graphics/effects.h"
#include "graphics/overlay.h"
#include "graphics/crop.h"
#include "graphics/fonts.h"
#include "graphics/grab.h"
#include "graphics/loading.h"
#include "graphics/pixels.h"
#include "graphics/resources.h"
#include "graphics/rain.h"
#include "graphics/rll.h"
#include "characters/player.h"
#include "core/input.h"
#include "platform/display.h"
#include "platform/os_services.h"
#include "scenes/draw_state.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/object_label.h"
#include "scenes/scenes_state.h"

// Draws one frame of a scene into the locked work surface, touching only what the dirty rectangles
// cover. RenderFrame does the palette and label work and then calls DrawScreen, which locks the
// surface for DrawScreenInto. There the layout is chosen, old rain is undone, the background is
// drawn and the remaining items follow in list order. DrawBackground also settles the frame's
// rectangle list, so it has to run before the items, which clip themselves against that list
// through ForEachPiece. Draw and DirtyRects carry state from one step, and one frame, to the next.
DrawState Draw;

void ResetDrawState() { Draw = DrawState{}; }

// Only sets a flag; RenderFrame does the refresh, so several palette changes before a frame cost a
// single update.
void MarkPaletteChanged() { Draw.paletteChanged = 1; }
void SetZoomAnchor(int x, int y) {
  Draw.anchorX = x;
  Draw.anchorY = y;
}

// In pixels, not bytes. The result follows DirtyRects.wideSurface, so it must be read after
// DrawScreenInto has settled the layout for the frame.
int WorkSurfaceWidth() { return GetScreenWidth() * (DirtyRects.wideSurface ? 2 : 1); }

// Fades in percent: f takes its share of what F has left over, so the sum stays within 100 when
// both inputs do. F = 50 and f = 50 give 50 + 50 * 50 / 100 = 75; if either is 100 the result is
// 100.
int CombineFade(int F, int f) { return F + (100 - F) * f / 100; }

// Falls linearly from 10000 at fogNear to 0 at fogFar: with near 100 and far 300, depth 150 gives
// 150 * 10000 / 200 = 7500. The division can't be by zero, because when fogFar is not above
// fogNear one of the two depth tests has already returned.
int FogDepthFactor(const Screen* s, int depth) {
  if (!s || !s->fogPicture) return 0;
  if (depth <= s->fogNear) return 10000;
  if (depth >= s->fogFar) return 0;
  return static_cast<int>(static_cast<int64_t>(s->fogFar - depth) * 10000 / (s->fogFar - s->fogNear));
}

// Brightness and contrast are applied to a copy, so the caller's palette keeps its plain values
// and repeated refreshes don't add up. The palette must hold 768 bytes.
void RefreshDisplayPalette(const uint8_t* palette) {
  if (!palette) return;
  uint8_t adjusted[768];
  std::memcpy(adjusted, palette, sizeof adjusted);
  AdjustPalette(adjusted, adjusted, GetSysVarInt("gfx_bright"), GetSysVarInt("gfx_contrast"));
  SetDisplayPalette(adjusted);
}

// Gives the fade that must be mixed into the pixels, which is 0 when the display can do it by
// gamma. A software fade changes every pixel, hence forceAll; this must therefore run before
// DrawBackground, which uses that flag up.
int GetScreenSoftFade(Screen* s) {
  if (!s || s->fade == 0) return 0;
  if (Display.GammaSupported) return 0;
  DirtyRects.forceAll = 1;
  return s->fade > 100 ? 100 : s->fade;
}

// Positions and sizes are in pixels, pitch is in bytes and srcW is the source's full row length in
// pixels. A null src clears the area to zero bytes. Nothing is clipped here: the caller must keep
// both areas inside their buffers.
void CopyAreaToWorkArea(uint8_t* work, int x, int y, const uint8_t* src, int sx, int sy, int w, int h, int srcW,
                        int pitch) {
  if (h > 800) {
    Log(LOG_ALWAYS, "CopyAreaToWorkArea: too big height\n");
    return;
  }
  if (!work || w < 1 || h < 1) return;
  const int bpp = GetBytesPerPixel();
  const size_t rowBytes = static_cast<size_t>(w) * bpp;
  uint8_t* d = work + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bpp;
  if (!src) {
    for (int r = 0; r < h; ++r) std::memset(d + static_cast<size_t>(r) * pitch, 0, rowBytes);
    return;
  }
  const size_t srcPitch = static_cast<size_t>(srcW) * bpp;
  const uint8_t* s = src + (static_cast<size_t>(sy) * srcW + sx) * bpp;
  // One copy for the whole block works only when both sides hold the same unbroken rows: full
  // source rows, starting at column 0, with the same byte length as the surface's pitch. Otherwise
  // the row padding or neighbouring pixels would be copied along, so the loop below goes row by
  // row.
  if (sx == 0 && srcPitch == static_cast<size_t>(pitch) && w == srcW) {
    std::memcpy(d, s, rowBytes * h);
    return;
  }
  for (int r = 0; r < h; ++r) std::memcpy(d + static_cast<size_t>(r) * pitch, s + r * srcPitch, rowBytes);
}

// Turns the pending scroll into a moved origin plus rectangles for the strips that came into view,
// so the rest of the picture is kept without copying. Returns 1 when a shift was applied;
// DrawBackground then has the whole screen presented, since every kept pixel now appears
// elsewhere.
int ApplyScreenShift(Screen* s) {
  DirtyRectState& st = DirtyRects;
  if (!Options.optimizedraw) {
    st.originX = st.originY = 0;
  } else if (st.wideSurface && s) {
    // In the wide layout the origin is simply the scroll position, and it is set even when no
    // shift is pending.
    st.originX = s->scrollX;
    st.originY = s->scrollY;
  }
  const int dx = st.pendingShiftX, dy = st.pendingShiftY;
  if ((dx == 0 && dy == 0) || !Options.optimizedraw || !s) return 0;
  const int W = GetScreenWidth(), H = GetScreenHeight();
  if (!st.wideSurface) {
    // Kept in range whatever the size of the scroll.
    st.originX = static_cast<int>(((static_cast<int64_t>(st.originX) - dx) % W + W) % W);
    // The remainder of a negative number is negative in C++, so H is added and the remainder taken
    // again: with H = 480, origin 10 and dy = 30, -20 becomes 460.
    st.originY = static_cast<int>(((static_cast<int64_t>(st.originY) - dy) % H + H) % H);
  }
  st.pendingShiftX = st.pendingShiftY = 0;
  // A shift of a full screen or more leaves no old pixels to keep, and the strip sizes below would
  // exceed the screen or turn negative.
  if (dx >= W || -dx >= W || dy >= H || -dy >= H) {
    // Nothing of the old picture is left in view.
    st.forceAll = 1;
    return 1;
  }
  // A positive shift uncovers the left or top edge, a negative one the right or bottom: dx = 16
  // adds columns 0 to 15, dx = -16 adds the last 16 columns.
  if (dy == 0) {
    if (dx > 0) AddDirtyRect(s, 0, 0, dx, H, "screen shift dx");
    else AddDirtyRect(s, W + dx, 0, -dx, H, "screen shift dx");
  } else if (dx == 0) {
    if (dy > 0) AddDirtyRect(s, 0, 0, W, dy, "screen shift dy");
    else AddDirtyRect(s, 0, H + dy, W, -dy, "screen shift dy");
  } else if (dx > 0 && dy > 0) {
    AddDirtyRect(s, dx, 0, W - dx, dy, "screen shift dx");
    AddDirtyRect(s, 0, dy, dx, H - dy, "screen shift dy");
    AddDirtyRect(s, 0, 0, dx, dy, "screen shift dxdy");
  } else if (dx > 0 && dy < 0) {
    AddDirtyRect(s, 0, 0, dx, H + dy, "screen shift dx");
    AddDirtyRect(s, dx, H + dy, W - dx, -dy, "screen shift dy");
    AddDirtyRect(s, 0, H + dy, dx, -dy, "screen shift dxdy");
  } else if (dx < 0 && dy > 0) {
    AddDirtyRect(s, 0, 0, W + dx, dy, "screen shift dx");
    AddDirtyRect(s, W + dx, dy, -dx, H - dy, "screen shift dy");
    AddDirtyRect(s, W + dx, 0, -dx, dy, "screen shift dxdy");
  } else {
    AddDirtyRect(s, 0, H + dy, W + dx, -dy, "screen shift dx");
    AddDirtyRect(s, W + dx, 0, -dx, H + dy, "screen shift dy");
    AddDirtyRect(s, W + dx, H + dy, -dx, -dy, "screen shift dxdy");
  }
  return 1;
}

namespace {

// Leaves a real whole-screen rectangle in the list, so later walks still cover everything once
// forceAll has been cleared.
void ReplaceRects(Screen* s, const char* label) {
  ClearDirtyRects(s);
  AddDirtyRect(s, 0, 0, GetScreenWidth(), GetScreenHeight(), label);
}

}  // namespace

// Besides drawing, this fixes the rectangles that all later items of the frame are clipped to. A
// null bg clears the rectangles to zero. Parts of a rectangle that lie outside the picture are
// cleared too, so no old pixels remain there.
void DrawBackground(Screen* s, uint8_t* work, SceneItem* bg, int pitch, int fadeLevel) {
  const int W = GetScreenWidth(), H = GetScreenHeight(), bpp = GetBytesPerPixel();
  const Picture* pic = bg ? &bg->picture : nullptr;
  int picW = W, picH = H, offX = 0, offY = 0;
  if (pic) {
    picW = pic->width;
    picH = pic->height;
    offX = s->backgroundX + pic->x;
    offY = s->backgroundY + pic->y;
    if (!s->worldSizeSet) {
      offX -= s->scrollX;
      offY -= s->scrollY;
    }
  }
  // A background drawn from other pixels than the display's own rows goes through the
  // opaque blitter; packed or box kinds have no rows to copy and count as none.
  const uint8_t* pixels = pic && pic->kind == PK_NORMAL ? pic->pixels : nullptr;
  const bool viaBlitter = pixels && (fadeLevel != 0 || pic->palette || pic->bits != GetScreenBits());
  // Pixels of another depth can't be converted without a palette, so such a picture counts as
  // having none and its area is cleared. viaBlitter may still be true here, which is why the
  // missing pixels are tested first below.
  if (pic && pic->bits != GetScreenBits() && !pic->palette) pixels = nullptr;
  // Must come before the forceAll test, because a shift of a full screen sets that flag.
  DirtyRects.presentWhole = ApplyScreenShift(s);
  // The forced redraw becomes a list entry and the flag is dropped. With optimizedraw off the flag
  // stays set instead, and the iteration itself yields the whole screen.
  if (Options.optimizedraw && DirtyRects.forceAll) {
    ReplaceRects(s, "ForceDraw");
    DirtyRects.forceAll = 0;
    DirtyRects.presentWhole = 1;
  } else {
    MergeDirtyRects(s);
  }
  const int surfW = WorkSurfaceWidth();
  int first = 1, rx, ry, rw, rh;
  while (NextDirtyRectOf(s, &first, &rx, &ry, &rw, &rh, nullptr)) {
    RectPiece rect{rx, ry, rw, rh}, dest[4], src[4];
    int n = SplitWrappedRect(dest, src, &rect);
    for (int i = 0; i < n; ++i) {
      int px = dest[i].x, py = dest[i].y, pw = dest[i].w, ph = dest[i].h;
      // Source position inside the picture: the scene position of the piece less the picture's
      // offset. With scrollX = 100, rx = 8, a piece offset of 0 and offX = 20, sx is 88. The tests
      // below trim the piece until it lies inside the picture.
      int sx = s->scrollX + rx + src[i].x - offX, sy = s->scrollY + ry + src[i].y - offY;
      auto clear = [&](int x, int y, int w, int h) {
        if (w > 0 && h > 0) CopyAreaToWorkArea(work, x, y, nullptr, 0, 0, w, h, 0, pitch);
      };
      // With sy = -5 and ph = 20, five rows are cleared and 15 are left, starting at picture row
      // 0. A piece wholly above the picture is cleared entirely and ends with ph = 0, which the
      // later tests skip.
      if (sy < 0) {
        int rows = -sy < ph ? -sy : ph;
        clear(px, py, pw, rows);
        py += rows;
        sy += rows;
        ph -= rows;
      }
      // With picH = 480, sy = 470 and ph = 20, the last 10 rows are cleared and 10 remain.
      if (ph > 0 && sy + ph > picH) {
        int rows = sy + ph - picH < ph ? sy + ph - picH : ph;
        clear(px, py + ph - rows, pw, rows);
        ph -= rows;
      }
      // The sides are cleared only over the rows still left; the corners went with the rows above
      // and below.
      if (ph > 0 && sx < 0) {
        int cols = -sx < pw ? -sx : pw;
        clear(px, py, cols, ph);
        px += cols;
        sx += cols;
        pw -= cols;
      }
      if (ph > 0 && pw > 0 && sx + pw > picW) {
        int cols = sx + pw - picW < pw ? sx + pw - picW : pw;
        clear(px + pw - cols, py, cols, ph);
        pw -= cols;
      }
      if (pw < 1 || ph < 1) continue;
      if (!pixels) {
        clear(px, py, pw, ph);
      } else if (viaBlitter) {
        BlitOpaque(work, px, py, surfW, H, pixels, sx, sy, picW, picH, pw, ph, pitch, pic->palette, fadeLevel);
      } else {
        CopyAreaToWorkArea(work, px, py, pixels, sx, sy, pw, ph, picW, pitch);
      }
    }
  }
  (void)bpp;
}

namespace {

// Calls f(dest piece, offset x, offset y inside the box) for every work-surface piece of the
// box that a dirty rectangle (or the forced whole screen) covers.
template <typename F>
void ForEachPiece(Screen* s, int x, int y, int w, int h, F f) {
  // An empty or negative size ends here, so callers may pass a window that was trimmed to nothing.
  // The walk's cursor lives in DirtyRects, so f must not start another walk over the rectangles.
  if (w < 1 || h < 1) return;
  RectPiece box{x, y, w, h};
  int first = 1, rx, ry, rw, rh;
  while (NextDirtyRectOf(s, &first, &rx, &ry, &rw, &rh, nullptr)) {
    RectPiece rect{rx, ry, rw, rh}, is{}, dest[4], src[4];
    if (!IntersectRects(&is, &rect, &box)) continue;
    int n = SplitWrappedRect(dest, src, &is);
    // The offset tells f which part of the box the piece shows, so it can move its source by the
    // same amount. For a box at x = 100 and an overlap starting at 120, the first piece has offset
    // 20; a wrapped piece whose src x is 40 has offset 60.
    for (int i = 0; i < n; ++i) f(dest[i], is.x - x + src[i].x, is.y - y + src[i].y);
  }
}

}  // namespace

// The box is in screen coordinates and the source window starts at sourceX, sourceY. Adding the
// piece's offset keeps the picture in place however the rectangles and the surface's edges cut it
// up.
void DrawPictureClipped(Screen* s, uint8_t* work, int x, int y, int w, int h, uint8_t* pixels, int sourceX,
                        int sourceY, int sourceWidth, int sourceHeight, const uint8_t* palette, int shadow,
                        int fadeLevel, int pitch) {
  if (!pixels) return;
  const int surfW = WorkSurfaceWidth(), H = GetScreenHeight();
  ForEachPiece(s, x, y, w, h, [&](const RectPiece& d, int ox, int oy) {
    BlitKeyed(work, d.x, d.y, surfW, H, pixels, sourceX + ox, sourceY + oy, sourceWidth, sourceHeight, d.w, d.h, pitch,
              palette, shadow, fadeLevel);
  });
}

void DrawClippedA(Screen* s, uint8_t* work, int x, int y, int w, int h, const uint8_t* bitmap, int sourceX,
                  int sourceY, int bitmapWidth, int bitmapHeight, uint32_t colour, int pitch) {
  if (!bitmap) return;
  const int surfW = WorkSurfaceWidth(), H = GetScreenHeight();
  ForEachPiece(s, x, y, w, h, [&](const RectPiece& d, int ox, int oy) {
    BlitBWArea(work, d.x, d.y, surfW, H, bitmap, sourceX + ox, sourceY + oy, bitmapWidth, bitmapHeight, d.w, d.h,
               colour, pitch);
  });
}

void DrawDitherClipped(Screen* s, uint8_t* work, int x, int y, int w, int h, int colour, int pitch) {
  const int surfW = WorkSurfaceWidth(), H = GetScreenHeight();
  ForEachPiece(s, x, y, w, h, [&](const RectPiece& d, int, int) {
    DitherRect(work, d.x, d.y, surfW, H, d.w, d.h, static_cast<uint32_t>(colour), pitch);
  });
}

void DrawFillClipped(Screen* s, uint8_t* work, int x, int y, int w, int h, uint8_t value, int pitch) {
  const int surfW = WorkSurfaceWidth(), H = GetScreenHeight();
  ForEachPiece(s, x, y, w, h,
               [&](const RectPiece& d, int, int) { FillRectBytes(work, d.x, d.y, surfW, H, d.w, d.h, value, pitch); });
}

namespace {

// Kinds the blitters draw whole: each piece is drawn as its own small destination, so nothing
// lands outside the rectangles that are presented, at the ring-adjusted place.
void DrawRllClipped(Screen* s, uint8_t* work, int x, int y, const Picture& p, int pitch) {
  ForEachPiece(s, x, y, p.width, p.height, [&](const RectPiece& d, int ox, int oy) {
    // The piece's first pixel is the destination's origin, so the picture is placed at minus the
    // offset: a piece 20 columns into the box draws it at -20. d.x is added as bytes, which holds
    // only at 8 bits per pixel; DrawItem checks that first.
    BlitRll(work + static_cast<size_t>(d.y) * pitch + d.x, -ox, -oy, d.w, d.h, p.pixels, 0, 0, p.width, p.height,
            p.width, p.height, pitch);
  });
}

void DrawGreyClipped(Screen* s, uint8_t* work, int x, int y, int w, int h, int pitch) {
  const int surfW = WorkSurfaceWidth(), H = GetScreenHeight();
  ForEachPiece(s, x, y, w, h,
               [&](const RectPiece& d, int, int) { GreyArea8(work, d.x, d.y, surfW, H, d.w, d.h, 60, pitch); });
}

void DrawDarkenClipped(Screen* s, uint8_t* work, int x, int y, int w, int h, int percent, int pitch) {
  const int bpp = GetBytesPerPixel();
  ForEachPiece(s, x, y, w, h, [&](const RectPiece& d, int, int) {
    // Each row is handed over as an area one row high, with its vertical position already in the
    // pointer.
    for (int r = 0; r < d.h; ++r) DarkenRect(work + static_cast<size_t>(d.y + r) * pitch, d.x, 0, d.w, 1, 0, bpp, percent);
  });
}

// Rain is drawn on a copy of its on-screen part laid out as the screen would be, then copied
// back piece by piece: in the ring the area may cross the surface's edges, and the drops must
// land (and later be undone) at the ring-adjusted place, inside the area only.
int RunRain(const DrawState::RainPlace& place, uint8_t* work, int pitch, int restore, int fade) {
  const int bpp = GetBytesPerPixel();
  const size_t rowBytes = static_cast<size_t>(place.clipW) * bpp;
  Draw.rainScratch.resize(rowBytes * place.clipH);
  uint8_t* scratch = Draw.rainScratch.data();
  // SplitWrappedRect reads the origin and layout from DirtyRects, so the recorded ones are put in
  // for that call and taken out again. When rain is undone a frame later, it is thus found where
  // it was drawn, even if the origin or layout has changed since.
  const DirtyRectState saved = DirtyRects;
  DirtyRects.originX = place.originX;
  DirtyRects.originY = place.originY;
  DirtyRects.wideSurface = place.wide;
  RectPiece clip{place.clipX, place.clipY, place.clipW, place.clipH}, dest[4], src[4];
  const int n = SplitWrappedRect(dest, src, &clip);
  DirtyRects.originX = saved.originX;
  DirtyRects.originY = saved.originY;
  DirtyRects.wideSurface = saved.wideSurface;
  auto transfer = [&](bool toScratch) {
    for (int i = 0; i < n; ++i)
      for (int r = 0; r < dest[i].h; ++r) {
        uint8_t* w = work + static_cast<size_t>(dest[i].y + r) * pitch + static_cast<size_t>(dest[i].x) * bpp;
        uint8_t* t = scratch + static_cast<size_t>(src[i].y + r) * rowBytes + static_cast<size_t>(src[i].x) * bpp;
        if (toScratch)
          std::memcpy(t, w, static_cast<size_t>(dest[i].w) * bpp);
        else
          std::memcpy(w, t, static_cast<size_t>(dest[i].w) * bpp);
      }
  };
  // The whole clipped area is copied back afterwards, so the scratch must first hold the surface's
  // present pixels; otherwise leftovers of an earlier use would replace the scene.
  transfer(true);
  // The rain's position is given relative to the clipped part: rain at x = -30 is clipped at 0 and
  // passed as -30, while rain at x = 50 is clipped at 50 and passed as 0.
  int result = DrawRain(scratch, place.x - place.clipX, place.y - place.clipY, place.clipW, place.clipH, place.w,
                        place.h, static_cast<int>(rowBytes), restore, fade);
  transfer(false);
  return result;
}

// Considers only the first rain item without an owning animation and takes the drops off at the
// place recorded in Draw.rain. It must run before the background is drawn, or the restored pixels
// would land on top of new ones.
void UndoRain(Screen* s, uint8_t* work, int pitch) {
  for (SceneItem* it : ListItems<SceneItem>(&s->scene)) {
    if (it->picture.kind != PK_RAIN || it->ownerAnim) continue;
    if (it->drawn && Draw.rain.valid) RunRain(Draw.rain, work, pitch, 1, 0);
    return;
  }
}

void DrawRainItem(Screen* s, SceneItem* it, uint8_t* work, int pitch, int fade) {
  const int W = GetScreenWidth(), H = GetScreenHeight();
  DrawState::RainPlace place;
  place.x = it->picture.x - s->scrollX;
  place.y = it->picture.y - s->scrollY;
  place.w = it->picture.width;
  place.h = it->picture.height;
  int x0 = place.x < 0 ? 0 : place.x, y0 = place.y < 0 ? 0 : place.y;
  // Summed in 64 bits, so a large position plus the width can't overflow before it is cut to the
  // screen.
  int64_t x1 = static_cast<int64_t>(place.x) + place.w, y1 = static_cast<int64_t>(place.y) + place.h;
  if (x1 > W) x1 = W;
  if (y1 > H) y1 = H;
  if (x1 - x0 < 1 || y1 - y0 < 1) return;
  place.clipX = x0;
  place.clipY = y0;
  place.clipW = static_cast<int32_t>(x1 - x0);
  place.clipH = static_cast<int32_t>(y1 - y0);
  place.originX = DirtyRects.originX;
  place.originY = DirtyRects.originY;
  place.wide = DirtyRects.wideSurface;
  place.valid = 1;
  // Kept after the frame, because UndoRain needs the position, origin and layout of this drawing.
  Draw.rain = place;
  DirtyRects.presentWhole += RunRain(place, work, pitch, 0, fade);
  // The drops also changed pixels outside the dirty rectangles, so the items that follow must be
  // drawn over the whole screen. The flag's earlier value is saved at the first rain only, -1
  // meaning none saved yet, and DrawScreenInto puts it back.
  if (Draw.rainForced < 0) Draw.rainForced = DirtyRects.forceAll;
  DirtyRects.forceAll = 1;
}

// The tests have an order: a scale wins over an owning animation, and the picture's kind decides
// only when neither applies. The item's own fade is combined with the screen's fade F.
void DrawItem(Screen* s, SceneItem* it, uint8_t* work, int pitch, int F) {
  const Picture& p = it->picture;
  const int fade = CombineFade(F, it->fade);
  // Positions are script numbers: the place in the view wraps as they do.
  const int px = WrappedSum(p.x, -int64_t{s->scrollX}), py = WrappedSum(p.y, -int64_t{s->scrollY});
  if (it->scale != SCALE_NONE) {
    if (!p.pixels) return;
    DrawScaledSprite(s, work, px, py, it->windowX, it->windowY, it->shownWidth, it->shownHeight, p.pixels, p.width,
                     p.height, it->scale, pitch, p.palette, FogDepthFactor(s, it->depth), fade, Draw.anchorX, Draw.anchorY);
    return;
  }
  if (it->ownerAnim) {
    AnimItem* a = it->ownerAnim;
    Animation& an = a->animation;
    const int bx = a->x + an.boxX - s->scrollX, by = a->y + an.boxY - s->scrollY;
    // A converted box holds just the box's pixels, so its source starts at 0, 0; the full frame is
    // read from boxX, boxY. A frame of another depth without a palette is not drawn.
    if (an.convertedBox) {
      DrawPictureClipped(s, work, bx, by, an.boxWidth, an.boxHeight, an.convertedBox, 0, 0, an.boxWidth, an.boxHeight,
                         nullptr, 0, fade, pitch);
    } else if (an.frame.pixels && (an.frame.bits == GetScreenBits() || an.frame.palette)) {
      DrawPictureClipped(s, work, bx, by, an.boxWidth, an.boxHeight, an.frame.pixels, an.boxX, an.boxY,
                         an.frame.width, an.frame.height, an.frame.palette, 0, fade, pitch);
    }
    return;
  }
  switch (p.kind) {
    case PK_NORMAL: {
      // The window stays inside the picture whatever a script set.
      int w = it->shownWidth, h = it->shownHeight;
      if (it->windowX < 0 || it->windowY < 0) break;
      // With windowX = 50, a shown width of 100 and a picture 120 wide, w becomes 70. A window
      // starting past the picture gives a negative size, which ForEachPiece ignores.
      if (it->windowX + w > p.width) w = p.width - it->windowX;
      if (it->windowY + h > p.height) h = p.height - it->windowY;
      DrawPictureClipped(s, work, px, py, w, h, p.pixels, it->windowX, it->windowY, p.width, p.height, p.palette, 0,
                         fade, pitch);
      break;
    }
    case PK_RLL:
      if (p.pixels && GetScreenBits() == 8) DrawRllClipped(s, work, px, py, p, pitch);
      break;
    case PK_DITHER:
      DrawDitherClipped(s, work, px, py, p.width, p.height, 0, pitch);
      break;
    case PK_MASK:
      // The mask ignores the item's position: it covers the view and is read from the scroll
      // position on, so it stays fixed to the scene.
      DrawClippedA(s, work, 0, 0, GetScreenWidth(), GetScreenHeight(), p.pixels, s->scrollX, s->scrollY, p.width,
                   p.height, 1, pitch);
      break;
    case PK_GREY:
      if (GetScreenBits() == 8) DrawGreyClipped(s, work, px, py, p.width, p.height, pitch);
      break;
    case PK_FILL:
      DrawFillClipped(s, work, px, py, p.width, p.height, 0, pitch);
      break;
    case PK_TEXT_LINES: {
      // For this kind, pixels points to a TextLines structure rather than to picture rows.
      const TextLines* t = reinterpret_cast<const TextLines*>(p.pixels);
      if (!t || !t->bitmap) break;
      for (int line = 0; line < TEXT_LINES_MAX && line * TEXT_LINE_HEIGHT < p.height; ++line) {
        int top = line * TEXT_LINE_HEIGHT;
        int h = p.height - top < TEXT_LINE_HEIGHT ? p.height - top : TEXT_LINE_HEIGHT;
        // One call takes one colour, so each line is drawn separately, with top selecting its rows
        // in the shared bitmap. The last line is cut to the height that is left.
        DrawClippedA(s, work, px, py + top, p.width, h, t->bitmap, 0, top, p.width, p.height, t->lineColours[line],
                     pitch);
      }
      break;
    }
    case PK_TEXT:
      DrawClippedA(s, work, px, py, it->shownWidth, it->shownHeight, p.pixels, 0, 0, p.width, p.height, 1, pitch);
      break;
    case PK_DARKEN:
      // For this kind, bits holds the darkening percentage, not a pixel depth.
      if (GetScreenBits() != 8) DrawDarkenClipped(s, work, px, py, p.width, p.height, p.bits, pitch);
      break;
    case PK_RAIN:
      DrawRainItem(s, it, work, pitch, fade);
      break;
    default:  // PK_HIDDEN, and a character frame without a scale
      break;
  }
}

}  // namespace

namespace {

// The overlay is drawn anew every frame. It is six screens by four and mostly empty: the
// rows its drawers touched are cleared, and the window the screen shows, whatever wrote there.
void ClearOverlay(const Screen* s) {
  if (!BWWorkArea) return;
  const int rowBytes = GetBWAreaWidth() / 8, rows = GetBWAreaHeight();
  // The touched rows are cut to the overlay's height. An empty range has top above bottom and
  // clears nothing.
  int top = OverlayTouched.top < 0 ? 0 : OverlayTouched.top;
  int bottom = OverlayTouched.bottom >= rows ? rows - 1 : OverlayTouched.bottom;
  if (top <= bottom)
    std::memset(BWWorkArea + static_cast<size_t>(top) * rowBytes, 0, static_cast<size_t>(bottom - top + 1) * rowBytes);
  OverlayTouched = OverlayRows{};
  // The overlay has eight pixels to a byte, so the left edge rounds down and the right edge up.
  // With scrollX = 13 and a width of 640, bytes 1 to 81 are cleared, which hold pixels 13 to 652.
  int x0 = s->scrollX < 0 ? 0 : s->scrollX / 8, y0 = s->scrollY < 0 ? 0 : s->scrollY;
  int x1 = (s->scrollX + GetScreenWidth() + 7) / 8, y1 = s->scrollY + GetScreenHeight();
  if (x1 > rowBytes) x1 = rowBytes;
  if (y1 > rows) y1 = rows;
  for (int y = y0; y < y1 && x0 < x1; ++y) std::memset(BWWorkArea + static_cast<size_t>(y) * rowBytes + x0, 0, x1 - x0);
}

}  // namespace

// The steps depend on each other: the layout first, since it decides where pixels lie, then the
// old rain, then everything that may set forceAll, and only then the background, which turns that
// flag into rectangles.
void DrawScreenInto(Screen* s, uint8_t* work, int pitch) {
  if (!s || !work) return;
  const int H = GetScreenHeight();
  // The wide surface holds the view only while it lies in the surface's first rows and two
  // screen widths; a view elsewhere (scrolled down, left of the scene or past twice the
  // screen's width) is drawn in the ring layout. A change of layout redraws everything.
  const int W = GetScreenWidth();
  const int wide = Display.WideWorkSurface &&
                   (!Options.optimizedraw || (s->scrollX >= 0 && s->scrollX <= W && s->scrollY == 0));
  if (wide != DirtyRects.wideSurface) {
    DirtyRects.wideSurface = wide;
    DirtyRects.originX = DirtyRects.originY = 0;
    DirtyRects.forceAll = 1;
  }
  Draw.rainForced = -1;
  // Not needed when everything is redrawn anyway, because the new background paints over the
  // drops.
  if (Options.optimizedraw && !DirtyRects.forceAll) UndoRain(s, work, pitch);
  const int F = GetScreenSoftFade(s);
  if (!Options.optimizedraw) DirtyRects.forceAll = 1;
  SceneItem* it = static_cast<SceneItem*>(ListFirst(&s->scene));
  // An item whose depth equals the screen height counts as the background, but only at the head of
  // the list.
  if (it && it->depth == H) {
    DrawBackground(s, work, it, pitch, CombineFade(F, it->fade));
    it->drawn = 1;
    it = static_cast<SceneItem*>(ListNext(it, &s->scene));
  } else {
    DrawBackground(s, work, nullptr, pitch, 0);
  }
  for (; it; it = static_cast<SceneItem*>(ListNext(it, &s->scene))) {
    if (Scenes.objectLabels || it->picture.kind == PK_TEXT_LINES) DrawItem(s, it, work, pitch, F);
    it->drawn = 1;
  }
  // Done after the items, so they were still clipped to the smaller rectangles; only the
  // presentation gets the whole screen.
  if (DirtyRects.wideSurface && DirtyRects.presentWhole) {
    ReplaceRects(s, "Wide screen force draw");
    DirtyRects.presentWhole = 0;
  }
  ClearOverlay(s);
  // Without this, the flag that rain sets would force a full redraw of the next frame as well.
  DirtyRects.forceAll = Draw.rainForced >= 0 ? Draw.rainForced : 0;
}

// If the surface can't be locked, the frame is skipped and the dirty rectangles stay listed. The
// fade goes to SetGamma here, while GetScreenSoftFade yields 0 on displays with gamma support, so
// it isn't applied twice there.
void DrawScreen(Screen* s) {
  if (!s) return;
  int pitch = 0;
  uint8_t* work = LockWorkSurface(&pitch);
  if (!work) {
    Log(LOG_ALWAYS, "Cannot get WorkArea.\n");
    return;
  }
  DrawScreenInto(s, work, pitch);
  UnlockWorkSurface();
  SetGamma(s->fade);
}

void ClearWorkArea() {
  int pitch = 0;
  uint8_t* work = LockWorkSurface(&pitch);
  if (work) {
    // While a film plays the surface's pixels are left alone; the lock is still released.
    if (!IsFilmPlaying()) {
      const size_t rowBytes = static_cast<size_t>(WorkSurfaceWidth()) * GetBytesPerPixel();
      for (int y = 0; y < GetScreenHeight(); ++y) std::memset(work + static_cast<size_t>(y) * pitch, 0, rowBytes);
    }
    UnlockWorkSurface();
  }
  if (BWWorkArea) std::memset(BWWorkArea, 0, static_cast<size_t>(GetScreenWidth()) * GetScreenHeight() / 8);
}

void ClearScreenAndPalette() {
  static const uint8_t kBlack[768] = {};
  SetPaletteRgb(kBlack);
  ClearWorkArea();
}

// Returns the visible screen as W * H pixels with no padding between rows, or null when the size,
// the lock or the memory fails. The buffer comes from malloc and the caller must free it.
uint8_t* CopyShownWorkArea() {
  const int W = GetScreenWidth(), H = GetScreenHeight(), bpp = GetBytesPerPixel();
  if (W <= 0 || H <= 0) return nullptr;
  int pitch = 0;
  const uint8_t* work = LockWorkSurface(&pitch, 0);  // for reading
  if (!work) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(W) * H * bpp));
  if (!copy) {
    UnlockWorkSurface();
    return nullptr;
  }
  const size_t rowBytes = static_cast<size_t>(W) * bpp;
  if (DirtyRects.wideSurface) {
    // The wide surface holds the screen unwrapped from its origin on, as the display presents it.
    const int ox = std::clamp(DirtyRects.originX, 0, WorkSurfaceWidth() - W);
    // The clamped start keeps every read inside the doubled row: with W = 640, an origin of 700 is
    // read from 640.
    for (int y = 0; y < H; ++y)
      std::memcpy(copy + static_cast<size_t>(y) * rowBytes, work + static_cast<size_t>(y) * pitch + static_cast<size_t>(ox) * bpp,
                  rowBytes);
    UnlockWorkSurface();
    return copy;
  }
  // With the optimised drawing the work surface is a ring: the screen's top left lies at the
  // origin and the rest wraps around, as the display presents it.
  int ox = 0, oy = 0;
  // Brings the origin into range even when it is negative: with W = 640, -20 becomes 620.
  if (WorkSurfaceIsRing()) {
    ox = ((DirtyRects.originX % W) + W) % W;
    oy = ((DirtyRects.originY % H) + H) % H;
  }
  // Each row is joined from two parts. With W = 640 and ox = 620, the first 20 pixels come from
  // column 620 on and the other 620 from column 0. With ox = 0 the second part is empty.
  const size_t headBytes = static_cast<size_t>(W - ox) * bpp;
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = work + static_cast<size_t>((y + oy) % H) * pitch;
    uint8_t* out = copy + static_cast<size_t>(y) * rowBytes;
    std::memcpy(out, row + static_cast<size_t>(ox) * bpp, headBytes);
    std::memcpy(out + headBytes, row, rowBytes - headBytes);
  }
  UnlockWorkSurface();
  return copy;
}

// Falls back to an image of zero bytes, so the caller gets null only if that allocation fails too.
// The caller frees the result.
uint8_t* GrabWorkAreaCopy() {
  if (uint8_t* copy = CopyShownWorkArea()) return copy;
  const int W = GetScreenWidth(), H = GetScreenHeight(), bpp = GetBytesPerPixel();
  return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(W) * H * bpp, 1));
}

void GrabShownScreen() {
  uint8_t* copy = CopyShownWorkArea();
  GrabScreenFrom(copy, GetScreenWidth() * GetBytesPerPixel());  // without a copy the name is used up
  std::free(copy);
}

namespace {

// The data is a run of polygons, each a point count followed by three words per point, of which
// the first two are used as x and y. A polygon of 4 points takes 1 + 12 = 13 words.
void OutlineRegion(const Region* r) {
  if (!r || !r->data) return;
  int32_t pos = 0;
  for (int p = 0; p < r->polygonCount && pos < r->dataWords; ++p) {
    int n = r->data[pos++];
    // A count below 1, or one that reaches past the data's end, stops the walk before any of its
    // points are read.
    if (n < 1 || static_cast<int64_t>(n) * 3 > r->dataWords - pos) return;
    const int16_t* pts = r->data + pos;
    for (int i = 0; i < n; ++i) {
      const int16_t* a = pts + i * 3;
      // The remainder closes the outline: with 4 points, the last line runs from point 3 back to
      // point 0.
      const int16_t* b = pts + ((i + 1) % n) * 3;
      DrawScreenLine(a[0], a[1], b[0], b[1]);
    }
    pos += n * 3;
  }
}

}  // namespace

// Answers a request once and clears it, even when the screen has no objects and nothing is drawn.
// The objects are outlined in whatever colour is current on entry; the walk region uses 1, its
// reference point 2, and 15 is left set at the end.
void DrawRegionOutlines(Screen* s) {
  if (!s || !s->outlineRequest) return;
  s->outlineRequest = 0;
  if (!ListFirst(&s->objects)) return;
  HideMouseCursor();
  for (ScreenObject* o : ListItems<ScreenObject>(&s->objects))
    OutlineRegion(o->hitRegion);
  SetDrawColour(1);
  OutlineRegion(s->walkRegion);
  if (s->walkRegion) {
    SetDrawColour(2);
    DrawScreenPoint(s->walkRegion->refX, s->walkRegion->refY, 2);
  }
  SetDrawColour(15);
  ShowMouseCursor();
}

void RenderFrame(Screen* s) {
  if (!s) return;
  DrawInventoryCounts();
  // Either flag may be set: take both, so neither is left for a later frame.
  const bool adjusted = TakePaletteRefreshRequest();
  if (Draw.paletteChanged || adjusted) {
    RefreshDisplayPalette(CurrentPalette);
    Draw.paletteChanged = 0;
  }
  ShowObjectLabel(GetSysVarInt("objtext_x"), GetSysVarInt("objtext_y"), s);
  if (Options.debug) {
    // DrawRegionOutlines clears the request each time, so debug mode sets it again for every
    // frame.
    s->outlineRequest = 1;
    DrawRegionOutlines(s);
    DebugShowFreeMemory(1);
    RunCharacterTool();
  }
  DrawScreen(s);
}
