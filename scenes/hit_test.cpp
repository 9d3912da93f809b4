/*
 * Finds what lies under a point, by testing the pixels of a scene item's picture and the regions
 * of a screen's objects, and keeps the candidate with the smallest depth. For the pointer, shown
 * text and then the open inventory answer first and end the search. Otherwise the player
 * character, hit by its opaque pixels, becomes a first candidate that nearer objects can replace.
 * The input gate's limited mode takes the character and the objects not marked for it out of the
 * search.
 */
#include "scenes/hit_test.h"

#include <cstdint>

#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "characters/player.h"
#include "graphics/pixels.h"
#include "scenes/input_gate.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/region.h"
#include "scenes/screen.h"

namespace {

// The caller must have checked that the pixels exist and that px, py lie inside the picture. An
// 8-bit pixel is judged by the colour its palette entry takes on the display, so an entry that
// turns into the key or a shadow there counts as a hole.
int OpaqueAt(const Picture& p, int px, int py) {
  size_t at = static_cast<size_t>(py) * static_cast<size_t>(p.width) + static_cast<size_t>(px);
  switch (p.bits) {
    case 8: {
      if (!p.palette) return 0;
      uint8_t index = p.pixels[at];
      int bits = GetScreenBits();
      if (bits == 8) return index != 0;
      const uint8_t* e = p.palette + 4 * index;  // B, G, R, x
      if (bits == 16) {
        uint16_t pixel = PackRgb16(e[2], e[1], e[0], DisplayUses565());
        return !(pixel == ColourKey16 || IsShadowPixel16(pixel));
      }
      if (bits == 32) {
        // Only three bytes are compared, since the entry's fourth byte holds no colour.
        uint32_t entry = e[0] | (uint32_t{e[1]} << 8) | (uint32_t{e[2]} << 16);
        return !(entry == (ColourKeyPixel32() & 0xFFFFFF) || IsShadowColour32(ColourOfPixel32(entry)));
      }
      return 0;
    }
    case 16: {
      const uint8_t* b = p.pixels + 2 * at;
      return static_cast<uint16_t>(b[0] | (b[1] << 8)) != ColourKey16;
    }
    case 32: {
      const uint8_t* b = p.pixels + 4 * at;
      uint32_t v = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
      return v != ColourKeyPixel32();
    }
    default: return 0;
  }
}

}  // namespace

// Below 10000 the point is scaled back to picture pixels. At scale 5000 an 80 wide picture at x
// 100 covers 100 to 139, and x 120 reads column 40. A scale of 0 returns early, before it could
// become a divisor.
int IsPointOnItemPixels(int x, int y, const SceneItem* item) {
  if (!item) return 0;
  int s = item->scale;
  if (s == 0) return 0;
  const Picture& p = item->picture;
  if (!p.pixels || p.width <= 0 || p.height <= 0) return 0;
  int64_t w, h, px, py;
  if (s < 0 || s >= 10000) {
    w = p.width;
    h = p.height;
    px = int64_t{x} - p.x;
    py = int64_t{y} - p.y;
  } else {
    w = int64_t{p.width} * s / 10000;
    h = int64_t{p.height} * s / 10000;
    px = (int64_t{x} - p.x) * 10000 / s;
    py = (int64_t{y} - p.y) * 10000 / s;
  }
  if (!(s > 0 && p.x <= x && x < p.x + w && p.y <= y && y < p.y + h && px < p.width && py < p.height))
    return 0;
  if (px < 0 || py < 0) return 0;
  return OpaqueAt(p, static_cast<int>(px), static_cast<int>(py));
}

int IsPointOnCharacter(int x, int y, Character* character) {
  return IsPointOnItemPixels(x, y, GetCharacterSceneItem(character));
}

ScreenObject* FindObjectAt(int x, int y, Screen* screen, int mode) {
  // Kept one pixel inside the view.
  int sx = screen ? screen->scrollX : 0, sy = screen ? screen->scrollY : 0;
  // In a 640 wide view scrolled to 100, x is held within 101..738.
  if (x < sx + 1) x = sx + 1;
  if (x > sx + GetScreenWidth() - 2) x = sx + GetScreenWidth() - 2;
  if (y < sy + 1) y = sy + 1;
  if (y > sy + GetScreenHeight() - 2) y = sy + GetScreenHeight() - 2;
  // Objects at depth 10000 or more are never found. The comparison is strict, so at equal depth
  // the earlier candidate stays.
  int best = 10000;
  ScreenObject* found = nullptr;
  if (mode == HIT_POINTER) {
    if (UpdateShownText(x, y, screen) == 1) return nullptr;
    if (IsInventoryShown()) return FindInventoryObjectAt(x, y);
    Character* c = GetPlayerCharacter();
    if (InputGate.LimitedMode == 0 && c && IsPointOnCharacter(x, y, c)) {
      int fx = 0, fy = 0;
      GetCharacterFootPoint(&fx, &fy);
      found = GetCharacterObject(c);
      // The foot row becomes a depth comparable with the objects': height 480 and foot 400 give
      // 80, so an object needs depth 79 or less to win.
      if (found) best = GetScreenHeight() - fy;
    }
  }
  if (!screen) return found;
  ScreenObject* held = GetHeldObject();
  for (ScreenObject* o : ListItems<ScreenObject>(&screen->objects)) {
    // The held object is passed over so that the test finds what lies beneath it.
    if (!o->alive || o == held) continue;
    if (mode == HIT_WALK_SOUND && !o->walkList) continue;
    const Region* region = mode == HIT_TRAP ? o->trapRegion : o->hitRegion;
    if (InputGate.LimitedMode == 1 && o->limitedModeActive == 0) region = nullptr;
    if (!region) continue;
    int tx = x, ty = y;
    if (mode != HIT_TRAP) {
      // From where the object is drawn to where its region is defined.
      if (o->sceneItem) {
        // An object defined at x 200 but drawn at 250 turns point 260 into 210; the hit offset is
        // then taken off.
        tx = x - o->sceneItem->picture.x + o->x;
        ty = y - o->sceneItem->picture.y + o->y;
      } else if (o->animItem) {
        tx = x - o->animItem->x + o->x;
        ty = y - o->animItem->y + o->y;
      }
      tx -= o->hitOffsetX;
      ty -= o->hitOffsetY;
    }
    if (PointInRegion(tx, ty, region) == 1 && o->depth < best) {
      found = o;
      best = o->depth;
    }
  }
  return found;
}
