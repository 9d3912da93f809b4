// The resource list: pictures that scripts load once and use many times, held in the display's
// depth and served by handle (1..99) or by name (without regard to case).
#pragma once
#include <cstdint>

#include "core/list.h"
#include "graphics/pixels.h"

constexpr int RESOURCE_LIST_SIZE = 100;  // item 0 anchors the free ring: 99 resources at most
constexpr int RESOURCE_NAME_SIZE = 128;
constexpr int RESOURCE_NAME_MAX = 124;

struct ResourceItem {
  ListLink link;
  Picture picture;  // the display's depth, owned, x = y = 0, not cropped
  char name[RESOURCE_NAME_SIZE];
  uint32_t spare;
  uint32_t inUse;
};

void InitResourceList();
void FreeResourceList();
int LoadResource(const char* name);
int UnloadResource(int handle);
ResourceItem* GetResourceItem(int handle);
Picture* GetResourcePicture(int handle);
Picture* FindResourcePicture(const char* name);
// Copies the resource of that name into the LoadArea (or, when it is larger than the
// LoadArea, into a buffer of the picture's own); 1 when found.
int CopyResourceToLoadArea(Picture* picture, const char* name);
