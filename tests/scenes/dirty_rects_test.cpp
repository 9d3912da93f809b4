/*
 * Checks how a screen keeps track of the areas to redraw: adding with clipping and alignment,
 * merging, moving, and splitting where the drawing ring wraps round. A new screen already holds
 * one rectangle over all of it, so tests that need a known list clear it first. The ring origin
 * and the force-all flag live in the shared DirtyRects state, which steers both the splitting and
 * the walk over the rectangles. Merging is checked by a small table of cases and by random lists
 * compared with a plain reference merge.
 */
#include <random>
#include <vector>

#include "tests/scenes/scene_fixture.h"

namespace {

struct DirtyRectTest : SceneFixture {};

TEST_F(DirtyRectTest, NewScreenHasOneWholeRectangleAndTheOverlayItem) {
  ASSERT_EQ(RectCount(), 1);
  DirtyRect* r = static_cast<DirtyRect*>(ListFirst(&screen->rects));
  EXPECT_EQ(r->x, 0);
  EXPECT_EQ(r->y, 0);
  EXPECT_EQ(r->w, 640);
  EXPECT_EQ(r->h, 480);
  EXPECT_STREQ(r->label, "new screen");
  ASSERT_EQ(screen->scene.busy, 1);
  SceneItem* it = static_cast<SceneItem*>(ListFirst(&screen->scene));
  EXPECT_EQ(it->depth, -9);
  EXPECT_STREQ(it->name, "BWWorkArea");
  EXPECT_EQ(it->picture.kind, PK_MASK);
  EXPECT_EQ(it->picture.pixels, BWWorkArea);
  // The overlay item is as wide as its bitmap, 3840 columns, not as wide as the 640-column screen.
  EXPECT_EQ(it->picture.width, 640 * 6);
}

// Clipping comes first, then the left edge is rounded down to a multiple of 8 and the width grows
// by the same amount. So x 13, width 10 becomes x 8, width 15, and the right edge stays at 23.
TEST_F(DirtyRectTest, AddClipsAndAligns) {
  ClearDirtyRects(screen);
  struct Case {
    int x, y, w, h;
    bool added;
    int ex, ey, ew, eh;
  } cases[] = {
      {13, 0, 10, 5, true, 8, 0, 15, 5},
      {-5, 0, 20, 5, true, 0, 0, 15, 5},
      {630, 470, 50, 50, true, 630, 470, 10, 10},  // 630 mod 8 = 6: aligned after clipping
      {700, 0, 10, 10, false, 0, 0, 0, 0},
      {0, -20, 10, 20, false, 0, 0, 0, 0},
      {5, 5, 0, 5, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    DirtyRect* r = AddDirtyRect(screen, c.x, c.y, c.w, c.h, "t");
    ASSERT_EQ(r != nullptr, c.added) << c.x;
    if (!r) continue;
    EXPECT_EQ(r->y, c.ey);
    EXPECT_EQ(r->h, c.eh);
    // The table row holds the clipped values 630 and 10. Rounding 630 down to 624 adds 6 columns,
    // hence a width of 16.
    if (c.x == 630) {
      EXPECT_EQ(r->x, 624);
      EXPECT_EQ(r->w, 16);
    } else {
      EXPECT_EQ(r->x, c.ex);
      EXPECT_EQ(r->w, c.ew);
    }
  }
  EXPECT_EQ(AddDirtyRect(nullptr, 0, 0, 5, 5, "x"), nullptr);
}

TEST_F(DirtyRectTest, FullListForcesAWholeRedrawInsteadOfEnding) {
  ClearDirtyRects(screen);
  // An emptied list takes 199 rectangles; the next request returns null and sets forceAll.
  for (int i = 0; i < 199; ++i) ASSERT_NE(AddDirtyRect(screen, 0, i, 8, 1, "r"), nullptr);
  EXPECT_EQ(DirtyRects.forceAll, 0);
  EXPECT_EQ(AddDirtyRect(screen, 0, 0, 8, 1, "one more"), nullptr);
  EXPECT_EQ(DirtyRects.forceAll, 1);
  // A value of 1 in first starts the walk. With forceAll set, the 199 stored rectangles give way
  // to one of the whole screen.
  int first = 1, x, y, w, h, n = 0;
  while (NextDirtyRect(&first, &x, &y, &w, &h, nullptr)) {
    ++n;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
  }
  EXPECT_EQ(n, 1);
}

TEST_F(DirtyRectTest, StaleHandleCountsAsNone) {
  DirtyRect* r = AddDirtyRect(screen, 8, 8, 8, 8, "pending");
  RectHandle h = MakeRectHandle(screen, r);
  EXPECT_EQ(ResolveRectHandle(screen, h), r);
  ClearDirtyRects(screen);
  // The slot is lent again for a rectangle of a later frame.
  for (int i = 0; i < 5; ++i) AddDirtyRect(screen, 0, i, 8, 1, "later");
  // The handle carries a serial beside the slot, so a reused slot is not mistaken for the
  // rectangle the handle was made for.
  EXPECT_EQ(ResolveRectHandle(screen, h), nullptr);
  int before = RectCount();
  // Removing through a stale handle must leave the later rectangles alone, yet it still clears the
  // handle.
  RemoveDirtyRect(screen, &h);
  EXPECT_EQ(RectCount(), before);
  EXPECT_EQ(h.serial, 0u);
}

TEST_F(DirtyRectTest, SplitAtTheRingsEdges) {
  RectPiece d[4], s[4];
  DirtyRects.originX = 600;
  DirtyRects.originY = 0;
  RectPiece r{0, 0, 100, 10};
  // From origin 600 the rectangle would reach 700, so 40 columns fit before the edge at 640 and 60
  // go on at 0. The d pieces are places in the ring, the s pieces the matching places before
  // wrapping.
  ASSERT_EQ(SplitWrappedRect(d, s, &r), 2);
  EXPECT_EQ(d[0].x, 600);
  EXPECT_EQ(d[0].w, 40);
  EXPECT_EQ(d[1].x, 0);
  EXPECT_EQ(d[1].w, 60);
  EXPECT_EQ(s[0].x, 0);
  EXPECT_EQ(s[1].x, 40);
  DirtyRects.originY = 470;
  RectPiece r2{0, 0, 100, 20};
  // Both edges are crossed now: 470 + 20 passes 480 by 10 rows. The pieces are compared by index,
  // so their order, upper pair first and left before right, is part of the check.
  ASSERT_EQ(SplitWrappedRect(d, s, &r2), 4);
  const RectPiece wantD[4] = {{600, 470, 40, 10}, {0, 470, 60, 10}, {600, 0, 40, 10}, {0, 0, 60, 10}};
  const RectPiece wantS[4] = {{0, 0, 40, 10}, {40, 0, 60, 10}, {0, 10, 40, 10}, {40, 10, 60, 10}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d[i].x, wantD[i].x) << i;
    EXPECT_EQ(d[i].y, wantD[i].y) << i;
    EXPECT_EQ(d[i].w, wantD[i].w) << i;
    EXPECT_EQ(d[i].h, wantD[i].h) << i;
    EXPECT_EQ(s[i].x, wantS[i].x) << i;
    EXPECT_EQ(s[i].y, wantS[i].y) << i;
  }
  // A rectangle wholly past the edge lands at the start of the ring.
  RectPiece r3{100, 20, 30, 5};
  // 600 + 100 wraps to 60 and 470 + 20 wraps to 10; nothing crosses an edge, so one piece is
  // enough.
  ASSERT_EQ(SplitWrappedRect(d, s, &r3), 1);
  EXPECT_EQ(d[0].x, 60);
  EXPECT_EQ(d[0].y, 10);
  // Without the ring: one piece at the origin's offset.
  Options.optimizedraw = 0;
  ASSERT_EQ(SplitWrappedRect(d, s, &r), 1);
  EXPECT_EQ(d[0].x, 600);
}

TEST_F(DirtyRectTest, BlitRectsCoverEveryPiece) {
  ClearDirtyRects(screen);
  DirtyRects.originX = 600;
  DirtyRects.originY = 470;
  AddDirtyRect(screen, 0, 0, 100, 20, "a");
  AddDirtyRect(screen, 200, 100, 16, 16, "b");
  int first = 1, sr[4], dr[4], n = 0, area = 0;
  const char* label = nullptr;
  while (NextBlitRect(&first, sr, dr, &label)) {
    ++n;
    // Both arrays hold left, top, right and bottom edges, not sizes.
    EXPECT_EQ(sr[2] - sr[0], dr[2] - dr[0]);
    EXPECT_EQ(sr[3] - sr[1], dr[3] - dr[1]);
    // The surface place is the ring image of the screen place.
    EXPECT_EQ(dr[0], (sr[0] + 600) % 640);
    EXPECT_EQ(dr[1], (sr[1] + 470) % 480);
    area += (sr[2] - sr[0]) * (sr[3] - sr[1]);
  }
  // The first rectangle crosses both ring edges and gives four pieces; the second lands whole at
  // 160, 90 and gives one.
  EXPECT_EQ(n, 5);
  EXPECT_EQ(area, 100 * 20 + 16 * 16);
}

// Rectangles that share a span join when they touch or lie one row or column apart, so y 11 joins
// a rectangle ending at 10 and y 12 does not.
TEST_F(DirtyRectTest, MergeRules) {
  struct Case {
    std::vector<RectPiece> in, out;
  } cases[] = {
      {{{0, 0, 64, 10}, {0, 11, 64, 10}}, {{0, 0, 64, 21}}},
      {{{0, 0, 64, 10}, {0, 12, 64, 10}}, {{0, 0, 64, 10}, {0, 12, 64, 10}}},
      {{{0, 0, 64, 64}, {8, 8, 16, 16}}, {{0, 0, 64, 64}}},
      {{{8, 8, 16, 16}, {0, 0, 64, 64}}, {{0, 0, 64, 64}}},
      {{{8, 8, 16, 16}, {8, 8, 16, 16}}, {{8, 8, 16, 16}}},
      {{{16, 0, 16, 10}, {0, 0, 16, 10}}, {{0, 0, 32, 10}}},
      {{{0, 0, 16, 10}, {17, 0, 16, 10}, {40, 0, 8, 10}}, {{0, 0, 33, 10}, {40, 0, 8, 10}}},
  };
  for (const Case& c : cases) {
    ClearDirtyRects(screen);
    for (const RectPiece& r : c.in) {
      // The slots are filled by hand because AddDirtyRect would align them: an x of 17 would
      // become 16 and the one-column gap would be lost.
      DirtyRect* d = static_cast<DirtyRect*>(ListAlloc(&screen->rects));
      d->x = r.x;
      d->y = r.y;
      d->w = r.w;
      d->h = r.h;
      d->serial = 1;
    }
    MergeDirtyRects(screen);
    std::vector<RectPiece> got;
    for (DirtyRect* r : ListItems<DirtyRect>(&screen->rects))
      got.push_back({r->x, r->y, r->w, r->h});
    ASSERT_EQ(got.size(), c.out.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, c.out[i].x);
      EXPECT_EQ(got[i].y, c.out[i].y);
      EXPECT_EQ(got[i].w, c.out[i].w);
      EXPECT_EQ(got[i].h, c.out[i].h);
    }
  }
}

