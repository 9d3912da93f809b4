// Scene items (what is drawn) and animation items (what steps).
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/names.h"
#include "core/script_numbers.h"
#include "graphics/crop.h"
#include "graphics/overlay.h"
#include "graphics/rll.h"
#include "scenes/scenes_state.h"
#include "scenes/screen.h"

// Keeps a screen's two lists in step: the scene list of pictures to draw and the animation list
// that feeds it. An animation item has its own decoding state, and while it is visible its
// shownItem is a scene item that shares its frame pixels and points back through ownerAnim.
// UpdateAnimations steps the animations and reports their progress through a global variable or by
// waking the owning process. Changes reach the display as dirty rects in view coordinates, which
// is position less scroll. Releasing an item first clears the screen's pointers to it.
uint32_t NextItemGeneration() {
  // Zero is skipped when the counter wraps, because released items are marked with generation 0.
  if (++Scenes.nextItemGeneration == 0) Scenes.nextItemGeneration = 1;
  return Scenes.nextItemGeneration;
}

namespace {

// The box offsets count from the item's position, which is a scene position: x 100, boxX 5 and
// scrollX 40 give 65 in the view.
DirtyRect* AddBoxRect(Screen* s, const AnimItem* a, const char* label) {
  const Animation& an = a->animation;
  return AddDirtyRect(s, a->x + an.boxX - s->scrollX, a->y + an.boxY - s->scrollY, an.boxWidth, an.boxHeight, label);
}

// AddSceneItem adds no dirty rect for an item with an owner, so the rect is made here, from the
// animation's box instead of the whole frame.
void ShowAnimationFrame(Screen* s, AnimItem* a) {
  a->shownItem = AddSceneItem(s, &a->animation.frame, a->depth, a, "animation");
  DirtyRect* r = AddBoxRect(s, a, "ins animation");
  if (!r)
    Log(LOG_ALWAYS, "null rect: cropy=%d, ofsy=%d, sofsy=%d, croph=%d\n", a->animation.boxY, a->y, s->scrollY,
        a->animation.boxHeight);
  if (a->shownItem) a->shownItem->pending = MakeRectHandle(s, r);
}

// Both parts must match: an equal index with another generation is a different process.
bool SameProcess(ProcessHandle a, ProcessHandle b) { return a.index == b.index && a.generation == b.generation; }

// A copy of the animation with buffers of its own, so that no two items share a frame buffer
// or decoding state.
void CloneAnimation(Animation* d, const Animation* s) {
  *d = *s;
  // After the record copy these still point at the source's buffers; each is cleared, then given a
  // duplicate or left null.
  d->frame.pixels = nullptr;
  d->data = nullptr;
  d->convertedBox = nullptr;
  // A missing or empty buffer gives null; running out of memory ends the program.
  auto dup = [](const uint8_t* p, int64_t n) -> uint8_t* {
    if (!p || n <= 0) return nullptr;
    uint8_t* q = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
    if (!q) Fatal("Out of memory.\n");
    std::memcpy(q, p, static_cast<size_t>(n));
    return q;
  };
  // Computed in 64 bits and in whole bytes per pixel: 320x200 at 8 bits is 64000. Fewer than 8
  // bits would give 0 and so no copy.
  const int64_t frameBytes = static_cast<int64_t>(s->frame.width) * s->frame.height * (s->frame.bits / 8);
  if (s->frame.pixels == LoadArea) {
    d->frame.pixels = LoadArea;  // a stream's frame is never owned
  } else {
    d->frame.pixels = dup(s->frame.pixels, frameBytes);
  }
  d->data = dup(s->data, s->dataLength);  // the read position is an offset: copied with the record
  // The converted box is sized by the display's pixel size, not by the frame's own depth.
  const int64_t boxBytes = static_cast<int64_t>(s->boxWidth) * s->boxHeight * GetBytesPerPixel();
  d->convertedBox = dup(s->convertedBox, boxBytes);
}

}  // namespace

