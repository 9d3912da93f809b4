/*
 * Scales pictures by first building tables that give the source index for each destination row and
 * column, then copying row by row through them. BlitZoomed grows its two maps outwards from an
 * anchor with ZoomPass, while BlitShrunk counts one map from the top-left corner and uses it for
 * both axes. Both clip the target with ClipScaledTarget, limit the map entries to the source
 * rectangle, and leave depth, palette and colour key to MappedRows. Natural size and negative
 * scales bypass the maps and go to BlitKeyed.
 */
#include "graphics/scaled.h"

#include <algorithm>
#include <cstring>

#include "graphics/blit.h"
#include "graphics/pixels.h"

namespace {

// Destination pixel i becomes source pixel map[i]; with keyed, key pixels are left out.
template <typename T, typename IsKey>
void CopyRowMapped(T* d, const T* s, int count, const int32_t* map, bool keyed, IsKey isKey) {
  if (!keyed) {
    for (int i = 0; i < count; i++) d[i] = s[map[i]];
    return;
  }
  for (int i = 0; i < count; i++) {
    T p = s[map[i]];
    if (!isKey(p)) d[i] = p;
  }
}

// Holds what the row copy needs for one blit, so that key and palette are looked up once. Prepare
// must run before SourceBytes or Row, since both depend on bits and palette.
struct MappedRows {
  int bits = 0;
  const uint8_t* palette = nullptr;
  uint16_t packed[256];
  bool keyed = false;
  uint8_t key8 = 0;
  uint16_t key16 = 0;
  uint32_t key32 = 0;

  void Prepare(int screenBits, const uint8_t* pal, bool isKeyed) {
    bits = screenBits;
    // In 8-bit modes the indices are copied as they are, so the palette is dropped.
    palette = bits == 8 ? nullptr : pal;
    keyed = isKeyed;
    key8 = ColourKey8;
    key16 = ColourKey16;
    // The top byte is masked off here and in the comparisons, so pixels differing only there still
    // match the key.
    key32 = ColourKeyPixel32() & 0xFFFFFF;
    // Converting the 256 entries once spares a conversion per pixel; packed is left unfilled in
    // the other cases.
    if (palette != nullptr && bits == 16) PackPalette16(packed, palette, DisplayUses565());
  }
  int SourceBytes() const { return palette != nullptr ? 1 : bits / 8; }

  void Row(uint8_t* d, const uint8_t* s, int count, const int32_t* map) const {
    if (bits == 8) {
      CopyRowMapped(d, s, count, map, keyed, [k = key8](uint8_t p) { return p == k; });
    } else if (bits == 16 && palette == nullptr) {
      CopyRowMapped(reinterpret_cast<uint16_t*>(d), reinterpret_cast<const uint16_t*>(s), count, map, keyed,
                    [k = key16](uint16_t p) { return p == k; });
    } else if (bits == 32 && palette == nullptr) {
      CopyRowMapped(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(s), count, map, keyed,
                    [k = key32](uint32_t p) { return (p & 0xFFFFFF) == k; });
    } else if (bits == 16) {
      uint16_t* d16 = reinterpret_cast<uint16_t*>(d);
      for (int i = 0; i < count; i++) {
        uint16_t p = packed[s[map[i]]];
        // The key is compared with the converted colour, not the index, so every index that packs
        // to the key colour is left out.
        if (!keyed || p != key16) d16[i] = p;
      }
    } else if (bits == 32) {
      for (int i = 0; i < count; i++) {
        const uint8_t* e = palette + s[map[i]] * 4;
        uint32_t p;
        std::memcpy(&p, e, 4);
        if (!keyed || (p & 0xFFFFFF) != key32) std::memcpy(d + i * 4, e, 4);
      }
    }
  }
};

// Limits the value to 2^30 either way, so a huge scale gives a large size rather than one wrapped
// by the cast.
int ToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}