TEST_F(DirtyRectTest, OffsetClipsAndDropsEmpty) {
  ClearDirtyRects(screen);
  AddDirtyRect(screen, 0, 0, 16, 16, "a");
  AddDirtyRect(screen, 320, 200, 16, 16, "b");
  OffsetDirtyRects(screen, -10, 5);
  ASSERT_EQ(RectCount(), 2);
  DirtyRect* a = static_cast<DirtyRect*>(ListFirst(&screen->rects));
  // Moved by -10, columns 0 to 15 become -10 to 5, and 6 of them are left after clipping.
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(a->w, 6);
  EXPECT_EQ(a->y, 5);
  DirtyRect* b = static_cast<DirtyRect*>(ListNext(a, &screen->rects));
  EXPECT_EQ(b->x, 310);  // no alignment when moved
  OffsetDirtyRects(screen, -400, 0);
  EXPECT_EQ(RectCount(), 0);
}

TEST_F(DirtyRectTest, IntersectWritesEvenWhenEmpty) {
  RectPiece a{0, 0, 10, 10}, b{5, 5, 10, 10}, c{20, 20, 5, 5}, out{};
  EXPECT_EQ(IntersectRects(&out, &a, &b), 1);
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.w, 5);
  // The overlap is worked out as the larger left edge, 20, and the smaller right edge, 10. The
  // width of -10 is still written, so callers must go by the result, not by the output.
  EXPECT_EQ(IntersectRects(&out, &a, &c), 0);
  EXPECT_EQ(out.x, 20);
  EXPECT_EQ(out.w, -10);
  EXPECT_EQ(IntersectRects(nullptr, &a, nullptr), 0);
}

}  // namespace

