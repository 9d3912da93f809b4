/*
 * Each drawing pass moves a shared table of slanted drops, brightens the pixels under them and
 * keeps the old pixels in the drops themselves. DrawRain first runs with restore set to put back
 * what the last pass covered, then again to adjust the number of drops, move them and paint them.
 * Both passes find a drop's pixels from its stored position and the same walk table, so the drops
 * and the rain area must not change between painting and restoring. In 32-bit modes
 * HighlightStreak paints the drops that lie clear of the side edges.
 */
#include "graphics/rain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "core/engine.h"
#include "graphics/clip.h"
#include "graphics/pixels.h"

RainState Rain;

// Sets count to 0 along with the rest, so a restore that follows has no drops to walk and puts
// nothing back.
void ResetRain() { Rain = RainState{}; }

namespace {

struct WalkStep {
  int8_t column;
  int8_t row;
};
// Head (kind 0: 9 places), middle (kind 1: 14), tail (kind 2: 18).
constexpr WalkStep kWalk[RAIN_WALK_LENGTH] = {
    {0, 0},   {0, 1},   {-1, 2},  {-1, 3},  {-2, 4},  {-1, 4},  {-2, 5},  {-1, 5},  {-2, 6},
    {-3, 8},  {-3, 9},  {-4, 10}, {-4, 11}, {-5, 12}, {-4, 12}, {-5, 13}, {-4, 13}, {-5, 14},
};
constexpr int kWalkLength[3] = {9, 14, 18};
constexpr int kDropColour[3] = {179, 168, 77};

int WalkLength(int kind) { return kWalkLength[std::clamp(kind, 0, 2)]; }

// The floating-point root can be slightly off for large values, so the two loops correct it in
// whole numbers until r * r <= v < (r + 1) * (r + 1); 26 gives 5.
int IntSqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) r--;
  while ((r + 1) * (r + 1) <= v) r++;
  return static_cast<int>(r);
}

struct Area {
  uint8_t* origin;  // the area's top-left pixel
  int width;
  int height;
  int pitch;
  int bpp;
  // The place of walk step k of a drop, or nullptr outside the area.
  uint8_t* Place(const RainDrop& d, int k) const {
    // Summed in 64 bits so that a position near the int32_t limits cannot overflow before the
    // range test.
    int64_t c = int64_t{d.x} + kWalk[k].column;
    int64_t r = int64_t{d.y} + kWalk[k].row;
    if (c < 0 || c >= width || r < 0 || r >= height) return nullptr;
    return origin + r * pitch + c * bpp;
  }
};

void PlaceAnew(RainDrop& d, int width, int height) {
  d.y = RandomBelow(height - 1);
  d.x = RandomBelow(width);
  // The base of 8 sets the speed apart from 0, which DrawRain reads as a drop not yet placed.
  d.speed = RandomBelow(4) + 8;
}

void HighlightPixel(uint8_t* p, uint32_t* save, const uint8_t* add) {
  std::memcpy(save, p, 4);
  // The sum is made as an int, so 250 + 17 stops at 255 instead of wrapping to 11.
  for (int c = 0; c < 4; c++) p[c] = static_cast<uint8_t>(std::min(p[c] + add[c], 255));
}

// Walk steps that start a side-by-side pair (the next step is one column right, same row).
bool StartsPair(int k) { return k == 4 || k == 6 || k == 15; }

}  // namespace

void HighlightPixelPair(uint8_t* pixel, uint32_t* save, const uint8_t* add) {
  HighlightPixel(pixel, save, add);
  HighlightPixel(pixel + 4, save + 1, add);
}

void HighlightStreak(uint8_t* pixel, uint32_t* save, const uint8_t* end, const uint8_t* add, int size, int pitch) {
  const int n = WalkLength(size);
  for (int k = 0; k < n; k++) {
    uint8_t* p = pixel + std::ptrdiff_t{kWalk[k].row} * pitch + std::ptrdiff_t{kWalk[k].column} * 4;
    if (StartsPair(k) && k + 1 < n) {
      if (p + 4 < end) HighlightPixelPair(p, save + k, add);
      // The pair has used slots k and k + 1. Slot numbers must follow walk steps, because the
      // restore pass reads save[k] for step k.
      k++;
      continue;
    }
    if (p >= end) return;
    HighlightPixel(p, save + k, add);
  }
}

