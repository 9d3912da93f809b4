// Texts in a font shown as scene items of the current screen.
#pragma once

struct ScreenObject;
struct SceneItem;

// Renders the text and adds it to the current screen's scene list. With an object: the
// object's picture gives way to the text at the object's depth, under its name, with a
// rectangular hit region over the text. Without one: at the depth of the overlay, named by
// the text. nullptr when nothing could be rendered.
SceneItem* CreateTextObject(ScreenObject* object, int x, int y, int align, const char* text, int font, int maxWidth);
