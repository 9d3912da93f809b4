// The pictures of screen objects: their own cursor images, the images of old-format screen
// objects and cells of resource sheets.
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "graphics/crop.h"
#include "graphics/loading.h"
#include "graphics/resources.h"
#include "graphics/rll.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/screen.h"

// Sources are tried in a fixed order: a resource picture, then an animation file, then a picture
// file. The new image is complete before the old ones are dropped, so a name that cannot be loaded
// leaves the object's current images in place.
void SetObjectCursorPicture(Screen* screen, ScreenObject* o, const char* name) {
  if (!o || !name) return;
  Picture* newPicture = nullptr;
  Animation* newAnimation = nullptr;
  if (Picture* res = FindResourcePicture(name)) {
    newPicture = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
    if (!newPicture) Fatal("Out of memory.\n");
    *newPicture = *res;
    // The struct copy above still points at the resource's pixels, so a separate buffer is
    // allocated below and the resource is never shared with the object.
    SetPictureBoxFrom(newPicture, res);
    const size_t bytes = static_cast<size_t>(newPicture->width) * newPicture->height * (res->bits / 8);
    // An empty picture still asks for one byte, so a null result can only mean that memory ran
    // out.
    newPicture->pixels = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!newPicture->pixels) Fatal("Out of memory.\n");
    CopyFrameToPicture(newPicture, res);
    Log(LOG_INFO, "Loading mouse picture %s from resources.\n", name);
  } else {
    Animation a{};
    if (LoadAnimationFile(&a, name) == 0) {
      newAnimation = static_cast<Animation*>(std::calloc(1, sizeof(Animation)));
      if (!newAnimation) Fatal("Out of memory.\n");
      *newAnimation = a;
    } else {
      Picture p{};
      if (LoadPictureFile(&p, name) != 0) return;
      CropPictureInPlace(&p);
      if (ConvertPictureDepth(&p, name, nullptr) != 1) return;
      newPicture = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
      if (!newPicture) Fatal("Out of memory.\n");
      *newPicture = p;
    }
  }
  // A held object's picture is on the cursor, so the cursor item leaves the screen before the
  // images behind it are dropped.
  if (IsHeldObject(o)) {
    if (screen) RemoveCursorItem(screen);
    DropObjectCursorImages(o, screen, 0);
  } else {
    DropObjectCursorImages(o, screen, 1);
  }
  // One of the two is null here, so an object has either a still cursor picture or an animated
  // one, never both.
  o->cursorPicture = newPicture;
  o->cursorAnimation = newAnimation;
}

// The loaded item is stored in the object before SyncObjectPosition runs. Types without a case get
// no image.
void CreateObjectImage(Screen* screen, ScreenObject* o) {
  if (!screen || !o) return;
  switch (o->type) {
    case OT_BACKGROUND:
      // The depth must be set before the fall through, because the picture case passes it to
      // LoadPictureItem.
      o->depth = GetScreenHeight();
      [[fallthrough]];
    case OT_PICTURE:
      o->sceneItem = LoadPictureItem(screen, o->name, o->depth);
      SyncObjectPosition(o);
      break;
    case OT_ANIMATION:
      o->animItem = LoadAnimationItem(screen, o->name, o->depth, ProcessHandle{});
      SyncObjectPosition(o);
      break;
    case OT_CURSOR:
      // A cursor object gets no scene item of its own; its name becomes the screen's default
      // cursor.
      o->depth = -1;
      SetDefaultCursor(screen, o->name);
      ShowDefaultCursor(screen);
      break;
    default:
      break;
  }
}

// A process without attributes gets default-constructed ones, so the checks in
// AddResourcePictureWith decide what happens.
SceneItem* AddResourcePicture(Screen* screen, ProcessHandle process, int depth) {
  const ProcessAttributes* at = GetProcessAttributes(process);
  ProcessAttributes none;
  return AddResourcePictureWith(screen, at ? at : &none, depth);
}

// Cuts one cell out of a resource sheet into its own pixel buffer and hands that buffer to a new
// scene item. Every refusal returns nullptr.
SceneItem* AddResourcePictureWith(Screen* screen, const ProcessAttributes* at, int depth) {
  if (!screen || !at) return nullptr;
  Picture* sheet = GetResourcePicture(at->resource);
  if (!sheet || !sheet->pixels) {
    ReportError("Unknown resource number %d in object %s.\n", at->resource, GetRunningObjectName());
    return nullptr;
  }
  // A cell must have a size and fit the sheet's width; anything else is refused.
  if (at->w < 1 || at->h < 1 || at->w > sheet->width || at->tile < 0) {
    ReportError("Cell %dx%d does not fit resource picture number %d in object %s.\n", at->w, at->h, at->resource,
                GetRunningObjectName());
    return nullptr;
  }
  // At least 1, since the width was checked above. With a sheet 100 wide and cells 30 wide there
  // are 3 columns, so tile 4 lies in column 1 of row 1, at x + 30 and y + h.
  const int columns = sheet->width / at->w;
  int64_t cx = static_cast<int64_t>(at->x) + static_cast<int64_t>(at->tile % columns) * at->w;
  int64_t cy = static_cast<int64_t>(at->y) + static_cast<int64_t>(at->tile / columns) * at->h;
  // A start outside the sheet is reported but not refused: the cell at the top left corner is
  // shown instead.
  if (cx < 0 || cy < 0 || cx >= sheet->width || cy >= sheet->height) {
    ReportError("Coordinate out of resource picture number %d in object %s.\n", at->resource, GetRunningObjectName());
    cx = cy = 0;
  }
  int w = at->w, h = at->h;
  // A cell that runs over the edge is cut short: with cx 90, w 30 and a sheet 100 wide, 10 columns
  // remain.
  if (cx + w > sheet->width) w = static_cast<int>(sheet->width - cx);
  if (cy + h > sheet->height) h = static_cast<int>(sheet->height - cy);
  const int bpp = sheet->bits / 8 > 0 ? sheet->bits / 8 : 1;
  Picture cell = *sheet;
  cell.width = w;
  cell.height = h;
  cell.x = cell.y = 0;
  cell.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * bpp));
  if (!cell.pixels) {
    ReportError("Out of memory for resource pic.\n");
    return nullptr;
  }
  // Rows are copied one at a time because a sheet row is usually longer than a cell row.
  for (int r = 0; r < h; ++r)
    std::memcpy(cell.pixels + static_cast<size_t>(r) * w * bpp,
                sheet->pixels + ((cy + r) * sheet->width + cx) * bpp, static_cast<size_t>(w) * bpp);
  // Both calls change the pixels in place, which is possible only because the cell has its own
  // buffer.
  CropPictureInPlace(&cell);
  PackZeroRuns(&cell);
  char name[SCENE_ITEM_NAME_LEN];
  // The name carries just the resource number, so different tiles of one sheet share it.
  std::snprintf(name, sizeof name, "resource %d", at->resource);
  SceneItem* it = AddSceneItem(screen, &cell, depth, nullptr, name);
  // The scene item owns the pixels only when it was created.
  if (!it) FreePicturePixels(&cell);
  return it;
}

// Scene items keep no copies in video memory: the work surface is in the engine's own memory,
// so there is nothing to restore or release.
void RestoreVideoCopies() {}
void ReleaseVideoCopies() {}
