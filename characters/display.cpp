// Character display, view following and footsteps.
#include "characters/display.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "builtins/sysvars.h"
#include "builtins/tell.h"
#include "characters/movement.h"
#include "characters/pathfind.h"
#include "characters/walking.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "media/sound_groups.h"
#include "scenes/draw.h"
#include "scenes/hit_test.h"
#include "scenes/object_label.h"

namespace {

// Turns the character's foot position, direction, animation and phase into a scaled picture in the
// scene, and makes the view and the footstep sounds follow it. AddCharacterToScreen creates the
// scene item that UpdateCharacterSprite then fills, places and sorts by depth, until
// RemoveCharacterFromScreen drops it. Positions are in world coordinates; taking off the screen's
// scroll gives view coordinates, which dirty rectangles use. AutoScrollView keeps its running
// direction in Characters between calls, and a scroll goes through ScrollScreenBy before
// ScrollScreenTo.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The item's box in view coordinates at its scale.
void ItemBox(const SceneItem* it, const Screen* s, int64_t* x, int64_t* y, int64_t* w, int64_t* h) {
  // A negative scale stands for the natural size.
  const int scale = it->scale < 0 ? SCALE_NATURAL : it->scale;
  *x = int64_t{it->picture.x} - s->scrollX;
  *y = int64_t{it->picture.y} - s->scrollY;
  *w = int64_t{it->picture.width} * scale / SCALE_NATURAL;
  *h = int64_t{it->picture.height} * scale / SCALE_NATURAL;
}

// Values beyond 32 bits stop at the limit instead of wrapping to the other side.
int Clamp32(int64_t v) { return static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

}  // namespace

// Evens out body heights between directions by measuring against direction 4 in the same phase:
// with a body of 120 there and 100 here, a scale of 50 becomes 60.
int ScaleByDirectionHeight(Character* c, int scale, int direction, int animation) {
  int f = c->phase;
  // A joke has no counterpart in direction 4, so the first frame of the final direction is
  // compared instead.
  if (c->state == MS_JOKE || direction == DIRECTION_JOKE) {
    direction = c->finalDirection;
    animation = 0;
    f = 0;
  }
  // Also catches a final direction of -1, before it can be turned into a slot.
  if (direction < 0 || direction > 15 || animation < 0) return scale;
  const AnimSet* ref = GetSet(c, SetSlot(c, 4, animation));
  const AnimSet* own = GetSet(c, SetSlot(c, direction, animation));
  // A frame missing from either set, or a body of no height, keeps the scale.
  if (!ref || !own || !ref->frames || !own->frames || f < 0 || f >= ref->frameCount || f >= own->frameCount)
    return scale;
  const int h = own->frames[f].crop.height;
  if (h <= 0) return scale;
  return static_cast<int>(int64_t{scale} * ref->frames[f].crop.height / h);
}

// Needs both a scene item and a screen and does nothing without them. The result is 1 in every
// case, so it tells nothing about success.
int UpdateCharacterSprite(Character* c) {
  SceneItem* it = c->sceneItem;
  Screen* s = c->screen;
  if (!it || !s) return 1;
  AnimSet* set = GetShownSet(c);
  if (!set || !set->frames || c->phase < 0 || c->phase >= set->frameCount) {
    Log(LOG_ALWAYS, "moving phase error\n");
    Log(LOG_ALWAYS, "dir=%d anim=%d\n", c->direction, c->animation);
    return 1;
  }
  // The old box has to be read before the item's fields change, as the redraw must also cover the
  // place the character leaves.
  int64_t ox, oy, ow, oh;
  ItemBox(it, s, &ox, &oy, &ow, &oh);
  const CharFrame& f = set->frames[c->phase];
  it->picture.width = f.frame.width;
  it->picture.height = f.frame.height;
  it->picture.bits = f.frame.bits;
  it->picture.pixels = f.frame.pixels;
  it->picture.palette = f.frame.palette;
  it->picture.kind = PK_CHARACTER;
  it->windowX = it->windowY = 0;
  it->shownWidth = f.frame.width;
  it->shownHeight = f.frame.height;
  int scale = ScaleAtY(c, c->footY);
  if (c->animsPerDirection == 5) scale = ScaleByDirectionHeight(c, scale, c->direction, c->animation);
  it->scale = scale;
  UpdateStepLength(c);
  const bool joking = c->state == MS_JOKE;
  const CharFrame& f0 = set->frames[0];
  int W = f.frame.width, H = f.frame.height, ax, ay;
  if (c->animsPerDirection == 5 && !joking) {
    // The anchor is the middle of the body box's lower edge: a box at 10,5 of 40 x 90 gives 30,95.
    // Empty space around the body therefore does not shift the foot.
    ax = f.crop.x + f.crop.width / 2;
    ay = f.crop.y + f.crop.height;
  } else if (c->animsPerDirection == 5) {
    // A joke frame is placed by its anchor shift, corrected by how far the body's centre lies from
    // the frame's centre in frame 0. With W 60, a shift of 4, a body centre of 35 and a first
    // frame 64 wide, ax is 26 - 0 + 3 = 29.
    ax = W / 2 - f.anchorDx + f0.crop.x + f0.crop.width / 2 - f0.frame.width / 2;
    ay = H - f.anchorDy + f0.crop.y + f0.crop.height - f0.frame.height;
  } else {
    // The anchor is the frame box's top-left corner relative to frame 0's: a point fixed in
    // the FLIC lies at box + its place, so the box moves with the anchor and the foot stays.
    W = f0.frame.width;
    H = f0.frame.height;
    // With a first frame of 40 x 100 and anchors 3 and -2 this gives 17 and 102, so at natural
    // scale the picture lies 3 further right and 2 higher than frame 0 would.
    ax = W / 2 - f.anchorDx;
    ay = H - f.anchorDy;
  }
  Characters.zoomAnchorX = ax;
  Characters.zoomAnchorY = ay;
  SetZoomAnchor(ax, ay);
  const int64_t sw = int64_t{W} * scale / SCALE_NATURAL, sh = int64_t{H} * scale / SCALE_NATURAL;
  // The anchor is scaled like the picture, which keeps the foot on the same world point at every
  // size.
  const int64_t sax = int64_t{ax} * scale / SCALE_NATURAL, say = int64_t{ay} * scale / SCALE_NATURAL;
  int64_t x = int64_t{c->footX} - sax, y = int64_t{c->footY} - say;
  if (joking) {
    x += c->jokeOffsetX;
    y += c->jokeOffsetY;
  }
  it->picture.x = Clamp32(x);
  it->picture.y = Clamp32(y);
  const int64_t nx = x - s->scrollX, ny = y - s->scrollY;
  // One rectangle around the old and the new box, so that the old picture is erased and the new
  // one drawn together.
  const int64_t x0 = std::min(ox, nx), y0 = std::min(oy, ny);
  const int64_t x1 = std::max(ox + ow, nx + sw), y1 = std::max(oy + oh, ny + sh);
  AddDirtyRect(s, Clamp32(x0), Clamp32(y0), Clamp32(x1 - x0), Clamp32(y1 - y0), "character");
  // A foot lower in the world gets a smaller depth, never below 1: in a world 480 high, a foot at
  // 400 gives 80 and one at 500 gives 1.
  int depth = s->worldHeight - c->footY;
  it->depth = depth < 1 ? 1 : depth;
  // Taken out and inserted again because the list is sorted and the depth may have changed.
  ListRemove(it, &s->scene);
  ListInsertSorted(it, &s->scene);
  return 1;
}

// The count does not rise above 1, so repeated calls are matched by a single release.
void AcquireCharacter(Character* c, Screen* screen) {
  if (c->referenceCount == 0 && !c->sceneItem && screen) AddCharacterToScreen(c, screen);
  if (c->referenceCount < 1) c->referenceCount++;
}

void ReleaseCharacter(Character* c) {
  if (c->referenceCount == 1 && c->screen) {
    // Stopped while the character still has its screen and scene item, which the removal clears.
    if (c->state != MS_STAND) StopMoving(c, 1);
    RemoveCharacterFromScreen(c, c->screen);
  }
  c->referenceCount--;
}

// The screen must have a walk region, whose reference point serves when the foot lies outside it.
// A character already shown on this screen is left as it is.
void AddCharacterToScreen(Character* c, Screen* screen) {
  if (!screen) return;
  const Region* r = screen->walkRegion;
  if (!r) {
    Log(LOG_INFO, "Attempt to set character %s position in scene %s with NULL region.\n", c->name, screen->name);
    return;
  }
  if (!c->sets) return;  // nothing loaded: there is nothing to show
  // The character has a single scene item, so it leaves its old screen before it enters another.
  if (c->screen && c->screen != screen) RemoveCharacterFromScreen(c, c->screen);
  if (c->sceneItem) return;
  if (PointInRegion(c->footX, c->footY, r) < 1) {
    Log(LOG_WARNING, "Attempt to set character %s position (%d,%d) in scene %s out of region.\n", c->name, c->footX,
        c->footY, screen->name);
    Log(LOG_WARNING, "Setting to default position.\n");
    c->footX = r->refX;
    c->footY = r->refY;
  }
  Log(LOG_INFO, "Adding character %s to screen %s.\n", c->name, screen->name);
  Picture p{};
  p.kind = PK_CHARACTER;
  int depth = screen->worldHeight - c->footY;
  SceneItem* it = AddSceneItem(screen, &p, depth < 1 ? 1 : depth, nullptr, c->name);
  if (!it) return;
  it->scale = SCALE_NATURAL;
  // Item and screen are both set before the position, because UpdateCharacterSprite returns at
  // once without them.
  c->sceneItem = it;
  c->screen = screen;
  c->updateDelay = 0;
  // The joke direction, 16, is no facing, so -1 is passed in its place.
  SetCharacterPosition(c, c->footX, c->footY, c->direction == DIRECTION_JOKE ? -1 : c->direction);
  it->fade = 0;
  // lastScreen was noted when the character was last removed; on a return to the same screen the
  // view stays where it is.
  if (std::strncmp(screen->name, c->lastScreen, SCREEN_NAME_LEN) != 0) CenterViewOnCharacter(c, screen);
}

// The screen argument only serves the log line; the item is taken from the screen the character is
// really on.
void RemoveCharacterFromScreen(Character* c, Screen* screen) {
  if (!c->screen) return;
  if (!screen) screen = c->screen;
  Log(LOG_INFO, "Removing character %s from screen %s.\n", c->name, screen->name);
  RemoveSceneItem(c->screen, &c->sceneItem);
  // Copied before the screen pointer is cleared, for AddCharacterToScreen to compare later.
  std::memcpy(c->lastScreen, c->screen->name, SCREEN_NAME_LEN);
  c->lastScreen[SCREEN_NAME_LEN - 1] = 0;
  c->screen = nullptr;
  c->sceneItem = nullptr;
  c->trapObject = nullptr;
  c->state = MS_STAND;
  // The way's points belong to the screen being left, so none may survive into the next one.
  c->way.count = 0;
  c->currentWayPoint = -1;
}

void CenterViewOnCharacter(Character* c, Screen* screen) {
  if (!screen) return;
  const int S[2] = {GetScreenWidth(), GetScreenHeight()};
  const int world[2] = {screen->worldWidth, screen->worldHeight};
  const int foot[2] = {c->footX, c->footY};
  int pos[2];
  for (int i = 0; i < 2; i++) {
    if (world[i] > S[i]) {
      // Holds the view inside the world: with a world of 1000 and a view of 640, a foot at 500
      // gives 180, one at 800 gives 360 and one at 100 gives 0.
      pos[i] = int64_t{foot[i]} + S[i] / 2 > world[i] ? world[i] - S[i] : foot[i] - S[i] / 2;
      if (pos[i] < 0) pos[i] = 0;
    } else {
      pos[i] = 0;
    }
  }
  ScrollScreenBy(CurrentScreen(), pos[0] - screen->scrollX, pos[1] - screen->scrollY);
  ScrollScreenTo(screen, pos[0], pos[1]);
}

// Gives the pixels to scroll per update, close to the walking speed. Only the horizontal step
// takes the scroll factor, and the added 1 keeps a slow walk from giving a step of 0.
void GetScrollStep(int* xs, int* ys, Character* c, int xDir, int yDir) {
  const int factor = SysVar.scroll_factor + 100;
  if (c->animsPerDirection == 1) {
    // At 4.7 pixels per frame and a factor of 150, p is 4 and the steps are 7 across and 5 down.
    const int64_t p = static_cast<int64_t>(c->pixelsPerFrame);
    *xs = static_cast<int>(p * factor / 100 + 1);
    *ys = static_cast<int>(p + 1);
    return;
  }
  // Averages how far the anchor moves from frame to frame, the first measured from 0: anchors 0,
  // 4, 9, 12 give 12 / 4 = 3.
  const auto mean = [&](int direction, bool horizontal) {
    const AnimSet* s = GetSet(c, direction * 5 + ANIM_CLOSE_A);
    if (!s || !s->frames || s->frameCount < 1) return 0;  // no frames: nothing to average
    int64_t sum = 0, previous = 0;
    for (int i = 0; i < s->frameCount; i++) {
      const int v = horizontal ? s->frames[i].anchorDx : s->frames[i].anchorDy;
      sum += std::llabs(v - previous);
      previous = v;
    }
    return static_cast<int>(sum / s->frameCount);
  };
  const int mx = static_cast<int>(ScaleValue(mean(xDir, true), c->stepScales[0]));
  const int my = static_cast<int>(ScaleValue(mean(yDir, false), c->stepScales[0]));
  *xs = static_cast<int>(int64_t{mx} * factor / 100 + 1);
  *ys = my + 1;
}

// scrollingX and scrollingY hold 1, -1 or 0. A scroll begins when the foot enters the band near an
// edge and then goes on outside the band, until the direction changes or the world ends.
void AutoScrollView(Character* c) {
  if (!c) return;
  Screen* s = CurrentScreen();
  int& scx = Characters.scrollingX;
  int& scy = Characters.scrollingY;
  if (!c->redraw || c->state == MS_JOKE || !s || c->screen != s) {
    scx = scy = 0;
    return;
  }
  int stepX, stepY;
  GetScrollStep(&stepX, &stepY, c, 4, 0);
  const int oldX = s->scrollX, oldY = s->scrollY;
  int sx = oldX, sy = oldY;
  const int W = GetScreenWidth(), H = GetScreenHeight();
  const int td = c->targetDirection;
  if (sx <= c->footX && (c->lastMoveX != 0 || scx != 0)) {
    // Distance from the foot to the right edge of the view: width 640, foot 600 and scroll 100
    // leave 140.
    const int r = W - c->footX + sx;
    if ((r < W * SCROLL_BAND_NUMERATOR / SCROLL_BAND_DENOMINATOR || scx == 1) && r >= 1 && td >= 1 && td <= 7) {
      const int room = s->worldWidth - sx - W;
      if (room >= 1) {
        // The last step is cut to the room left, so the view ends exactly at the world's edge.
        sx += room < stepX ? room : stepX;
        scx = 1;
      } else {
        scx = 0;
      }
    } else if ((r > W - W * SCROLL_BAND_NUMERATOR / SCROLL_BAND_DENOMINATOR || scx == -1) && sx > 0 && td >= 9 &&
               td <= 15) {
      sx = sx < stepX ? 0 : sx - stepX;
      scx = -1;
    } else {
      scx = 0;
    }
  } else {
    scx = 0;
  }
  if (sy <= c->footY) {
    const int b = H - c->footY + sy;
    // Directions 5 to 11 lead down; those leading up wrap around 0, which is why the other test
    // needs two ranges.
    if ((b < H / SCROLL_BAND_VERTICAL || scy == 1) && b >= 1 && td >= 5 && td <= 11) {
      const int room = s->worldHeight - sy - H;
      if (room >= 1) {
        sy += room < stepY ? room : stepY;
        scy = 1;
      } else {
        scy = 0;
      }
    } else if ((b > H - H / SCROLL_BAND_VERTICAL || scy == -1) && sy > 0 &&
               ((td >= 0 && td <= 3) || (td >= 13 && td <= 15))) {
      sy = sy < stepY ? 0 : sy - stepY;
      scy = -1;
    } else {
      scy = 0;
    }
  } else {
    scy = 0;
  }
  if (sx != oldX || sy != oldY) {
    // ScrollScreenBy works from the old scroll plus the change, so it must run before
    // ScrollScreenTo.
    ScrollScreenBy(s, sx - oldX, sy - oldY);
    ScrollScreenTo(s, sx, sy);
  }
}

void ScrollScreenBy(Screen* s, int dx, int dy) {
  if (!s || (dx == 0 && dy == 0)) return;
  for (ScreenObject* o : ListItems<ScreenObject>(&s->objects)) {
    if (o->parallax == 0 || !o->sceneItem) continue;
    const int64_t p = o->parallax;
    // Computed from the base and the full new scroll, so rounding does not add up: base 200,
    // parallax 50 and a new scroll of 120 give 140.
    MoveScreenObject(o, Clamp32(o->parallaxBaseX - p * (int64_t{s->scrollX} + dx) / 100),
                     Clamp32(o->parallaxBaseY - p * (int64_t{s->scrollY} + dy) / 100), 1);
  }
  if (s->labelItem) HideObjectLabel(s);
  // A text being told keeps its place in the view: it moves with the scroll, and its box is
  // redrawn where it was and where it goes. Its shadow box goes with it.
  for (SceneItemRef ref : {Tell.textItem, Tell.shadowItem}) {
    SceneItem* it = ResolveSceneItem(s, ref);
    if (!it) continue;
    AddDirtyRect(s, it->picture.x - s->scrollX, it->picture.y - s->scrollY, it->picture.width, it->picture.height,
                 "tell");
    it->picture.x += dx;
    it->picture.y += dy;
    AddDirtyRect(s, it->picture.x - s->scrollX, it->picture.y - s->scrollY, it->picture.width, it->picture.height,
                 "tell");
  }
  // Pending rectangles were measured with the old scroll; after a scroll of 20 to the right, what
  // lay at 100 in the view lies at 80.
  OffsetDirtyRects(s, -dx, -dy);
}

// Full up to the near distance, then falling with the square of the excess: near 50 and k 400 give
// 75 at 150 and 0 at 250. With k of 0 or less it is silent beyond the near distance.
int AttenuatePercent(int d, int nearDistance, int k) {
  if (nearDistance < 0) nearDistance = 0;
  if (d <= nearDistance) return 100;
  if (k <= 0) return 0;
  const int64_t e = int64_t{d} - nearDistance;
  // The lower bound of -1 is applied in 64 bits, so a huge distance cannot overflow the conversion
  // to int.
  return Clamp(static_cast<int>(std::max<int64_t>(-1, 100 - e * e / k)), 0, 100);
}

void PlayStepSample() { LoadOrPlayStepSample(); }

void SetStepVolume(int volume) { Characters.stepVolume = Clamp(volume, 0, 100); }

void PlayFootstep(Character* c) {
  if (c->animsPerDirection == 1) {
    // Two steps a cycle, at a quarter and at three quarters: phases 4 and 12 of 16.
    if (c->phase == c->framesPerCycle / 4 || c->phase == c->framesPerCycle * 3 / 4) PlayStepSample();
    return;
  }
  Screen* s = c->screen;
  if (!s) return;
  int64_t d0 = 0;
  if (const SceneItem* first = static_cast<const SceneItem*>(ListFirst(&s->scene)))
    if (first->depth == GetScreenHeight() && first->picture.height <= s->worldHeight)
      d0 = int64_t{s->worldHeight} - first->picture.height - s->backgroundY;
  // The largest of the candidates becomes the distance up to which steps keep full volume.
  if (s->perspectiveNear > d0) d0 = s->perspectiveNear;
  if (s->walkRegion && s->walkRegion->minY > d0) d0 = s->walkRegion->minY;
  int volume = static_cast<int>(int64_t{AttenuatePercent(s->worldHeight - c->footY, static_cast<int>(d0), FOOTSTEP_NEAR)} *
                                ScaleAtY(c, c->footY) / 10000);
  volume = volume * Characters.stepVolume / 100;
  // Each side fades with the foot's distance from its own view edge: at 600 in a view 640 wide,
  // the left is reckoned from 600 and the right from 40.
  const int left = AttenuatePercent(c->footX - s->scrollX, FOOTSTEP_NEAR, FOOTSTEP_FALLOFF_LEFT) * volume / 100;
  const int right =
      AttenuatePercent(GetScreenWidth() - c->footX + s->scrollX, FOOTSTEP_NEAR, FOOTSTEP_FALLOFF_RIGHT) * volume / 100;
  int group = -1;
  if (ScreenObject* o = FindObjectAt(c->footX, c->footY, s, HIT_WALK_SOUND)) {
    const WalkListItem* e = FindWalkListEntry(o, c->direction * 5 + c->animation, c->phase);
    // An object under the foot takes precedence over the frame's own group; if it has no entry for
    // this frame, the step is silent.
    if (!e) return;
    group = e->soundGroup;
  } else if (const AnimSet* set = GetShownSet(c); set && set->frames && c->phase < set->frameCount) {
    group = set->frames[c->phase].footstepGroup;
  }
  PlayFromSoundGroup(group, left, right);
}
