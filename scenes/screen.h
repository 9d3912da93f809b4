// The scene model: screens, their objects, scene items, animation items and dirty rectangles.
#pragma once
#include <cstdint>

#include "core/list.h"
#include "graphics/loading.h"
#include "graphics/pixels.h"
#include "scenes/dirty_rects.h"
#include "scenes/region.h"
#include "script/globals.h"
#include "script/process.h"

constexpr int SCREEN_NAME_LEN = 32;
constexpr int OBJECT_NAME_LEN = 32;
constexpr int SCENE_ITEM_NAME_LEN = 32;

constexpr int SCREEN_OBJECT_ITEMS = 100;  // so at most 99 objects
constexpr int SCENE_LIST_ITEMS = 100;
constexpr int ANIM_LIST_ITEMS = 100;
constexpr int SOUND_LIST_ITEMS = 100;
constexpr int OBJECT_WALK_LIST_ITEMS = 160;

constexpr int OVERLAY_DEPTH = -9;
constexpr const char* OVERLAY_ITEM_NAME = "BWWorkArea";  // the scene item of the 1-bit overlay
constexpr int CURSOR_ITEM_DEPTH = -10;
// The scroll factor (percent) of an object placed in view coordinates: it moves with the view.
constexpr int32_t PARALLAX_FIXED_TO_VIEW = -100;
constexpr int SCALE_NONE = -1;
constexpr int SCALE_NATURAL = 10000;

enum ObjectType : int32_t {
  OT_PICTURE = 1,
  OT_ANIMATION = 2,
  OT_BACKGROUND = 3,
  OT_CURSOR = 4,
  OT_OBJECT = 5,
  OT_EXIT = 6,
  OT_SCREEN = 7,
};

enum ObjectFlags : int32_t {
  OF_CLONE = 1,
  OF_IN_INVENTORY = 2,
};

struct SceneItem;
struct AnimItem;
struct Screen;

// Links of the owner ring that ties animation and sound items to the process that made them;
// they follow the list links in both item types.
struct OwnerRingLinks {
  void* next;
  void* prev;
};

struct SceneItem {
  ListLink link;
  int32_t depth;
  Picture picture;
  int32_t scale;  // SCALE_NONE: drawn by its picture's kind
  int32_t windowX, windowY;
  int32_t shownWidth, shownHeight;
  char name[SCENE_ITEM_NAME_LEN];
  AnimItem* ownerAnim;  // same screen; cleared when that item goes
  int32_t drawn;
  int32_t fade;        // -500..100
  int32_t videoCopy;   // display surface handle, 0 none
  RectHandle pending;  // the rectangle added for its current place in this frame
  uint32_t generation;  // not 0 while busy; tells a lent-again slot from the item meant
};

// A reference to a scene item that a holder outside the screen keeps (cursor, character).
struct SceneItemRef {
  SceneItem* item = nullptr;
  uint32_t generation = 0;
};

// A reference of either kind ({item, generation}) to an item, or an empty one for none.
template <typename Ref, typename Item>
Ref MakeItemRef(Item* item) {
  Ref r;
  if (item) {
    r.item = item;
    r.generation = item->generation;
  }
  return r;
}

// The referred item while it is still the one referred to in that list, else none: a released
// item has generation 0, and a slot lent again has a new one.
template <typename Ref>
auto ResolveItemRef(const List* list, const Ref& ref) -> decltype(ref.item) {
  if (!ref.item || ref.generation == 0 || !IsItemOfList(list, ref.item)) return nullptr;
  return ref.item->generation == ref.generation ? ref.item : nullptr;
}

struct AnimItem {
  ListLink link;
  OwnerRingLinks ring;
  Animation animation;  // owned: its own frame buffer and decoding state
  int32_t tick;
  ProcessHandle owner;
  SceneItem* shownItem;  // same screen; cleared when that item goes
  int32_t repeats;
  int32_t variable;  // -1: the owner waits for the end; -2: nobody waits
  int32_t keep;
  int32_t variableDriven;
  int32_t x, y;
  int32_t randomPauseMax;
  int32_t pause;
  int32_t depth;
  int32_t stopped;
  const void* sourceData;  // the frame data of the record it was copied from (compared only)
  uint32_t generation;
};

// One entry of an object's "Object walk list".
struct WalkListItem {
  ListLink link;
  int32_t animation;
  int32_t frame;
  int32_t soundGroup;
};

