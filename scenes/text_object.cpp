/*
 * Renders a text to a picture and turns it into a scene item, either in place of an object's
 * picture or as a free overlay.
 */
#include "scenes/text_object.h"

#include <cstdio>
#include <cstdlib>

#include "graphics/fonts.h"
#include "scenes/cursor.h"
#include "scenes/region.h"
#include "scenes/screen.h"

SceneItem* CreateTextObject(ScreenObject* o, int x, int y, int align, const char* text, int font, int maxWidth) {
  Screen* screen = CurrentScreen();
  TextView view;
  if (screen) {
    view.scrollX = screen->scrollX;
    view.scrollY = screen->scrollY;
  }
  if (GetHeldObject()) view.cursorLift = GetCursorHeight() / 2;
  Picture p = RenderText(x, y, align, text, font, maxWidth, &view);
  if (!p.pixels) return nullptr;
  // Rendering works without a screen, but the result then has no owner and must be freed here.
  if (!screen) {
    std::free(p.pixels);
    return nullptr;
  }
  SceneItem* item;
  if (o) {
    HideScreenObject(o, screen);
    if (o->hitRegion) {
      FreeRegion(o->hitRegion);
      o->hitRegion = nullptr;
    }
    item = AddSceneItem(screen, &p, o->depth, nullptr, o->name);
    if (item) {
      o->sceneItem = item;
      char region[128];
      // Four corners, then the centre: a text 40 wide and 12 high gives "0 0 0 12 40 12 40 0,20
      // 6".
      std::snprintf(region, sizeof region, "0 0 0 %d %d %d %d 0,%d %d", p.height, p.width, p.height, p.width,
                    p.width / 2, p.height / 2);
      o->hitRegion = ParseRegionText(region);
    }
  } else {
    item = AddSceneItem(screen, &p, OVERLAY_DEPTH, nullptr, text);
  }
  // Without an item the pixels still belong to this function.
  if (!item) std::free(p.pixels);
  return item;
}
