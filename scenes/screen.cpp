/*
 * Builds, alters and tears down a screen and the objects in it, and keeps the single record of
 * which screen is current. A screen owns lists of objects, scene items, animation items, sounds
 * and dirty rectangles; an object points at the scene or animation item that shows it, and moving
 * or hiding the object works through that item. Moves and scrolls do no drawing here: they leave
 * dirty rectangles and a pending shift behind. Teardown runs from users to owners, so processes
 * and cursor go first, then items, then objects, then the lists. The last functions keep
 * per-object walk entries and the rings tying items to processes.
 */
#include "core/names.h"
#include "scenes/screen.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/input.h"
#include "media/screen_sounds.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/scenes_state.h"
#include "script/lifetime.h"

ScenesState Scenes;

void ResetScenes() {
  // Must come before the assignment below, which overwrites the pointer to the current screen.
  if (Scenes.current) FreeScreen(Scenes.current);
  Scenes = ScenesState{};
  ResetDirtyRectState();
}

Screen* CurrentScreen() { return Scenes.current; }
void SetCurrentScreen(Screen* screen) { Scenes.current = screen; }

int IsSubScreen(const Screen* screen) { return screen && screen->loadMode != 0 ? 1 : 0; }

Screen* FindScreenByGeneration(uint32_t generation) {
  // Generation 0 stands for no screen, so an empty handle never matches, and a screen that is no
  // longer current is not found either.
  if (generation != 0 && Scenes.current && Scenes.current->generation == generation) return Scenes.current;
  return nullptr;
}

// Positive when the new item lies farther away than the existing one: depth 480 against 10 gives
// 470. The subtraction is done unsigned because signed overflow would be undefined.
int32_t CompareSceneDepth(const void* existing, const void* item) {
  const SceneItem* e = static_cast<const SceneItem*>(existing);
  const SceneItem* n = static_cast<const SceneItem*>(item);
  return static_cast<int32_t>(static_cast<uint32_t>(n->depth) - static_cast<uint32_t>(e->depth));
}

// Returns a screen that is not yet current; the caller passes it to SetCurrentScreen. The memory
// comes zeroed, so only fields that start at something other than 0 are set here.
Screen* CreateScreen(const char* name, const char* previousName) {
  Screen* s = static_cast<Screen*>(std::calloc(1, sizeof(Screen)));
  if (!s) Fatal("Out of memory allocating screen main structure.\n");
  const int W = GetScreenWidth(), H = GetScreenHeight();
  ListInit(&s->objects, LIST_DYNAMIC, "Screen objects", sizeof(ScreenObject), SCREEN_OBJECT_ITEMS, nullptr);
  ListInit(&s->scene, LIST_DYNAMIC, "Scene list", sizeof(SceneItem), SCENE_LIST_ITEMS, CompareSceneDepth);
  ListInit(&s->animations, LIST_DYNAMIC, "Anim list", sizeof(AnimItem), ANIM_LIST_ITEMS, nullptr);
  InitScreenSoundList(&s->sounds);
  ListInit(&s->rects, LIST_DYNAMIC, "Rect list", sizeof(DirtyRect), RECT_LIST_ITEMS, nullptr);
  CopyName(s->name, name, SCREEN_NAME_LEN);
  CopyName(s->previous, previousName, SCREEN_NAME_LEN);
  // Skips 0 when the counter wraps, since FindScreenByGeneration treats 0 as no screen.
  if (++Scenes.nextScreenGeneration == 0) Scenes.nextScreenGeneration = 1;
  s->generation = Scenes.nextScreenGeneration;
  s->outlineRequest = 1;
  s->characterX = s->characterY = -1;
  s->characterDirection = -1;
  s->perspectiveNear = s->perspectiveFar = H;
  s->worldWidth = W;
  s->worldHeight = H;
  // The screen's own object is embedded in the structure and is not in the objects list, so
  // teardown has to handle it separately.
  InitScreenObject(&s->own, s->name, OT_SCREEN);
  Picture overlay{};
  overlay.width = GetBWAreaWidth();
  overlay.height = GetBWAreaHeight();
  overlay.bits = GetScreenBits();
  // The item points at the shared work area and holds no copy, which is why ReattachOverlayAreas
  // must run after that area is allocated anew.
  overlay.pixels = BWWorkArea;
  overlay.kind = PK_MASK;
  AddSceneItem(s, &overlay, OVERLAY_DEPTH, nullptr, OVERLAY_ITEM_NAME);
  ClearTellState();
  AddDirtyRect(s, 0, 0, W, H, "new screen");
  return s;
}

