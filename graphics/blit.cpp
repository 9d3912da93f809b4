#include "graphics/blit.h"

#include <algorithm>
#include <cstring>

#include "core/options.h"
#include "graphics/pixels.h"

DarkenTableState DarkenTable;

void SetDarkenTable(int percent) {
  percent = std::clamp(percent, -500, 100);
  if (percent == 0 || percent == DarkenTable.percent) return;
  DarkenTable.percent = percent;
  int f = 100 - percent;
  if (f <= 100) {
    for (int i = 0; i < 256; i++) DarkenTable.table[i] = static_cast<uint8_t>(i * f / 100);
  } else {
    for (int i = 0; i < 255; i++) DarkenTable.table[i] = static_cast<uint8_t>(std::min(255, i * f / 100));
    DarkenTable.table[255] = 255;
  }
}

void ResetDarkenTable() { DarkenTable = DarkenTableState{}; }

void PackPalette16(uint16_t* packed, const uint8_t* palette, bool layout565) {
  for (int i = 0; i < 256; i++) {
    const uint8_t* e = palette + i * 4;
    packed[i] = PackRgb16(e[2], e[1], e[0], layout565);
  }
}

namespace {

// What the row copiers of one call share; filled once per call.
struct RowContext {
  bool layout565 = false;
  uint16_t key16 = 0;
  uint32_t key32 = 0;  // the key as the low three bytes of a 32-bit pixel
  const uint8_t* darken = nullptr;
  const uint8_t* palette = nullptr;
  uint16_t packed[256];
  // A palette index whose colour is the key, written into a shadow source byte once it has
  // darkened the destination (-1 when the palette holds no such colour).
  int keyIndex = -1;
};

using RowCopier = void (*)(uint8_t* d, uint8_t* s, int count, RowContext& c);

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint16_t Darken16(uint16_t p, const RowContext& c) {
  uint32_t colour = Table16To32[p];
  uint32_t r = c.darken[colour & 0xFF];
  uint32_t g = c.darken[(colour >> 8) & 0xFF];
  uint32_t b = c.darken[(colour >> 16) & 0xFF];
  if (c.layout565) return static_cast<uint16_t>((b >> 3) | ((g << 3) & 0x7E0) | ((r << 8) & 0xF800));
  return static_cast<uint16_t>((b >> 3) | ((g << 2) & 0x3E0) | ((r << 7) & 0x7C00));
}

inline uint32_t Darken32(uint32_t p, const RowContext& c) {
  return c.darken[p & 0xFF] | (c.darken[(p >> 8) & 0xFF] << 8) | (c.darken[(p >> 16) & 0xFF] << 16);
}

// A colour value inside a box of colours (both bounds included), one byte per channel.
inline bool InBox(uint32_t colour, const uint8_t* lo, const uint8_t* hi) {
  uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return r >= lo[0] && r <= hi[0] && g >= lo[1] && g <= hi[1] && b >= lo[2] && b <= hi[2];
}
inline bool IsShadowColour(uint32_t colour) { return InBox(colour, Options.shadow_min, Options.shadow_max); }
inline bool IsShadow16(uint16_t p) { return InBox(Table16To32[p], Shadow.min16, Shadow.max16); }

void CopyRowKeyed8(uint8_t* d, uint8_t* s, int count, RowContext&) {
  const uint8_t key = ColourKey8;
  for (int i = 0; i < count; i++) d[i] = s[i] == key ? d[i] : s[i];
}

void CopyRowKeyed16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(s8);
  const uint16_t key = c.key16;
  for (int i = 0; i < count; i++) d[i] = s[i] == key ? d[i] : s[i];
}

void CopyRowKeyed32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  const uint32_t* s = reinterpret_cast<const uint32_t*>(s8);
  const uint32_t key = c.key32;
  for (int i = 0; i < count; i++) d[i] = (s[i] & 0xFFFFFF) == key ? d[i] : s[i];
}

void CopyRowKeyedShadow16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  uint16_t* s = reinterpret_cast<uint16_t*>(s8);
  for (int i = 0; i < count; i++) {
    uint16_t p = s[i];
    if (p == c.key16) continue;
    if (IsShadow16(p)) {
      d[i] = DarkenPixel16(d[i], &s[i]);
    } else {
      d[i] = p;
    }
  }
}

void CopyRowKeyedShadow32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  uint32_t* s = reinterpret_cast<uint32_t*>(s8);
  for (int i = 0; i < count; i++) {
    uint32_t p = s[i];
    if ((p & 0xFFFFFF) == c.key32) continue;
    if (IsShadowColour(ColourOfPixel32(p))) {
      d[i] = DarkenColour32(d[i], &s[i]);
    } else {
      d[i] = p;
    }
  }
}

void CopyRowDarkenKeyed16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(s8);
  for (int i = 0; i < count; i++) {
    if (s[i] != c.key16) d[i] = Darken16(s[i], c);
  }
}