// One pass of a zoom map, walking destination indices away from `start` and source indices
// away from `firstSource`, adding `scale` per source index. Entries are stored only below
// `limit`; indices beyond it are walked in bulk without storing.
void ZoomPass(int32_t* map, int start, int firstSource, int64_t scale, int limit, int up, int lo, int hi) {
  // Starting one short of 10000 makes the first source index give an entry at once for scales of 2
  // and more.
  int64_t acc = 9999;
  int i = start;
  int s = firstSource;
  const int end = up ? -1 : limit;  // the pass stops when i reaches this
  while (i != end && (up ? i > end : i < end)) {
    acc += scale;
    if (acc > 10000) {
      // How often 10000 can be taken off before acc is 10000 or less. At scale 25000 the first
      // source pixel gives 3 entries and the second 2, so two pixels fill five; at 5000 every
      // other source pixel gives none.
      int64_t steps = (acc - 10001) / 10000 + 1;
      // An anchor beyond the drawn part starts above the limit. Those indices are counted off
      // together, so nothing is written past the map and the source position still advances
      // correctly.
      if (up && i >= limit) {
        int64_t skip = std::min<int64_t>(steps, i - limit + 1);
        i -= static_cast<int>(skip);
        steps -= skip;
        acc -= skip * 10000;
      }
      for (; steps > 0 && (up ? i >= 0 : i < limit); steps--) {
        acc -= 10000;
        map[i] = std::clamp(s, lo, hi);
        i += up ? -1 : 1;
      }
      if (up ? i < 0 : i >= limit) break;
    }
    s += up ? -1 : 1;
  }
}

}  // namespace

namespace {
// Cuts a scaled target W x H at (x, y) to the clip box and to the map's size; the source
// position moves by the cut part scaled back.
void ClipScaledTarget(int& x, int& y, int& W, int& H, int& sourceX, int& sourceY, int scale,
                      int clipWidth, int clipHeight) {
  if (x < 0) {
    W += x;
    // At scale 5000, 30 columns cut on the left move the source 60 columns on. The division needs
    // a scale other than 0, which the callers check.
    sourceX = ToInt(sourceX - int64_t{x} * 10000 / scale);
    x = 0;
  }
  if (y < 0) {
    H += y;
    sourceY = ToInt(sourceY - int64_t{y} * 10000 / scale);
    y = 0;
  }
  // One below the map size, because BlitZoomed fills W + 1 column entries.
  W = std::min({W, clipWidth - x, ZOOM_MAP_SIZE - 1});
  H = std::min({H, clipHeight - y, ZOOM_MAP_SIZE - 1});
}
}  // namespace

void BlitZoomed(uint8_t* destination, int x, int y, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, uint8_t* source, int clipWidth, int scale, int pitch, int keyed,
                const uint8_t* palette, int anchorX, int anchorY) {
  if (destination == nullptr || source == nullptr || sourceWidth < 1 || sourceHeight < 1) return;
  // A source wider than the screen is not drawn at all.
  if (sourceWidth > GetScreenWidth() || scale == 0) return;
  const int screenHeight = GetScreenHeight();
  if (scale == 10000 || scale < 0) {
    BlitKeyed(destination, x, y, clipWidth, screenHeight, source, sourceX, sourceY, sourceWidth,
              sourceHeight, sourceWidth, sourceHeight, pitch, palette, 1, 0);
    return;
  }
  // The far edge itself is a valid anchor, hence sourceWidth and not sourceWidth - 1.
  anchorX = std::clamp(anchorX, 0, sourceWidth);
  anchorY = std::clamp(anchorY, 0, sourceHeight);
  int W = ToInt(int64_t{sourceWidth} * scale / 10000);
  int H = ToInt(int64_t{sourceHeight} * scale / 10000);
  const int AX = ToInt(int64_t{anchorX} * scale / 10000);
  const int AY = ToInt(int64_t{anchorY} * scale / 10000);
  // The rectangle's own bounds; every read stays inside it.
  // The source is sourceWidth x sourceHeight pixels; a window starting inside it reads up to
  // its right and bottom edges and no further.
  const int lastColumn = sourceWidth - 1;
  const int lastRow = sourceHeight - 1;
  ClipScaledTarget(x, y, W, H, sourceX, sourceY, scale, clipWidth, screenHeight);
  // Clipping can push the source start past the rectangle, and a negative start would read before
  // the buffer, so both end the blit here.
  if (W < 1 || H < 1 || sourceX > lastColumn || sourceY > lastRow || sourceX < 0 || sourceY < 0) return;

  int32_t rows[ZOOM_MAP_SIZE];
  int32_t columns[ZOOM_MAP_SIZE];
  // The two passes share their starting entry and give it the same source row; together they fill
  // rows 0 to H - 1.
  ZoomPass(rows, AY, anchorY - 1, scale, H, 1, 0, sourceHeight - 1);
  ZoomPass(rows, AY, anchorY - 1, scale, H, 0, 0, sourceHeight - 1);
  ZoomPass(columns, AX, anchorX, scale, W + 1, 1, 0, sourceWidth - 1);
  ZoomPass(columns, AX, anchorX, scale, W + 1, 0, 0, sourceWidth - 1);
  // The map entries count from sourceX, so the limit is what remains to its right: with width 100
  // and sourceX 60, no entry may pass 39.
  const int maxColumn = lastColumn - sourceX;
  const int maxRow = lastRow - sourceY;
  for (int i = 0; i < W; i++) columns[i] = std::min(columns[i], maxColumn);

  MappedRows copier;
  copier.Prepare(GetScreenBits(), palette, keyed != 0);
  if (copier.bits != 8 && copier.bits != 16 && copier.bits != 32) return;
  const int bytes = copier.SourceBytes();
  // Source offsets use the source's pixel size, which is 1 byte with a palette, while the
  // destination below uses the screen's.
  const uint8_t* origin = source + (static_cast<size_t>(sourceWidth) * sourceY + sourceX) * bytes;
  uint8_t* d = destination + static_cast<size_t>(x) * (copier.bits / 8) + static_cast<size_t>(pitch) * y;
  for (int r = 0; r < H; r++, d += pitch) {
    int row = std::min(rows[r], maxRow);
    copier.Row(d, origin + static_cast<size_t>(row) * sourceWidth * bytes, W, columns);
  }
}