namespace {

void ReattachOverlayArea(Screen* s) {
  if (!s) return;
  for (SceneItem* it : ListItems<SceneItem>(&s->scene)) {
    // Both tests are needed, as other mask pictures, such as built-in font texts, may be in the
    // same list.
    if (it->picture.kind != PK_MASK || std::strcmp(it->name, OVERLAY_ITEM_NAME) != 0) continue;
    it->picture.pixels = BWWorkArea;
    it->picture.width = it->shownWidth = GetBWAreaWidth();
    it->picture.height = it->shownHeight = GetBWAreaHeight();
    it->picture.bits = GetScreenBits();
  }
}

}  // namespace

void ReattachOverlayAreas() {
  Screen* current = CurrentScreen();
  Screen* inventory = GetInventoryScreen();
  ReattachOverlayArea(current);
  // The three pointers may name the same screen; the comparisons keep each one from being handled
  // twice.
  if (inventory != current) ReattachOverlayArea(inventory);
  if (Inventory.openedFrom != current && Inventory.openedFrom != inventory) ReattachOverlayArea(Inventory.openedFrom);
}

void FreeScreen(Screen* s) {
  if (!s) return;
  FreeProcessesOfScreen(s);  // no process outlives its screen, whoever frees it
  RemoveCursorItem(s);
  // Done while the scene and animation lists still exist, because the items showing a cursor image
  // are looked up in them by its data.
  for (ScreenObject* o : ListItems<ScreenObject>(&s->objects))
    DropObjectCursorImages(o, s, 1);
  DropObjectCursorImages(&s->own, s, 1);
  // The whole screen goes: its items are released without marking the view dirty.
  while (AnimItem* a = static_cast<AnimItem*>(ListFirst(&s->animations))) {
    // The shown frame leaves the scene before the animation's buffers are freed, so no scene item
    // is left pointing at freed pixels.
    if (a->shownItem) RemoveSceneItem(s, &a->shownItem);
    FreeFlicInMemory(&a->animation);
    ReleaseAnimItem(s, a);
  }
  ListFree(&s->animations);
  FreeScreenSounds(s);
  ListFree(&s->sounds);
  DetachCharacterFromScreen(s);
  while (SceneItem* it = static_cast<SceneItem*>(ListFirst(&s->scene))) {
    // An item with an owner animation shows pixels that belong to that animation, so they are not
    // freed through the item.
    if (!it->ownerAnim) FreePicturePixels(&it->picture);
    ReleaseSceneItem(s, it);
  }
  ListFree(&s->scene);
  s->hoveredObject = nullptr;
  // The items are gone by now, so the objects get no screen: FreeScreenObject then frees their
  // memory without searching the freed lists.
  for (ScreenObject* o : ListItems<ScreenObject>(&s->objects))
    FreeScreenObject(o, nullptr);
  ListFree(&s->objects);
  FreeScreenObject(&s->own, nullptr);
  ListFree(&s->rects);
  if (s->fogPicture) {
    FreePicturePixels(s->fogPicture);
    std::free(s->fogPicture);
  }
  if (s->filterPicture) {
    FreePicturePixels(s->filterPicture);
    std::free(s->filterPicture);
  }
  if (s->walkRegion) FreeRegion(s->walkRegion);
  ForgetInventoryScreen(s);
  if (Scenes.current == s) Scenes.current = nullptr;
  std::free(s);
}

void InitScreenObject(ScreenObject* o, const char* name, int32_t type) {
  if (!o) return;
  // The list link survives the clearing, otherwise an object already in a screen's list would drop
  // out of its chain.
  ListLink link = o->link;
  char keep[OBJECT_NAME_LEN];
  CopyName(keep, name, OBJECT_NAME_LEN);  // the name may be the object's own
  std::memset(static_cast<void*>(o), 0, sizeof *o);
  o->link = link;
  std::memcpy(o->name, keep, OBJECT_NAME_LEN);
  o->type = type;
  o->depth = 10;
}