// Every object, the screen's own object, the animations and the label are checked for the item
// before its slot goes back to the list, since the slot can be used again for another item.
void ReleaseSceneItem(Screen* s, SceneItem* it) {
  if (!s || !it) return;
  for (ScreenObject* o : ListItems<ScreenObject>(&s->objects))
    if (o->sceneItem == it) o->sceneItem = nullptr;
  if (s->own.sceneItem == it) s->own.sceneItem = nullptr;
  for (AnimItem* a : ListItems<AnimItem>(&s->animations))
    if (a->shownItem == it) a->shownItem = nullptr;
  if (s->labelItem == it) s->labelItem = nullptr;
  it->videoCopy = 0;
  it->generation = 0;
  it->ownerAnim = nullptr;
  ListRelease(it, &s->scene);
}

// A scene item still shown survives this with no owner, and RemoveSceneItem then treats it as a
// plain picture. FreeAnimationItem therefore removes it first.
void ReleaseAnimItem(Screen* s, AnimItem* a) {
  if (!s || !a) return;
  for (ScreenObject* o : ListItems<ScreenObject>(&s->objects))
    if (o->animItem == a) o->animItem = nullptr;
  if (s->own.animItem == a) s->own.animItem = nullptr;
  for (SceneItem* it : ListItems<SceneItem>(&s->scene))
    if (it->ownerAnim == a) it->ownerAnim = nullptr;
  // The owner handle finds the ring, so this must come before the slot is released.
  UnlinkFromOwnerRing(a, GetProcessAnimationRing(a->owner));
  a->generation = 0;
  ListRelease(a, &s->animations);
}

// Copies the picture's header but not its pixels. On nullptr the pixels stay with the caller,
// which has to free them.
SceneItem* AddSceneItem(Screen* s, const Picture* picture, int depth, AnimItem* owner, const char* name) {
  if (!s || !picture) return nullptr;
  SceneItem* it = static_cast<SceneItem*>(ListGetFree(&s->scene));
  if (!it) {
    ReportError("Out of items in list %s.\n", s->scene.name);
    return nullptr;
  }
  // The link belongs to the list, so it is carried across the clearing of the rest of the slot.
  ListLink link = it->link;
  std::memset(static_cast<void*>(it), 0, sizeof *it);
  it->link = link;
  it->picture = *picture;
  it->depth = depth;
  it->scale = SCALE_NONE;
  it->ownerAnim = owner;
  CopyName(it->name, name, SCENE_ITEM_NAME_LEN);
  it->shownWidth = picture->width;
  it->shownHeight = picture->height;
  it->pending = RectHandle{};
  it->generation = NextItemGeneration();
  ListInsertSorted(it, &s->scene);
  // Only an item that sorts before all others reaches this: the first item of the list stands for
  // the background.
  if (ListFirst(&s->scene) == it) AdoptBackgroundWorld(s);
  if (picture->kind != PK_MASK && !owner) {
    // Positions are script numbers: the place in the view wraps as they do.
    DirtyRect* r = AddDirtyRect(s, WrappedSum(it->picture.x, -int64_t{s->scrollX}),
                                WrappedSum(it->picture.y, -int64_t{s->scrollY}), it->shownWidth, it->shownHeight,
                                it->name);
    it->pending = MakeRectHandle(s, r);
  }
  return it;
}

SceneItem* AddBWTextItem(Screen* screen, const char* text, int x, int y, int w, int h, int depth,
                         const char* name, const char* noMemory) {
  // One bit per pixel, rounded up to whole bytes: 10x3 is 30 bits, so 4 bytes. The size is widened
  // before the multiplication.
  auto* bits = static_cast<uint8_t*>(std::calloc((static_cast<size_t>(w) * h + 7) / 8, 1));
  if (!bits) {
    // The caller picks the outcome: with a message, lack of memory is fatal; without one, the
    // result is nullptr.
    if (noMemory) Fatal("%s", noMemory);
    return nullptr;
  }
  DrawBWText(bits, 0, 0, text, w, h);
  Picture p{};
  p.width = w;
  p.height = h;
  p.bits = 1;
  p.x = x;
  p.y = y;
  p.pixels = bits;
  p.kind = PK_TEXT;
  SceneItem* item = AddSceneItem(screen, &p, depth, nullptr, name);
  if (!item) std::free(bits);
  return item;
}

