// The engine's one hit test: the object under a point, for the pointer and the character's feet.
#pragma once

struct Screen;
struct ScreenObject;
struct SceneItem;
struct Character;

enum HitTestMode {
  HIT_POINTER = 0,     // hit regions, the told text, the inventory and the character
  HIT_TRAP = 8,        // trap regions at the point itself
  HIT_WALK_SOUND = 9,  // hit regions of objects that have a walk list
};

// The nearest object at the scene position, or nullptr.
ScreenObject* FindObjectAt(int x, int y, Screen* screen, int mode);
// 1 when the point lies on an opaque pixel of the character's current frame.
int IsPointOnCharacter(int x, int y, Character* character);
// The same test on any scene item's picture, with the item's scale.
int IsPointOnItemPixels(int x, int y, const SceneItem* item);
