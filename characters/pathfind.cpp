// Path finding inside walk regions.
#include "characters/pathfind.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/options.h"
#include "graphics/overlay.h"
#include "graphics/pixels.h"

// Plans walks between two points of a region made of polygons. FindWay intersects the straight
// line with the polygon edges, keeps the hits in Characters.crossings sorted by distance to the
// target, and replaces the stretch between two paired hits by the shorter way round the polygon.
// OptimiseWay drops needless points and MoveCornersInside nudges points off the border.
// FindNearPointWay first picks a substitute target inside the region, then runs the same plan. The
// crossing table and both detour lists are shared state that the next plan overwrites, so one plan
// must finish before another starts.
const int kStepDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const int kStepDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

namespace {

// The polygons of a region, each a pointer to its points (x, y, z) and a count; only the
// polygons that lie inside the region's data are seen.
constexpr int MAX_POLYGONS = 256;
struct Polygon {
  const int16_t* points;
  int count;
};
struct PolygonSet {
  int count = 0;
  Polygon polygons[MAX_POLYGONS];
};

// The region's data is a run of records, a point count followed by that many x, y, z triples. The
// set only points into that data, so it must not outlive the region.
void CollectPolygons(const Region* region, PolygonSet* out) {
  out->count = 0;
  if (!region || !region->data) return;
  int32_t pos = 0;
  for (int p = 0; p < region->polygonCount && out->count < MAX_POLYGONS; ++p) {
    if (pos >= region->dataWords) return;
    const int n = region->data[pos++];
    // A negative count, or one that runs past the data, ends the collection; the polygons gathered
    // before it stay in the set.
    if (n < 0 || int64_t{n} * 3 > region->dataWords - pos) return;
    out->polygons[out->count++] = {region->data + pos, n};
    pos += n * 3;
  }
}

inline int VX(const Polygon& p, int i) { return p.points[i * 3]; }
inline int VY(const Polygon& p, int i) { return p.points[i * 3 + 1]; }

inline int64_t Square(int64_t v) { return v * v; }
inline int64_t Distance2(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return Square(ax - bx) + Square(ay - by); }

// P + u (Q - P) meets V + t (N - V) with u and t in [0, 1]: t, or -1.
double IntersectSegments(int px, int py, int qx, int qy, int vx, int vy, int nx, int ny) {
  const int64_t rx = qx - px, ry = qy - py, sx = nx - vx, sy = ny - vy;
  const int64_t den = rx * sy - ry * sx;
  if (den == 0) return -1;  // parallel, collinear or a degenerate edge
  const int64_t wx = vx - px, wy = vy - py;
  int64_t un = wx * sy - wy * sx;  // u = un / den
  int64_t tn = wx * ry - wy * rx;  // t = tn / den
  int64_t d = den;
  // Flipping all three signs keeps both quotients and makes the divisor positive, so the range
  // test needs whole numbers only. P (0,0), Q (10,0), V (4,-2), N (4,6) give den 80, un 32 and tn
  // 20: t is 0.25, the point (4,0).
  if (d < 0) {
    d = -d;
    un = -un;
    tn = -tn;
  }
  if (un < 0 || un > d || tn < 0 || tn > d) return -1;
  return static_cast<double>(tn) / static_cast<double>(d);
}

// The longer axis decides how many 8-neighbour steps a vector takes: (5,2) takes 5.
int StepsToward(int dx, int dy) {
  const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  return static_cast<int>(ax > ay ? ax : ay);
}

}  // namespace

const CrossingTable& GetCrossingTable() { return Characters.crossings; }

int AddWayPoint(int x, int y, Way* way) {
  if (way->count >= MAX_WAY_POINTS) return 0;
  way->points[way->count++] = {x, y};
  return 1;
}

