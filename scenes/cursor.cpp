/*
 * Shows the game's mouse cursor as an item in a screen's scene and keeps it under the pointer. The
 * shared Cursor state holds it together: the mode says which item is the cursor (its own picture
 * or animation item, or one belonging to the held object), and the screen generation says where it
 * is. A change of cursor first takes the old item off with RemoveCursorItem, then adds the new
 * one, sets the mode and forces a position update. Hiding removes only the item and keeps the
 * mode, from which ShowGameCursor builds the cursor again.
 */
#include "core/names.h"
#include "scenes/cursor.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/input.h"
#include "graphics/crop.h"
#include "graphics/loading.h"
#include "scenes/inventory.h"

CursorState Cursor;

// The default picture is freed first, because the assignment overwrites the pointer to its pixels.
void ResetCursor() {
  FreeDefaultCursorPicture();
  Cursor = CursorState{};
}

namespace {

// Hiding is counted, so nested hides keep the cursor away until the last one is undone.
bool Hidden() { return Cursor.hideCount >= 1; }

// The living screen the cursor's items are on: the current screen or the kept inventory screen.
Screen* CursorScreen() {
  // Generation 0 means the cursor is on no screen. Otherwise the number is compared with the two
  // screens that can carry it, so no pointer to a screen that may be gone is ever stored or
  // followed.
  if (Cursor.screenGeneration == 0) return nullptr;
  Screen* s = CurrentScreen();
  if (s && s->generation == Cursor.screenGeneration) return s;
  s = GetInventoryScreen();
  if (s && s->generation == Cursor.screenGeneration) return s;
  return nullptr;
}

AnimItem* ResolveAnim(Screen* s, AnimItemRef ref) { return s ? ResolveItemRef(&s->animations, ref) : nullptr; }

AnimItemRef MakeAnimRef(AnimItem* a) { return MakeItemRef<AnimItemRef>(a); }

void FreeAnim(Screen* s, AnimItem* a) { FreeAnimationItem(s, &a); }

// Removes the held object's cursor item: by the mode, since a picture held by its cursor
// image leaves the object's own animation playing where it is.
void RemoveHeldItem(Screen* s, ScreenObject* h, bool freeDrawnPixels) {
  if (Cursor.mode == CM_HELD_ANIMATION) {
    FreeAnimationItem(s, &h->animItem);
  } else if (SceneItem* it = h->sceneItem) {
    // A picture held as drawn now lives in its cursor picture alone.
    if (freeDrawnPixels && (!h->cursorPicture || h->cursorPicture->pixels != it->picture.pixels))
      FreePicturePixels(&it->picture);
    RemoveSceneItem(s, &h->sceneItem);
  }
}

// Removes what shows the cursor now (the held object's item, or the cursor object's).
void RemoveShownItem(Screen* s) {
  // Cursor.held stays set here; clearing it is left to RemoveCursorItem.
  if (!s) return;
  if (ScreenObject* h = Cursor.held) {
    RemoveHeldItem(s, h, false);  // the pixels belong to the object's cursor picture
    return;
  }
  // Both references are resolved rather than followed, since the scene may have dropped the items
  // already; a stale one is just cleared.
  if (AnimItem* a = ResolveAnim(s, Cursor.anim)) FreeAnim(s, a);
  if (SceneItem* it = ResolveSceneItem(s, Cursor.item)) RemoveSceneItem(s, &it);
  Cursor.anim = AnimItemRef{};
  Cursor.item = SceneItemRef{};
}

void AddCursorPicture(Screen* s, const Picture* picture, const char* name) {
  // A picture without pixels gets no item, yet the screen is still recorded, so the cursor counts
  // as being on it.
  SceneItem* it = picture && picture->pixels ? AddSceneItem(s, picture, CURSOR_ITEM_DEPTH, nullptr, name) : nullptr;
  Cursor.item = MakeSceneItemRef(it);
  Cursor.screenGeneration = s->generation;
}

void AddCursorAnimation(Screen* s, const Animation* animation) {
  AnimItem* a = AddAnimationItem(s, animation, CURSOR_ITEM_DEPTH, ProcessHandle{});
  if (a && a->shownItem) CopyName(a->shownItem->name, "mouse anim", SCENE_ITEM_NAME_LEN);
  Cursor.anim = MakeAnimRef(a);
  Cursor.screenGeneration = s->generation;
}

// A cursor animation wins over a cursor picture. The mode is set even when no item could be added,
// because removal and positioning go by the mode to find the object's item.
void AddHeldItem(Screen* s, ScreenObject* o) {
  if (o->cursorAnimation) {
    o->animItem = AddAnimationItem(s, o->cursorAnimation, CURSOR_ITEM_DEPTH, ProcessHandle{});
    Cursor.mode = CM_HELD_ANIMATION;
  } else {
    if (o->cursorPicture && o->cursorPicture->pixels)
      o->sceneItem = AddSceneItem(s, o->cursorPicture, CURSOR_ITEM_DEPTH, nullptr, "mouse object");
    Cursor.mode = CM_HELD_PICTURE;
  }
}

// Table rows whose entry is 0 don't count, and names are compared without regard to case.
bool WithTableNames(const ScreenObject* h, const char* name) {
  if (!h || !h->withTable) return false;
  for (int i = 0; i < h->withCount; ++i)
    if (h->withTable[i].entry != 0 && strncasecmp(h->withTable[i].name, name, OBJECT_NAME_LEN) == 0) return true;
  return false;
}

// Pulses the held object's fade while the hovered object's table names it. From level 0 and step
// 10 the first call reaches 10, turns the step to -6 and ends at 4; then come -2, -8 and so on. At
// -62 the step turns to 6, which gives -56, and the level climbs again.
void FlashHeld(Screen* s, ScreenObject* h) {
  if (SysVar.flash_mouse != 1 || !Cursor.held) return;
  ScreenObject* held = Cursor.held;
  if (h && WithTableNames(h, held->name)) {
    Cursor.flashLevel += Cursor.flashStep;
    if (Cursor.flashLevel > 0) {
      Cursor.flashStep = -6;
      Cursor.flashLevel += Cursor.flashStep;
    } else if (Cursor.flashLevel < -60) {
      Cursor.flashStep = 6;
      Cursor.flashLevel += Cursor.flashStep;
    }
  } else {
    // The level goes back to 0 at once, while the step keeps its last direction.
    Cursor.flashLevel = 0;
  }
  SceneItem* it = nullptr;
  if (Cursor.mode == CM_HELD_PICTURE) it = held->sceneItem;
  else if (held->animItem) it = held->animItem->shownItem;
  // Only a changed fade costs a redraw. Subtracting the scroll turns the item's scene position
  // into the screen position that dirty rectangles use.
  if (it && it->fade != Cursor.flashLevel) {
    it->fade = Cursor.flashLevel;
    AddDirtyRect(s, it->picture.x - s->scrollX, it->picture.y - s->scrollY, it->picture.width, it->picture.height,
                 "fade mouse");
  }
}

// The same pointer is not enough: the item must still resolve, or a cursor whose item has vanished
// would never be rebuilt.
bool ShownPictureIs(Screen* s, const Picture* p) {
  return p && Cursor.shownPicture == p && ResolveSceneItem(s, Cursor.item) != nullptr;
}
bool ShownAnimationIs(Screen* s, const Animation* a) {
  return a && Cursor.shownAnimation == a && ResolveAnim(s, Cursor.anim) != nullptr;
}

}  // namespace

