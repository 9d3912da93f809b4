/*
 * Holds fonts as glyph pictures cut from a sheet and turns text into a picture or a surface with
 * them. LoadFont fills a font's part of the shared table Fonts, which measuring and drawing then
 * read. LayOut works on a copy of the text, turning spaces into line ends where it wraps, and
 * RenderText walks that same copy to draw. The glyphs have the depth in force when the font was
 * loaded, and drawing skips a glyph whose depth differs from the destination's. The table owns the
 * glyph pixels; the caller of RenderText has to free those of the picture it gets.
 */
#include "graphics/fonts.h"

#include <cstdlib>
#include <cstring>

#include "core/codepage.h"
#include "core/diagnostics.h"
#include "core/script_numbers.h"
#include "graphics/crop.h"
#include "graphics/loading.h"
#include "platform/display.h"

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr uint8_t kSpace = 32;

struct FontState {
  int32_t heights[FONT_COUNT];
  uint32_t keys[FONT_COUNT];
  Picture glyphs[FONT_COUNT][FONT_GLYPHS];
};
FontState Fonts = [] {
  FontState s{};
  for (uint32_t& k : s.keys) k = FONT_CLEARED_KEY;
  return s;
}();

// Clearing each record after the free makes a second call harmless, since free accepts a null
// pointer.
void FreeGlyphs(int font) {
  for (Picture& g : Fonts.glyphs[font]) {
    std::free(g.pixels);
    g = Picture{};
  }
}

bool IsLineEnd(uint8_t c) { return c == kCR || c == kLF; }

// The glyph a text byte draws with, or nullptr when it takes no room.
const Picture* LookUpGlyph(int font, uint8_t c) {
  if (c > 127) c = MapInternalToWindows1250(c);
  const Picture* g = &Fonts.glyphs[font][c];
  if (g->pixels) return g;
  // A cell that cropped to nothing has no pixels, so its byte is measured and drawn as glyph 0.
  // This goes for a space with a blank cell too.
  g = &Fonts.glyphs[font][0];
  return g->pixels ? g : nullptr;
}

int GlyphWidth(int font, uint8_t c) {
  const Picture* g = LookUpGlyph(font, c);
  return g ? g->width : 0;
}

// The layout of a text: its copy (a wrap puts line ends into it), the kept line widths and
// the picture's width. The caller frees `text`.
struct Layout {
  uint8_t* text = nullptr;
  int32_t lines = 0;
  int32_t widths[FONT_MAX_LINES] = {};
  int32_t width = 0;
};

// Measures (and wraps) the copy in place. Each byte's added width is kept so that a wrap can
// walk back over the current line.
bool LayOut(Layout* out, const char* source, int font, int maxWidth) {
  // maxWidth -1 turns wrapping off. On failure nothing is left to free; an empty text succeeds
  // with one line of width 0.
  const size_t n = std::strlen(source);
  out->text = static_cast<uint8_t*>(std::malloc(n + 1));
  int32_t* added = static_cast<int32_t*>(std::malloc((n + 1) * sizeof(int32_t)));
  if (!out->text || !added) {
    std::free(out->text);
    std::free(added);
    out->text = nullptr;
    return false;
  }
  std::memcpy(out->text, source, n + 1);
  uint8_t* t = out->text;
  const bool wrap = maxWidth != -1;
  int64_t limit = maxWidth;
  // A wrapped picture is at least maxWidth wide even if its lines are shorter; without wrapping
  // the widest line decides.
  int64_t pictureWidth = wrap ? maxWidth : 0;
  int64_t lineWidth = 0;
  int32_t lines = 1;
  // Records the width of the current line and opens the next. False means the line just recorded
  // was the last one allowed, and the caller must cut the text there.
  auto endLine = [&](int64_t width) -> bool {
    if (lines <= FONT_MAX_LINES) out->widths[lines - 1] = static_cast<int32_t>(width);
    if (width > pictureWidth) pictureWidth = width;
    if (lines == FONT_MAX_LINES) return false;
    ++lines;
    lineWidth = 0;
    return true;
  };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = t[i];
    if (IsLineEnd(c)) {
      if (!endLine(lineWidth)) {
        ReportError("Text of more than %d lines is cut.\n", FONT_MAX_LINES);
        t[i] = 0;
        lineWidth = -1;  // the last kept line was recorded already
        break;
      }
      // An LF after either kind of line end belongs to it, so CR LF counts once, and so does LF
      // LF. RenderText skips in the same way; if the two differed, lines would be drawn with the
      // offsets of others.
      if (t[i + 1] == kLF) ++i;
      continue;
    }
    added[i] = GlyphWidth(font, c);
    int64_t width = lineWidth + added[i];
    if (wrap && width > limit) {
      int64_t back = width;
      bool broke = false;
      // Walks back from the byte that did not fit to the nearest space with a line short enough
      // before it. With glyphs 10 wide and a limit of 50, "abc def" overflows at "e" with 60;
      // taking off e, d and the space leaves 30, the width of the first line. The walk stops at a
      // line end, whose entry in added was never set.
      for (int64_t j = static_cast<int64_t>(i); j >= 0 && !IsLineEnd(t[j]); --j) {
        back -= added[j];
        if (t[j] == kSpace && back <= limit) {
          t[j] = kLF;
          if (!endLine(back)) {
            ReportError("Text of more than %d lines is cut.\n", FONT_MAX_LINES);
            t[j] = 0;
            lineWidth = -1;
            broke = true;
            i = n;  // ends the outer loop
            break;
          }
          i = static_cast<size_t>(j);  // measuring goes on after the space
          // The new LF and an LF behind it are one line end, as drawing reads them.
          if (t[j + 1] == kLF) ++i;
          broke = true;
          break;
        }
      }
      if (broke) continue;
      // The raised limit stays in force for the lines that follow as well.
      limit = width;  // nowhere to break: the line stays as wide as it is
    }
    lineWidth = width;
  }
  // A negative width marks a text that was cut, whose last line endLine has already recorded.
  if (lineWidth >= 0) {
    if (lines <= FONT_MAX_LINES) out->widths[lines - 1] = static_cast<int32_t>(lineWidth);
    if (lineWidth > pictureWidth) pictureWidth = lineWidth;
  }
  std::free(added);
  out->lines = lines;
  out->width = static_cast<int32_t>(pictureWidth > INT32_MAX ? INT32_MAX : pictureWidth);
  return true;
}