void InitLineStepper(int dx, int dy, LineStepper* s) {
  if (dx == 0) {
    // On an axis both step directions are the same, so whichever branch StepLine takes moves the
    // same way. A zero vector counts as downward.
    s->minor = 0;
    s->major = static_cast<uint32_t>(GetScreenHeight());
    s->diagonal = s->straight = dy >= 0 ? 4 : 0;
  } else if (dy == 0) {
    s->minor = 0;
    s->major = static_cast<uint32_t>(GetScreenHeight());
    s->diagonal = s->straight = dx >= 0 ? 2 : 6;
  } else {
    const uint32_t ax = static_cast<uint32_t>(std::llabs(dx)), ay = static_cast<uint32_t>(std::llabs(dy));
    s->minor = ax < ay ? ax : ay;
    s->major = ax < ay ? ay : ax;
    if (dx > 0) s->diagonal = dy >= 0 ? 3 : 1;
    else s->diagonal = dy >= 0 ? 5 : 7;
    if (ay <= ax) s->straight = dx >= 0 ? 2 : 6;
    else s->straight = dy >= 0 ? 4 : 0;
  }
  // This start value makes the first step of a sloped line diagonal. For (5,2) the accumulator
  // starts at 3 and the steps are diagonal, straight, straight, diagonal, straight, which lands
  // exactly on (5,2).
  s->accumulator = static_cast<int32_t>(s->major - s->minor);
}

// Adds the short axis on each step and goes diagonal when the sum reaches the long axis. The
// stepper has no end of its own: callers compare with the target or limit the steps.
void StepLine(int* x, int* y, LineStepper* s) {
  s->accumulator += static_cast<int32_t>(s->minor);
  uint32_t step;
  if (s->accumulator < static_cast<int32_t>(s->major)) {
    step = s->straight;
  } else {
    s->accumulator -= static_cast<int32_t>(s->major);
    step = s->diagonal;
  }
  *x += kStepDx[step & 7];
  *y += kStepDy[step & 7];
}

// The segment is given as a start and a vector, not as two points. Both ends accept a pixel within
// 1 on each axis; between them the pixel must lie on the rounded line.
int PointOnSegment(int x, int y, double ax, double ay, double vx, double vy) {
  if (std::fabs(x - ax) <= 1 && std::fabs(y - ay) <= 1) return 1;
  const int ex = RoundToInt(ax + vx), ey = RoundToInt(ay + vy);
  if (std::abs(x - ex) <= 1 && std::abs(y - ey) <= 1) return 1;
  if (vy == 0) {
    if (vx == 0) return 0;
    const double t = (x - ax) / vx;
    return t >= 0 && t <= 1 && y == ay ? 1 : 0;
  }
  if (vx == 0) {
    const double t = (y - ay) / vy;
    return t >= 0 && t <= 1 && x == ax ? 1 : 0;
  }
  const double tx = (x - ax) / vx, ty = (y - ay) / vy;
  if (tx < 0 || tx > 1 || ty < 0 || ty > 1) return 0;
  if (std::fabs(tx - ty) < 0.02) return 1;
  // The fraction of one axis is put back into both coordinates. For the vector (10,3) from (0,0),
  // pixel (4,1) gives 0.4 and rounds to (4,1), a match; (4,2) rounds to (4,1) too and fails.
  const double t = (tx == 0 || tx == 1) ? ty : tx;
  return RoundToInt(ax + t * vx) == x && RoundToInt(ay + t * vy) == y ? 1 : 0;
}

// Follows the line from A to T for as long as it runs along the edge A-B. The first pixel off that
// edge decides: 1 when it is inside the region, 0 when it is not. Reaching T counts as 1.
int WalkStraightInRegion(int ax, int ay, int bx, int by, int tx, int ty, const Region* region) {
  LineStepper s;
  InitLineStepper(tx - ax, ty - ay, &s);
  int x = ax, y = ay;
  const int limit = StepsToward(tx - ax, ty - ay) + 2;
  for (int i = 0; i < limit; i++) {
    StepLine(&x, &y, &s);
    if (x == tx && y == ty) return 1;
    if (!PointOnSegment(x, y, ax, ay, bx - ax, by - ay)) return IsInside(x, y, region) ? 1 : 0;
  }
  return IsInside(x, y, region) ? 1 : 0;
}