struct WithEntry {
  int32_t entry;  // 0: free
  char name[OBJECT_NAME_LEN];
};

struct OnKeyNode {
  OnKeyNode* next;
  int32_t zero;
  int32_t entry;
  uint32_t scanCode;
};

struct ScreenObject {
  ListLink link;
  char name[OBJECT_NAME_LEN];
  int32_t type;
  int32_t depth;
  int32_t alive;
  int16_t referenceCount;
  int32_t x, y;
  int32_t hitOffsetX, hitOffsetY;
  int32_t flags;
  int32_t cloneNumber;
  int32_t textObjectMode;
  int32_t textAnchorX, textAnchorY;
  int32_t parallax;  // scroll factor in percent; PARALLAX_FIXED_TO_VIEW: moves with the view
  int32_t parallaxBaseX, parallaxBaseY;
  int32_t limitedModeActive;
  int32_t backgroundFlag;
  Region* hitRegion;   // owned
  Region* trapRegion;  // owned
  char* labelText;     // owned
  SceneItem* sceneItem;  // same screen; cleared when that item goes
  AnimItem* animItem;    // same screen; cleared when that item goes
  Picture* cursorPicture;      // owned
  Animation* cursorAnimation;  // owned
  List* walkList;              // owned
  char* text;                  // owned
  uint8_t* code;               // owned
  uint16_t recordHeadWord;
  uint16_t textLength;
  int16_t codeLength;
  uint8_t codeKind;
  const uint8_t* stringTable;  // into code
  int32_t stringCount;
  int32_t runBody;
  int32_t bodyEntry, infoEntry, useEntry, trapEntry, moveEntry, withDefaultEntry, throwEntry,
      useonEntry, doubleInfoEntry, doubleUseEntry, doubleMoveEntry;
  int32_t withCount;
  WithEntry* withTable;  // owned
  OnKeyNode* onKeys;     // owned, newest first
  int32_t busy;
  int32_t lightOn;
  int32_t lightColour;
  int32_t lightX, lightY;
  int32_t lightDepth;
  int32_t lightRadius;
  int32_t lightDepthDivisor, lightDepthMultiplier;
};

struct Screen {
  char name[SCREEN_NAME_LEN];
  char previous[SCREEN_NAME_LEN];
  List objects;     // "Screen objects"
  List scene;       // "Scene list", farthest first
  List animations;  // "Anim list"
  List sounds;      // "Snd list"
  List rects;       // "Rect list"
  Region* walkRegion;  // owned
  int32_t outlineRequest;
  int32_t loadMode;
  int32_t characterX, characterY;
  int32_t characterDirection;
  int32_t characterReferenceCount;
  uint8_t palette[768];
  char cursorFile[SCREEN_NAME_LEN];
  int32_t perspectiveNear, perspectiveFar;
  ScreenObject own;
  int32_t scrollX, scrollY;
  int32_t worldWidth, worldHeight;
  int32_t backgroundX, backgroundY;
  ScreenObject* hoveredObject;  // cleared when the object goes
  SceneItem* labelItem;         // cleared when the item goes
  Picture* fogPicture;
  int32_t fogNear, fogFar;
  Picture* filterPicture;
  int32_t filterStrength;
  int32_t fade;
  int32_t worldSizeSet;
  uint32_t generation;  // tells this screen from any earlier one at the same address
  uint32_t nextRectSerial;
};

// --- screens (the current screen is a singleton of the whole run) ---
// Frees the current screen: no screen, as at start.
void ResetScenes();
Screen* CreateScreen(const char* name, const char* previousName);
void FreeScreen(Screen* screen);
// Points the overlay items of the screens alive (the current one, the inventory and the screen
// it was opened from) at the 1-bit work area as it is now: after the areas were allocated anew.
void ReattachOverlayAreas();
Screen* CurrentScreen();
void SetCurrentScreen(Screen* screen);
// 1 when the screen was entered as a sub-screen (it remembers the screen it was opened from).
int IsSubScreen(const Screen* screen);
// The screen that was current with this generation, or nullptr when it is gone.
Screen* FindScreenByGeneration(uint32_t generation);