int LineOffset(int align, int pictureWidth, int lineWidth) {
  switch (align) {
    case TEXT_ALIGN_RIGHT: return pictureWidth - lineWidth;
    case TEXT_ALIGN_CENTRE:
    case TEXT_ALIGN_CENTRE_IN_VIEW: return (pictureWidth - lineWidth) / 2;
    default: return 0;
  }
}

void FillWithKey(Picture* p) {
  const size_t count = static_cast<size_t>(p->width) * p->height;
  switch (p->bits) {
    case 8: std::memset(p->pixels, ColourKey8, count); break;
    case 16: {
      auto* d = reinterpret_cast<uint16_t*>(p->pixels);
      for (size_t i = 0; i < count; ++i) d[i] = ColourKey16;
      break;
    }
    default: {
      const uint32_t key = ColourKeyPixel32();
      auto* d = reinterpret_cast<uint32_t*>(p->pixels);
      for (size_t i = 0; i < count; ++i) d[i] = key;
    }
  }
}

}  // namespace

// Forgets the glyph pointers without freeing them, so glyphs that own pixels have to go through
// FreeFonts first. Neither of the two touches the heights; ResetFontState zeroes them.
void ClearFontTable() {
  for (int f = 0; f < FONT_COUNT; ++f) {
    for (Picture& g : Fonts.glyphs[f]) g = Picture{};
    Fonts.keys[f] = FONT_CLEARED_KEY;
  }
}

void FreeFonts() {
  for (int f = 0; f < FONT_COUNT; ++f) {
    FreeGlyphs(f);
    Fonts.keys[f] = FONT_CLEARED_KEY;
  }
}

void ResetFontState() {
  FreeFonts();
  for (int32_t& h : Fonts.heights) h = 0;
}

int GetFontHeight(int font) { return font >= 0 && font < FONT_COUNT ? Fonts.heights[font] : 0; }

uint32_t GetFontKeyColour(int font) { return font >= 0 && font < FONT_COUNT ? Fonts.keys[font] : FONT_CLEARED_KEY; }

// c is the place in the table and is not mapped through the code page. The slot is returned even
// when it is empty, so its pixels may be null.
const Picture* GetFontGlyph(int font, int c) {
  if (font < 0 || font >= FONT_COUNT || c < 0 || c >= FONT_GLYPHS) return nullptr;
  return &Fonts.glyphs[font][c];
}

