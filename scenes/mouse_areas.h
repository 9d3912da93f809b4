// Mouse areas: regions of the view that add one object to the screen when the pointer enters
// them and another when it leaves; and the single inventory hover area of the same kind.
#pragma once
#include <cstdint>

#include "core/list.h"

struct Region;
struct Screen;

constexpr int MOUSE_AREA_ITEMS = 100;  // so at most 99 areas
constexpr int MOUSE_AREA_NAME_SIZE = 32;

enum MouseAreaState : int32_t {
  MA_CLOSED = 0,
  MA_OPEN = 1,
  MA_LIMITED = 2,  // closed because limited mode began
};

struct MouseArea {
  ListLink link;
  Region* region;  // owned, in view coordinates
  char openObject[MOUSE_AREA_NAME_SIZE];
  char closeObject[MOUSE_AREA_NAME_SIZE];
  int32_t enableCount;
  int32_t state;
  int32_t used;
  int32_t order;  // smaller is checked first
  uint32_t generation;  // tells this area from a later one given the same id
};

struct MouseAreaTable {
  List areas;  // "MouseAreas list"
  int32_t ready;
  Region* hoverRegion;  // owned, in view coordinates
  int32_t hoverState;
  uint32_t lastGeneration;
};
extern MouseAreaTable MouseAreas;

void InitMouseAreas();
void FreeMouseAreas();
// Frees everything and starts again empty (for tests).
void ResetMouseAreas();

// The new area's id, or -1 when the list is full (the region then stays with the caller).
int AddMouseArea(Region* region, const char* openObject, const char* closeObject, int order);
MouseArea* GetMouseArea(int id);
int DeleteMouseArea(int id);
void EnableMouseArea(Screen* screen, int id);
void DisableMouseArea(Screen* screen, int id);
// -1 deletes the area, 1 enables it, 0 disables it.
void SetMouseAreaState(int area, int state);
void CloseMouseArea(Screen* screen, MouseArea* area);
// Both act on the current screen (the one being left).
void CloseAllMouseAreas();
void CloseInventoryHover();
int GetInventoryHoverState();
// Frees the hover region and reads the one of that name from the regions database.
void LoadInventoryRegion(const char* name);

void UpdateMouseAreas(int x, int y, Screen* screen);
void UpdateInventoryHover(int x, int y, Screen* screen);