// Handles a line end P that lies on the edge A-B, where an intersection test cannot tell leaving
// from entering. 0 means P is not on the edge, a positive result that the line to Q leaves the
// region, a negative one that this edge is no crossing.
int CheckCornerCrossing(int* outX, int* outY, int px, int py, int qx, int qy, int ax, int ay, int bx, int by, int cx,
                        int cy, const Region* region) {
  if (!PointOnSegment(px, py, ax, ay, bx - ax, by - ay)) return 0;
  *outX = px;
  *outY = py;
  // At corner B the next edge B-C matters too, so the line is tried against both edges. -2 tells
  // FindCrossings that the test already failed against A-B.
  if (std::abs(bx - px) <= 1 && std::abs(by - py) <= 1) {
    if (WalkStraightInRegion(px, py, ax, ay, qx, qy, region) == 0) return -2;
    if (WalkStraightInRegion(px, py, cx, cy, qx, qy, region) == 0) return 2;
    return -1;
  }
  return WalkStraightInRegion(px, py, bx, by, qx, qy, region) == 0 ? 1 : -1;
}

// Takes three steps from a hit near a corner. 1 means the hit can be ignored, because the line
// reaches its target, follows the edge or is outside the region; 0 means all three pixels are
// inside and off the edge.
int ProbeCornerDirection(int x, int y, int dx, int dy, int ex, int ey, int evx, int evy, int tx, int ty,
                         const Region* region) {
  LineStepper s;
  InitLineStepper(dx, dy, &s);
  for (int i = 0; i < 3; i++) {
    StepLine(&x, &y, &s);
    if (x == tx && y == ty) return 1;
    if (PointOnSegment(x, y, ex, ey, evx, evy)) return 1;
    if (!IsInside(x, y, region)) return 1;
  }
  return 0;
}

// Keeps the table sorted by rising distance, with equal distances in order of arrival. Null means
// either that the table is full or that the hit was merged into an existing record.
Crossing* InsertCrossing(int x, int y, int64_t distance, int polygon, int edgeStart) {
  CrossingTable& t = Characters.crossings;
  if (t.count >= MAX_CROSSINGS) return nullptr;
  int lo = 0, hi = t.count;
  while (lo < hi) {  // the first record farther than this one
    const int mid = (lo + hi) / 2;
    if (t.records[mid].distance <= distance) lo = mid + 1;
    else hi = mid;
  }
  // Records of the same distance at the same point are one crossing met by several edges.
  for (int i = lo - 1; i >= 0 && t.records[i].distance == distance; i--) {
    if (t.records[i].x == x && t.records[i].y == y) {
      // The record keeps the polygon and edge of its first hit. FindWay reads a count of 2 as a
      // vertex where two edges met.
      t.records[i].hits++;
      return nullptr;
    }
  }
  std::memmove(&t.records[lo + 1], &t.records[lo], sizeof(Crossing) * static_cast<size_t>(t.count - lo));
  t.records[lo] = {x, y, distance, polygon, edgeStart, 1};
  t.count++;
  return &t.records[lo];
}

// Distances are measured to Q, so record 0 is the hit nearest the target. Hits are added to what
// the table already holds; the caller empties it first.
int FindCrossings(int px, int py, int qx, int qy, const Region* region, int mode) {
  PolygonSet set;
  CollectPolygons(region, &set);
  for (int pi = 0; pi < set.count; pi++) {
    const Polygon& poly = set.polygons[pi];
    const int n = poly.count;
    bool skipCorner = false;
    for (int v = 0; v < n; v++) {
      const int nv = (v + 1) % n, n2 = (v + 2) % n;
      const int vx = VX(poly, v), vy = VY(poly, v), nx = VX(poly, nv), ny = VY(poly, nv);
      if (mode == 0) {
        if (!skipCorner) {
          int cx = 0, cy = 0;
          int r = CheckCornerCrossing(&cx, &cy, px, py, qx, qy, vx, vy, nx, ny, VX(poly, n2), VY(poly, n2), region);
          if (r == 0) r = CheckCornerCrossing(&cx, &cy, qx, qy, px, py, vx, vy, nx, ny, VX(poly, n2), VY(poly, n2), region);
          if (r > 0) return 1;
          if (r != 0) {
            // After -2 the next edge skips the corner check once and goes straight to the
            // intersection test.
            skipCorner = r == -2;
            continue;
          }
        } else {
          skipCorner = false;
        }
      }
      const double t = IntersectSegments(px, py, qx, qy, vx, vy, nx, ny);
      if (t < 0) continue;
      // Rounding to whole pixels lets two edges that meet at a vertex yield the same point, which
      // InsertCrossing can then merge.
      const int x = RoundToInt(vx + t * (nx - vx)), y = RoundToInt(vy + t * (ny - vy));
      // Mode 3 keeps hits near corners, because FindWay pairs them up and needs the full count.
      if (mode != 3) {
        const int dx = RoundToInt(qx - px), dy = RoundToInt(qy - py);
        if (Distance2(x, y, vx, vy) < 4 &&
            ProbeCornerDirection(x, y, dx, dy, vx, vy, nx - vx, ny - vy, qx, qy, region))
          continue;
        if (Distance2(x, y, nx, ny) < 4 &&
            ProbeCornerDirection(x, y, dx, dy, vx, vy, nx - vx, ny - vy, qx, qy, region))
          continue;
      }
      // Mode 0 returns before the insertion and so leaves the table untouched. ChooseDetourIn
      // depends on this: it optimises detours while FindWay is still reading the table.
      if (mode == 0) return 1;
      InsertCrossing(x, y, Distance2(x, y, qx, qy), pi, v);
    }
  }
  return 0;
}

