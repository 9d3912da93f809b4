/*
 * Keeps each screen's list of areas to redraw and turns it into copy rectangles for presenting.
 * AddDirtyRect clips and records an area; OffsetDirtyRects and MergeDirtyRects then shift and
 * shrink the list. NextDirtyRectOf walks it, and NextBlitRect cuts each area into the pieces it
 * occupies on a work surface that may wrap around. A full list sets forceAll, and the walk then
 * yields the whole screen once instead. The state of the walk sits in the shared DirtyRects, so
 * only one walk can run at a time.
 */
#include "scenes/dirty_rects.h"

#include <cstring>

#include "core/diagnostics.h"
#include "core/options.h"
#include "graphics/clip.h"
#include "graphics/pixels.h"
#include "scenes/screen.h"

DirtyRectState DirtyRects;

void ResetDirtyRectState() { DirtyRects = DirtyRectState{}; }

namespace {

// The buffer is zeroed and the text cut to RECT_LABEL_LEN - 1 bytes, so the label always ends in a
// zero; a null label becomes an empty one.
void CopyLabel(char* out, const char* label) {
  std::memset(out, 0, RECT_LABEL_LEN);
  if (!label) return;
  size_t n = std::strlen(label);
  if (n > RECT_LABEL_LEN - 1) n = RECT_LABEL_LEN - 1;
  std::memcpy(out, label, n);
}

}  // namespace

bool WorkSurfaceIsRing() { return !DirtyRects.wideSurface && Options.optimizedraw != 0; }

DirtyRect* AddDirtyRect(Screen* screen, int x, int y, int w, int h, const char* label) {
  if (!screen) return nullptr;
  const int W = GetScreenWidth(), H = GetScreenHeight();
  const int givenX = x;
  // Clip in 64 bits: callers pass sums of positions and sizes from scripts.
  int64_t cx = x, cy = y, cw = w, ch = h;
  if (!ClipRect(cx, cy, cw, ch, int64_t{W}, int64_t{H})) return nullptr;
  // The left edge moves down to a multiple of 8 and the width grows by as much, so the right edge
  // stays. For x 13 and w 10, a is 5 and the result is x 8, w 15. A negative x needs no shift,
  // since clipping has put it at 0.
  int a = givenX < 0 ? 0 : givenX % 8;
  cx -= a;
  cw += a;
  DirtyRect* r = static_cast<DirtyRect*>(ListGetFree(&screen->rects));
  if (!r) {
    // No room for one more: the frame is drawn and presented whole instead.
    if (!DirtyRects.forceAll) Log(LOG_WARNING, "Out of items in list %s.\n", screen->rects.name);
    DirtyRects.forceAll = 1;
    return nullptr;
  }
  ListInsert(r, &screen->rects);
  r->x = static_cast<int32_t>(cx);
  r->y = static_cast<int32_t>(cy);
  r->w = static_cast<int32_t>(cw);
  r->h = static_cast<int32_t>(ch);
  CopyLabel(r->label, label);
  // Serial 0 marks a released rectangle or an empty handle, so the counter skips it when it wraps.
  if (++screen->nextRectSerial == 0) screen->nextRectSerial = 1;
  r->serial = screen->nextRectSerial;
  return r;
}

// A handle is the rectangle's slot in the list's memory plus its serial, so it can outlive the
// rectangle without pointing at it.
RectHandle MakeRectHandle(Screen* screen, const DirtyRect* rect) {
  RectHandle h;
  if (!screen || !rect || !screen->rects.area) return h;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rect);
  h.index = static_cast<int32_t>((p - screen->rects.area) / screen->rects.itemSize);
  h.serial = rect->serial;
  return h;
}

DirtyRect* ResolveRectHandle(Screen* screen, RectHandle handle) {
  if (!screen || !screen->rects.area || handle.serial == 0) return nullptr;
  if (handle.index < 1 || handle.index >= screen->rects.count) return nullptr;
  DirtyRect* r = reinterpret_cast<DirtyRect*>(screen->rects.area +
                                              static_cast<size_t>(handle.index) * screen->rects.itemSize);
  // Releasing sets the serial to 0 and reusing the slot gives it a new one, so an old handle finds
  // nothing instead of a stranger's rectangle.
  return r->serial == handle.serial ? r : nullptr;
}

