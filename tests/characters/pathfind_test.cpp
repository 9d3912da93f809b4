// Path finding: cases of the planner, and its ways on generated rooms measured against an
// independent shortest path (a visibility graph over the polygon corners and Dijkstra, written
// here from the geometry alone).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <queue>
#include <random>
#include <vector>

#include "characters/pathfind.h"
#include "tests/characters/char_fixture.h"

namespace {

struct Pt {
  double x, y;
};
using Poly = std::vector<Pt>;

// A region made of the polygons (the first one the room, the others holes) and a reference
// point inside the room and outside the holes.
Region* MakeRegion(const std::vector<Poly>& polys, Pt ref) {
  int points = 0;
  for (const Poly& p : polys) points += static_cast<int>(p.size());
  Region* r = NewRegion(static_cast<int>(polys.size()), points);
  r->polygonCount = static_cast<int16_t>(polys.size());
  int at = 0;
  for (const Poly& p : polys) {
    r->data[at++] = static_cast<int16_t>(p.size());
    for (const Pt& v : p) {
      r->data[at++] = static_cast<int16_t>(std::lround(v.x));
      r->data[at++] = static_cast<int16_t>(std::lround(v.y));
      r->data[at++] = 0;
    }
  }
  r->refX = static_cast<int16_t>(ref.x);
  r->refY = static_cast<int16_t>(ref.y);
  ComputeRegionBounds(r);
  return r;
}

// The polygons as the region holds them (whole pixels).
std::vector<Poly> Rounded(const std::vector<Poly>& polys) {
  std::vector<Poly> out;
  for (const Poly& p : polys) {
    Poly q;
    for (const Pt& v : p) q.push_back({static_cast<double>(std::lround(v.x)), static_cast<double>(std::lround(v.y))});
    out.push_back(q);
  }
  return out;
}

bool InPolygon(const Poly& p, Pt q) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    if ((p[i].y > q.y) != (p[j].y > q.y) && q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      in = !in;
  }
  return in;
}

double SegmentDistance(Pt p, Pt a, Pt b) {
  const double vx = b.x - a.x, vy = b.y - a.y, l2 = vx * vx + vy * vy;
  double t = l2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / l2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy);
}

double BoundaryDistance(const std::vector<Poly>& polys, Pt q) {
  double best = 1e18;
  for (const Poly& p : polys)
    for (size_t i = 0; i < p.size(); i++) best = std::min(best, SegmentDistance(q, p[i], p[(i + 1) % p.size()]));
  return best;
}

bool Free(const std::vector<Poly>& polys, Pt q) {
  if (!InPolygon(polys[0], q)) return false;
  for (size_t i = 1; i < polys.size(); i++)
    if (InPolygon(polys[i], q)) return false;
  return true;
}

double Cross(Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool ProperlyCross(Pt a, Pt b, Pt c, Pt d) {
  const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  return ((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) && ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9));
}

// A segment of the free space: it crosses no edge, and its inner points are free or on the
// boundary.
bool Visible(const std::vector<Poly>& polys, Pt a, Pt b) {
  for (const Poly& p : polys)
    for (size_t i = 0; i < p.size(); i++)
      if (ProperlyCross(a, b, p[i], p[(i + 1) % p.size()])) return false;
  for (int k = 1; k < 8; k++) {
    const Pt m{a.x + (b.x - a.x) * k / 8, a.y + (b.y - a.y) * k / 8};
    if (!Free(polys, m) && BoundaryDistance(polys, m) > 1e-6) return false;
  }
  return true;
}

// The shortest free path from s to t through polygon corners.
double ShortestPath(const std::vector<Poly>& polys, Pt s, Pt t) {
  std::vector<Pt> nodes{s, t};
  for (const Poly& p : polys) nodes.insert(nodes.end(), p.begin(), p.end());
  const size_t n = nodes.size();
  std::vector<double> dist(n, 1e18);
  std::vector<bool> done(n, false);
  dist[0] = 0;
  for (size_t round = 0; round < n; round++) {
    size_t u = n;
    for (size_t i = 0; i < n; i++)
      if (!done[i] && (u == n || dist[i] < dist[u])) u = i;
    if (u == n || dist[u] >= 1e18) break;
    done[u] = true;
    if (u == 1) break;
    for (size_t v = 0; v < n; v++)
      if (!done[v] && Visible(polys, nodes[u], nodes[v]))
        dist[v] = std::min(dist[v], dist[u] + std::hypot(nodes[u].x - nodes[v].x, nodes[u].y - nodes[v].y));
  }
  return dist[1];
}