namespace {

// Cuts the 256 glyphs of `font` out of the sheet; false after a reported failure.
bool CutGlyphs(int font, const Picture& source, int x0, int y0, int cellWidth, int cellHeight) {
  const int bpp = source.bits / 8;
  if (bpp < 1 || cellWidth <= 0 || cellHeight <= 0 || x0 < 0 || y0 < 0) {
    ReportError("Coordinate out of range for font %d.\n", font);
    return false;
  }
  const size_t cellRow = static_cast<size_t>(cellWidth) * bpp;
  uint8_t* scratch = static_cast<uint8_t*>(std::malloc(cellRow * cellHeight));
  if (!scratch) {
    ReportError("Out of memory to create font %d.\n", font);
    return false;
  }
  // Set before the cutting starts, so a failure further on leaves the new height and the glyphs
  // stored so far in place.
  Fonts.heights[font] = cellHeight;
  int64_t cx = x0, cy = y0;
  for (int c = 0; c < FONT_GLYPHS; ++c) {
    if (source.width < cx + cellWidth || source.height < cy + cellHeight) {
      ReportError("Coordinate out of range for font %d.\n", font);
      std::free(scratch);
      return false;
    }
    for (int row = 0; row < cellHeight; ++row)
      std::memcpy(scratch + row * cellRow, source.pixels + ((cy + row) * static_cast<size_t>(source.width) + cx) * bpp,
                  cellRow);
    Picture g{};
    g.width = cellWidth;
    g.height = cellHeight;
    g.bits = source.bits;
    g.kind = source.kind;
    // One scratch cell serves all glyphs and is cropped in place. The copy below takes width *
    // height pixels from its start, so it relies on the crop leaving the rows packed there.
    g.pixels = scratch;
    CropPictureInPlace(&g);
    if (g.width > 0 && g.height > 0) {
      const size_t bytes = static_cast<size_t>(g.width) * g.height * bpp;
      g.pixels = static_cast<uint8_t*>(std::malloc(bytes));
      if (!g.pixels) {
        ReportError("Out of memory to create font %d.\n", font);
        std::free(scratch);
        return false;
      }
      std::memcpy(g.pixels, scratch, bytes);
      Fonts.glyphs[font][c] = g;
    }
    cx += cellWidth;
    // Cells run left to right, and a new row starts at x0 when the next cell would not fit. A
    // sheet 320 wide with x0 = 10 and cells of 20 holds 15 in a row, the last one at 290.
    if (source.width < cx + cellWidth) {
      cx = x0;
      cy += cellHeight;
    }
  }
  std::free(scratch);
  return true;
}

}  // namespace

// The old glyphs go first, so a failed load does not bring them back. If the sheet cannot be
// loaded the new key colour is still stored; if converting or cutting fails, the old key stays.
void LoadFont(int font, const char* pictureName, int x0, int y0, int cellWidth, int cellHeight, uint32_t keyColour) {
  if (font < 0 || font >= FONT_COUNT) return;
  FreeGlyphs(font);
  Picture source{};
  if (LoadPictureFile(&source, pictureName) == 0 && source.pixels) {
    // A picture larger than the screen comes in a buffer of its own, not in the LoadArea.
    uint8_t* own = source.pixels != LoadArea ? source.pixels : nullptr;
    // An 8-bit picture on a 16- or 32-bit display: its glyphs are held in the display's depth,
    // so that they meet the destination's depth when drawn.
    uint8_t* converted = nullptr;
    if (source.bits == 8 && GetScreenBits() != 8) {
      if (!ConvertPictureDepth(&source, pictureName, nullptr) || source.pixels == LoadArea) {
        std::free(own);
        ReportError("Out of memory to create font %d.\n", font);
        return;
      }
      // The conversion may leave the pixels in the same buffer. Only a different one is noted
      // here, so that no buffer is freed twice below.
      if (source.pixels != own) converted = source.pixels;
    }
    const bool cut = CutGlyphs(font, source, x0, y0, cellWidth, cellHeight);
    std::free(converted);
    std::free(own);
    if (!cut) return;
  }
  Fonts.keys[font] = keyColour;
}