void RemoveSceneItem(Screen* s, SceneItem** reference) {
  if (!s || !reference || !*reference) return;
  SceneItem* it = *reference;
  *reference = nullptr;
  // A drawn item leaves pixels to repaint, so its area is marked. One not yet drawn only has its
  // waiting rect withdrawn.
  if (!it->ownerAnim) {
    if (it->drawn)
      AddDirtyRect(s, WrappedSum(it->picture.x, -int64_t{s->scrollX}), WrappedSum(it->picture.y, -int64_t{s->scrollY}),
                   it->shownWidth, it->shownHeight, it->name);
    else
      RemoveDirtyRect(s, &it->pending);
  } else if (it->ownerAnim->variableDriven) {
    // A variable-driven animation can outlive its shown item, so the box is marked here. For the
    // others RemoveAnimationItem marks it when the animation goes.
    AddBoxRect(s, it->ownerAnim, "del animation");
  }
  ReleaseSceneItem(s, it);
}

// Items are matched by the address of their pixels, not by content, and only the first match is
// removed.
void RemoveSceneItemByPixels(Screen* s, const Picture* picture) {
  if (!s || !picture || !picture->pixels) return;
  for (SceneItem* it : ListItems<SceneItem>(&s->scene)) {
    if (it->picture.pixels == picture->pixels) {
      RemoveSceneItem(s, &it);
      return;
    }
  }
}

SceneItemRef MakeSceneItemRef(SceneItem* item) { return MakeItemRef<SceneItemRef>(item); }

SceneItem* ResolveSceneItem(Screen* s, SceneItemRef ref) { return s ? ResolveItemRef(&s->scene, ref) : nullptr; }

SceneItem* LoadPictureItem(Screen* s, const char* fileName, int depth) {
  if (!s) return nullptr;
  Picture p{};
  if (LoadPictureFile(&p, fileName) != 0) return nullptr;
  CropPictureInPlace(&p);
  if (ConvertPictureDepth(&p, fileName, nullptr) != 1) return nullptr;
  // A background is drawn by rows through the opaque copier, never from packed runs.
  if (depth != GetScreenHeight()) PackZeroRuns(&p);
  SceneItem* it = AddSceneItem(s, &p, depth, nullptr, fileName);
  // The item takes the pixels over only when it was made; otherwise they are freed here.
  if (!it) FreePicturePixels(&p);
  return it;
}