Poly RegularPolygon(Pt c, double r, int n, double turn) {
  Poly p;
  for (int i = 0; i < n; i++) {
    const double a = turn + 2 * M_PI * i / n;
    p.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return p;
}

struct Room {
  std::vector<Poly> polys;
  Region* region = nullptr;
};

// A room of about `vertices` corners: a star-shaped outline (not convex) and, with holes,
// convex holes of 4 to 8 corners that touch neither each other nor the outline.
Room GenerateRoom(std::mt19937& rng, int vertices, bool holes) {
  std::uniform_real_distribution<double> u(0, 1);
  const Pt centre{480, 360};
  const int outline = holes ? std::max(6, vertices / 2) : vertices;
  Poly room;
  for (int i = 0; i < outline; i++) {
    const double a = 2 * M_PI * i / outline, r = 300 + 40 * u(rng);
    room.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  std::vector<Poly> polys{room};
  std::vector<std::pair<Pt, double>> placed;
  int left = vertices - outline;
  for (int tries = 0; holes && left >= 4 && tries < 2000; tries++) {
    const int n = std::min(left, 4 + static_cast<int>(u(rng) * 5));
    const double r = 22 + 18 * u(rng);
    const double a = 2 * M_PI * u(rng), d = 230 * std::sqrt(u(rng));
    const Pt c{centre.x + d * std::cos(a), centre.y + d * std::sin(a)};
    if (d + r > 250 || std::hypot(c.x - centre.x, c.y - centre.y) < r + 12) continue;  // the reference point stays free
    bool clear = true;
    for (auto& [pc, pr] : placed) clear = clear && std::hypot(c.x - pc.x, c.y - pc.y) > r + pr + 25;
    if (!clear) continue;
    placed.push_back({c, r});
    polys.push_back(RegularPolygon(c, r, n, u(rng)));
    left -= n;
  }
  Room out;
  out.polys = Rounded(polys);
  out.region = MakeRegion(out.polys, centre);
  return out;
}

double WayLength(const Way& w) {
  double l = 0;
  for (int i = 1; i < w.count; i++)
    l += std::hypot(w.points[i].x - w.points[i - 1].x, w.points[i].y - w.points[i - 1].y);
  return l;
}

struct PathfindTest : CharFixture {};

TEST_F(PathfindTest, WaysOnGeneratedRoomsStayInsideAndNearTheShortest) {
  std::mt19937 rng(20261219);
  std::uniform_real_distribution<double> ux(120, 840), uy(0, 720);
  int plans = 0, missed = 0, outside = 0, long_ = 0;
  double worst = 1;
  for (int vertices : {8, 32, 64, 96}) {
    for (bool holes : {false, true}) {
      for (int room = 0; room < 3; room++) {
        Room r = GenerateRoom(rng, vertices, holes);
        for (int pair = 0; pair < 6; pair++) {
          Pt s, t;
          auto pick = [&](Pt* p) {
            do *p = {std::round(ux(rng)), std::round(uy(rng))};
            while (!Free(r.polys, *p) || BoundaryDistance(r.polys, *p) < 3 ||
                   PointInRegion(static_cast<int>(p->x), static_cast<int>(p->y), r.region) != 1);
          };
          pick(&s);
          pick(&t);
          const double best = ShortestPath(r.polys, s, t);
          ASSERT_LT(best, 1e17) << "the generated room is connected";
          static Way way;
          FindWay(&way, static_cast<int>(s.x), static_cast<int>(s.y), static_cast<int>(t.x), static_cast<int>(t.y),
                  r.region);
          plans++;
          if (way.count == 0) {
            missed++;
            continue;
          }
          EXPECT_EQ(way.points[0].x, s.x);
          EXPECT_EQ(way.points[way.count - 1].x, t.x);
          EXPECT_EQ(way.points[way.count - 1].y, t.y);
          // Every pixel of every leg is free, or within a pixel and a half of the boundary
          // (the corners are one pixel inside it).
          for (int i = 1; i < way.count; i++) {
            const Pt a{static_cast<double>(way.points[i - 1].x), static_cast<double>(way.points[i - 1].y)};
            const Pt b{static_cast<double>(way.points[i].x), static_cast<double>(way.points[i].y)};
            const int steps = static_cast<int>(std::hypot(b.x - a.x, b.y - a.y)) + 1;
            bool ok = true;
            for (int k = 0; k <= steps && ok; k++) {
              const Pt m{a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps};
              ok = Free(r.polys, m) || BoundaryDistance(r.polys, m) < 1.5;
            }
            if (!ok) outside++;
          }
          const double ratio = WayLength(way) / std::max(best, 1.0);
          worst = std::max(worst, ratio);
          // The corners are moved a pixel inside: a few pixels over the optimum are allowed.
          if (WayLength(way) > 1.1 * best + 4) long_++;
        }
        FreeRegion(r.region);
      }
    }
  }
  std::printf("plans %d, no way found %d, legs outside %d, longer than 1.1 x optimum %d, worst ratio %.3f\n", plans,
              missed, outside, long_, worst);
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(long_, 0);
}

TEST_F(PathfindTest, PlannerCases) {
  // A square room with a square hole in the middle.
  Region* room = ParseRegionText("0 0 400 0 400 300 0 300,20 20");
  static Way way;
  FindWay(&way, 50, 150, 350, 150, room);
  ASSERT_EQ(way.count, 2) << "start and target in one convex polygon";
  FindWay(&way, 0, 0, 350, 150, room);
  EXPECT_EQ(way.count, 0) << "a start on a vertex is not inside";
  FreeRegion(room);

  Region* holed = MakeRegion({{{0, 0}, {400, 0}, {400, 300}, {0, 300}}, {{150, 100}, {250, 100}, {250, 180}, {150, 180}}},
                             {20, 20});
  FindWay(&way, 50, 150, 350, 150, holed);
  ASSERT_EQ(way.count, 4);
  // The shorter side: the hole's lower edge is 30 pixels off the line, its upper one 50.
  EXPECT_NEAR(way.points[1].x, 150, 2);
  EXPECT_NEAR(way.points[1].y, 181, 1);
  EXPECT_NEAR(way.points[2].x, 250, 2);
  EXPECT_NEAR(way.points[2].y, 181, 1);
  for (int i = 0; i < way.count; i++) EXPECT_EQ(PointInRegion(way.points[i].x, way.points[i].y, holed), 1);
  FindWay(&way, 50, 150, 250, 100, holed);
  EXPECT_EQ(way.count, 0) << "a target on a vertex";
  FreeRegion(holed);
}

TEST_F(PathfindTest, AWayLongerThanItsListFailsThePlan) {
  // A hole of 220 corners across the line: either detour has more than 99 points.
  Poly hole = RegularPolygon({480, 360}, 150, 220, 0.01);
  Region* r = MakeRegion(Rounded({{{0, 0}, {960, 0}, {960, 720}, {0, 720}}, hole}), {20, 20});
  Options.optimizeway = 0;
  const std::string log = StartLogCapture(folder, 0);
  static Way way;
  FindWay(&way, 100, 360, 860, 362, r);
  EXPECT_EQ(way.count, 0);
  EXPECT_NE(ReadLog(log).find("the way has more than 99 points"), std::string::npos);
  FreeRegion(r);
}

TEST_F(PathfindTest, LineStepperAndNearPoints) {
  // Sloped lines take a diagonal step first and reach their end after the major length.
  struct Case {
    int dx, dy;
  };
  for (Case k : {Case{5, 2}, Case{-3, 7}, Case{6, -6}, Case{-9, -1}}) {
    LineStepper s;
    InitLineStepper(k.dx, k.dy, &s);
    int x = 0, y = 0;
    StepLine(&x, &y, &s);
    EXPECT_EQ(std::abs(x), 1);
    EXPECT_EQ(std::abs(y), 1);
    for (int i = 1; i < std::max(std::abs(k.dx), std::abs(k.dy)); i++) StepLine(&x, &y, &s);
    EXPECT_EQ(x, k.dx);
    EXPECT_EQ(y, k.dy);
  }
  Region* room = ParseRegionText("100 100 300 100 300 200 100 200,200 150");
  int x = 200, y = 250, on = 0;
  ASSERT_EQ(FindNearestEdgePoint(&x, &y, room, &on), 1);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(on, 0);
  x = 90, y = 90;
  ASSERT_EQ(FindNearestEdgePoint(&x, &y, room, &on), 1);
  EXPECT_EQ(on, 1);
  ASSERT_EQ(SearchRings(&x, &y, room, 5), 1);
  EXPECT_EQ(PointInRegion(x, y, room), 1);
  // The fallback walks to a point inside near the requested one.
  static Way way;
  int tx = 200, ty = 260;
  ASSERT_EQ(FindNearPointWay(&way, 150, 150, &tx, &ty, room, "hero", "room"), 1);
  EXPECT_EQ(tx, 200);
  EXPECT_EQ(ty, 199);
  FreeRegion(room);
}

}  // namespace
