/*
 * Keeps one text item on the screen, `labelItem`, in step with the hovered object. Each call of
 * ShowObjectLabel either leaves a matching fixed label alone or takes the old one down and builds
 * a new one, with a game font or the built-in 1-bit font. Positions come in as view coordinates
 * and are turned into screen coordinates by adding the scroll.
 */
#include "scenes/object_label.h"
#include "scenes/scenes_state.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/sysvars.h"
#include "core/input.h"
#include "graphics/overlay.h"
#include "graphics/colour_adjust.h"
#include "graphics/crop.h"
#include "graphics/fonts.h"
#include "graphics/grab.h"
#include "graphics/loading.h"
#include "graphics/resources.h"
#include "scenes/text_object.h"
#include "graphics/pixels.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/screen.h"

namespace {

constexpr int kLabelHeight = 18;
constexpr int kAlignCentredInView = 4;
constexpr int kAlignCentred = 3;

}  // namespace

// One switch for both: while it is 0 no label changes and only text-line items are drawn.
void ResetObjectLabel() { Scenes.objectLabels = 1; }

void SetObjectLabelSwitch(int on) { Scenes.objectLabels = on ? 1 : 0; }

void HideObjectLabel(Screen* screen) {
  if (!screen || !screen->labelItem) return;
  // The picture is reached through the item, so its pixels are freed before the item is removed.
  FreePicturePixels(&screen->labelItem->picture);
  RemoveSceneItem(screen, &screen->labelItem);
}

void ShowObjectLabel(int x, int y, Screen* screen) {
  if (!Scenes.objectLabels || !screen) return;
  const int w = GetScreenWidth(), h = GetScreenHeight();
  if (x == -1) x = w / 2;
  // In a 640 x 480 view the defaults give x 320 and y 462.
  if (y == -1) y = h - kLabelHeight;
  const bool follow = x == -2 && y == -2;
  int ax = x + screen->scrollX, ay = y + screen->scrollY;
  const ScreenObject* hovered = screen->hoveredObject;
  const char* text = hovered && hovered->labelText && hovered->labelText[0] ? hovered->labelText : nullptr;
  if (screen->labelItem) {
    // A fixed label with the same text can stay. One that follows the pointer is rebuilt on each
    // call, since its place may have changed.
    if (!follow && text && std::strncmp(screen->labelItem->name, text, SCENE_ITEM_NAME_LEN - 1) == 0 &&
        !IsGameCursorHidden())
      return;
    HideObjectLabel(screen);
  }
  // The old label is already gone here, so a hidden cursor or an object without text leaves none.
  if (IsGameCursorHidden() || !text) return;
  if (follow) {
    ax = Input.MouseX;
    ay = Input.MouseY;
  }
  if (SysVar.objtext_mode >= 1) {
    screen->labelItem = CreateTextObject(nullptr, ax, ay, follow ? kAlignCentredInView : kAlignCentred, text,
                                         SysVar.objtext_font, 0);
    return;
  }
  // The built-in 8x16 font on a 1-bit picture, rebuilt every frame.
  size_t length = std::strlen(text);
  if (length == 0 || length > 4096) return;
  int lw = static_cast<int>(8 * length), lh = kLabelHeight;
  int left = ax - lw / 2, top;
  if (follow) {
    if (left < screen->scrollX) left = screen->scrollX;
    // With scrollX 100, a view 640 wide and the pointer at 720, an 80-pixel label would span 680
    // to 760, so it moves to 660. A label wider than the view keeps its right end visible.
    if (left + lw > screen->scrollX + w) left = screen->scrollX + w - lw;
    top = ay - kLabelHeight;
    if (top < screen->scrollY) top = screen->scrollY;
  } else {
    top = ay;
  }
  screen->labelItem = AddBWTextItem(screen, text, left, top, lw, lh, OVERLAY_DEPTH, "obj text", nullptr);
}

void DebugShowFreeMemory(int show) {
  Screen* screen = CurrentScreen();
  if (!show || !screen || !BWWorkArea) return;
  char text[32];
  // `uordblks` is the number of allocated bytes, so the figure grows as memory is used.
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(mallinfo2().uordblks));
  DrawBWText(BWWorkArea, screen->scrollX + GetScreenWidth() - 60, 25, text, GetBWAreaWidth(), GetBWAreaHeight());
}