// Mode 1 is a quarter turn clockwise, 2 a half turn, 3 a quarter turn anticlockwise. The turned
// pixels are built in LoadArea and copied back, so packed or converted-away pictures are refused.
void TransformObjectPicture(ScreenObject* o, Screen* s, int mode) {
  if (!o || !s || !o->sceneItem || mode <= 0 || mode > 3) return;
  SceneItem* it = o->sceneItem;
  Picture& p = it->picture;
  if (p.kind != PK_NORMAL || !p.pixels || p.bits != GetScreenBits()) {
    ReportError("Cannot turn picture %s: it has no plain pixels.\n", o->name);
    return;
  }
  const int w = p.width, h = p.height, bpp = GetBytesPerPixel();
  // LoadArea is the scratch buffer, so the picture may hold at most a screenful of pixels. The
  // product is taken in 64 bits so that it cannot overflow.
  if (w < 1 || h < 1 || static_cast<int64_t>(w) * h > static_cast<int64_t>(GetScreenWidth()) * GetScreenHeight() ||
      !LoadArea) {
    ReportError("Cannot turn picture %s of %dx%d.\n", o->name, w, h);
    return;
  }
  it->videoCopy = 0;
  const int oldX = p.x, oldY = p.y;
  const bool wasDrawn = it->drawn;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int nr, nc;
      if (mode == 1) {
        nr = c;
        nc = h - 1 - r;
      } else if (mode == 2) {
        nr = h - 1 - r;
        nc = w - 1 - c;
      } else {
        nr = w - 1 - c;
        nc = r;
      }
      // The row width of the result. For a 3x2 picture in mode 1 it is 2, and the top left pixel
      // goes to row 0, column 1, the top right.
      const int nw = mode == 2 ? w : h;
      std::memcpy(LoadArea + (static_cast<size_t>(nr) * nw + nc) * bpp, p.pixels + (static_cast<size_t>(r) * w + c) * bpp,
                  static_cast<size_t>(bpp));
    }
  }
  if (mode != 2) {
    std::swap(p.width, p.height);
    std::swap(it->windowX, it->windowY);
    std::swap(it->shownWidth, it->shownHeight);
    if (mode == 1) {
      // The centre stays in place: 100x40 at (10,20) becomes 40x100 at (40,-10), both centred on
      // (60,40).
      p.x = oldX + w / 2 - h / 2;
      p.y = oldY + h / 2 - w / 2;
    } else {
      // Here w and h are still the old sizes. Halving the difference rounds unlike mode 1: a 4x1
      // picture moves by 1 in x here, by 2 there.
      p.x = oldX - (h - w) / 2;
      p.y = oldY - (w - h) / 2;
    }
  }
  // The region is defined where the object stands: the hit test takes a scene point into it by
  // the picture's place less the object's, and by the hit offset. It turns in scene terms.
  if (o->hitRegion)
    TurnRegion(o->hitRegion, oldX - o->x + o->hitOffsetX, oldY - o->y + o->hitOffsetY, p.x - o->x + o->hitOffsetX,
               p.y - o->y + o->hitOffsetY, oldX + w / 2, oldY + h / 2, mode);
  // Turning only swaps the sides, so the byte count is unchanged and the old buffer fits.
  std::memcpy(p.pixels, LoadArea, static_cast<size_t>(w) * h * bpp);
  DirtyRect* r;
  if (wasDrawn) {
    // One rect covers both the old and the new place. After a quarter turn it is a square of the
    // longer side from the smaller corner: in the 100x40 case above, 100x100 from (10,-10).
    int side = mode == 2 ? 0 : (p.width > p.height ? p.width : p.height);
    int rw = mode == 2 ? p.width : side, rh = mode == 2 ? p.height : side;
    int rx = (oldX < p.x ? oldX : p.x) - s->scrollX, ry = (oldY < p.y ? oldY : p.y) - s->scrollY;
    r = AddDirtyRect(s, rx, ry, rw, rh, o->name);
  } else {
    RemoveDirtyRect(s, &it->pending);
    r = AddDirtyRect(s, p.x - s->scrollX, p.y - s->scrollY, it->shownWidth, it->shownHeight, o->name);
  }
  it->pending = MakeRectHandle(s, r);
  // The picture counts as undrawn again, so an early removal withdraws the pending rect.
  it->drawn = 0;
}

AnimItem* LoadAnimationItem(Screen* s, const char* fileName, int depth, ProcessHandle process) {
  if (!s) return nullptr;
  Animation a{};
  if (LoadAnimationFile(&a, fileName) != 0) return nullptr;
  AnimItem* item = AddAnimationItem(s, &a, depth, process);
  // The item has cloned the buffers, so the loaded ones are freed here.
  FreeFlicInMemory(&a);
  return item;
}

