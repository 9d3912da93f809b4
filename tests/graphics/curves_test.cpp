#include "graphics/curves.h"

#include <gtest/gtest.h>

namespace {

Curve PointsCurve(std::initializer_list<CurvePoint> points, int spline) {
  Curve c;
  c.spline = spline;
  for (const CurvePoint& p : points) c.points[c.count++] = p;
  BuildCurveTable(&c);
  return c;
}

Curve GammaCurve(double gamma) {
  Curve c;
  c.gammaFlag = 1;
  c.gamma = gamma;
  BuildCurveTable(&c);
  return c;
}

// Expected entries worked out in python3, rounding half up (math.floor(v + 0.5)):
//  gamma:   255 * (i / 255) ** (1 / g), and for a negative g the same of 255 - i;
//  spline:  the closed form of the natural spline through three points, whose one interior
//           second derivative is m1 = 3 * ((y2 - y1) / h1 - (y1 - y0) / h0) / (h0 + h1).
TEST(CurvesTest, TablesByGammaLinesAndSpline) {
  struct Probe {
    int at, value;
  };
  struct Case {
    const char* name;
    Curve curve;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"gamma 2.2", GammaCurve(2.2), {{0, 0}, {1, 21}, {64, 136}, {128, 186}, {200, 228}, {255, 255}}},
      {"gamma -2 runs backwards", GammaCurve(-2.0), {{0, 255}, {1, 254}, {64, 221}, {128, 180}, {200, 118}, {255, 0}}},
      {"gamma 0", GammaCurve(0), {{0, 0}, {128, 0}, {255, 0}}},
      {"lines", PointsCurve({{0, 0}, {100, 200}, {255, 50}}, 0), {{0, 0}, {50, 100}, {100, 200}, {177, 125}, {255, 50}}},
      {"spline", PointsCurve({{0, 0}, {100, 200}, {255, 50}}, 1),
       {{0, 0}, {50, 122}, {100, 200}, {150, 203}, {200, 147}, {255, 50}}},
      {"one point is the identity", PointsCurve({{40, 90}}, 0), {{0, 0}, {40, 40}, {255, 255}}},
  };
  for (const Case& c : cases)
    for (const Probe& p : c.probes) EXPECT_EQ(c.curve.table[p.at], p.value) << c.name << " at " << p.at;
}

// Points are clamped, the ends pinned to 0 and 255, and equal x values pushed one past the
// one before: (0,0) (60,120) (60,200) becomes (0,0) (60,120) (255,200) with the last pinned;
// (-30,0) (50,300) (50,100) (400,255) becomes (0,0) (50,255) (51,100) (255,255).
TEST(CurvesTest, PointsAreOrderedBeforeTheTableIsFilled) {
  Curve a = PointsCurve({{0, 0}, {60, 120}, {60, 200}}, 0);
  EXPECT_EQ(a.points[2].x, 255);
  EXPECT_EQ(a.table[60], 120);
  EXPECT_EQ(a.table[255], 200);
  Curve b = PointsCurve({{-30, 0}, {50, 300}, {50, 100}, {400, 255}}, 0);
  EXPECT_EQ(b.points[0].x, 0);
  EXPECT_EQ(b.points[1].y, 255);
  EXPECT_EQ(b.points[2].x, 51);
  EXPECT_EQ(b.points[3].x, 255);
  EXPECT_EQ(b.table[50], 255);
  EXPECT_EQ(b.table[51], 100);
  // Every point pushed onto 255: no division by a zero width, the last point holds there.
  Curve c = PointsCurve({{0, 0}, {255, 10}, {255, 20}, {255, 30}}, 1);
  EXPECT_EQ(c.table[255], 30);
  EXPECT_EQ(c.table[0], 0);
}

// A palette whose luminances run from 40 to 200: (11*40+16*40+5*40)>>5 = 40 for grey 40 and
// 200 for grey 200; the stretch maps 40 to 0, 200 to 255 and 120 to 127.5 -> 128.
TEST(CurvesTest, LuminanceStretchCoversTheFullScale) {
  uint8_t palette[768];
  for (int i = 0; i < 256; i++) {
    int grey = 40 + (i * 160) / 255;
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(grey);
  }
  Curve c;
  MakeLuminanceStretchCurve(&c, palette);
  EXPECT_EQ(c.count, 4);
  EXPECT_EQ(c.table[0], 0);
  EXPECT_EQ(c.table[40], 0);
  EXPECT_EQ(c.table[120], 128);
  EXPECT_EQ(c.table[200], 255);
  EXPECT_EQ(c.table[255], 255);
}

}  // namespace