ScreenObject* AddScreenObject(Screen* screen, const char* name, int32_t type) {
  if (!screen) return nullptr;
  ScreenObject* o = static_cast<ScreenObject*>(ListAlloc(&screen->objects));
  InitScreenObject(o, name, type);
  return o;
}

// Frees what the object owns but not its slot: the object ends up blank, with its name, type and
// list link kept. RemoveScreenObject releases the slot afterwards.
void FreeScreenObject(ScreenObject* o, Screen* screen) {
  if (!o) return;
  ForgetCursorObject(o);  // nothing keeps pointing at a freed object
  ForgetInventoryObject(o);
  FreeObjectWalkList(o);
  KillProcesses(o);
  for (OnKeyNode* k = o->onKeys; k;) {
    // The successor is read before the node is freed.
    OnKeyNode* next = k->next;
    std::free(k);
    k = next;
  }
  o->onKeys = nullptr;
  if (screen && screen->hoveredObject == o) screen->hoveredObject = nullptr;
  if (o->hitRegion) FreeRegion(o->hitRegion);
  std::free(o->text);
  std::free(o->code);
  std::free(o->withTable);
  std::free(o->labelText);
  if (o->trapRegion) FreeRegion(o->trapRegion);
  o->hitRegion = o->trapRegion = nullptr;
  o->text = nullptr;
  o->labelText = nullptr;
  o->code = nullptr;
  o->withTable = nullptr;
  DropObjectCursorImages(o, screen, 1);
  char name[OBJECT_NAME_LEN];
  std::memcpy(name, o->name, OBJECT_NAME_LEN);
  InitScreenObject(o, name, o->type);
}

// An object's cursor is either an animation or a picture, and the animation is looked at first.
// With removeItems set and a screen given, the items showing the image are removed before its
// pixels are freed, since they are found by comparing that data.
void DropObjectCursorImages(ScreenObject* o, Screen* screen, int removeItems) {
  if (!o) return;
  if (o->cursorAnimation) {
    if (removeItems && screen) RemoveAnimationItemByData(screen, o->cursorAnimation);
    FreeFlicInMemory(o->cursorAnimation);
    std::free(o->cursorAnimation);
    o->cursorAnimation = nullptr;
  } else if (o->cursorPicture) {
    if (removeItems && screen) RemoveSceneItemByPixels(screen, o->cursorPicture);
    FreePicturePixels(o->cursorPicture);
    std::free(o->cursorPicture);
    o->cursorPicture = nullptr;
  }
}

void HideScreenObject(ScreenObject* o, Screen* screen) {
  if (!o || !screen) return;
  if (CursorShowsObject(o)) RemoveCursorItem(screen);
  if (o->sceneItem) {
    SceneItem* it = o->sceneItem;
    // The cursor picture may share its pixels with the scene item. Clearing its pointer here
    // leaves one owner, so the later DropObjectCursorImages does not free them a second time.
    if (o->cursorPicture && o->cursorPicture->pixels == it->picture.pixels) o->cursorPicture->pixels = nullptr;
    if (o->type == OT_BACKGROUND || o->backgroundFlag) {
      // MoveScreenObject may have kept a background's position in the screen instead of the
      // picture; it is handed back before the item is removed, and the screen's offsets return to
      // 0.
      it->picture.x = screen->backgroundX;
      it->picture.y = screen->backgroundY;
      screen->backgroundX = screen->backgroundY = 0;
    }
    if (!it->ownerAnim) FreePicturePixels(&it->picture);
    RemoveSceneItem(screen, &o->sceneItem);
  }
  FreeAnimationItem(screen, &o->animItem);
  o->sceneItem = nullptr;
  o->animItem = nullptr;
}

void RemoveScreenObject(ScreenObject* o, Screen* screen) {
  if (!o || !screen) return;
  // Hiding comes first because it needs the item pointers and the cursor picture, which
  // FreeScreenObject wipes. The slot is released last.
  HideScreenObject(o, screen);
  FreeScreenObject(o, screen);
  ListRelease(o, &screen->objects);
}