AnimItem* AddAnimationItemWith(Screen* s, const Animation* animation, int depth, ProcessHandle process,
                               const ProcessAttributes* attrs) {
  if (!s || !animation) return nullptr;
  AnimItem* a = static_cast<AnimItem*>(ListAlloc(&s->animations));
  ListLink link = a->link;
  std::memset(static_cast<void*>(a), 0, sizeof *a);
  a->link = link;
  CloneAnimation(&a->animation, animation);
  // The clone has new addresses; the source's address is kept as the key by which
  // RemoveAnimationItemByData finds the item.
  a->sourceData = animation->data ? static_cast<const void*>(animation->data)
                                  : static_cast<const void*>(animation->frame.pixels);
  a->owner = ProcessHandle{};
  // A variable of 0 or more is a global to report to, -1 means the process sleeps until the end,
  // and -2 means no report.
  a->variable = -2;
  a->generation = NextItemGeneration();
  if (attrs) {
    a->x = attrs->x;
    a->y = attrs->y;
    a->repeats = attrs->cycles;
    a->variable = attrs->phaseVar;
    a->keep = attrs->loop;
    a->variableDriven = attrs->preload;
    a->randomPauseMax = attrs->random;
    a->pause = attrs->delay;
    a->owner = process;
    // Speed is a percentage of the delay, so larger is slower: 4 ticks at 200 become 8. With no
    // delay in the file, 300 gives 2 ticks and 100 or less stays at 0.
    int32_t t = a->animation.ticksPerFrame, p = attrs->speed;
    if (t != 0)
      t = static_cast<int32_t>(static_cast<int64_t>(t) * p / 100);
    else if (p > 100)
      t = p / 100 - 1;
    a->animation.ticksPerFrame = t;
    if (a->variable == -1)
      SetProcessPassive(process);
    else if (a->variableDriven && a->variable >= 0)
      SetGlobalVariable(a->variable, 0);
    LinkIntoOwnerRing(a, GetProcessAnimationRing(process));
  } else {
    // Without a process nothing reads a variable: report to none.
    a->variable = -2;
    a->pause = 0;
  }
  a->depth = depth;
  // A paused animation is first shown by UpdateAnimations once the pause runs out; a
  // variable-driven one waits for ShowAnimationItemFrame.
  if (a->pause < 1 && !a->variableDriven) ShowAnimationFrame(s, a);
  return a;
}

AnimItem* AddAnimationItem(Screen* s, const Animation* animation, int depth, ProcessHandle process) {
  const ProcessAttributes* attrs = IsNoProcess(process) ? nullptr : GetProcessAttributes(process);
  // A process without attributes is treated as none, so the item does not keep its handle.
  if (!attrs) process = ProcessHandle{};
  return AddAnimationItemWith(s, animation, depth, process, attrs);
}

// Removes only the record; FreeAnimationItem frees the buffers and the shown item before calling
// this.
void RemoveAnimationItem(Screen* s, AnimItem** reference) {
  if (!s || !reference || !*reference) return;
  AnimItem* a = *reference;
  AddBoxRect(s, a, "del animation");
  void** head = GetProcessAnimationRing(a->owner);
  // The reference may be the ring's head itself. Unlinking already updates that, and clearing it
  // afterwards would lose the process's other animations.
  bool isHead = head && reinterpret_cast<void**>(reference) == head;
  ReleaseAnimItem(s, a);
  if (!isHead) *reference = nullptr;
}

void FreeAnimationItem(Screen* s, AnimItem** reference) {
  if (!s || !reference || !*reference) return;
  AnimItem* a = *reference;
  // The shown item shares the frame's pixels, so it must go before they are freed.
  if (a->shownItem) RemoveSceneItem(s, &a->shownItem);
  FreeFlicInMemory(&a->animation);
  RemoveAnimationItem(s, reference);
}

void RemoveAnimationItemByData(Screen* s, const Animation* animation) {
  if (!s || !animation) return;
  const void* key = animation->data ? static_cast<const void*>(animation->data)
                                    : static_cast<const void*>(animation->frame.pixels);
  if (!key) return;
  for (AnimItem* a : ListItems<AnimItem>(&s->animations)) {
    if (a->sourceData == key || (a->animation.data && a->animation.data == animation->data)) {
      FreeAnimationItem(s, &a);
      return;
    }
  }
}

void StepAnimationFrame(Screen* s, AnimItem* a) {
  if (!s || !a) return;
  if (a->shownItem) AddBoxRect(s, a, a->shownItem->name);
  if (a->animation.kind == 1)
    ConvertAviFrame(&a->animation);
  else
    NextFlicFrame(&a->animation);
  if (a->shownItem) {
    // The decoders renew the frame in place; the item's header follows the record.
    a->shownItem->picture.pixels = a->animation.frame.pixels;
    a->shownItem->drawn = 0;
  }
}