int DrawRain(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, int width, int height, int pitch,
             int restore, int fade) {
  if (!ClipRect(x, y, width, height, clipWidth, clipHeight) || destination == nullptr) return 0;
  const int bits = GetScreenBits();
  const Area area{destination + static_cast<size_t>(pitch) * y + static_cast<size_t>(x) * (bits / 8), width, height,
                  pitch, bits / 8};

  if (restore) {
    if (bits != 16 && bits != 32) return 0;  // nothing was saved
    // Goes backwards because drops can overlap: a later drop saved pixels an earlier one had
    // already brightened, so the earliest save must be written last.
    for (int i = Rain.count - 1; i >= 0; i--) {
      const RainDrop& d = Rain.drops[i];
      for (int k = 0; k < WalkLength(d.kind); k++) {
        uint8_t* p = area.Place(d, k);
        if (p == nullptr) continue;
        if (bits == 16) {
          uint16_t v = static_cast<uint16_t>(d.save[k]);
          std::memcpy(p, &v, 2);
        } else {
          std::memcpy(p, &d.save[k], 4);
        }
      }
    }
    return 0;
  }

  const int target = Rain.density * RAIN_MAX_DROPS / 100;
  const int64_t cells = int64_t{width} * height;
  int spacing = 0;
  // Only whether spacing is above 0 matters below: an area with fewer pixels than drops gives 0,
  // which stops the count from growing.
  if (Rain.count > 0) spacing = IntSqrt(cells / Rain.count);
  else if (target > 0) spacing = IntSqrt(cells / target);
  int step = 0;
  // With density 50 the target is 900; from 0 drops at changeRate 10 the first step is 90 and the
  // next 81. The minimum of 1 lets small differences close although the division rounds down.
  if (spacing > 0) step = std::max(1, std::abs(target - Rain.count) * Rain.changeRate / 100);
  if (Rain.count < target && step > 0) {
    int add = std::min(step, RAIN_MAX_DROPS - Rain.count);
    for (int n = 0; n < add; n++) {
      RainDrop& d = Rain.drops[Rain.count + n];
      d.y = RandomBelow(height - 1);
      d.x = RandomBelow(width);
      d.kind = RandomBelow(3);
      d.speed = RandomBelow(4) + 8;
    }
    Rain.count += add;
  }

  const int f = 100 - std::clamp(fade, -500, 100);
  int add[3];
  // At fade 0 the amounts are 17, 16 and 7; at fade 50 they are 8, 8 and 3; at fade 100 all are 0.
  // Negative fades strengthen them, up to 102, 96 and 42.
  for (int k = 0; k < 3; k++) add[k] = (kDropColour[k] * 10 / 100) * f / 100;
  const bool layout565 = DisplayUses565();
  // The same amounts as bytes, for the 32-bit streak painter.
  const uint8_t addBytes[4] = {static_cast<uint8_t>(std::clamp(add[0], 0, 255)),
                               static_cast<uint8_t>(std::clamp(add[1], 0, 255)),
                               static_cast<uint8_t>(std::clamp(add[2], 0, 255)), 0};

  int removed = 0;
  for (int i = 0; i < Rain.count;) {
    RainDrop& d = Rain.drops[i];
    if (d.speed == 0) PlaceAnew(d, width, height);
    d.y += d.speed;
    // The slant of the fall: a speed of 8 moves the drop 3 columns left, a speed of 13 moves it 5.
    // A drop leaving on the left comes back in from the right.
    d.x -= d.speed * 10 / 25;
    if (d.x < 0) d.x += width;
    if (d.y > height - 1) {
      // Surplus drops go as they fall out at the bottom, so none vanishes in mid-air; the others
      // start again near the top.
      if (i >= target && removed <= step) {
        // The last drop fills the gap and i stays put, so that drop gets its own move in this
        // pass. Its save need not be copied, since painting fills it afresh.
        const RainDrop& last = Rain.drops[Rain.count - 1];
        d.x = last.x;
        d.y = last.y;
        d.kind = last.kind;
        d.speed = last.speed;
        Rain.count--;
        removed++;
        continue;
      }
      d.y = RandomBelow(10);
      d.x = RandomBelow(width);
      d.kind = RandomBelow(3);
      d.speed = RandomBelow(6) + 8;
    }
    if (bits == 16) {
      for (int k = 0; k < WalkLength(d.kind); k++) {
        uint8_t* p = area.Place(d, k);
        if (p == nullptr) continue;
        uint16_t v;
        std::memcpy(&v, p, 2);
        d.save[k] = v;
        uint32_t c = Table16To32[v];
        int r = static_cast<int>(c & 0xFF) + add[0];
        int g = static_cast<int>((c >> 8) & 0xFF) + add[1];
        int b = static_cast<int>((c >> 16) & 0xFF) + add[2];
        // A pixel with a channel that would pass 255 keeps its colour here, whereas the 32-bit
        // paths saturate. It has been saved either way, so the restore needs no special case.
        if (r <= 255 && g <= 255 && b <= 255 && r >= 0 && g >= 0 && b >= 0) {
          v = PackRgb16(r, g, b, layout565);
          std::memcpy(p, &v, 2);
        }
      }
    } else if (bits == 32) {
      // A drop wholly between the area's side edges is painted by its walk down to the area's
      // end; one across a side edge place by place, so that it never touches the next row.
      uint8_t* head = area.Place(d, 0);
      // The walk reaches at most 5 columns left of the head and none to the right, so this test
      // keeps every step between the side edges.
      if (head != nullptr && d.x - 5 >= 0) {
        HighlightStreak(head, d.save, area.origin + static_cast<std::ptrdiff_t>(area.pitch) * height,
                        addBytes, d.kind, area.pitch);
        i++;
        continue;
      }
      for (int k = 0; k < WalkLength(d.kind); k++) {
        uint8_t* p = area.Place(d, k);
        if (p == nullptr) continue;
        std::memcpy(&d.save[k], p, 4);
        for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>(std::clamp(p[c] + add[c], 0, 255));
      }
    }
    i++;
  }
  return 1;
}
