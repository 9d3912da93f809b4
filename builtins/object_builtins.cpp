/*
 * Carries out the script commands that change or query the current screen's objects, the cursor
 * pictures, the palette and the resource list. Commands either get the object directly or look it
 * up by name, reporting a failed look-up. What an object shows is its own picture (sceneItem) or
 * the current frame of its animation (animItem), and most queries and changes work on one of
 * these. Changes to a visible item also queue the affected area for redrawing, in screen
 * coordinates. File names given by scripts go through a name table before anything is loaded.
 */
#include "builtins/object_builtins.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/file_names.h"
#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "graphics/clip.h"
#include "graphics/colour_adjust.h"
#include "graphics/formats/formats.h"
#include "graphics/loading.h"
#include "graphics/crop.h"
#include "graphics/fonts.h"
#include "graphics/grab.h"
#include "graphics/resources.h"
#include "graphics/pixels.h"
#include "scenes/dirty_rects.h"
#include "scenes/draw.h"
#include "scenes/patch.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/object_label.h"
#include "scenes/screen.h"
#include "script/lifetime.h"
#include "script/process.h"

namespace {

constexpr int kFadeMin = -500;
constexpr int kFadeMax = 100;

// Gives null for a null name or when there is no current screen, so callers need just one check.
ScreenObject* Find(const char* name) {
  Screen* s = CurrentScreen();
  return (s && name) ? FindScreenObject(s, name) : nullptr;
}

const char* Str(const char* s) { return s ? s : ""; }

// "object NAME", the place a failed look-up is reported in.
std::string InObject(const ScreenObject* o) { return std::string("object ") + (o ? o->name : ""); }

// The file of a script's name for a KIND of file; when the table has none, reports
// "Cannot find KIND name NAME in PLACE.\n" (without " in PLACE" for none) and gives false.
bool FindFile(const char* name, char* file, const char* kind, const char* place) {
  if (LookUpFileName(name, file)) return true;
  if (place) ReportError("Cannot find %s name %s in %s.\n", kind, Str(name), place);
  else ReportError("Cannot find %s name %s.\n", kind, Str(name));
  return false;
}

// The object or the report of the builtin's "not found" wording.
ScreenObject* FindOrReport(const char* name, const char* message) {
  ScreenObject* o = Find(name);
  if (!o) ReportError(message, Str(name));
  return o;
}
constexpr const char* kWasNotFound = "Object %s was not found.\n";
constexpr const char* kIsNotFound = "Object %s is not found.\n";
constexpr const char* kNotInScene = "Object %s is not in the scene.\n";

// The picture wins over the animation. The result may still be null for an animation that has no
// frame in the scene at the moment.
SceneItem* ShownItem(ScreenObject* o) {
  if (o->sceneItem) return o->sceneItem;
  if (o->animItem) return o->animItem->shownItem;
  return nullptr;
}

// The shown frame of an animation that one of the object's running handlers started.
SceneItem* HandlerAnimationItem(ScreenObject* o) {
  for (Process& p : Processes.slots) {
    // Skips processes in other states and those that own no animation; the first one with a
    // visible frame decides.
    if (p.object != o || (p.state != PS_ACTIVE && p.state != PS_PASSIVE) || !p.ownedAnimations) continue;
    AnimItem* a = static_cast<AnimItem*>(p.ownedAnimations);
    if (a->shownItem) return a->shownItem;
  }
  return nullptr;
}

// Queues the item's shown size at its place minus the scroll. A picture at x 500 with scrollX 200
// is marked at 300, or at -200 when counted from the world origin. Items not yet drawn are
// skipped, as there is nothing on the screen to replace.
void MarkItemDirty(Screen* s, SceneItem* it, const char* label, bool fromWorldOrigin) {
  if (!it->drawn) return;
  int x = fromWorldOrigin ? 0 : it->picture.x, y = fromWorldOrigin ? 0 : it->picture.y;
  AddDirtyRect(s, x - s->scrollX, y - s->scrollY, it->shownWidth, it->shownHeight, label);
}

// An object counts as background by its type or through the flag that CmdMakeBackground sets.
bool IsBackground(const ScreenObject* o) { return o->type == OT_BACKGROUND || o->backgroundFlag; }

}  // namespace