int SegmentCrossesRegion(int ax, int ay, int bx, int by, const Region* region) {
  return FindCrossings(ax, ay, bx, by, region, 0) ? 1 : 0;
}

// A null from or to leaves that outer leg out of the sum.
double MeasureWay(const Way* way, const WayPoint* from, const WayPoint* to) {
  double sum = 0;
  for (int i = 1; i < way->count; i++)
    sum += std::sqrt(static_cast<double>(Distance2(way->points[i - 1].x, way->points[i - 1].y, way->points[i].x,
                                                   way->points[i].y)));
  if (way->count > 0 && from)
    sum += std::sqrt(static_cast<double>(Distance2(from->x, from->y, way->points[0].x, way->points[0].y)));
  if (way->count > 0 && to) {
    const WayPoint& l = way->points[way->count - 1];
    sum += std::sqrt(static_cast<double>(Distance2(l.x, l.y, to->x, to->y)));
  }
  return sum;
}

// Looks at three neighbouring points and drops the middle one when it is not needed. The first and
// last points are never dropped. Passes repeat until one drops nothing, since a removal can open a
// shortcut for an earlier triple.
void OptimiseWay(Way* way, const Region* region) {
  bool dropped = true;
  while (dropped) {
    dropped = false;
    int a = 0;
    while (a + 2 < way->count) {
      const WayPoint A = way->points[a], B = way->points[a + 1], C = way->points[a + 2];
      // Squared distances: below 4 means closer than 2 pixels.
      bool drop = Distance2(A.x, A.y, B.x, B.y) < 4 || Distance2(C.x, C.y, B.x, B.y) < 4 ||
                  Distance2(A.x, A.y, C.x, C.y) < 4;
      if (!drop)
        drop = PointOnSegment(C.x, C.y, A.x, A.y, B.x - A.x, B.y - A.y) ||
               PointOnSegment(A.x, A.y, B.x, B.y, C.x - B.x, C.y - B.y);
      // The shortcut A-C must enter the region from both ends and cross no edge between them.
      if (!drop)
        drop = WalkStraightInRegion(A.x, A.y, B.x, B.y, C.x, C.y, region) == 1 &&
               WalkStraightInRegion(C.x, C.y, B.x, B.y, A.x, A.y, region) == 1 &&
               SegmentCrossesRegion(A.x, A.y, C.x, C.y, region) == 0;
      if (drop) {
        std::memmove(&way->points[a + 1], &way->points[a + 2],
                     sizeof(WayPoint) * static_cast<size_t>(way->count - a - 2));
        way->count--;
        // The index stays put after a drop, so the same A is tried with its new neighbours.
        dropped = true;
      } else {
        a++;
      }
    }
  }
}