namespace {

// The font's key colour as each depth compares it, worked out once for a whole text.
struct GlyphKey {
  uint32_t colour;   // R | G<<8 | B<<16
  uint16_t pixel16;  // in the 16-bit layout in force
  uint8_t is8[256];  // 8 bits: 1 for the palette indices of that colour
};

void MakeGlyphKey(GlyphKey* k, uint32_t keyColour, int bits) {
  k->colour = keyColour & 0xFFFFFF;
  const uint8_t rgb[3] = {static_cast<uint8_t>(keyColour), static_cast<uint8_t>(keyColour >> 8),
                          static_cast<uint8_t>(keyColour >> 16)};
  k->pixel16 = bits == 16 ? RgbTo16(rgb) : 0;
  // is8 is filled for 8 bits alone and must not be read in other depths. Palette entries that
  // repeat the key's colour all count as key.
  if (bits == 8)
    for (int i = 0; i < 256; ++i) {
      const uint8_t* c = CurrentPalette + 3 * i;
      k->is8[i] = c[0] == rgb[0] && c[1] == rgb[1] && c[2] == rgb[2];
    }
}

// Copies the glyph's whole box: its key pixels are written as the engine's key, not skipped, so
// they replace what the destination held there.
void BlitGlyphWithKey(Picture* d, const Picture* g, int x, int y, const GlyphKey& key) {
  if (!d || !d->pixels || !g || !g->pixels || g->bits != d->bits) return;
  if (x >= d->width || y >= d->height) return;
  // Glyphs are cut inside their cells, so they never start above or left of the line; the
  // clip still keeps a hand-made glyph inside the destination.
  int sx = 0, sy = 0, w = g->width, h = g->height;
  // With x = -3 and a glyph 10 wide, drawing starts at source column 3, 7 pixels remain and x
  // becomes 0.
  if (x < 0) sx = -x, w += x, x = 0;
  if (y < 0) sy = -y, h += y, y = 0;
  if (x + w > d->width) w = d->width - x;
  if (y + h > d->height) h = d->height - y;
  if (w <= 0 || h <= 0) return;
  switch (d->bits) {
    case 8: {
      const uint8_t engineKey = ColourKey8;
      for (int r = 0; r < h; ++r) {
        const uint8_t* src = g->pixels + static_cast<size_t>(sy + r) * g->width + sx;
        uint8_t* o = d->pixels + static_cast<size_t>(y + r) * d->width + x;
        for (int i = 0; i < w; ++i) o[i] = key.is8[src[i]] ? engineKey : src[i];
      }
      break;
    }
    case 16: {
      const uint16_t k = key.pixel16, engineKey = ColourKey16;
      for (int r = 0; r < h; ++r) {
        const uint16_t* src = reinterpret_cast<const uint16_t*>(g->pixels) + static_cast<size_t>(sy + r) * g->width + sx;
        uint16_t* o = reinterpret_cast<uint16_t*>(d->pixels) + static_cast<size_t>(y + r) * d->width + x;
        for (int i = 0; i < w; ++i) o[i] = src[i] == k ? engineKey : src[i];
      }
      break;
    }
    case 32: {
      // The key compares bytes B, G, R of the pixel: as a pixel, the colour with R and B swapped.
      const uint32_t k = PixelOfColour32(key.colour) & 0xFFFFFF, engineKey = ColourKeyPixel32();
      for (int r = 0; r < h; ++r) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(g->pixels) + static_cast<size_t>(sy + r) * g->width + sx;
        uint32_t* o = reinterpret_cast<uint32_t*>(d->pixels) + static_cast<size_t>(y + r) * d->width + x;
        for (int i = 0; i < w; ++i) o[i] = (src[i] & 0xFFFFFF) == k ? engineKey : src[i];
      }
      break;
    }
    default: break;
  }
}

}  // namespace

// Works out the key on each call, which in 8 bits means a pass over the palette; RenderText does
// it once for all its glyphs.
void BlitGlyph(Picture* d, const Picture* g, int x, int y, uint32_t keyColour) {
  if (!d) return;
  GlyphKey key;
  MakeGlyphKey(&key, keyColour, d->bits);
  BlitGlyphWithKey(d, g, x, y, key);
}

int MeasureTextLines(const char* text, int font, int maxWidth, int32_t* lineWidths, int32_t* pictureWidth) {
  if (!text || font < 0 || font >= FONT_COUNT) return 0;
  Layout layout;
  if (!LayOut(&layout, text, font, maxWidth)) return 0;
  std::free(layout.text);
  // The whole array is copied whatever the number of lines, so lineWidths needs room for
  // FONT_MAX_LINES entries.
  if (lineWidths) std::memcpy(lineWidths, layout.widths, sizeof layout.widths);
  if (pictureWidth) *pictureWidth = layout.width;
  return layout.lines;
}