namespace {

// The rules applied literally: passes until nothing changes, each making the first change
// found over all pairs in list order.
std::vector<RectPiece> ReferenceMerge(std::vector<RectPiece> v) {
  // Each change restarts the search from the first pair, since erasing shifts the indices and
  // leaves a and b no longer valid.
  for (;;) {
    bool changed = false;
    for (size_t i = 0; i < v.size() && !changed; ++i)
      for (size_t j = 0; j < v.size() && !changed; ++j) {
        if (i == j) continue;
        RectPiece& a = v[i];
        RectPiece& b = v[j];
        // Equality is tested before containment, which equal rectangles would also meet; that way
        // the entry at i keeps its place and the one at j goes.
        if (b.x == a.x && b.y == a.y && b.w == a.w && b.h == a.h) {
          v.erase(v.begin() + j);
          changed = true;
        } else if (b.x <= a.x && b.y <= a.y && b.x + b.w >= a.x + a.w && b.y + b.h >= a.y + a.h) {
          v.erase(v.begin() + i);
          changed = true;
        } else if (a.x <= b.x && a.y <= b.y && a.x + a.w >= b.x + b.w && a.y + a.h >= b.y + b.h) {
          v.erase(v.begin() + j);
          changed = true;
        } else if (a.x == b.x && a.w == b.w && b.y <= a.y && a.y <= b.y + b.h + 1) {
          // The height is taken before y is overwritten: y 11, height 10 joined to y 0 gives 21.
          // Containment was ruled out above, so the bottom edge of a is the lower one. The erase
          // comes last because it may move a.
          a.h = a.y + a.h - b.y;
          a.y = b.y;
          v.erase(v.begin() + j);
          changed = true;
        } else if (a.y == b.y && a.h == b.h && b.x <= a.x && a.x <= b.x + b.w + 1) {
          a.w = a.x + a.w - b.x;
          a.x = b.x;
          v.erase(v.begin() + j);
          changed = true;
        }
      }
    if (!changed) return v;
  }
}

TEST_F(DirtyRectTest, MergeAgreesWithTheRulesAppliedLiterally) {
  // A fixed seed gives the same 300 lists on every run, so a failing round can be repeated.
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    ClearDirtyRects(screen);
    std::vector<RectPiece> in;
    int n = 2 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      // Few distinct positions and sizes, so that equal, containing and touching pairs abound.
      RectPiece r{static_cast<int>(rng() % 6) * 8, static_cast<int>(rng() % 12) * 5,
                  8 * (1 + static_cast<int>(rng() % 3)), 4 + static_cast<int>(rng() % 3) * 3};
      in.push_back(r);
      DirtyRect* d = static_cast<DirtyRect*>(ListAlloc(&screen->rects));
      d->x = r.x;
      d->y = r.y;
      d->w = r.w;
      d->h = r.h;
      d->serial = 1;
    }
    std::vector<RectPiece> want = ReferenceMerge(in);
    MergeDirtyRects(screen);
    std::vector<RectPiece> got;
    for (DirtyRect* r : ListItems<DirtyRect>(&screen->rects))
      got.push_back({r->x, r->y, r->w, r->h});
    ASSERT_EQ(got.size(), want.size()) << "round " << round;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].x, want[i].x) << round;
      ASSERT_EQ(got[i].y, want[i].y) << round;
      ASSERT_EQ(got[i].w, want[i].w) << round;
      ASSERT_EQ(got[i].h, want[i].h) << round;
    }
  }
}

}  // namespace