void ReleaseDirtyRect(Screen* screen, DirtyRect* rect) {
  if (!screen || !rect) return;
  // A walk about to return this rectangle is moved on first, or it would continue from a released
  // item.
  if (DirtyRects.cursor == rect) DirtyRects.cursor = static_cast<DirtyRect*>(ListNext(rect, &screen->rects));
  rect->serial = 0;
  ListRelease(rect, &screen->rects);
}

void RemoveDirtyRect(Screen* screen, RectHandle* handle) {
  if (!screen || !handle) return;
  DirtyRect* r = ResolveRectHandle(screen, *handle);
  // A handle that no longer resolves is not an error; it is emptied all the same.
  if (r) ReleaseDirtyRect(screen, r);
  *handle = RectHandle{};
}

void ClearDirtyRects(Screen* screen) {
  if (!screen) return;
  while (DirtyRect* r = static_cast<DirtyRect*>(ListFirst(&screen->rects))) ReleaseDirtyRect(screen, r);
}

DirtyRect* GetLastDirtyRect() {
  Screen* s = CurrentScreen();
  return s ? static_cast<DirtyRect*>(ListLast(&s->rects)) : nullptr;
}

// Right and bottom are the last pixels inside, so rectangles that merely touch don't intersect: x
// 0, w 10 against x 10, w 5 gives left 10, right 9 and width 0. The output is filled in even then,
// so its size counts only when the result is 1.
int IntersectRects(RectPiece* out, const RectPiece* a, const RectPiece* b) {
  if (!a || !b) return 0;
  int64_t left = a->x > b->x ? a->x : b->x;
  int64_t top = a->y > b->y ? a->y : b->y;
  int64_t ar = static_cast<int64_t>(a->x) + a->w - 1, br = static_cast<int64_t>(b->x) + b->w - 1;
  int64_t ab = static_cast<int64_t>(a->y) + a->h - 1, bb = static_cast<int64_t>(b->y) + b->h - 1;
  int64_t right = ar < br ? ar : br, bottom = ab < bb ? ab : bb;
  if (out) {
    out->x = static_cast<int32_t>(left);
    out->y = static_cast<int32_t>(top);
    out->w = static_cast<int32_t>(right - left + 1);
    out->h = static_cast<int32_t>(bottom - top + 1);
  }
  return right >= left && bottom >= top;
}

// Returns 1, 2 or 4 pieces, so both arrays need room for four. The destination is on the work
// surface and the source is relative to the rectangle's own corner.
int SplitWrappedRect(RectPiece* dest, RectPiece* source, const RectPiece* rect) {
  if (!rect) return 0;
  const int W = GetScreenWidth(), H = GetScreenHeight();
  const int X = DirtyRects.originX + rect->x, Y = DirtyRects.originY + rect->y;
  if (!WorkSurfaceIsRing()) {
    dest[0] = {X, Y, rect->w, rect->h};
    source[0] = {0, 0, rect->w, rect->h};
    return 1;
  }
  int n = 1;
  // W is taken off once, so X has to stay below 2 * W.
  if (X >= W) {
    dest[0] = {X - W, 0, rect->w, 0};
    source[0] = {0, 0, rect->w, 0};
  } else {
    dest[0] = {X, 0, rect->w, 0};
    source[0] = {0, 0, rect->w, 0};
    // With W 640, X 620 and width 50, the first piece is 20 wide at 620 and the second 30 wide at
    // 0, with its source starting at 20.
    if (X + rect->w > W) {
      dest[0].w = source[0].w = W - X;
      dest[1] = {0, 0, X + rect->w - W, 0};
      source[1] = {dest[0].w, 0, X + rect->w - W, 0};
      n = 2;
    }
  }
  if (Y >= H) {
    for (int i = 0; i < n; ++i) {
      dest[i].y = Y - H;
      dest[i].h = source[i].h = rect->h;
      source[i].y = 0;
    }
    return n;
  }
  for (int i = 0; i < n; ++i) {
    dest[i].y = Y;
    dest[i].h = source[i].h = rect->h;
    source[i].y = 0;
  }
  // Each piece crossing the bottom is cut again: the upper part keeps its index and the rest goes
  // to n + i at row 0, which doubles the count.
  if (Y + rect->h > H) {
    for (int i = 0; i < n; ++i) {
      dest[i].h = source[i].h = H - Y;
      dest[n + i] = {dest[i].x, 0, dest[i].w, Y + rect->h - H};
      source[n + i] = {source[i].x, H - Y, source[i].w, Y + rect->h - H};
    }
    n *= 2;
  }
  return n;
}

