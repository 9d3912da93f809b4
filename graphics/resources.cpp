// The resource list, kept sorted by name.
#include "core/names.h"
#include "graphics/resources.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "graphics/loading.h"

namespace {

List ResourceList{};

int32_t CompareResourceNames(const void* existing, const void* item) {
  return strcasecmp(static_cast<const ResourceItem*>(existing)->name, static_cast<const ResourceItem*>(item)->name);
}

// Assumes rows without padding: 640 x 480 at 16 bits gives 614400.
size_t PictureBytes(const Picture& p) {
  return static_cast<size_t>(p.width) * p.height * (p.bits / 8);
}

}  // namespace

void InitResourceList() {
  if (ResourceList.area) FreeResourceList();
  ListInit(&ResourceList, LIST_DYNAMIC, "Resource list", sizeof(ResourceItem), RESOURCE_LIST_SIZE, CompareResourceNames);
  // Items never lent have no picture, so a handle to one is answered with none.
  std::memset(ResourceList.area + sizeof(ResourceItem), 0, sizeof(ResourceItem) * (RESOURCE_LIST_SIZE - 1));
  // Must follow the clearing above, which also wipes the link fields of those items.
  ListReset(&ResourceList);
}

void FreeResourceList() {
  if (!ResourceList.area) return;
  for (int i = 1; i < RESOURCE_LIST_SIZE; i++) {
    ResourceItem* item = GetResourceItem(i);
    if (item) {
      // Each item in use owns its pixels, so they must be freed before the area that holds the
      // items goes.
      FreePicturePixels(&item->picture);
      item->inUse = 0;
    }
  }
  ResourceList.busy = 0;  // the busy ring goes with the area
  ListFree(&ResourceList);
}

int LoadResource(const char* name) {
  if (!ResourceList.area || !name) return -1;
  // A slot is taken before the file is read, so a full list fails without loading anything.
  ResourceItem* item = static_cast<ResourceItem*>(ListGetFree(&ResourceList));
  if (!item) return -1;
  Picture picture;
  if (LoadPictureFile(&picture, name) != 0 || ConvertPictureDepth(&picture, name, nullptr) != 1) {
    // The slot goes back unused, so failed loads do not eat up the list.
    ListPutFree(item, &ResourceList);
    return -1;
  }
  item->picture = picture;
  CopyName(item->name, name, RESOURCE_NAME_MAX + 1);
  item->inUse = 1;
  // The name must be in place by now, because the sorted insert compares it. Names are not checked
  // for duplicates: loading one twice gives two handles.
  ListInsertSorted(item, &ResourceList);
  // The handle is the item's index in the area, so it does not depend on the sorted order.
  return static_cast<int>((reinterpret_cast<uint8_t*>(item) - ResourceList.area) / sizeof(ResourceItem));
}

ResourceItem* GetResourceItem(int handle) {
  if (!ResourceList.area || handle < 0 || handle >= RESOURCE_LIST_SIZE) return nullptr;
  ResourceItem* item = reinterpret_cast<ResourceItem*>(ResourceList.area + handle * sizeof(ResourceItem));
  return item->inUse ? item : nullptr;
}

int UnloadResource(int handle) {
  ResourceItem* item = GetResourceItem(handle);
  if (!item) return 0;
  // Clearing this makes a second unload of the same handle return 0 instead of freeing the pixels
  // twice.
  item->inUse = 0;
  FreePicturePixels(&item->picture);
  ListRelease(item, &ResourceList);
  return 1;
}

Picture* GetResourcePicture(int handle) {
  ResourceItem* item = GetResourceItem(handle);
  return item ? &item->picture : nullptr;
}

Picture* FindResourcePicture(const char* name) {
  if (!ResourceList.area || !name || ResourceList.busy == 0) return nullptr;
  ResourceItem key{};
  CopyName(key.name, name, RESOURCE_NAME_MAX + 1);
  int32_t equal = 0, atHead = 0;
  void* at = ListFindSortedPosition(&key, &ResourceList, &equal, &atHead);
  if (!at) return nullptr;
  ResourceItem* item = static_cast<ResourceItem*>(at);
  // The position found may hold another name, hence this check. It compares with key.name because
  // both names went through CopyName with the same limit.
  return strcasecmp(item->name, key.name) == 0 ? &item->picture : nullptr;
}

int CopyResourceToLoadArea(Picture* picture, const char* name) {
  Picture* found = FindResourcePicture(name);
  if (!found) return 0;
  size_t bytes = PictureBytes(*found);
  *picture = *found;
  // A resource larger than the LoadArea is never copied there: the caller gets its own copy.
  if (static_cast<int64_t>(bytes) <= GetLoadAreaSize() && LoadArea) {
    picture->pixels = LoadArea;
  } else {
    // malloc(0) may return null, which would look like a failure, so at least one byte is asked
    // for.
    picture->pixels = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    // By now the other fields of picture have been overwritten, so a caller cannot count on its
    // old contents after a 0.
    if (!picture->pixels) return 0;
  }
  if (bytes) std::memcpy(picture->pixels, found->pixels, bytes);
  return 1;
}