void CopyRowDarkenKeyed32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  const uint32_t* s = reinterpret_cast<const uint32_t*>(s8);
  for (int i = 0; i < count; i++) {
    if ((s[i] & 0xFFFFFF) != c.key32) d[i] = Darken32(s[i], c);
  }
}

void CopyRowDarkenShadow16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(s8);
  for (int i = 0; i < count; i++) {
    uint16_t p = s[i];
    if (p == c.key16 || IsShadow16(p)) continue;
    d[i] = Darken16(p, c);
  }
}

void CopyRowDarkenShadow32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  const uint32_t* s = reinterpret_cast<const uint32_t*>(s8);
  for (int i = 0; i < count; i++) {
    uint32_t p = s[i];
    if ((p & 0xFFFFFF) == c.key32 || IsShadowColour(ColourOfPixel32(p))) continue;
    d[i] = Darken32(p, c);
  }
}

void CopyRowDarken16(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  const uint16_t* s = reinterpret_cast<const uint16_t*>(s8);
  for (int i = 0; i < count; i++) d[i] = Darken16(s[i], c);
}

void CopyRowDarken32(uint8_t* d8, uint8_t* s8, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  const uint32_t* s = reinterpret_cast<const uint32_t*>(s8);
  for (int i = 0; i < count; i++) d[i] = Darken32(s[i], c);
}

void CopyRowPaletteKeyed16(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  for (int i = 0; i < count; i++) {
    uint16_t p = c.packed[s[i]];
    d[i] = p == c.key16 ? d[i] : p;
  }
}

void CopyRowPaletteShadow16(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  for (int i = 0; i < count; i++) {
    uint16_t p = c.packed[s[i]];
    if (p == c.key16) continue;
    if (IsShadow16(p)) {
      uint16_t unused;
      d[i] = DarkenPixel16(d[i], &unused);
      if (Shadow.percent != 0 && c.keyIndex >= 0) s[i] = static_cast<uint8_t>(c.keyIndex);
    } else {
      d[i] = p;
    }
  }
}

inline uint32_t PaletteEntry(const RowContext& c, uint8_t index) { return Load32(c.palette + index * 4); }

void CopyRowPaletteKeyed32(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  for (int i = 0; i < count; i++) {
    uint32_t e = PaletteEntry(c, s[i]);
    d[i] = (e & 0xFFFFFF) == c.key32 ? d[i] : e;
  }
}

void CopyRowPaletteShadow32(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint32_t* d = reinterpret_cast<uint32_t*>(d8);
  for (int i = 0; i < count; i++) {
    uint32_t e = PaletteEntry(c, s[i]);
    if ((e & 0xFFFFFF) == c.key32) continue;
    if (IsShadowColour(ColourOfPixel32(e))) {
      uint32_t unused;
      d[i] = DarkenColour32(d[i], &unused);
      if (Shadow.percent != 0 && c.keyIndex >= 0) s[i] = static_cast<uint8_t>(c.keyIndex);
    } else {
      d[i] = e;
    }
  }
}

void CopyRowPalette16(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  uint16_t* d = reinterpret_cast<uint16_t*>(d8);
  for (int i = 0; i < count; i++) d[i] = c.packed[s[i]];
}

void CopyRowPalette32(uint8_t* d8, uint8_t* s, int count, RowContext& c) {
  for (int i = 0; i < count; i++) std::memcpy(d8 + i * 4, c.palette + s[i] * 4, 4);
}

void CopyRowPlain(uint8_t* d, uint8_t* s, int count, RowContext&) {
  std::memcpy(d, s, static_cast<size_t>(count));
}

// The rectangle after clipping, with its first source and destination rows.
struct BlitPlan {
  uint8_t* d = nullptr;
  uint8_t* s = nullptr;
  int width = 0;
  int height = 0;
  int sourceRowBytes = 0;
};

bool PlanBlit(BlitPlan& plan, uint8_t* destination, int x, int y, int clipWidth, int clipHeight,
              uint8_t* source, int sourceX, int sourceY, int sourceStride, int sourceHeight, int width,
              int height, int pitch, int sourceBytes) {
  int bpp = GetBytesPerPixel();
  if (destination == nullptr || source == nullptr) return false;
  if (x < 0) {
    width += x;
    sourceX -= x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    sourceY -= y;
    y = 0;
  }
  if (x + width > clipWidth) width = clipWidth - x;
  if (y + height > clipHeight) height = clipHeight - y;
  // Never read outside the source either.
  if (sourceX < 0) {
    width += sourceX;
    x -= sourceX;
    sourceX = 0;
  }
  if (sourceY < 0) {
    height += sourceY;
    y -= sourceY;
    sourceY = 0;
  }
  if (sourceX + width > sourceStride) width = sourceStride - sourceX;
  if (sourceY + height > sourceHeight) height = sourceHeight - sourceY;
  if (width <= 0 || height <= 0) return false;
  plan.width = width;
  plan.height = height;
  plan.sourceRowBytes = sourceStride * sourceBytes;
  plan.s = source + (static_cast<size_t>(sourceStride) * sourceY + sourceX) * sourceBytes;
  plan.d = destination + static_cast<size_t>(x) * bpp + static_cast<size_t>(pitch) * y;
  return true;
}

