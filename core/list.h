// The engine's one container: a named pool of fixed-size items lent from one area.
// Free and busy items form two circular doubly linked rings inside the area; the first item
// of the area anchors the free ring and is never lent, so a list of N items lends N-1.
// Misuse ends the program through Fatal with a message naming the list.
#pragma once
#include <cstdint>

constexpr int LIST_NAME_SIZE = 32;

enum ListKind : int32_t {
  LIST_STATIC = 0,   // the owner supplies the area (writes `area` before ListInit)
  LIST_DYNAMIC = 1,  // ListInit allocates the area, ListFree frees it
};

// Every item begins with this header; the owner's record follows it.
// An item in neither ring has both links cleared.
struct ListLink {
  ListLink* next;
  ListLink* prev;
};

// compare(existing, new): negative when the existing item sorts before the new one.
using ListCompare = int32_t (*)(const void* existing, const void* item);

struct List {
  char name[LIST_NAME_SIZE];
  uint8_t* area;
  ListLink* freeAnchor;
  ListLink* first;
  ListCompare compare;
  uint32_t itemSize;
  int32_t count;
  int32_t busy;
  int32_t kind;
};

void ListInit(List* list, int32_t kind, const char* name, uint32_t itemSize, int32_t count,
              ListCompare compare);
void ListReset(List* list);
void ListFree(List* list);
void* ListAlloc(List* list);
void* ListGetFree(List* list);
void ListInsert(void* item, List* list);
void ListInsertSorted(void* item, List* list);
int32_t ListRemove(void* item, List* list);
void* ListPutFree(void* item, List* list);
void* ListRelease(void* item, List* list);
void* ListFirst(const List* list);
void* ListLast(const List* list);
// 1 when p is the start of one of the list's items (a reference kept elsewhere may point
// at anything once its item is gone).
int IsItemOfList(const List* list, const void* p);
void* ListFindSortedPosition(void* item, List* list, int32_t* equal, int32_t* atHead);

// The busy item after `item`, or none when `item` is the last one (walks use ListItems below).
void* ListNext(const void* item, const List* list);

// The busy items of a list in order, typed: for (AnimItem* a : ListItems<AnimItem>(&s->animations)).
// The next item is read before the body runs, so the body may release the item it is given
// (and only that one).
template <typename T>
class ListItems {
 public:
  explicit ListItems(const List* list) : list_(list) {}
  class Iterator {
   public:
    Iterator(T* item, const List* list) : item_(item), next_(Next(item, list)), list_(list) {}
    T* operator*() const { return item_; }
    Iterator& operator++() {
      item_ = next_;
      next_ = Next(item_, list_);
      return *this;
    }
    bool operator!=(const Iterator& other) const { return item_ != other.item_; }

   private:
    static T* Next(T* item, const List* list) { return item ? static_cast<T*>(ListNext(item, list)) : nullptr; }
    T* item_;
    T* next_;
    const List* list_;
  };
  Iterator begin() const { return Iterator(static_cast<T*>(ListFirst(list_)), list_); }
  Iterator end() const { return Iterator(nullptr, list_); }

 private:
  const List* list_;
};
