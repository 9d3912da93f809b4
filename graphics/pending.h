// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once
#include <cstdint>

// Built modules that callers of this header used to reach through it.
#include "graphics/colour_adjust.h"
#include "graphics/crop.h"
#include "graphics/grab.h"
#include "graphics/loading.h"
#include "graphics/pixels.h"
#include "graphics/resources.h"


void ClearFontTable();
struct ScreenObject;
struct SceneItem;
// Fonts: a scene item showing the text in a font, anchored at (x, y) with the alignment code
// (3 centred on the anchor, 4 centred and kept inside the view); its name is the text.
SceneItem* CreateTextObject(ScreenObject* object, int x, int y, int align, const char* text, int font, int widthLimit);
void FreeFonts();