// Moves by copying the whole structure, so the owned pointers change hands and stringTable stays
// valid, as it points into the code block that moves along. The destination's old pointers are
// overwritten, not freed, so it must own nothing beforehand. The scene and animation items do not
// move; with a screen given they are removed and the source's slot is released.
void CopyScreenObject(ScreenObject* d, ScreenObject* s, Screen* screen) {
  if (!d || !s || d == s) return;
  ListLink link = d->link;
  std::memcpy(static_cast<void*>(d), s, sizeof *d);
  d->link = link;
  d->sceneItem = nullptr;
  d->animItem = nullptr;
  if (screen) {
    if (s->sceneItem) {
      SceneItem* it = s->sceneItem;
      // Pixels shared with the cursor picture now belong to the destination's cursor picture.
      bool shared = s->cursorPicture && s->cursorPicture->pixels == it->picture.pixels;
      if (!shared && !it->ownerAnim) FreePicturePixels(&it->picture);
      RemoveSceneItem(screen, &s->sceneItem);
    }
    FreeAnimationItem(screen, &s->animItem);
    if (screen->hoveredObject == s) screen->hoveredObject = nullptr;
  }
  // Ownership moved: the source holds nothing any more.
  char name[OBJECT_NAME_LEN];
  std::memcpy(name, s->name, OBJECT_NAME_LEN);
  // Blanks the source without freeing, because its pointers now belong to the destination.
  InitScreenObject(s, name, s->type);
  if (screen) ListRelease(s, &screen->objects);
}

void SyncObjectPosition(ScreenObject* o) {
  if (!o) return;
  if (o->sceneItem) {
    o->x = o->sceneItem->picture.x;
    o->y = o->sceneItem->picture.y;
  } else if (o->animItem) {
    // An animation's position is that of its full frame, while the object's is that of the box
    // inside it. Item x 100 with boxX 12 gives object x 112; MoveScreenObject does the reverse.
    o->x = o->animItem->x + o->animItem->animation.boxX;
    o->y = o->animItem->y + o->animItem->animation.boxY;
  }
}

// Ignores case and returns the first match in list order, so a later object of the same name stays
// hidden behind it.
ScreenObject* FindScreenObject(Screen* screen, const char* name) {
  if (!screen || !name) return nullptr;
  for (ScreenObject* o : ListItems<ScreenObject>(&screen->objects))
    if (strcasecmp(o->name, name) == 0) return o;
  return nullptr;
}

namespace {

// Marks the old place dirty (or drops what it still owes), moves, and marks the new place.
void MoveItemPlace(Screen* screen, SceneItem* it, int32_t* px, int32_t* py, int x, int y, int redraw,
                   const char* label, int boxX, int boxY, int boxW, int boxH) {
  // A drawn item has left an image at its old place, which must be repainted. An undrawn one only
  // has a rectangle waiting, which is dropped, so several moves within a frame leave one
  // rectangle. World positions become view positions by taking off the scroll: x 50, boxX 5 and
  // scrollX 20 give 35.
  if (redraw && screen) {
    if (it && it->drawn)
      AddDirtyRect(screen, *px + boxX - screen->scrollX, *py + boxY - screen->scrollY, boxW, boxH, label);
    else if (it)
      RemoveDirtyRect(screen, &it->pending);
  }
  *px = x;
  *py = y;
  if (redraw && screen && it) {
    DirtyRect* r = AddDirtyRect(screen, x + boxX - screen->scrollX, y + boxY - screen->scrollY, boxW, boxH, label);
    // The handle lets the next move withdraw this rectangle if the item has not been drawn by
    // then.
    it->pending = MakeRectHandle(screen, r);
    it->drawn = 0;
  }
}

}  // namespace