// Returns -1 only for a name missing from the table. The look-up comes first, so in that case the
// old picture stays in place.
int32_t CmdSetObjectPicture(ScreenObject* o, const char* name) {
  char file[FILE_NAME_VALUE_SIZE];
  if (!FindFile(name, file, "picture", InObject(o).c_str())) return -1;
  Screen* s = CurrentScreen();
  if (!o || !s) return 1;
  // The old item must go before the pointer is overwritten, or the object would lose track of it
  // while it is still in the scene.
  if (o->sceneItem) HideScreenObject(o, s);
  o->sceneItem = LoadPictureItem(s, file, o->depth);
  SyncObjectPosition(o);
  return 1;
}

// Takes only the world size from the picture; the object serves just to name the place in the
// error report.
int32_t CmdSetScreenPicture(ScreenObject* o, const char* name) {
  char file[FILE_NAME_VALUE_SIZE];
  if (!FindFile(name, file, "picture", InObject(o).c_str())) return -1;
  SetWorldSizeFromPicture(CurrentScreen(), file);
  return 1;
}

int32_t CmdSetObjectAnimation(ScreenObject* o, const char* name, Process* p) {
  char file[FILE_NAME_VALUE_SIZE];
  if (!FindFile(name, file, "animation", InObject(o).c_str())) return -1;
  Screen* s = CurrentScreen();
  if (!o || !s) return 1;
  // Both kinds of display are removed, since the new animation replaces a picture as well as an
  // earlier animation.
  if (o->sceneItem || o->animItem) HideScreenObject(o, s);
  // The object's animation loops for as long as the object shows it: the process's own
  // attributes are set for it, and it belongs to no handler, so the end of the body that set
  // it does not take it away. It takes those four and none of the process's others: a place,
  // a preload or a pause set for something else would put it elsewhere or keep it hidden.
  ProcessAttributes attrs{};
  attrs.cycles = 0;
  attrs.phaseVar = -2;
  attrs.loop = 1;
  attrs.speed = 100;
  if (p) {
    // The process itself receives the same four values, so they also apply to whatever it starts
    // later, until they are changed.
    p->attr.cycles = attrs.cycles;
    p->attr.phaseVar = attrs.phaseVar;
    p->attr.loop = attrs.loop;
    p->attr.speed = attrs.speed;
  }
  Animation a{};
  // A file that fails to load still gives 1, and by now the old display is already hidden.
  if (LoadAnimationFile(&a, file) != 0) return 1;
  // The empty process handle is what leaves the animation without an owning handler.
  o->animItem = AddAnimationItemWith(s, &a, o->depth, ProcessHandle{}, &attrs);
  // The local animation is released whether or not an item came back.
  FreeFlicInMemory(&a);
  SyncObjectPosition(o);
  return 1;
}

void CmdSetObjectFade(const char* name, int32_t density) {
  if (density < kFadeMin || density > kFadeMax) {
    ReportError("Fade density for %s is out of range (-500,100).\n", Str(name));
    return;
  }
  ScreenObject* o = FindOrReport(name, kWasNotFound);
  if (!o) return;
  SceneItem* it = ShownItem(o);
  // An object without a display of its own can still be faded through an animation that one of its
  // handlers is playing.
  if (!it) it = HandlerAnimationItem(o);
  if (!it) {
    ReportError(kNotInScene, o->name);
    return;
  }
  it->fade = density;
  // For a background the area is counted from the world origin instead of the picture's position.
  MarkItemDirty(CurrentScreen(), it, o->name, IsBackground(o));
}

void CmdSetScreenFade(int32_t density) {
  if (density < kFadeMin || density > kFadeMax) {
    ReportError("Screen fade density is out of range (-500,100).\n");
    return;
  }
  // Only stores the value; no area is queued for redrawing here.
  if (Screen* s = CurrentScreen()) s->fade = density;
}