namespace {

// A detour list: E's point, vertices, F's point. 0 when it does not fit a way.
int BuildDetour(Way* list, const Crossing& e, const Crossing& f, const Polygon& poly, bool forward) {
  list->count = 0;
  const int n = poly.count;
  if (!AddWayPoint(e.x, e.y, list)) return 0;
  const bool samePolygon = f.polygon == e.polygon;
  // Forward adds the vertices after E's edge up to F's edge start; backward adds E's edge start
  // and goes down, stopping before F's edge start. In a square with E on edge 0 and F on edge 2,
  // forward gives vertices 1, 2 and backward 0, 3.
  if (forward) {
    int v = (e.edgeStart + 1) % n;
    for (int added = 0; added <= n; added++) {
      if (!AddWayPoint(VX(poly, v), VY(poly, v), list)) return 0;
      if (samePolygon && v == f.edgeStart) break;
      v = (v + 1) % n;
    }
  } else {
    int v = e.edgeStart;
    // The bound ends the loop when F lies on another polygon and the stop test can never match.
    for (int added = 0; added <= n; added++) {
      if (samePolygon && v == f.edgeStart) break;
      if (!AddWayPoint(VX(poly, v), VY(poly, v), list)) return 0;
      v = (v + n - 1) % n;
    }
  }
  return AddWayPoint(f.x, f.y, list);
}

}  // namespace

namespace {

// Appends the shorter of the two ways round the exit's polygon. The set must come from the region
// that filled the crossing table, since the records hold polygon indexes.
int ChooseDetourIn(int exitIndex, int entryIndex, Way* way, const Region* region, const PolygonSet& set) {
  const Crossing e = Characters.crossings.records[exitIndex], f = Characters.crossings.records[entryIndex];
  if (e.polygon < 0 || e.polygon >= set.count) return 0;
  const Polygon& poly = set.polygons[e.polygon];
  Way& left = Characters.leftWay;
  Way& right = Characters.rightWay;
  if (!BuildDetour(&left, e, f, poly, true) || !BuildDetour(&right, e, f, poly, false)) return 0;
  // Optimising before measuring compares the lengths that would really be walked, not the raw
  // outlines.
  if (Options.optimizeway) {
    OptimiseWay(&left, region);
    OptimiseWay(&right, region);
  }
  const Way& chosen = MeasureWay(&left, nullptr, nullptr) < MeasureWay(&right, nullptr, nullptr) ? left : right;
  for (int i = 0; i < chosen.count; i++)
    if (!AddWayPoint(chosen.points[i].x, chosen.points[i].y, way)) return 0;
  return 1;
}

}  // namespace

// Moves a point that tests as outside by one pixel, towards the middle of a run of neighbours that
// are inside. Points already inside stay where they are.
void MoveCornersInside(Way* way, const Region* region) {
  for (int i = 0; i < way->count; i++) {
    WayPoint& p = way->points[i];
    if (IsInside(p.x, p.y, region)) continue;
    int r[8];
    for (int k = 0; k < 8; k++) r[k] = PointInRegion(p.x + kStepDx[k], p.y + kStepDy[k], region);
    int step = -1;
    if (r[0] <= 0) {
      int k = 1;
      while (k < 8 && r[k] != 1) k++;
      if (k < 8) {
        int k2 = k + 1;
        while (k2 < 8 && r[k2] > 0) k2++;
        // Neighbours 2 to 4 inside give k 2 and k2 5, so step 3, the middle of the run.
        step = (k + k2 - 1) / 2;
      }
    } else {
      int k = 1;
      while (k < 8 && r[k] >= 1) k++;
      if (k < 8) {
        int k2 = k + 1;
        while (k2 < 8 && r[k2] != 1) k2++;
        // Here the inside run wraps past direction 0. With 3 to 5 outside, k is 3 and k2 is 6: 16
        // / 2 is 8, which wraps to 0, the middle of 6, 7, 0, 1, 2.
        step = (k + k2 + 7) / 2;
        if (step >= 8) step -= 8;
      }
    }
    // Reached when no neighbour is usable, and also when all eight are inside. The point is left
    // unchanged and the plan goes on.
    if (step < 0) {
      Log(LOG_ALWAYS, "Cannot shift corner into region.\n");
      continue;
    }
    p.x += kStepDx[step];
    p.y += kStepDy[step];
  }
}