// The picture is emptied without being freed, so a default picture already loaded has to go
// through FreeDefaultCursorPicture first.
void InitCursorObject() {
  InitScreenObject(&Cursor.object, "", OT_CURSOR);
  Cursor.defaultPicture = Picture{};
  std::memset(Cursor.defaultName, 0, sizeof Cursor.defaultName);
}

void FreeDefaultCursorPicture() {
  FreePicturePixels(&Cursor.defaultPicture);
  Cursor.defaultPicture = Picture{};
}

void SetDefaultCursor(Screen* screen, const char* file) {
  if (!screen || !file) return;
  if (strcasecmp(file, Cursor.defaultName) == 0) return;
  // Noted before anything changes. IsDefaultCursor is also true in CM_NONE, which is why the mode
  // is tested again before the new picture is shown.
  const bool seen = IsDefaultCursor() && !Hidden();
  Picture p{};
  // The new picture is prepared in a local, so a failed load or conversion leaves the present
  // default cursor and its name untouched.
  if (LoadPictureFile(&p, file) != 0) return;
  CropPictureInPlace(&p);
  if (ConvertPictureDepth(&p, file, nullptr) != 1) return;
  // Whatever still shows the old pixels goes first, so no item outlives them.
  if (Cursor.mode == CM_DEFAULT) {
    if (Screen* s = CursorScreen()) RemoveShownItem(s);
  }
  FreePicturePixels(&Cursor.defaultPicture);
  Cursor.defaultPicture = p;
  CopyName(Cursor.defaultName, file, CURSOR_FILE_NAME_LEN);
  if (seen && Cursor.mode == CM_DEFAULT) ShowDefaultCursor(screen);
}