void BlitShrunk(uint8_t* destination, int x, int y, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, uint8_t* source, int clipWidth, int clipHeight, int scale, int pitch,
                int keyed) {
  if (destination == nullptr || source == nullptr || sourceWidth < 1 || sourceHeight < 1) return;
  if (sourceWidth > GetScreenWidth() || scale == 0) return;
  if (scale >= 10000 || scale < 0) {
    BlitKeyed(destination, x, y, clipWidth, clipHeight, source, sourceX, sourceY, sourceWidth,
              sourceHeight, sourceWidth, sourceHeight, pitch, nullptr, 0, 0);
    return;
  }
  int W = sourceWidth * scale / 10000;
  int H = sourceHeight * scale / 10000;
  // The source is sourceWidth x sourceHeight pixels; a window starting inside it reads up to
  // its right and bottom edges and no further.
  const int lastColumn = sourceWidth - 1;
  const int lastRow = sourceHeight - 1;
  ClipScaledTarget(x, y, W, H, sourceX, sourceY, scale, clipWidth, clipHeight);
  if (W < 1 || H < 1 || sourceX > lastColumn || sourceY > lastRow || sourceX < 0 || sourceY < 0) return;

  int32_t map[ZOOM_MAP_SIZE];
  const int n = std::max(W, H);
  int acc = 9999;
  // The same counting as in ZoomPass, but below natural size a source index gives at most one
  // entry, so a single subtraction is enough. At scale 2500 the map reads 0, 4, 8 and so on.
  for (int i = 0, s = 0; i <= n && i < ZOOM_MAP_SIZE; s++) {
    acc += scale;
    if (acc > 10000) {
      acc -= 10000;
      map[i++] = s;
    }
  }
  int32_t columns[ZOOM_MAP_SIZE];
  const int maxColumn = lastColumn - sourceX;
  const int maxRow = lastRow - sourceY;
  // Columns get their own limited copy because rows read the shared map with a different limit.
  for (int i = 0; i < W; i++) columns[i] = std::min(map[i], maxColumn);

  MappedRows copier;
  copier.Prepare(GetScreenBits(), nullptr, keyed != 0);
  if (copier.bits != 8 && copier.bits != 16 && copier.bits != 32) return;
  const int bytes = copier.SourceBytes();
  const uint8_t* origin = source + (static_cast<size_t>(sourceWidth) * sourceY + sourceX) * bytes;
  // Without a palette, source and destination pixels have the same size, so bytes serves for both.
  uint8_t* d = destination + static_cast<size_t>(x) * bytes + static_cast<size_t>(pitch) * y;
  for (int r = 0; r < H; r++, d += pitch) {
    int row = std::min(map[r], maxRow);
    copier.Row(d, origin + static_cast<size_t>(row) * sourceWidth * bytes, W, columns);
  }
}