// An empty way means failure: an end outside the region, crossings that cannot be paired, or too
// many points. On success the way begins with the start point.
void FindWay(Way* way, int sx, int sy, int tx, int ty, const Region* region) {
  way->count = 0;
  if (!IsInside(sx, sy, region) || !IsInside(tx, ty, region)) return;
  AddWayPoint(sx, sy, way);
  Characters.crossings.count = 0;
  FindCrossings(sx, sy, tx, ty, region, 3);
  CrossingTable& t = Characters.crossings;
  // A line between two inside points leaves the region as often as it enters it, so an odd count
  // points to a touched vertex or a line end on the border.
  if (t.count & 1) {
    int doubles = 0, at = -1;
    for (int i = 0; i < t.count; i++)
      if (t.records[i].hits == 2) {
        doubles++;
        at = i;
      }
    const auto removeAt = [&](int i) {
      std::memmove(&t.records[i], &t.records[i + 1], sizeof(Crossing) * static_cast<size_t>(t.count - i - 1));
      t.count--;
    };
    if (doubles == 1) {
      // A vertex that is only touched gives one record with two hits, and removing it makes the
      // count even.
      removeAt(at);
    } else if (t.count == 1 && ((t.records[0].x == sx && t.records[0].y == sy) ||
                                (t.records[0].x == tx && t.records[0].y == ty))) {
      removeAt(0);
    } else {
      Log(LOG_ALWAYS, "Moving from %d,%d to %d,%d\n", sx, sy, tx, ty);
      Log(LOG_ALWAYS, "NumCrossings:%d\n", t.count);
      for (int i = 0; i < t.count; i++)
        Log(LOG_ALWAYS, "crossing: %d, %d (%d)\n", t.records[i].x, t.records[i].y, t.records[i].hits);
      way->count = 0;
      return;
    }
  }
  PolygonSet set;
  CollectPolygons(region, &set);
  // The table runs from the target back to the start, so it is read from its end. With four
  // records the pairs are 3, 2 and then 1, 0: the line leaves at the higher index and comes back
  // at the lower one.
  for (int i = t.count - 1; i >= 1; i -= 2) {
    if (!ChooseDetourIn(i, i - 1, way, region, set)) {
      // A way longer than its list fails the plan instead of ending the program.
      Log(LOG_ALWAYS, "Moving from %d,%d to %d,%d: the way has more than %d points.\n", sx, sy, tx, ty,
          MAX_WAY_POINTS);
      way->count = 0;
      return;
    }
  }
  const WayPoint& last = way->points[way->count - 1];
  if ((last.x != tx || last.y != ty) && !AddWayPoint(tx, ty, way)) {
    Log(LOG_ALWAYS, "Moving from %d,%d to %d,%d: the way has more than %d points.\n", sx, sy, tx, ty, MAX_WAY_POINTS);
    way->count = 0;
    return;
  }
  if (Options.optimizeway) OptimiseWay(way, region);
  // Runs last because detour points are taken from the polygon border, and OptimiseWay has by then
  // settled which of them remain.
  MoveCornersInside(way, region);
}

int FindNearestEdgePoint(int* x, int* y, const Region* region, int* onVertex) {
  PolygonSet set;
  CollectPolygons(region, &set);
  const int64_t W = GetScreenWidth();
  // The limit is a squared distance, so an edge farther away than about 1.41 screen widths is not
  // found.
  double best = 2.0 * static_cast<double>(W * W);
  bool found = false;
  double bx = 0, by = 0, bt = -1;
  for (int pi = 0; pi < set.count; pi++) {
    const Polygon& poly = set.polygons[pi];
    for (int v = 0; v < poly.count; v++) {
      const int nv = (v + 1) % poly.count;
      const double vx = VX(poly, v), vy = VY(poly, v);
      const double ex = VX(poly, nv) - vx, ey = VY(poly, nv) - vy;
      const double len2 = ex * ex + ey * ey;
      if (len2 == 0) continue;  // a degenerate edge has no nearest point of its own
      double t = ((*x - vx) * ex + (*y - vy) * ey) / len2;
      // Points near an edge's end snap to the vertex, which selects the ring search in
      // FindNearPointWay. For the edge (0,0)-(100,0), a target at (97,20) has t 0.97 and becomes
      // (100,0).
      if (t > 0.95) t = 1;
      if (t < 0.05) t = 0;
      const double cx = vx + t * ex, cy = vy + t * ey;
      const double d = (cx - *x) * (cx - *x) + (cy - *y) * (cy - *y);
      if (d < best) {
        best = d;
        bx = cx;
        by = cy;
        bt = t;
        found = true;
      }
    }
  }
  if (!found) return 0;
  *x = RoundToInt(bx);
  *y = RoundToInt(by);
  *onVertex = bt == 0 || bt == 1 ? 1 : 0;
  return 1;
}