Picture RenderText(int x, int y, int align, const char* text, int font, int maxWidth, const TextView* view) {
  Picture p{};
  if (!text || font < 0 || font >= FONT_COUNT) return p;
  Layout layout;
  if (!LayOut(&layout, text, font, maxWidth)) return p;
  const int fh = Fonts.heights[font];
  const int64_t height = static_cast<int64_t>(layout.lines) * fh;
  const int bpp = GetBytesPerPixel();
  const int64_t bytes = static_cast<int64_t>(layout.width) * height * bpp;
  p.width = layout.width;
  p.height = static_cast<int32_t>(height);
  p.bits = GetScreenBits();
  p.kind = PK_NORMAL;
  // A zero size ends here too, such as an empty text without wrapping. The picture then keeps its
  // width, height and depth but has null pixels, so callers have to test the pixels.
  if (bytes <= 0 || bytes > INT32_MAX || !(p.pixels = static_cast<uint8_t*>(std::malloc(bytes)))) {
    std::free(layout.text);
    p.pixels = nullptr;
    return p;
  }
  FillWithKey(&p);
  const uint8_t* t = layout.text;
  GlyphKey key;
  MakeGlyphKey(&key, Fonts.keys[font], p.bits);
  int line = 0;
  int offset = LineOffset(align, p.width, layout.widths[0]);
  for (size_t i = 0; t[i]; ++i) {
    if (IsLineEnd(t[i])) {
      if (t[i + 1] == kLF) ++i;
      ++line;
      offset = LineOffset(align, p.width, line < FONT_MAX_LINES ? layout.widths[line] : 0);
      continue;
    }
    const Picture* g = LookUpGlyph(font, t[i]);
    if (!g) continue;
    BlitGlyphWithKey(&p, g, offset, line * fh + fh - g->height, key);
    offset += g->width;
  }
  std::free(layout.text);
  // Positions are script numbers: 32-bit sums that wrap, never an overflow.
  switch (align) {
    case TEXT_ALIGN_LEFT: p.x = x, p.y = y; break;
    case TEXT_ALIGN_RIGHT: p.x = WrappedSum(x, -int64_t{p.width}), p.y = y; break;
    case TEXT_ALIGN_CENTRE: p.x = WrappedSum(x, -int64_t{p.width / 2}), p.y = y; break;
    case TEXT_ALIGN_CENTRE_IN_VIEW: {
      const TextView v = view ? *view : TextView{};
      int left = WrappedSum(x, -int64_t{p.width / 2});
      if (left < v.scrollX) left = v.scrollX;
      const int right = WrappedSum(WrappedSum(v.scrollX, GetScreenWidth()), -int64_t{p.width});
      // The right limit is applied last. With no scroll, a screen of 800 and a picture 100 wide, x
      // = 780 gives 730, which is pulled back to 700. A picture wider than the screen therefore
      // sticks out on the left.
      if (left > right) left = right;
      int top = WrappedSum(WrappedSum(y, -int64_t{p.height}), -int64_t{v.cursorLift});
      if (top < v.scrollY) top = v.scrollY;
      p.x = left;
      p.y = top;
      break;
    }
    default: p.x = p.y = 0; break;
  }
  return p;
}

SurfaceHandle RenderTextSurface(int* outWidth, int* outHeight, int align, const char* text, int font, int maxWidth) {
  Picture p{};
  if (text) {
    const uint8_t k8 = ColourKey8;
    const uint16_t k16 = ColourKey16;
    const uint32_t k32 = ColourKey32;
    // RenderText reads the keys from these globals, so zeroing them changes the background and the
    // glyphs' key pixels for this one text. They are put back before the failure return, or later
    // drawing would go on with zero keys.
    ColourKey8 = 0;
    ColourKey16 = 0;
    ColourKey32 = 0;
    p = RenderText(0, 0, align, text, font, maxWidth);
    ColourKey8 = k8;
    ColourKey16 = k16;
    ColourKey32 = k32;
    if (!p.pixels) return 0;
  } else {
    // Without a text there are no pixels and the height stays 0, so the surface is maxWidth wide
    // and is filled from its top row.
    p.width = maxWidth;
  }
  // The surface is three font heights high whatever the number of lines. One line of height 16
  // gives 48 rows, and the fill below covers the 32 under the text.
  const int w = p.width, h = GetFontHeight(font) * 3;
  if (outWidth) *outWidth = w;
  if (outHeight) *outHeight = h;
  SurfaceHandle s = CreateSurfaceFromPixels(p.pixels, w, p.height, h, GetBytesPerPixel());
  if (s && p.height < h) FillSurface(s, 0, p.height, w, h - p.height);
  std::free(p.pixels);
  return s;
}