void RemoveCursorItem(Screen* screen) {
  if (!screen) return;
  Screen* on = CursorScreen();
  // The cursor shows on another screen that lives on: that screen keeps it.
  if (on && on != screen) return;
  // This has to come before the fields below are cleared, since the mode, the held object and the
  // references are what lead to the item.
  if (Cursor.mode != CM_NONE && on) RemoveShownItem(on);
  // The fields are cleared even when the cursor's screen no longer exists; the items are then not
  // touched.
  Cursor.item = SceneItemRef{};
  Cursor.anim = AnimItemRef{};
  Cursor.held = nullptr;
  Cursor.shownPicture = nullptr;
  Cursor.shownAnimation = nullptr;
  std::memset(Cursor.object.name, 0, OBJECT_NAME_LEN);
  Cursor.screenGeneration = 0;
  Cursor.mode = CM_NONE;
}

void ShowDefaultCursor(Screen* screen) {
  if (!screen) return;
  RemoveCursorItem(screen);
  // While hidden only the screen, name and mode are recorded, and ShowGameCursor adds the item
  // later.
  if (!Hidden()) AddCursorPicture(screen, &Cursor.defaultPicture, "defmouse");
  else Cursor.screenGeneration = screen->generation;
  CopyName(Cursor.object.name, Cursor.defaultName, OBJECT_NAME_LEN);
  Cursor.mode = CM_DEFAULT;
  UpdateCursorPosition(1);
}

// Adds its item without looking at the hide count. UpdateCursorForHover returns early while hidden
// and ShowGameCursor calls it once the count is 0; another caller has to keep to that too. The
// shown picture is noted after RemoveCursorItem, which clears it.
void SetCursorPicture(Screen* screen, Picture* picture, const char* name) {
  if (!screen || !picture || !name) return;
  RemoveCursorItem(screen);
  Cursor.shownPicture = picture;
  CopyName(Cursor.object.name, name, OBJECT_NAME_LEN);
  AddCursorPicture(screen, picture, "mouse pic");
  Cursor.mode = CM_PICTURE;
  UpdateCursorPosition(1);
}

// Works like SetCursorPicture, with the same condition on the hide count, but the item is an
// animation.
void SetCursorAnimation(Screen* screen, Animation* animation, const char* name) {
  if (!screen || !animation || !name) return;
  RemoveCursorItem(screen);
  Cursor.shownAnimation = animation;
  CopyName(Cursor.object.name, name, OBJECT_NAME_LEN);
  AddCursorAnimation(screen, animation);
  Cursor.mode = CM_ANIMATION;
  UpdateCursorPosition(1);
}