// Tries the point itself, then square rings of growing size. Within a ring the order is bottom
// row, top row, right column, left column, so the first hit wins even if another is closer. On
// failure x and y stay unchanged.
int SearchRings(int* x, int* y, const Region* region, int radius) {
  const int px = *x, py = *y;
  if (IsInside(px, py, region)) return 1;
  for (int r = 1; r <= radius; r++) {
    for (int i = px - r; i <= px + r; i++)
      if (IsInside(i, py + r, region)) return *x = i, *y = py + r, 1;
    for (int i = px - r; i <= px + r; i++)
      if (IsInside(i, py - r, region)) return *x = i, *y = py - r, 1;
    // The rows have already covered the corners, so the columns leave them out.
    for (int j = py - r + 1; j <= py + r - 1; j++)
      if (IsInside(px + r, j, region)) return *x = px + r, *y = j, 1;
    for (int j = py - r + 1; j <= py + r - 1; j++)
      if (IsInside(px - r, j, region)) return *x = px - r, *y = j, 1;
  }
  return 0;
}

// Only the direction of dx, dy counts: the walk may go on past the vector's length. The starting
// pixel is tested first, and x and y change only on success.
int WalkInto(int* x, int* y, int dx, int dy, const Region* region) {
  LineStepper s;
  InitLineStepper(dx, dy, &s);
  int px = *x, py = *y;
  for (int i = 0; i < WALK_INTO_TESTS; i++) {
    if (IsInside(px, py, region)) {
      *x = px;
      *y = py;
      return 1;
    }
    StepLine(&px, &py, &s);
  }
  return 0;
}

int FindNearPointWay(Way* way, int sx, int sy, int* tx, int* ty, const Region* region, const char* who,
                     const char* where) {
  int nx = *tx, ny = *ty, onVertex = 0;
  if (!FindNearestEdgePoint(&nx, &ny, region, &onVertex)) {
    Log(LOG_ALWAYS, "Cannot move %s in screen %s: near point not found.\n", who, where);
    return 0;
  }
  // A vertex has no single inward direction, so the pixels around it are searched instead.
  if (onVertex) {
    if (!SearchRings(&nx, &ny, region, NEAR_RING_RADIUS)) {
      Log(LOG_ALWAYS, "Cannot move %s in screen %s to near point 3.\n", who, where);
      return 0;
    }
  } else if (nx == *tx && ny == *ty) {
    // The target lies on the edge itself and gives no direction, so the walk heads for the
    // region's reference point.
    if (!WalkInto(&nx, &ny, region->refX - *tx, region->refY - *ty, region)) {
      Log(LOG_ALWAYS, "Cannot move %s in screen %s to near point.\n", who, where);
      return 0;
    }
  } else if (!WalkInto(&nx, &ny, nx - *tx, ny - *ty, region)) {
    Log(LOG_ALWAYS, "Cannot move %s in screen %s to near point 2.\n", who, where);
    return 0;
  }
  FindWay(way, sx, sy, nx, ny, region);
  if (way->count == 0) {
    Log(LOG_ALWAYS, "Cannot move %s in screen %s to near point 4.\n", who, where);
    return 0;
  }
  if (way->count > 1) {
    const WayPoint& a = way->points[way->count - 2];
    const WayPoint& b = way->points[way->count - 1];
    // Only the way is shortened: the target handed back is still the near point, so it can differ
    // from the way's last point.
    if (Distance2(a.x, a.y, b.x, b.y) < NEAR_LAST_LEG_SQUARED) way->count--;
  }
  *tx = nx;
  *ty = ny;
  return 1;
}

void DrawWay(const Way* way, int scrollX, int scrollY) {
  if (!BWWorkArea) return;
  const int w = GetBWAreaWidth(), h = GetBWAreaHeight();
  // A way of one point has no legs and draws nothing.
  for (int i = 1; i < way->count; i++)
    DrawBWLineClamped(BWWorkArea, way->points[i - 1].x - scrollX, way->points[i - 1].y - scrollY,
                      way->points[i].x - scrollX, way->points[i].y - scrollY, w, h);
}
