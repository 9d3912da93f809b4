// Dirty rectangles: what changed on the screen this frame, in screen coordinates, and how a
// screen rectangle maps onto the work surface (plain, wide or ring).
#pragma once
#include <cstdint>

#include "core/list.h"

struct Screen;

constexpr int RECT_LABEL_LEN = 32;
constexpr int RECT_LIST_ITEMS = 200;  // so at most 199 rectangles

// A reference to a dirty rectangle that can outlive the frame's list: it names the slot and
// the serial the rectangle had when it was added; a rectangle released since (or a slot lent
// again) no longer matches, so a stale reference counts as none.
struct RectHandle {
  int32_t index = -1;
  uint32_t serial = 0;
};

struct DirtyRect {
  ListLink link;
  int32_t x, y, w, h;
  char label[RECT_LABEL_LEN];
  uint32_t serial;  // not 0 while the rectangle is in its list
};

struct RectPiece {
  int32_t x, y, w, h;
};

// Shared by the drawing and the presentation.
struct DirtyRectState {
  int32_t originX = 0, originY = 0;  // where the screen's top left lies in the work surface
  int32_t forceAll = 0;              // the iteration yields the whole screen
  int32_t wideSurface = 0;           // the work surface is twice the screen's width
  int32_t presentWhole = 1;          // the whole screen must be presented this frame
  int32_t pendingShiftX = 0, pendingShiftY = 0;  // scroll changes not yet drawn
  // NextDirtyRect's cursor.
  DirtyRect* cursor = nullptr;
  int32_t cursorDone = 0;
  int32_t forcedYielded = 0;
  // NextBlitRect's current rectangle and its pieces.
  RectPiece current = {};
  RectPiece dest[4] = {}, source[4] = {};
  int32_t piecesLeft = 0;
};
extern DirtyRectState DirtyRects;
void ResetDirtyRectState();

// Adds a clipped, 8-aligned rectangle; nullptr when the screen is none or nothing is left.
// A full list forces a whole redraw of the frame instead.
DirtyRect* AddDirtyRect(Screen* screen, int x, int y, int w, int h, const char* label);
RectHandle MakeRectHandle(Screen* screen, const DirtyRect* rect);
// The rectangle the handle names when it is still in the screen's list, else nullptr.
DirtyRect* ResolveRectHandle(Screen* screen, RectHandle handle);
void RemoveDirtyRect(Screen* screen, RectHandle* handle);
void ClearDirtyRects(Screen* screen);
DirtyRect* GetLastDirtyRect();
void ReleaseDirtyRect(Screen* screen, DirtyRect* rect);

int IntersectRects(RectPiece* out, const RectPiece* a, const RectPiece* b);
// Pieces of a screen rectangle in the work surface; returns 1, 2 or 4 (0 for none).
int SplitWrappedRect(RectPiece* dest, RectPiece* source, const RectPiece* rect);
// Whether the work surface is used as a ring (not wide, optimizedraw on).
bool WorkSurfaceIsRing();

// Iterates the current screen's rectangles (the whole screen while forceAll is set).
int NextDirtyRect(int* first, int* x, int* y, int* w, int* h, const char** label);
// Same over a given screen (the drawing passes the screen it draws).
int NextDirtyRectOf(Screen* screen, int* first, int* x, int* y, int* w, int* h, const char** label);
// Pairs to present: screen and surface rectangles as left, top, right, bottom (exclusive).
int NextBlitRect(int* first, int screenRect[4], int surfaceRect[4], const char** label);

void OffsetDirtyRects(Screen* screen, int dx, int dy);
void DropEmptyDirtyRects(Screen* screen);
void MergeDirtyRects(Screen* screen);