void HoldObjectOnCursor(Screen* screen, ScreenObject* o, int how) {
  if (!o || !screen) return;
  // An object held as drawn must have a scene item; one held by its cursor image must have none
  // and must own a cursor picture. Both tests come before RemoveCursorItem, so a refused call
  // leaves the cursor as it was.
  if (how == 1 && !o->sceneItem) return;
  if (how != 1 && (o->sceneItem || !o->cursorPicture)) return;
  RemoveCursorItem(screen);
  if (how == 1) {
    // The shown pixels are kept: a cursor picture that shares them lets go of them first.
    if (o->cursorPicture && o->cursorPicture->pixels == o->sceneItem->picture.pixels) o->cursorPicture->pixels = nullptr;
    DropObjectCursorImages(o, screen, 1);
    // Only the Picture structure is copied, so the scene item and the new cursor picture share one
    // set of pixels. RemoveHeldItem compares the two pointers for this reason before it frees any.
    Picture* p = static_cast<Picture*>(std::malloc(sizeof(Picture)));
    if (!p) Fatal("Out of memory.\n");
    *p = o->sceneItem->picture;
    o->cursorPicture = p;
    if (!Hidden()) {
      SceneItem* it = o->sceneItem;
      it->depth = CURSOR_ITEM_DEPTH;
      // The scene list is kept sorted, so an item with a new depth has to be taken out and
      // inserted again to be drawn in its new place.
      ListRemove(it, &screen->scene);
      ListInsertSorted(it, &screen->scene);
    } else {
      RemoveSceneItem(screen, &o->sceneItem);  // the pixels now belong to the cursor picture
    }
    Cursor.mode = CM_HELD_PICTURE;
  } else {
    // A held cursor animation takes the object's animation item: its own animation goes
    // first so that it is not lost. A held picture leaves it playing where it is.
    if (o->cursorAnimation && o->animItem) HideScreenObject(o, screen);
    if (!Hidden()) {
      AddHeldItem(screen, o);
    } else {
      // Without an item the mode alone is recorded; ShowGameCursor puts the object on the cursor
      // when the hiding ends.
      Cursor.mode = o->cursorAnimation ? CM_HELD_ANIMATION : CM_HELD_PICTURE;
    }
  }
  // Set only now, because RemoveCursorItem above clears both the held object and the generation.
  Cursor.held = o;
  Cursor.screenGeneration = screen->generation;
  if (!Hidden()) UpdateCursorPosition(1);
}

// Chooses the cursor for the hovered object, or for none. It changes the cursor only when the
// wanted image differs from the one shown, so it can run on every frame.
void UpdateCursorForHover(Screen* s, ScreenObject* h) {
  if (!s || Hidden()) return;
  Picture* pic = h ? h->cursorPicture : nullptr;
  Animation* anim = h ? h->cursorAnimation : nullptr;
  // A picture without pixels counts as no picture, so the choice falls to the animation or the
  // default cursor.
  if (pic && !pic->pixels) pic = nullptr;
  switch (Cursor.mode) {
    case CM_NONE:
    case CM_DEFAULT:
      if (!h) {
        if (Cursor.mode == CM_NONE) ShowDefaultCursor(s);
      } else if (anim) {
        SetCursorAnimation(s, anim, h->name);
      } else if (pic) {
        SetCursorPicture(s, pic, h->name);
      }
      break;
    // An object with both images keeps the kind now shown; switching kinds on every frame
    // would rebuild the cursor each frame.
    case CM_PICTURE:
      // The empty branch is the usual case: the right picture is already up and nothing is
      // rebuilt.
      if (!h) ShowDefaultCursor(s);
      else if (ShownPictureIs(s, pic)) {
      } else if (pic) SetCursorPicture(s, pic, h->name);
      else if (anim) SetCursorAnimation(s, anim, h->name);
      else ShowDefaultCursor(s);
      break;
    // The mirror of the picture case: here the animation is tried first and the picture second.
    case CM_ANIMATION:
      if (!h) ShowDefaultCursor(s);
      else if (ShownAnimationIs(s, anim)) {
      } else if (anim) SetCursorAnimation(s, anim, h->name);
      else if (pic) SetCursorPicture(s, pic, h->name);
      else ShowDefaultCursor(s);
      break;
    // A held object stays on the cursor whatever is hovered; hovering can only make it flash.
    default:
      FlashHeld(s, h);
      break;
  }
}