namespace {

// The pointer is passed by value, so the caller's copy is stale afterwards and must not be used.
void EndAnimation(Screen* s, AnimItem* a) {
  if (a->shownItem) RemoveSceneItem(s, &a->shownItem);
  FreeFlicInMemory(&a->animation);
  // The end is reported while the item still holds its variable and owner: -1 in the variable, or
  // a wake-up for the process.
  if (a->variable >= 0)
    SetGlobalVariable(a->variable, -1);
  else
    WakeProcess(a->owner);
  RemoveAnimationItem(s, &a);
}

}  // namespace

void UpdateAnimations(Screen* s) {
  if (!s) return;
  for (AnimItem* a : ListItems<AnimItem>(&s->animations)) {
    Animation& an = a->animation;
    // A script ends the animation by setting its variable to -2. This is tested first, so it also
    // works on a stopped or paused one.
    if (a->variableDriven && a->variable >= 0 && GetGlobalVariable(a->variable) == -2) {
      EndAnimation(s, a);
    } else if (a->stopped) {
    } else if (a->pause > 0) {
      --a->pause;
    } else if (!a->shownItem) {
      if (!a->variableDriven) {
        a->tick = 0;
        ShowAnimationFrame(s, a);
        if (a->variable >= 0) SetGlobalVariable(a->variable, an.currentFrame);
      }
    } else if (a->tick != an.ticksPerFrame) {
      // A frame is held for ticksPerFrame updates and changes on the next: with 2, every third
      // update; with 0, every update.
      ++a->tick;
    } else {
      a->tick = 0;
      // At its last frame a variable-driven animation reports -1 and is hidden, but it stays in
      // the list and can be shown again.
      if (a->variableDriven && an.currentFrame >= an.frameCount - 1) {
        if (a->variable >= 0) SetGlobalVariable(a->variable, -1);
        RemoveSceneItem(s, &a->shownItem);
      } else {
        StepAnimationFrame(s, a);
        // Without an owner, or with variable -2, cycles are not counted and the animation goes
        // round until it is removed.
        if (!IsNoProcess(a->owner) && a->variable != -2) {
          if (a->variable >= 0) SetGlobalVariable(a->variable, an.currentFrame);
          if (an.currentFrame != 0 || a->variableDriven) {
            // The random pause is drawn on reaching the last frame, which stays visible while it
            // runs.
            if (an.currentFrame == an.frameCount - 1 && a->randomPauseMax) a->pause = RandomBelow(a->randomPauseMax);
          } else {
            // Coming back to frame 0 completes a cycle: with repeats 2 the second return ends it,
            // unless keep is set.
            --a->repeats;
            if (!(a->repeats > 0 || a->keep)) EndAnimation(s, a);
          }
        }
      }
    }
  }
  // Processes run after the walk over the list, including those woken by an animation that ended
  // in it.
  RunPendingProcesses();
}

void RemoveProcessAnimations(Screen* s, ProcessHandle process) {
  // Without this test, an empty handle would match every animation that has no owner.
  if (!s || IsNoProcess(process)) return;
  for (AnimItem* a : ListItems<AnimItem>(&s->animations))
    if (SameProcess(a->owner, process)) FreeAnimationItem(s, &a);
}

AnimItem* FindAnimationByVariable(Screen* s, int32_t variable) {
  // Negative values are marks that several items can share, not variables.
  if (!s || variable < 0) return nullptr;
  for (AnimItem* a : ListItems<AnimItem>(&s->animations))
    if (a->variable == variable) return a;
  return nullptr;
}

void ShowAnimationItemFrame(Screen* s, AnimItem* a) {
  // An item already shown is left alone, so it never gets a second scene item.
  if (s && a && !a->shownItem) ShowAnimationFrame(s, a);
}

void RewindAnimationItem(Screen* s, AnimItem* a) {
  if (!s || !a) return;
  Animation& an = a->animation;
  // The frames of a FLIC are deltas: they are stepped on round to the first.
  for (int guard = an.frameCount; an.currentFrame != 0 && guard > 0; --guard) StepAnimationFrame(s, a);
}