// --- screen objects ---
void InitScreenObject(ScreenObject* object, const char* name, int32_t type);
void FreeScreenObject(ScreenObject* object, Screen* screen);
void HideScreenObject(ScreenObject* object, Screen* screen);
void RemoveScreenObject(ScreenObject* object, Screen* screen);
// Moves everything the source owns into the destination (the source owns nothing after).
void CopyScreenObject(ScreenObject* destination, ScreenObject* source, Screen* screen);
void SyncObjectPosition(ScreenObject* object);
void DropObjectCursorImages(ScreenObject* object, Screen* screen, int removeItems);
// The object's own cursor image from a resource, an animation or a picture file.
void SetObjectCursorPicture(Screen* screen, ScreenObject* object, const char* name);
// The picture, animation or cursor of an object of an old-format screen file.
void CreateObjectImage(Screen* screen, ScreenObject* object);
void RestoreVideoCopies();
void ReleaseVideoCopies();
ScreenObject* FindScreenObject(Screen* screen, const char* name);
// A new object at the end of the screen's object list (a full list is fatal).
ScreenObject* AddScreenObject(Screen* screen, const char* name, int32_t type);
int MoveScreenObject(ScreenObject* object, int x, int y, int redraw);
void ScrollScreenTo(Screen* screen, int x, int y);
void SetWorldSizeFromPicture(Screen* screen, const char* fileName);
void AdoptBackgroundWorld(Screen* screen);
int32_t CompareSceneDepth(const void* existing, const void* item);

WalkListItem* FindWalkListEntry(ScreenObject* object, int animation, int frame);
void SetWalkListEntry(ScreenObject* object, int animation, int frame, int soundGroup);
void RemoveWalkListEntry(ScreenObject* object, int animation, int frame);
void FreeObjectWalkList(ScreenObject* object);

// The owner ring: `head` is the ring head kept in the process.
void LinkIntoOwnerRing(void* item, void** head);
void UnlinkFromOwnerRing(void* item, void** head);

// --- scene items ---
// A text in the built-in font on a 1-bit picture of its own (w x h) at (x, y); none when the
// scene list is full. No memory for the picture is fatal with `noMemory` when it is given.
SceneItem* AddBWTextItem(Screen* screen, const char* text, int x, int y, int w, int h, int depth,
                         const char* name, const char* noMemory);
SceneItem* AddSceneItem(Screen* screen, const Picture* picture, int depth, AnimItem* owner,
                        const char* name);
void RemoveSceneItem(Screen* screen, SceneItem** reference);
void RemoveSceneItemByPixels(Screen* screen, const Picture* picture);
SceneItem* LoadPictureItem(Screen* screen, const char* fileName, int depth);
void TransformObjectPicture(ScreenObject* object, Screen* screen, int mode);
// One cell of a resource sheet, chosen by the process's resource, tile, x, y, w and h.
SceneItem* AddResourcePicture(Screen* screen, ProcessHandle process, int depth);
SceneItem* AddResourcePictureWith(Screen* screen, const ProcessAttributes* attrs, int depth);
SceneItemRef MakeSceneItemRef(SceneItem* item);
// The item the reference names when it is still in that screen's scene list, else nullptr.
SceneItem* ResolveSceneItem(Screen* screen, SceneItemRef ref);

// --- animation items ---
AnimItem* LoadAnimationItem(Screen* screen, const char* fileName, int depth, ProcessHandle process);
// Copies the animation into the item with buffers of its own; the caller keeps the original.
AnimItem* AddAnimationItem(Screen* screen, const Animation* animation, int depth, ProcessHandle process);
// The same with the attributes given (nullptr: no owner).
AnimItem* AddAnimationItemWith(Screen* screen, const Animation* animation, int depth, ProcessHandle process,
                               const ProcessAttributes* attrs);
void RemoveAnimationItem(Screen* screen, AnimItem** reference);
// Takes the item's frame off the scene, frees its decoded animation and removes the item
// (RemoveAnimationItem): the one teardown of an animation item a screen no longer shows.
void FreeAnimationItem(Screen* screen, AnimItem** reference);
void RemoveAnimationItemByData(Screen* screen, const Animation* animation);
void StepAnimationFrame(Screen* screen, AnimItem* item);
void UpdateAnimations(Screen* screen);
// Removes every animation item the process owns (its animation ring), shown items included.
void RemoveProcessAnimations(Screen* screen, ProcessHandle process);
// The animation item bound to the global variable, or nullptr.
AnimItem* FindAnimationByVariable(Screen* screen, int32_t variable);
// Adds the item's current frame to the scene ("animation", its box dirty as "ins animation")
// unless it is shown already.
void ShowAnimationItemFrame(Screen* screen, AnimItem* item);
// Steps the item on to its first frame.
void RewindAnimationItem(Screen* screen, AnimItem* item);