int FindKeyIndex(const RowContext& c, int bits) {
  for (int i = 0; i < 256; i++) {
    if (bits == 16 ? c.packed[i] == c.key16 : (PaletteEntry(c, static_cast<uint8_t>(i)) & 0xFFFFFF) == c.key32) return i;
  }
  return -1;
}

void RunRows(const BlitPlan& plan, int pitch, int bytesPerPixel, RowCopier copier, RowContext& c) {
  uint8_t* d = plan.d;
  uint8_t* s = plan.s;
  int count = copier == CopyRowPlain ? plan.width * bytesPerPixel : plan.width;
  for (int r = 0; r < plan.height; r++) {
    copier(d, s, count, c);
    d += pitch;
    s += plan.sourceRowBytes;
  }
}

void PrepareContext(RowContext& c, const uint8_t* palette, int bits) {
  c.layout565 = DisplayUses565();
  c.key16 = ColourKey16;
  c.key32 = ColourKeyPixel32() & 0xFFFFFF;
  c.darken = DarkenTable.table;
  c.palette = palette;
  if (palette != nullptr && bits == 16) PackPalette16(c.packed, palette, c.layout565);
}

}  // namespace

void BlitKeyed(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, uint8_t* source,
               int sourceX, int sourceY, int sourceStride, int sourceHeight, int width, int height,
               int pitch, const uint8_t* palette, int shadow, int percent) {
  int bits = GetScreenBits();
  if (bits == 8) palette = nullptr;
  int sourceBytes = palette != nullptr ? 1 : bits / 8;
  BlitPlan plan;
  if (!PlanBlit(plan, destination, x, y, clipWidth, clipHeight, source, sourceX, sourceY, sourceStride,
                sourceHeight, width, height, pitch, sourceBytes))
    return;
  SetDarkenTable(percent);
  RowContext c;
  PrepareContext(c, palette, bits);
  RowCopier copier = nullptr;
  if (bits == 8) {
    copier = CopyRowKeyed8;
  } else if (palette != nullptr) {
    if (shadow) {
      copier = bits == 16 ? CopyRowPaletteShadow16 : CopyRowPaletteShadow32;
      c.keyIndex = FindKeyIndex(c, bits);
    } else {
      copier = bits == 16 ? CopyRowPaletteKeyed16 : CopyRowPaletteKeyed32;
    }
  } else if (bits == 16) {
    if (!shadow) copier = percent == 0 ? CopyRowKeyed16 : CopyRowDarkenKeyed16;
    else copier = percent == 0 ? CopyRowKeyedShadow16 : CopyRowDarkenShadow16;
  } else if (bits == 32) {
    if (!shadow) copier = percent == 0 ? CopyRowKeyed32 : CopyRowDarkenKeyed32;
    else copier = percent == 0 ? CopyRowKeyedShadow32 : CopyRowDarkenShadow32;
  }
  if (copier == nullptr) return;
  RunRows(plan, pitch, bits / 8, copier, c);
}

void BlitOpaque(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, const uint8_t* source,
                int sourceX, int sourceY, int sourceStride, int sourceHeight, int width, int height,
                int pitch, const uint8_t* palette, int percent) {
  int bits = GetScreenBits();
  if (bits == 8) palette = nullptr;
  int sourceBytes = palette != nullptr ? 1 : bits / 8;
  BlitPlan plan;
  // The opaque copiers only read the source.
  uint8_t* src = const_cast<uint8_t*>(source);
  if (!PlanBlit(plan, destination, x, y, clipWidth, clipHeight, src, sourceX, sourceY, sourceStride,
                sourceHeight, width, height, pitch, sourceBytes))
    return;
  SetDarkenTable(percent);
  RowContext c;
  PrepareContext(c, palette, bits);
  RowCopier copier = nullptr;
  if (bits == 8) {
    copier = CopyRowPlain;
  } else if (palette != nullptr) {
    copier = bits == 16 ? CopyRowPalette16 : CopyRowPalette32;
  } else if (bits == 16) {
    copier = percent == 0 ? CopyRowPlain : CopyRowDarken16;
  } else if (bits == 32) {
    copier = percent == 0 ? CopyRowPlain : CopyRowDarken32;
  }
  if (copier == nullptr) return;
  RunRows(plan, pitch, bits / 8, copier, c);
}
