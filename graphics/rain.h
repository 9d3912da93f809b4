// Rain: slanted drops that brighten what they cover, saving the covered pixels so that the
// next frame can put them back exactly.
#pragma once
#include <cstdint>

constexpr int RAIN_MAX_DROPS = 1800;
constexpr int RAIN_WALK_LENGTH = 18;

struct RainDrop {
  int32_t x = 0;  // the head, relative to the rain area's top-left corner
  int32_t y = 0;
  int32_t speed = 0;  // pixels per frame
  int32_t kind = 0;   // 0, 1 or 2: 9, 14 or 18 pixels long
  uint32_t save[RAIN_WALK_LENGTH] = {};
};

// The drop table belongs to the engine, not to a screen: it carries over between rain areas.
struct RainState {
  RainDrop drops[RAIN_MAX_DROPS];
  int32_t count = 0;
  int32_t density = 0;      // 0..100
  int32_t changeRate = 100;  // 0..100: percent of the difference closed per frame
};
extern RainState Rain;
void ResetRain();

// (x, y, width, height): the rain area on the destination, clipped to clipWidth x clipHeight.
// restore != 0 puts back the pixels of the previous drawing pass and returns 0; restore 0 moves
// and draws the drops and returns 1. fade: the item's fade percent (100 invisible). Drops are
// drawn only inside the area; 8-bit modes move the drops but save and draw nothing.
int DrawRain(uint8_t* destination, int x, int y, int clipWidth, int clipHeight, int width, int height, int pitch,
             int restore, int fade);

// Paints one drop of kind `size` (0, 1, 2) into a 32-bit surface along the drop's walk from
// its head `pixel` (pitch in bytes): each place is saved into the next slot of `save`, then
// gets the four bytes of `add` added to its own with saturation at 255. The first place at or
// after `end` stops the drop; the walk's side-by-side pairs go through HighlightPixelPair, and
// a pair whose second place would reach `end` is skipped with its slots left as they were.
void HighlightStreak(uint8_t* pixel, uint32_t* save, const uint8_t* end, const uint8_t* add, int size, int pitch);
// Saves the two adjacent 32-bit pixels at `pixel` into save[0], save[1] and brightens both.
void HighlightPixelPair(uint8_t* pixel, uint32_t* save, const uint8_t* add);