int NextDirtyRectOf(Screen* screen, int* first, int* x, int* y, int* w, int* h, const char** label) {
  DirtyRectState& s = DirtyRects;
  if (*first) {
    *first = 0;
    s.forcedYielded = 0;
    s.cursorDone = 0;
    s.cursor = screen ? static_cast<DirtyRect*>(ListFirst(&screen->rects)) : nullptr;
    if (!s.cursor) s.cursorDone = 1;
  }
  // Tested on every call, so a forceAll set in the middle of a walk replaces the remaining
  // rectangles with the whole screen.
  if (s.forceAll) {
    if (s.forcedYielded) return 0;
    s.forcedYielded = 1;
    *x = 0;
    *y = 0;
    *w = GetScreenWidth();
    *h = GetScreenHeight();
    if (label) *label = "ForceDraw";
    return 1;
  }
  if (s.cursorDone || !s.cursor || !screen) return 0;
  DirtyRect* r = s.cursor;
  // The walk moves on before r is handed out, so the caller may release r without breaking it.
  s.cursor = static_cast<DirtyRect*>(ListNext(r, &screen->rects));
  if (!s.cursor) s.cursorDone = 1;
  *x = r->x;
  *y = r->y;
  *w = r->w;
  *h = r->h;
  if (label) *label = r->label;
  return 1;
}

int NextDirtyRect(int* first, int* x, int* y, int* w, int* h, const char** label) {
  return NextDirtyRectOf(CurrentScreen(), first, x, y, w, h, label);
}

int NextBlitRect(int* first, int screenRect[4], int surfaceRect[4], const char** label) {
  DirtyRectState& s = DirtyRects;
  // Pieces left over from an abandoned walk are dropped.
  if (*first) s.piecesLeft = 0;
  while (s.piecesLeft == 0) {
    int x, y, w, h;
    if (!NextDirtyRect(first, &x, &y, &w, &h, label)) return 0;
    s.current = {x, y, w, h};
    s.piecesLeft = SplitWrappedRect(s.dest, s.source, &s.current);
  }
  // Pieces are handed out last to first. The label is written only when a new rectangle is
  // fetched, so for its further pieces the caller has to keep the earlier value.
  int i = --s.piecesLeft;
  const RectPiece& d = s.dest[i];
  const RectPiece& src = s.source[i];
  screenRect[0] = s.current.x + src.x;
  screenRect[1] = s.current.y + src.y;
  // Both results are left, top, right, bottom, with right and bottom just outside the area.
  screenRect[2] = screenRect[0] + d.w;
  screenRect[3] = screenRect[1] + d.h;
  surfaceRect[0] = d.x;
  surfaceRect[1] = d.y;
  surfaceRect[2] = d.x + d.w;
  surfaceRect[3] = d.y + d.h;
  return 1;
}

// Releasing takes the item out of the list being walked, so the search starts afresh after each
// one.
void DropEmptyDirtyRects(Screen* screen) {
  if (!screen) return;
  for (;;) {
    DirtyRect* victim = nullptr;
    for (DirtyRect* r : ListItems<DirtyRect>(&screen->rects)) {
      if (r->w <= 0 || r->h <= 0) {
        victim = r;
        break;
      }
    }
    if (!victim) return;
    ReleaseDirtyRect(screen, victim);
  }
}

void OffsetDirtyRects(Screen* screen, int dx, int dy) {
  if (!screen) return;
  const int W = GetScreenWidth(), H = GetScreenHeight();
  for (DirtyRect* r : ListItems<DirtyRect>(&screen->rects)) {
    int64_t x = static_cast<int64_t>(r->x) + dx, y = static_cast<int64_t>(r->y) + dy, w = r->w, h = r->h;
    // The result is not needed: a rectangle pushed off the screen ends with a width or height of 0
    // or less, is stored as 0 and removed by DropEmptyDirtyRects below.
    ClipRect(x, y, w, h, int64_t{W}, int64_t{H});
    r->x = static_cast<int32_t>(x);
    r->y = static_cast<int32_t>(y);
    r->w = static_cast<int32_t>(w < 0 ? 0 : w);
    r->h = static_cast<int32_t>(h < 0 ? 0 : h);
  }
  DropEmptyDirtyRects(screen);
}