namespace {
// x or y of an object that shows something, with the builtin's messages.
int32_t ObjectCoordinate(const char* name, const char* notFound, bool wantY) {
  ScreenObject* o = FindOrReport(name, notFound);
  if (!o) return 0;
  // A failure gives 0, which is also a valid coordinate, so a script can tell them apart only by
  // the report.
  if (!o->sceneItem && !o->animItem) {
    ReportError(kNotInScene, o->name);
    return 0;
  }
  // Refreshes the object's stored position from what it shows before it is read.
  SyncObjectPosition(o);
  return wantY ? o->y : o->x;
}

// Measures the visible part: after CmdSetPictureWindow has narrowed a picture, the window's size
// is returned, not the full picture's.
int32_t ObjectSize(const char* name, bool wantHeight) {
  ScreenObject* o = FindOrReport(name, kWasNotFound);
  if (!o) return 0;
  SceneItem* it = ShownItem(o);
  if (!it) {
    ReportError(kNotInScene, o->name);
    return 0;
  }
  return wantHeight ? it->shownHeight : it->shownWidth;
}

// Reads the position straight from the picture or animation item, without updating the object's
// own x and y as ObjectCoordinate does.
int32_t PlacedCoordinate(const char* name, bool wantY) {
  ScreenObject* o = FindOrReport(name, kIsNotFound);
  if (!o) return 0;
  if (o->sceneItem) return wantY ? o->sceneItem->picture.y : o->sceneItem->picture.x;
  if (o->animItem) return wantY ? o->animItem->y : o->animItem->x;
  ReportError(kNotInScene, o->name);
  return 0;
}
}  // namespace

int32_t CmdGetObjectX(const char* name) { return ObjectCoordinate(name, kWasNotFound, false); }
int32_t CmdGetObjectY(const char* name) { return ObjectCoordinate(name, kIsNotFound, true); }
int32_t CmdGetObjectWidth(const char* name) { return ObjectSize(name, false); }
int32_t CmdGetObjectHeight(const char* name) { return ObjectSize(name, true); }
int32_t CmdGetObjectScreenX(const char* name) { return PlacedCoordinate(name, false); }
int32_t CmdGetObjectScreenY(const char* name) { return PlacedCoordinate(name, true); }

void CmdRotateObjectPicture(const char* name, int32_t turns) {
  ScreenObject* o = FindOrReport(name, kWasNotFound);
  if (!o) return;
  // Only a still picture can be transformed; an object showing just an animation is reported as
  // not in the scene.
  if (!o->sceneItem) {
    ReportError(kNotInScene, o->name);
    return;
  }
  TransformObjectPicture(o, CurrentScreen(), turns);
}

void CmdMoveObject(const char* name, int32_t x, int32_t y) {
  ScreenObject* o = FindOrReport(name, kIsNotFound);
  if (!o) return;
  Screen* s = CurrentScreen();
  int r;
  // A background moves without parallax while the screen has no world size set, and the scroll is
  // then applied again with unchanged offsets.
  if (IsBackground(o) && !s->worldSizeSet) {
    r = MoveScreenObject(o, x, y, 1);
    ScrollScreenTo(s, s->scrollX, s->scrollY);
  } else {
    int px = x, py = y;
    if (o->parallax != 0) {
      // The position asked for is kept apart from the shifted one, so the shift can be worked out
      // again from it.
      o->parallaxBaseX = x;
      o->parallaxBaseY = y;
      if (o->parallax == PARALLAX_FIXED_TO_VIEW) {
        // Adding the scroll keeps the object at the same place in the view: x 300 with scrollX 200
        // gives 500. The unsigned sum wraps on overflow, where a signed one would be undefined.
        px = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(s->scrollX));
        py = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(s->scrollY));
      } else {
        // Parallax is a percentage of the scroll: x 300, scrollX 200 and parallax 50 give 300 -
        // 100 = 200. The 64-bit product keeps large offsets from overflowing.
        px = static_cast<int32_t>(x - static_cast<int64_t>(s->scrollX) * o->parallax / 100);
        py = static_cast<int32_t>(y - static_cast<int64_t>(s->scrollY) * o->parallax / 100);
      }
    }
    r = MoveScreenObject(o, px, py, 1);
  }
  if (r < 0) ReportError(kNotInScene, o->name);
}

void CmdSetObjectHitOffset(const char* name, int32_t dx, int32_t dy) {
  ScreenObject* o = FindOrReport(name, kIsNotFound);
  if (!o) return;
  o->hitOffsetX = dx;
  o->hitOffsetY = dy;
}