// Returns 1 when the object has an item to move or is a text object, even if it is already in
// place, and -1 when there is nothing to move.
int MoveScreenObject(ScreenObject* o, int x, int y, int redraw) {
  if (!o) return -1;
  Screen* screen = CurrentScreen();
  if (o->textObjectMode > 0) {
    // The text keeps its horizontal offset from the anchor; the anchor is the point given.
    const int anchorX = x;
    // Uses the old anchor, so it must run before the anchor is replaced. Picture at 90, anchor
    // 100, new point 150: the picture goes to 140 and stays 10 left of the anchor.
    if (o->sceneItem) x = o->sceneItem->picture.x + x - o->textAnchorX;
    o->textAnchorX = anchorX;
    o->textAnchorY = y;
  }
  if (o->sceneItem) {
    SceneItem* it = o->sceneItem;
    // Until a world size is set, a background's place is kept in the screen's offsets rather than
    // in its picture.
    bool bg = screen && !screen->worldSizeSet && (o->type == OT_BACKGROUND || o->backgroundFlag);
    int32_t* px = bg ? &screen->backgroundX : &it->picture.x;
    int32_t* py = bg ? &screen->backgroundY : &it->picture.y;
    if (*px == x && *py == y) return 1;
    MoveItemPlace(screen, it, px, py, x, y, redraw, o->name, 0, 0, it->shownWidth, it->shownHeight);
    return 1;
  }
  if (o->animItem) {
    AnimItem* a = o->animItem;
    const Animation& an = a->animation;
    // The caller gives the place of the visible box; the item stores the frame's origin, hence the
    // subtraction.
    int nx = x - an.boxX, ny = y - an.boxY;
    if (a->x == nx && a->y == ny) return 1;
    MoveItemPlace(screen, a->shownItem, &a->x, &a->y, nx, ny, redraw, o->name, an.boxX, an.boxY, an.boxWidth,
                  an.boxHeight);
    return 1;
  }
  return o->textObjectMode > 0 ? 1 : -1;
}

namespace {

void ApplyScroll(Screen* s, int x, int y) {
  int dx = s->scrollX - x, dy = s->scrollY - y;
  // Shifts add up, so several scrolls before the next drawing amount to one total shift.
  DirtyRects.pendingShiftX += dx;
  DirtyRects.pendingShiftY += dy;
  s->scrollX = x;
  s->scrollY = y;
  // The latched mouse position moves with the view: scrolling from 0 to 40 makes dx -40 and moves
  // it by +40.
  MoveLatchedMousePosition(-dx, -dy);
  UpdateCursorPosition(1);
}

SceneItem* FarthestBackground(Screen* s) {
  SceneItem* first = static_cast<SceneItem*>(ListFirst(&s->scene));
  // The list is sorted farthest first, so looking at the head is enough. It counts as the
  // background only when its depth equals the screen height.
  return first && first->depth == GetScreenHeight() ? first : nullptr;
}

}  // namespace

// Without a set world size, the world is taken from the background picture on each call, and
// nothing scrolls when there is none. The target is then held back so the view does not pass the
// right or bottom edge.
void ScrollScreenTo(Screen* s, int x, int y) {
  if (!s) return;
  const int W = GetScreenWidth(), H = GetScreenHeight();
  if (!s->worldSizeSet) {
    SceneItem* bg = FarthestBackground(s);
    if (!bg) return;
    s->worldWidth = bg->picture.width > W ? bg->picture.width : W;
    s->worldHeight = bg->picture.height > H ? bg->picture.height : H;
  }
  // The sum is 64-bit so a huge x cannot overflow. With W 640 and a world of 1000, x 500 would
  // reach 1140 and becomes 360.
  if (static_cast<int64_t>(x) + W > s->worldWidth) x = s->worldWidth - W;
  if (static_cast<int64_t>(y) + H > s->worldHeight) y = s->worldHeight - H;
  if (!s->worldSizeSet) {
    SceneItem* bg = FarthestBackground(s);
    // The scroll position is also stored in the background picture, where AdoptBackgroundWorld
    // reads it.
    bg->picture.x = x;
    bg->picture.y = y;
  }
  ApplyScroll(s, x, y);
}

void SetWorldSizeFromPicture(Screen* s, const char* fileName) {
  if (!s) return;
  int w = 0, h = 0;
  if (GetPictureFileSize(fileName, &w, &h) == 0) {
    const int W = GetScreenWidth(), H = GetScreenHeight();
    s->scrollX = s->scrollY = 0;
    // The world is never made smaller than the view, so the limits in ScrollScreenTo do not fall
    // below 0.
    s->worldWidth = w > W ? w : W;
    s->worldHeight = h > H ? h : H;
  }
  // Set whatever the file call returned. From here on ScrollScreenTo uses the stored size, which
  // is still the earlier one if the call did not return 0.
  s->worldSizeSet = 1;
}

