/*
 * Keeps a fixed number of equal-sized items in one block and moves them between two rings, free
 * and busy. Each item starts with its two links. Slot 0 is the anchor of the free ring and is
 * never handed out, while the busy ring has no anchor and is entered through first. An item goes
 * from ListGetFree to an insert call, and from ListRemove to ListPutFree; in between it is in
 * neither ring and both links are null. ListInit must come first.
 */
#include "core/list.h"

#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"

namespace {

ListLink* ItemAt(List* list, int32_t i) {
  return reinterpret_cast<ListLink*>(list->area + static_cast<size_t>(i) * list->itemSize);
}

void CopyListName(List* list, const char* name) {
  if (!name) name = "";
  size_t len = std::strlen(name);
  if (len >= LIST_NAME_SIZE) {
    std::memcpy(list->name, name, LIST_NAME_SIZE - 1);
    list->name[LIST_NAME_SIZE - 1] = 0;
    Log(LOG_WARNING, "Name '%s' was truncated.\n", name);
  } else {
    std::memcpy(list->name, name, len + 1);
  }
}

// An item alone in its ring points to itself, so null links mean that it is in no ring.
bool IsLinked(const ListLink* link) { return link->next || link->prev; }

void Unlink(ListLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  link->next = nullptr;
  link->prev = nullptr;
}

void LinkBefore(ListLink* link, ListLink* at) {
  link->next = at;
  link->prev = at->prev;
  at->prev->next = link;
  at->prev = link;
}

void CheckInsertable(ListLink* link, List* list) {
  if (!list) Fatal("Attempt to insert item to NULL list.\n");
  if (!link || IsLinked(link)) Fatal("Attempt to insert not removed item in list: %s\n", list->name);
}

}  // namespace

void ListInit(List* list, int32_t kind, const char* name, uint32_t itemSize, int32_t count,
              ListCompare compare) {
  CopyListName(list, name);
  // An item must hold its two links, and the anchor must exist: anything less would make
  // the rings reach outside the area.
  if (itemSize < sizeof(ListLink) || count < 1)
    Fatal("Bad item size or count in list: %s\n", list->name);
  // Only count - 1 items can be handed out: a count of 10 leaves 9 beside the anchor.
  size_t bytes = static_cast<size_t>(count) * itemSize;
  if (kind == LIST_DYNAMIC) {
    list->area = static_cast<uint8_t*>(std::malloc(bytes));
    if (!list->area) Fatal("Out of memory allocating dynamic list: %s\n", list->name);
  } else if (!list->area) {
    Fatal("Attempt to init static list but area is NULL in list: %s\n", list->name);
  }
  std::memset(list->area, 0, bytes);
  list->kind = kind;
  list->itemSize = itemSize;
  list->count = count;
  list->compare = compare;
  // ListReset does nothing while busy is not 0, so this must be cleared before the call.
  list->busy = 0;
  list->first = nullptr;
  ListReset(list);
}

void ListReset(List* list) {
  if (list->busy != 0 || !list->area || list->count < 1) return;
  ListLink* anchor = ItemAt(list, 0);
  list->freeAnchor = anchor;
  // Chains the slots in index order, including any item taken out but not inserted, so such a
  // pointer must not be used after a reset.
  for (int32_t i = 0; i + 1 < list->count; ++i) {
    ListLink* a = ItemAt(list, i);
    ListLink* b = ItemAt(list, i + 1);
    a->next = b;
    b->prev = a;
  }
  ListLink* last = ItemAt(list, list->count - 1);
  last->next = anchor;
  anchor->prev = last;
  list->first = nullptr;
}

void ListFree(List* list) {
  // A static area belongs to the caller and is kept.
  if (list->kind == LIST_DYNAMIC) {
    std::free(list->area);
    list->area = nullptr;
  }
  list->freeAnchor = nullptr;
  list->first = nullptr;
  list->compare = nullptr;
  list->itemSize = 0;
  list->count = 0;
  list->busy = 0;
}

// The item keeps the data of its last use. It comes from the front while ListPutFree adds at the
// end, so a slot just given back is reused last.
void* ListGetFree(List* list) {
  if (!list) Fatal("Attempt to get free item from NULL list.\n");
  ListLink* anchor = list->freeAnchor;
  if (!anchor || anchor->next == anchor) return nullptr;
  ListLink* item = anchor->next;
  Unlink(item);
  return item;
}