void UpdateCursorPosition(int force) {
  const int px = Input.MouseX, py = Input.MouseY;
  if (!force && px == Cursor.lastX && py == Cursor.lastY) return;
  if (Cursor.mode == CM_NONE) return;
  Screen* s = CursorScreen();
  if (!s) return;
  ScreenObject* held = Cursor.held;
  // These point at the position fields of whichever item is the cursor, so one piece of code below
  // moves pictures and animations alike.
  int32_t *x = nullptr, *y = nullptr;
  int bx = 0, by = 0, bw = 0, bh = 0;
  SceneItem* it = nullptr;
  AnimItem* a = nullptr;
  switch (Cursor.mode) {
    case CM_DEFAULT:
    case CM_PICTURE: it = ResolveSceneItem(s, Cursor.item); break;
    case CM_HELD_PICTURE: it = held ? held->sceneItem : nullptr; break;
    case CM_ANIMATION: a = ResolveAnim(s, Cursor.anim); break;
    case CM_HELD_ANIMATION: a = held ? held->animItem : nullptr; break;
    default: break;
  }
  if (it) {
    x = &it->picture.x;
    y = &it->picture.y;
    bw = it->picture.width;
    bh = it->picture.height;
  } else if (a) {
    x = &a->x;
    y = &a->y;
    // An animation's visible box may start away from its position; the offset is taken off later
    // so that the box, not the position, meets the pointer.
    bx = a->animation.boxX;
    by = a->animation.boxY;
    bw = a->animation.boxWidth;
    bh = a->animation.boxHeight;
  } else {
    return;
  }
  // The old place is marked before the position changes, or the previous image would stay on the
  // screen.
  AddDirtyRect(s, *x + bx - s->scrollX, *y + by - s->scrollY, bw, bh, "mouse last");
  // A held object is centred on the pointer, other cursors have their top left corner there. With
  // the pointer at 200, a box offset of 10 and a width of 40, nx is 200 - 10 - 20 = 170, and the
  // box covers 180 to 220.
  int nx = px - bx, ny = py - by;
  if (held) {
    nx -= bw / 2;
    ny -= bh / 2;
  }
  *x = nx;
  *y = ny;
  if (it) it->drawn = 0;
  AddDirtyRect(s, nx + bx - s->scrollX, ny + by - s->scrollY, bw, bh, "mouse new");
  // Recorded only after a real move; the early returns leave them alone, so the next call tries
  // again.
  Cursor.lastX = px;
  Cursor.lastY = py;
}

// Only the first of several nested hides does any work; the others just raise the count.
void HideGameCursor(Screen* s) {
  if (Cursor.hideCount++ != 0) return;
  const int scrollX = s ? s->scrollX : 0, scrollY = s ? s->scrollY : 0;
  // Saved without the scroll, as a position on the screen, so the pointer returns to the same spot
  // of the window even if the scene scrolls meanwhile.
  Cursor.savedX = Input.MouseX - scrollX;
  Cursor.savedY = Input.MouseY - scrollY;
  if (Screen* on = CursorScreen()) {
    // The held object and the mode stay set, so ShowGameCursor knows what to put back.
    if (ScreenObject* h = Cursor.held) {
      RemoveHeldItem(on, h, true);
    } else {
      if (AnimItem* a = ResolveAnim(on, Cursor.anim)) FreeAnim(on, a);
      if (SceneItem* it = ResolveSceneItem(on, Cursor.item)) RemoveSceneItem(on, &it);
      Cursor.anim = AnimItemRef{};
      Cursor.item = SceneItemRef{};
    }
  }
}