void CmdSetObjectLimitedActive(const char* name, int32_t value) {
  ScreenObject* o = FindOrReport(name, kIsNotFound);
  if (o) o->limitedModeActive = value > 0 ? 1 : 0;
}

// The object keeps the new depth even when it has no picture yet; CmdSetObjectPicture passes it on
// when one is loaded.
void CmdSetObjectZ(ScreenObject* o, int32_t depth) {
  if (!o) return;
  o->depth = depth;
  Screen* s = CurrentScreen();
  SceneItem* it = o->sceneItem;
  if (!s || !it) return;
  // The scene list is sorted by depth, so the item is taken out, changed and put back. Changing
  // the depth in place would leave the list out of order.
  ListRemove(it, &s->scene);
  it->depth = depth;
  ListInsertSorted(it, &s->scene);
  MarkItemDirty(s, it, it->name, false);
}

void CmdMakeBackground(ScreenObject* o) {
  if (!o) return;
  // Uses the screen height as the depth, and the flag makes IsBackground true whatever the
  // object's type.
  o->depth = GetScreenHeight();
  o->backgroundFlag = 1;
}

void CmdRemoveObject(ScreenObject* o, const char* name) { RemoveObjectByName(o, name, CurrentScreen()); }

void CmdHideObject(const char* name) {
  ScreenObject* o = FindOrReport(name, kWasNotFound);
  if (o) HideScreenObject(o, CurrentScreen());
}

void CmdSetObjectRegion(ScreenObject* o, const char* name) { SetObjectRegion(o, name); }
void CmdSetScreenRegion(const char* name) { SetScreenRegion(CurrentScreen(), name); }
void CmdSetObjectText(ScreenObject* o, const char* text) { LoadObjectText(o, text); }

void CmdGenRegion(Process* p, const char* name) {
  ScreenObject* o = Find(name);
  if (!o || !p) {
    ReportError("Object %s not found for genregion\n", Str(name));
    return;
  }
  const ProcessAttributes& a = p->attr;
  auto sum = [](int32_t u, int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(u) + static_cast<uint32_t>(v)); };
  char text[160];
  // Writes four corners, a comma and the centre. For x 10, y 20, w 100, h 40 the text is "10 20 10
  // 60 110 60 110 20,60 40". Ten numbers of at most 11 characters and 9 separators make 119, which
  // fits the buffer.
  std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d,%d %d", a.x, a.y, a.x, sum(a.y, a.h), sum(a.x, a.w),
                sum(a.y, a.h), sum(a.x, a.w), a.y, sum(a.x, a.w / 2), sum(a.y, a.h / 2));
  Region* r = ParseRegionText(text);
  // The object owns its hit region, so the old one is freed before the pointer is replaced.
  if (o->hitRegion) FreeRegion(o->hitRegion);
  o->hitRegion = r;
}

void CmdSetPictureWindow(Process* p, const char* name) {
  ScreenObject* o = Find(name);
  Screen* s = CurrentScreen();
  if (!o || !p || !s) return;
  const ProcessAttributes& a = p->attr;
  if (a.resource != -1) {
    // The new cell is made before the old picture is hidden, so a failure leaves the object as it
    // was.
    SceneItem* cell = AddResourcePicture(s, GetProcessHandle(p), o->depth);
    if (!cell) return;
    if (o->sceneItem) HideScreenObject(o, s);
    o->sceneItem = cell;
    SyncObjectPosition(o);
    return;
  }
  SceneItem* it = o->sceneItem;
  if (!it) return;
  // A window that starts before the picture's own edge starts at that edge and is shorter.
  int64_t wx = int64_t{a.x} - it->picture.x, wy = int64_t{a.y} - it->picture.y;
  int64_t w = a.w, h = a.h;
  ClipRect(wx, wy, w, h, int64_t{it->picture.width}, int64_t{it->picture.height});
  // A window entirely outside the picture could end up with a negative size; it becomes empty
  // instead.
  w = std::max<int64_t>(w, 0);
  h = std::max<int64_t>(h, 0);
  // The old area must be marked before the size changes, or parts outside the new window would
  // stay on the screen. The new area is marked at the end.
  MarkItemDirty(s, it, o->name, false);
  it->windowX = static_cast<int32_t>(wx);
  it->windowY = static_cast<int32_t>(wy);
  it->shownWidth = static_cast<int32_t>(w);
  it->shownHeight = static_cast<int32_t>(h);
  AddDirtyRect(s, it->picture.x - s->scrollX, it->picture.y - s->scrollY, it->shownWidth, it->shownHeight, o->name);
}