void* ListAlloc(List* list) {
  void* item = ListGetFree(list);
  if (!item) Fatal("Out of items in list %s.\n", list->name);
  ListInsert(item, list);
  return item;
}

void ListInsert(void* item, List* list) {
  ListLink* link = static_cast<ListLink*>(item);
  CheckInsertable(link, list);
  if (list->busy == 0 || !list->first) {
    link->next = link;
    link->prev = link;
    list->first = link;
  } else {
    LinkBefore(link, list->first);
  }
  list->busy++;
}

void ListInsertSorted(void* item, List* list) {
  ListLink* link = static_cast<ListLink*>(item);
  CheckInsertable(link, list);
  if (list->busy == 0 || !list->first) {
    ListInsert(item, list);
    return;
  }
  int32_t equal = 0;
  int32_t atHead = 0;
  ListLink* p = static_cast<ListLink*>(ListFindSortedPosition(item, list, &equal, &atHead));
  LinkBefore(link, p);
  // A new smallest and a new largest item are both linked before first; only atHead tells them
  // apart.
  if (atHead) list->first = link;
  list->busy++;
}

// Looks for the first item not below the new one, in a list that is already sorted. With 10, 20,
// 30 a new 20 goes before the old 20; a new 40 passes them all and gets first back with atHead 0,
// which means the end.
void* ListFindSortedPosition(void* item, List* list, int32_t* equal, int32_t* atHead) {
  if (!list->compare) Fatal("Attempt to sort insert without compare in list: %s\n", list->name);
  *equal = 0;
  *atHead = 0;
  ListLink* first = list->first;
  if (list->busy == 0 || !first) return nullptr;
  int32_t r = list->compare(first, item);
  if (r >= 0) {
    *atHead = 1;
    *equal = r == 0;
    return first;
  }
  for (ListLink* p = first->next; p != first; p = p->next) {
    r = list->compare(p, item);
    if (r >= 0) {
      *equal = r == 0;
      return p;
    }
  }
  return first;
}

int32_t ListRemove(void* item, List* list) {
  if (!list) Fatal("Attempt to get busy item from NULL list.\n");
  ListLink* link = static_cast<ListLink*>(item);
  if (!link) Fatal("Attempt to remove NULL item from list %s\n.", list->name);
  if (!link->next || !link->prev) Fatal("Attempt to remove item with NULL next/prev from list %s\n.", list->name);
  if (link->next == link) {
    list->first = nullptr;
    link->next = nullptr;
    link->prev = nullptr;
  } else {
    // Must come before Unlink, which clears link->next.
    if (link == list->first) list->first = link->next;
    Unlink(link);
  }
  list->busy--;
  return list->busy;
}

void* ListPutFree(void* item, List* list) {
  ListLink* link = static_cast<ListLink*>(item);
  CheckInsertable(link, list);
  // A freed list has no free ring to take the item back.
  if (!list->freeAnchor) Fatal("Attempt to insert item to NULL list.\n");
  LinkBefore(link, list->freeAnchor);
  return item;
}

// Read ListNext before releasing an item in a loop; afterwards its links lead through the free
// ring.
void* ListRelease(void* item, List* list) {
  ListRemove(item, list);
  return ListPutFree(item, list);
}

void* ListFirst(const List* list) { return list->first; }

void* ListLast(const List* list) { return list->first ? list->first->prev : nullptr; }

void* ListNext(const void* item, const List* list) {
  const ListLink* link = static_cast<const ListLink*>(item);
  if (!link || !link->next || link->next == list->first) return nullptr;
  return link->next;
}

int IsItemOfList(const List* list, const void* p) {
  if (!list || !list->area || !p || list->itemSize == 0) return 0;
  const uint8_t* q = static_cast<const uint8_t*>(p);
  const uint8_t* a = list->area;
  if (q < a || q >= a + static_cast<size_t>(list->count) * list->itemSize) return 0;
  // With itemSize 32, an offset of 64 is an item and 40 is not. Free slots and the anchor count as
  // items too.
  return (q - a) % list->itemSize == 0;
}
