// Tone curves: a lookup table of 256 entries made from up to 16 points, by straight lines, a
// natural cubic spline or a gamma curve, and the curve that stretches a palette's luminance
// range to the full scale. Nothing in the engine applies them yet; tools and scripts may.
#pragma once
#include <cstdint>

constexpr int CURVE_MAX_POINTS = 16;
constexpr int CURVE_TABLE_SIZE = 256;

struct CurvePoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct Curve {
  int32_t spline = 0;     // 1: a natural cubic spline through the points, 0: straight lines
  int32_t gammaFlag = 0;  // 1: the table is the gamma curve of `gamma`; the points are not used
  double gamma = 1.0;
  int32_t count = 0;  // points in use, at most CURVE_MAX_POINTS
  CurvePoint points[CURVE_MAX_POINTS];
  uint8_t table[CURVE_TABLE_SIZE] = {};
};

// Puts the points in order for a table (each clamped to 0..255, the first x pinned to 0 and
// the last to 255, every x above the one before it) and fills `table`. Fewer than two points
// give the identity table.
void BuildCurveTable(Curve* curve);
// A four-point straight-line curve that maps the darkest luminance of the 768-byte palette to 0
// and the brightest to 255 (luminance (11 R + 16 G + 5 B) >> 5), with its table built.
void MakeLuminanceStretchCurve(Curve* curve, const uint8_t* palette);
