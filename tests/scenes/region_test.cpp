#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <unistd.h>

#include "core/diagnostics.h"
#include "core/options.h"
#include "scenes/region.h"
#include "tests/fixtures/temp_folder.h"

namespace {

struct Pt {
  int x, y;
};

// A region of the given polygons (each a list of points) and reference point.
Region* MakeRegion(const std::vector<std::vector<Pt>>& polys, Pt ref) {
  int points = 0;
  for (auto& p : polys) points += static_cast<int>(p.size());
  Region* r = NewRegion(static_cast<int>(polys.size()), points);
  int pos = 0;
  for (auto& p : polys) {
    r->data[pos++] = static_cast<int16_t>(p.size());
    for (auto& q : p) {
      r->data[pos++] = static_cast<int16_t>(q.x);
      r->data[pos++] = static_cast<int16_t>(q.y);
      r->data[pos++] = 0;
    }
  }
  r->polygonCount = static_cast<int16_t>(polys.size());
  r->refX = static_cast<int16_t>(ref.x);
  r->refY = static_cast<int16_t>(ref.y);
  ComputeRegionBounds(r);
  return r;
}

// Independent reference: even-odd rule with a ray toward +x, exact in integers.
bool OnSegment(Pt a, Pt b, Pt p) {
  int64_t cross = static_cast<int64_t>(b.x - a.x) * (p.y - a.y) - static_cast<int64_t>(b.y - a.y) * (p.x - a.x);
  if (cross != 0) return false;
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool OnBoundary(const std::vector<std::vector<Pt>>& polys, Pt p) {
  for (auto& poly : polys)
    for (size_t i = 0; i < poly.size(); ++i)
      if (OnSegment(poly[i], poly[(i + 1) % poly.size()], p)) return true;
  return false;
}

bool EvenOddInside(const std::vector<std::vector<Pt>>& polys, Pt p) {
  bool inside = false;
  for (auto& poly : polys) {
    for (size_t i = 0; i < poly.size(); ++i) {
      Pt a = poly[i], b = poly[(i + 1) % poly.size()];
      if ((a.y > p.y) == (b.y > p.y)) continue;
      // p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y), multiplied out by the denominator.
      int64_t den = b.y - a.y;
      int64_t lhs = static_cast<int64_t>(p.x - a.x) * den;
      int64_t rhs = static_cast<int64_t>(p.y - a.y) * (b.x - a.x);
      if (den > 0 ? lhs < rhs : lhs > rhs) inside = !inside;
    }
  }
  return inside;
}

std::vector<Pt> Star(std::mt19937& rng, Pt c, int k, int rmin, int rmax) {
  std::vector<Pt> out;
  std::uniform_int_distribution<int> rad(rmin, rmax);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  for (int i = 0; i < k; ++i) {
    double a = (i + jitter(rng)) * 2 * M_PI / k;
    int r = rad(rng);
    out.push_back({c.x + static_cast<int>(std::lround(r * std::cos(a))), c.y + static_cast<int>(std::lround(r * std::sin(a)))});
  }
  return out;
}


struct RegionTest : ::testing::Test {
  void SetUp() override {
    ResetOptions();
    ResetDiagnostics();
  }
};

TEST_F(RegionTest, AgreesWithEvenOddOnRandomPolygonsWithHoles) {
  std::mt19937 rng(12345);
  struct Scale {
    int centre, outerMin, outerMax, holeMin, holeMax, spread;
  };
  // A large scale and a small one; the small one puts many vertices on the tested segments.
  const Scale scales[] = {{500, 60, 100, 10, 25, 110}, {20, 9, 14, 2, 4, 16}};
  int compared = 0;
  for (const Scale& sc : scales) {
    for (int round = 0; round < 150; ++round) {
      Pt c{sc.centre, sc.centre};
      std::vector<std::vector<Pt>> polys;
      polys.push_back(Star(rng, c, 5 + static_cast<int>(rng() % 10), sc.outerMin, sc.outerMax));
      if (round % 3 != 2) polys.push_back(Star(rng, c, 3 + static_cast<int>(rng() % 6), sc.holeMin, sc.holeMax));
      std::uniform_int_distribution<int> coord(sc.centre - sc.spread, sc.centre + sc.spread);
      Pt ref{0, 0};
      bool found = false;
      for (int t = 0; t < 1000 && !found; ++t) {
        ref = {coord(rng), coord(rng)};
        found = EvenOddInside(polys, ref) && !OnBoundary(polys, ref);
      }
      ASSERT_TRUE(found);
      Region* r = MakeRegion(polys, ref);
      for (int t = 0; t < 200; ++t) {
        Pt p{coord(rng), coord(rng)};
        if (OnBoundary(polys, p)) continue;
        int want = (p.x == ref.x && p.y == ref.y) || EvenOddInside(polys, p) ? 1 : -1;
        ASSERT_EQ(PointInRegion(p.x, p.y, r), want)
            << "point " << p.x << "," << p.y << " ref " << ref.x << "," << ref.y << " round " << round;
        ++compared;
      }
      FreeRegion(r);
    }
  }
  EXPECT_GT(compared, 30000);
}

TEST_F(RegionTest, VertexEdgeAndTouchCases) {
  // A square 0..100 with reference 50, 50, and a square hole 40..60 x 70..90.
  std::vector<std::vector<Pt>> polys = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                        {{40, 70}, {60, 70}, {60, 90}, {40, 90}}};
  Region* r = MakeRegion(polys, {50, 50});
  struct Case {
    int x, y, want;
    const char* what;
  } cases[] = {
      {50, 50, 1, "the reference point"},
      {0, 0, 0, "a vertex"},
      {100, 100, 0, "another vertex"},
      {50, 0, -1, "on an edge between vertices"},
      {50, 80, -1, "inside the hole"},
      {10, 10, 1, "inside, segment away from vertices"},
      {150, 50, -1, "beyond the box"},
      {-1, 50, -1, "left of the box"},
      // The segment from (50, 50) to (150, 150) would pass through the vertex (100, 100); the
      // point lies outside the box anyway. Points whose segment passes through a vertex:
      {20, 20, 1, "diagonal toward the vertex (0, 0), inside"},
      {30, 80, 1, "beside the hole"},
      {50, 95, 1, "segment crosses the hole twice"},
  };
  for (const Case& c : cases) EXPECT_EQ(PointInRegion(c.x, c.y, r), c.want) << c.what;
  FreeRegion(r);

  // Segments through a vertex: a diamond touched at its top vertex, and crossed at a vertex.
  // Reference (50, 10) above the triangle's tip? Use a concave shape where the segment from the
  // reference runs through a vertex where the boundary only touches it.
  std::vector<std::vector<Pt>> notch = {{{0, 0}, {100, 0}, {100, 100}, {50, 50}, {0, 100}}};
  Region* n = MakeRegion(notch, {50, 20});
  EXPECT_EQ(PointInRegion(50, 40, n), 1);   // short of the notch vertex
  EXPECT_EQ(PointInRegion(50, 50, n), 0);   // the notch vertex itself
  EXPECT_EQ(PointInRegion(50, 70, n), -1);  // in the notch: crossed through the vertex once
  EXPECT_EQ(PointInRegion(25, 60, n), 1);   // inside the left lobe
  EXPECT_EQ(PointInRegion(10, 80, n), 1);
  FreeRegion(n);

  // Segment along an edge (collinear): rectangle with the reference on the line of its top edge.
  std::vector<std::vector<Pt>> ledge = {{{0, 0}, {40, 0}, {40, 10}, {80, 10}, {80, 50}, {0, 50}}};
  Region* l = MakeRegion(ledge, {20, 10});
  EXPECT_EQ(PointInRegion(60, 10, l), -1);  // on the edge (40,10)-(80,10): an edge point
  EXPECT_EQ(PointInRegion(70, 20, l), 1);
  EXPECT_EQ(PointInRegion(60, 5, l), -1);
  EXPECT_EQ(PointInRegion(90, 10, l), -1);
  FreeRegion(l);
}

TEST_F(RegionTest, TextForm) {
  Region* r = ParseRegionText("10 10 100 10 100 100,50 20");
  ASSERT_EQ(r->polygonCount, 1);
  EXPECT_EQ(r->refX, 50);
  EXPECT_EQ(r->refY, 20);
  ASSERT_EQ(r->data[0], 3);
  const int16_t want[] = {10, 10, 0, 100, 10, 0, 100, 100, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r->data[1 + i], want[i]);
  EXPECT_EQ(r->minX, 10);
  EXPECT_EQ(r->maxX, 100);
  EXPECT_EQ(r->minY, 10);
  EXPECT_EQ(r->maxY, 100);
  EXPECT_EQ(CountRegionPoints(r), 3);
  FreeRegion(r);
  // "%i": 0x and leading 0 (octal).
  Region* h = ParseRegionText("0x10 010  20 8 20 30 ,12 12");
  EXPECT_EQ(h->data[1], 16);
  EXPECT_EQ(h->data[2], 8);
  FreeRegion(h);
}

TEST_F(RegionTest, MalformedTextIsFatalWithItsMessage) {
  EXPECT_FATAL(ParseRegionText("10 10 100 10,50 20"), "Reading error - not a region");
  EXPECT_FATAL(ParseRegionText("10 10 100 10 100 100"), "Reading error - missing comma in region");
  EXPECT_FATAL(ParseRegionText("10 10 100 10 100,5 5"), "Odd count of numbers in region");
  EXPECT_FATAL(ParseRegionText(""), "Reading error - empty region");
  EXPECT_FATAL(ParseRegionText("10 10 abc"), "Reading error - not a region");
  EXPECT_FATAL(ParseRegionText("10 10 99999 10 100 100,5 5"), "Reading error - not a region");
}

TEST_F(RegionTest, RecordRoundTripAndDamagedRecords) {
  std::vector<std::vector<Pt>> polys = {{{0, 0}, {100, 0}, {100, 100}}, {{10, 5}, {20, 5}, {20, 8}, {10, 8}}};
  Region* r = MakeRegion(polys, {70, 20});
  uint8_t buf[512];
  size_t n = SerializeRegion(buf, sizeof buf, r, "walk");
  EXPECT_EQ(n, 38u + 2 * 2 + 7 * 6);
  EXPECT_EQ(buf[32], 70);
  EXPECT_EQ(buf[36], 2);
  char name[32];
  Region* back = ReadRegionFromRecord(buf, n, name);
  EXPECT_STREQ(name, "walk");
  ASSERT_EQ(back->polygonCount, 2);
  ASSERT_EQ(back->dataWords, r->dataWords);
  EXPECT_EQ(std::memcmp(back->data, r->data, sizeof(int16_t) * r->dataWords), 0);
  EXPECT_EQ(PointInRegion(50, 10, back), 1);

  // A count that promises more polygons than the record holds is cut to what fits.
  buf[36] = 5;
  ResetDiagnostics();
  Region* cut = ReadRegionFromRecord(buf, n, nullptr);
  EXPECT_EQ(cut->polygonCount, 2);
  EXPECT_EQ(GetErrorRingIndex(), 1);
  // A point count past the end of the data: that polygon and the ones after it are dropped.
  buf[36] = 2;
  buf[38] = 200;
  Region* bad = ReadRegionFromRecord(buf, n, nullptr);
  EXPECT_EQ(bad->polygonCount, 0);
  EXPECT_EQ(PointInRegion(50, 10, bad), -1);
  // Shorter than the head: no polygons, empty name.
  Region* shortRec = ReadRegionFromRecord(buf, 20, name);
  EXPECT_EQ(shortRec->polygonCount, 0);
  EXPECT_STREQ(name, "");
  for (Region* x : {r, back, cut, bad, shortRec}) FreeRegion(x);
}

TEST_F(RegionTest, TurnsAboutTheCentre) {
  std::vector<std::vector<Pt>> polys = {{{0, 0}, {10, 0}, {10, 4}, {0, 4}}};
  Region* r = MakeRegion(polys, {2, 1});
  // A quarter turn clockwise about (5, 2), same origin: (x, y) -> (5 - (y - 2), 2 + (x - 5)).
  TurnRegion(r, 0, 0, 0, 0, 5, 2, 1);
  EXPECT_EQ(r->data[1], 7);
  EXPECT_EQ(r->data[2], -3);
  EXPECT_EQ(r->data[4], 7);
  EXPECT_EQ(r->data[5], 7);
  EXPECT_EQ(r->refX, 6);
  EXPECT_EQ(r->refY, -1);
  TurnRegion(r, 0, 0, 0, 0, 5, 2, 3);  // and back
  EXPECT_EQ(r->data[1], 0);
  EXPECT_EQ(r->data[2], 0);
  EXPECT_EQ(r->refX, 2);
  FreeRegion(r);
}

}  // namespace

#include "data/database.h"

namespace {

TEST_F(RegionTest, RegionsFromTheDatabase) {
  TempFolder folder;
  const std::string path = folder / "regions.adb";
  DbFile* db = CreateDbFile(path.c_str(), 10, 10, 0);
  ASSERT_NE(db, nullptr);
  Region* r = ParseRegionText("0 0 100 0 100 100 0 100,50 50");
  ASSERT_EQ(PutRegionToDb(db, "door_hit", r), 1);
  char name[32];
  Region* back = ReadRegionFromDb(db, "DOOR_HIT", name);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(name, "door_hit");
  EXPECT_EQ(back->refX, 50);
  EXPECT_EQ(CountRegionPoints(back), 4);
  EXPECT_EQ(PointInRegion(10, 10, back), 1);
  EXPECT_EQ(ReadRegionFromDb(db, "missing", nullptr), nullptr);
  FreeRegion(r);
  FreeRegion(back);
  CloseDbFile(&db);
}

}  // namespace