// The count drops before anything is shown, because ShowDefaultCursor adds no item while the
// cursor is hidden. After two hides, the first call only lowers the count to 1 and the second
// rebuilds the cursor.
void ShowGameCursor(Screen* s, int restorePointer) {
  --Cursor.hideCount;
  if (Cursor.hideCount == 0 && s) {
    if (restorePointer) {
      SetMousePosition(Cursor.savedX, Cursor.savedY, 0, 0);
      MoveLatchedMousePosition(s->scrollX, s->scrollY);  // back to scene coordinates
    }
    ScreenObject* hov = s->hoveredObject;
    switch (Cursor.mode) {
      case CM_NONE:
        if (!IsDefaultCursor()) return;
        ShowDefaultCursor(s);
        break;
      case CM_DEFAULT: ShowDefaultCursor(s); break;
      case CM_PICTURE:
        // Taken again from the hovered object: the picture shown before may be gone.
        if (hov && hov->cursorPicture) SetCursorPicture(s, hov->cursorPicture, hov->name);
        else ShowDefaultCursor(s);
        break;
      case CM_ANIMATION:
        if (hov && hov->cursorAnimation) SetCursorAnimation(s, hov->cursorAnimation, hov->name);
        else ShowDefaultCursor(s);
        break;
      default:
        // The held object goes back on the screen it was held on, which need not be the screen
        // passed in.
        if (ScreenObject* h = Cursor.held) {
          Screen* on = CursorScreen();
          if (on) AddHeldItem(on, h);
        } else {
          ShowDefaultCursor(s);
        }
        break;
    }
  }
  // A show without a hide takes the count to -1, rebuilds nothing and is set back to 0, so the
  // next hide works as usual.
  if (Cursor.hideCount < 0) Cursor.hideCount = 0;
  UpdateCursorPosition(1);
}

ScreenObject* GetHeldObject() { return Cursor.held; }
int IsHeldObject(const ScreenObject* o) { return o && o == Cursor.held ? 1 : 0; }

int CursorShowsObject(const ScreenObject* o) {
  if (!o) return 0;
  if (o == Cursor.held) return 1;
  if (Cursor.mode == CM_PICTURE && o->cursorPicture && o->cursorPicture == Cursor.shownPicture) return 1;
  if (Cursor.mode == CM_ANIMATION && o->cursorAnimation && o->cursorAnimation == Cursor.shownAnimation) return 1;
  return 0;
}

const char* GetDefaultCursorName() { return Cursor.defaultName; }
// Also 1 in CM_NONE, when no cursor is shown at all.
int IsDefaultCursor() { return !Cursor.held && !Cursor.shownPicture && !Cursor.shownAnimation ? 1 : 0; }
int IsGameCursorHidden() { return Hidden() ? 1 : 0; }
int GetCursorMode() { return Cursor.mode; }

// The height comes from the item now on the screen, so it is 0 when there is none. For animations
// it is the height of the box.
int GetCursorHeight() {
  Screen* s = CursorScreen();
  if (!s) return 0;
  switch (Cursor.mode) {
    case CM_DEFAULT:
    case CM_PICTURE:
      if (SceneItem* it = ResolveSceneItem(s, Cursor.item)) return it->picture.height;
      return 0;
    case CM_ANIMATION:
      if (AnimItem* a = ResolveAnim(s, Cursor.anim)) return a->animation.boxHeight;
      return 0;
    case CM_HELD_PICTURE:
      return Cursor.held && Cursor.held->sceneItem ? Cursor.held->sceneItem->picture.height : 0;
    case CM_HELD_ANIMATION:
      return Cursor.held && Cursor.held->animItem ? Cursor.held->animItem->animation.boxHeight : 0;
    default: return 0;
  }
}

// Only lets go of the pointer and removes no items; those are left to whoever frees the object.
// The next UpdateCursorForHover with nothing hovered finds CM_NONE and shows the default cursor.
void ForgetCursorObject(const ScreenObject* o) {
  if (!o || o != Cursor.held) return;
  Cursor.held = nullptr;
  Cursor.mode = CM_NONE;
  Cursor.screenGeneration = 0;
}