void CmdSetMousePicture(const char* name) {
  char file[FILE_NAME_VALUE_SIZE];
  if (!FindFile(name, file, "mouse picture", nullptr)) return;
  SetDefaultCursor(CurrentScreen(), file);
}

void CmdResetMouse() { ShowDefaultCursor(CurrentScreen()); }

void CmdSetObjectMousePicture(ScreenObject* o, const char* name) {
  Screen* s = CurrentScreen();
  if (!o) return;
  if (name) {
    char file[FILE_NAME_VALUE_SIZE];
    if (!FindFile(name, file, "mouse picture", InObject(o).c_str())) return;
    SetObjectCursorPicture(s, o, file);
    return;
  }
  // A held object is on the cursor right now, so the cursor item is removed before its images are
  // dropped.
  if (GetHeldObject() == o) {
    RemoveCursorItem(s);
    DropObjectCursorImages(o, s, 0);
  } else {
    DropObjectCursorImages(o, s, 1);
  }
}

void CmdHoldObject(const char* name, int32_t keep) {
  ScreenObject* o = FindOrReport(name, kIsNotFound);
  Screen* s = CurrentScreen();
  if (!o) return;
  // With keep set the picture stays in the scene and must exist; otherwise a shown picture is
  // hidden before the object goes onto the cursor.
  if (keep) {
    if (!o->sceneItem) {
      ReportError("Object %s has no picture.\n", o->name);
      return;
    }
  } else if (o->sceneItem) {
    HideScreenObject(o, s);
  }
  HoldObjectOnCursor(s, o, keep ? 1 : 0);
}

void CmdPickUpSelf(ScreenObject* o) { PutHeldObjectIntoInventory(o); }

void CmdSetPalette(ScreenObject* o, const char* name) {
  // Palettes matter only in 8-bit modes; in others the command ends before the name is even looked
  // up.
  if (GetScreenBits() != 8) return;
  char file[FILE_NAME_VALUE_SIZE];
  if (!FindFile(name, file, "palette", o ? InObject(o).c_str() : nullptr)) return;
  // Room for 256 colours of three bytes. Reading into a local buffer keeps the current palette
  // intact when the file cannot be read.
  uint8_t rgb[768];
  if (ReadPaletteFile(rgb, file) != 0) return;
  std::memcpy(CurrentPalette, rgb, sizeof rgb);
  MarkPaletteChanged();  // the next frame hands it to the display
}

void CmdReadPalette(ScreenObject* o, const char* name) {
  char file[FILE_NAME_VALUE_SIZE];
  if (!FindFile(name, file, "palette", InObject(o).c_str())) return;
  uint8_t rgb[768];
  int r = ReadFlicPaletteFile(rgb, file);
  Log(r != 0 ? LOG_ERROR : LOG_INFO, "read_pal: %d\n", r);
  if (r != 0) return;
  // CurrentPalette keeps the colours as read, while the copy adjusted for brightness and contrast
  // is what goes to SetPaletteRgb. Saving first matters because the adjustment overwrites rgb.
  std::memcpy(CurrentPalette, rgb, sizeof rgb);
  AdjustPalette(rgb, rgb, SysVar.gfx_bright, SysVar.gfx_contrast);
  SetPaletteRgb(rgb);
}

// Gives -1 for an unknown name, otherwise whatever LoadResource returns. The handle is given back
// through CmdFreeResource.
int32_t CmdLoadResource(const char* name) {
  char file[FILE_NAME_VALUE_SIZE];
  if (!FindFile(name, file, "picture", "loadresource")) return -1;
  return LoadResource(file);
}

void CmdFreeResource(int32_t handle) { UnloadResource(handle); }

void CmdObjTextOff() { SetObjectLabelSwitch(0); }
void CmdObjTextOn() { SetObjectLabelSwitch(1); }

void CmdClearScreen() {
  ClearWorkArea();
  DirtyRects.forceAll = 1;  // the next frame draws everything
}