namespace {

// The rule that applies to the pair (a, b), or 0: 1 equal (b goes), 2 b contains a (a goes),
// 3 a contains b (b goes), 4 a grows upward over b, 5 a grows leftward over b (b goes).
int MergeRule(const DirtyRect* a, const DirtyRect* b) {
  // The order of the tests matters. Containment is ruled out before 4 and 5, so there a is known
  // to reach beyond b and keeps its own far edge when it grows. The + 1 also joins across a gap of
  // one pixel: b at y 0 with h 10 and a at y 11 match rule 4.
  const int64_t ar = static_cast<int64_t>(a->x) + a->w, ab = static_cast<int64_t>(a->y) + a->h;
  const int64_t br = static_cast<int64_t>(b->x) + b->w, bb = static_cast<int64_t>(b->y) + b->h;
  if (b->x == a->x && b->y == a->y && b->w == a->w && b->h == a->h) return 1;
  if (b->x <= a->x && b->y <= a->y && br >= ar && bb >= ab) return 2;
  if (a->x <= b->x && a->y <= b->y && ar >= br && ab >= bb) return 3;
  if (a->x == b->x && a->w == b->w && b->y <= a->y && a->y <= bb + 1) return 4;
  if (a->y == b->y && a->h == b->h && b->x <= a->x && a->x <= br + 1) return 5;
  return 0;
}

}  // namespace

// Passes until nothing changes; each pass makes the first change that applies to a pair (a, b)
// taken in list order and starts again. A change leaves every pair that involves neither the
// released rectangle nor the grown one as it was, so a new pass only has to look again at the
// pairs those can form: rows from the changed one on, and the pairs whose second member grew.
void MergeDirtyRects(Screen* screen) {
  if (!screen) return;
  // An array copy in list order gives the pairs indexes; it has to be kept in step with each
  // release below.
  DirtyRect* v[RECT_LIST_ITEMS];
  int n = 0;
  for (DirtyRect* r = static_cast<DirtyRect*>(ListFirst(&screen->rects)); r && n < RECT_LIST_ITEMS;
       r = static_cast<DirtyRect*>(ListNext(r, &screen->rects)))
    v[n++] = r;
  int row = 0, grown = -1;
  for (;;) {
    int fi = -1, fj = -1, rule = 0;
    // Pairs of earlier rows whose second member is the rectangle that grew.
    for (int i = 0; grown >= 0 && i < row && !rule; ++i)
      if (i != grown && (rule = MergeRule(v[i], v[grown])) != 0) {
        fi = i;
        fj = grown;
      }
    for (int i = row; i < n && !rule; ++i)
      for (int j = 0; j < n && !rule; ++j)
        if (i != j && (rule = MergeRule(v[i], v[j])) != 0) {
          fi = i;
          fj = j;
        }
    if (!rule) return;
    DirtyRect* a = v[fi];
    DirtyRect* b = v[fj];
    int released = fj;
    grown = -1;
    if (rule == 2) {
      released = fi;
    } else if (rule == 4) {
      // The height is worked out before y changes, as it needs the old bottom: a at y 10, h 10
      // over b at y 0 becomes y 0, h 20.
      a->h = static_cast<int32_t>(static_cast<int64_t>(a->y) + a->h - b->y);
      a->y = b->y;
      grown = fi;
    } else if (rule == 5) {
      a->w = static_cast<int32_t>(static_cast<int64_t>(a->x) + a->w - b->x);
      a->x = b->x;
      grown = fi;
    }
    ReleaseDirtyRect(screen, v[released]);
    // Closing the gap moves each later entry down by one, so the row and the grown index are
    // lowered as well when they lie behind the released one.
    for (int k = released; k + 1 < n; ++k) v[k] = v[k + 1];
    --n;
    row = fi > released ? fi - 1 : fi;
    if (row < 0) row = 0;
    if (grown > released) --grown;
  }
}