void AdoptBackgroundWorld(Screen* s) {
  if (!s || s->worldSizeSet) return;
  SceneItem* bg = FarthestBackground(s);
  const int W = GetScreenWidth(), H = GetScreenHeight();
  // A background that fits the view in both directions leaves world and scroll as they are.
  if (!bg || (bg->picture.width <= W && bg->picture.height <= H)) return;
  s->worldWidth = bg->picture.width > W ? bg->picture.width : W;
  s->worldHeight = bg->picture.height > H ? bg->picture.height : H;
  ApplyScroll(s, bg->picture.x, bg->picture.y);
}

WalkListItem* FindWalkListEntry(ScreenObject* o, int animation, int frame) {
  if (!o || !o->walkList) return nullptr;
  for (WalkListItem* w : ListItems<WalkListItem>(o->walkList))
    if (w->animation == animation && w->frame == frame) return w;
  return nullptr;
}

// Keeps one entry per pair of animation and frame: an existing one gets the new sound group,
// otherwise one is added. The list is created on first use.
void SetWalkListEntry(ScreenObject* o, int animation, int frame, int soundGroup) {
  if (!o) return;
  if (!o->walkList) {
    o->walkList = static_cast<List*>(std::calloc(1, sizeof(List)));
    if (!o->walkList) Fatal("Out of memory.\n");
    ListInit(o->walkList, LIST_DYNAMIC, "Object walk list", sizeof(WalkListItem), OBJECT_WALK_LIST_ITEMS, nullptr);
  }
  WalkListItem* w = FindWalkListEntry(o, animation, frame);
  if (!w) {
    w = static_cast<WalkListItem*>(ListAlloc(o->walkList));
    w->animation = animation;
    w->frame = frame;
  }
  w->soundGroup = soundGroup;
}

void RemoveWalkListEntry(ScreenObject* o, int animation, int frame) {
  WalkListItem* w = FindWalkListEntry(o, animation, frame);
  if (!w) return;
  ListRelease(w, o->walkList);
  // An emptied list is freed at once, so objects without entries carry no list. The entry pointer
  // must not be used after this.
  if (o->walkList->busy == 0) FreeObjectWalkList(o);
}

void FreeObjectWalkList(ScreenObject* o) {
  if (!o || !o->walkList) return;
  ListFree(o->walkList);
  std::free(o->walkList);
  o->walkList = nullptr;
}

namespace {
// Common front part of the items that can be in a ring. The cast in RingOf relies on the ring
// links directly following the list link, as they do in AnimItem.
struct RingItem {
  ListLink link;
  OwnerRingLinks ring;
};
inline OwnerRingLinks& RingOf(void* item) { return static_cast<RingItem*>(item)->ring; }
}  // namespace

// Adds the item at the end of a circular, doubly linked ring, just before the head, which stays
// the same. With A and B linked, C gets next A and prev B. The item must not be in a ring already,
// as its links are overwritten.
void LinkIntoOwnerRing(void* item, void** head) {
  if (!item || !head) return;
  OwnerRingLinks& r = RingOf(item);
  if (!*head) {
    r.next = r.prev = item;
    *head = item;
    return;
  }
  void* first = *head;
  void* last = RingOf(first).prev;
  r.next = first;
  r.prev = last;
  RingOf(last).next = item;
  RingOf(first).prev = item;
}

void UnlinkFromOwnerRing(void* item, void** head) {
  if (!item) return;
  OwnerRingLinks& r = RingOf(item);
  // Null links mean the item is in no ring, so unlinking a second time does nothing.
  if (!r.next) return;
  // An item that is its own successor is the last one, so the head becomes empty; otherwise a
  // removed head passes to its successor.
  if (r.next == item) {
    if (head && *head == item) *head = nullptr;
  } else {
    RingOf(r.prev).next = r.next;
    RingOf(r.next).prev = r.prev;
    if (head && *head == item) *head = r.next;
  }
  r.next = r.prev = nullptr;
}
