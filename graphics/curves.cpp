#include "graphics/curves.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t ToEntry(double v) {
  // Rounded half away from zero, then kept on the scale (a spline may overshoot it).
  double r = std::floor(v + 0.5);
  return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
}

void BuildGammaTable(Curve* curve) {
  const double g = curve->gamma;
  if (g == 0) {
    std::fill(curve->table, curve->table + CURVE_TABLE_SIZE, uint8_t{0});
    return;
  }
  const double e = 1.0 / std::fabs(g);
  for (int i = 0; i < CURVE_TABLE_SIZE; i++) {
    // A negative gamma reads the curve backwards: the table runs from 255 down.
    int at = g < 0 ? CURVE_TABLE_SIZE - 1 - i : i;
    curve->table[i] = ToEntry(255.0 * std::pow(at / 255.0, e));
  }
}

void OrderPoints(Curve* curve) {
  const int n = curve->count;
  for (int i = 0; i < n; i++) {
    curve->points[i].x = std::clamp(curve->points[i].x, 0, 255);
    curve->points[i].y = std::clamp(curve->points[i].y, 0, 255);
  }
  curve->points[0].x = 0;
  curve->points[n - 1].x = 255;
  for (int i = 1; i < n; i++)
    if (curve->points[i].x <= curve->points[i - 1].x)
      curve->points[i].x = std::min(curve->points[i - 1].x + 1, 255);
}

void BuildLineTable(Curve* curve) {
  const CurvePoint* p = curve->points;
  int k = 0;
  for (int i = 0; i < CURVE_TABLE_SIZE; i++) {
    while (k + 1 < curve->count - 1 && i >= p[k + 1].x) k++;
    const CurvePoint& a = p[k];
    const CurvePoint& b = p[k + 1];
    // Points pushed onto 255 by the ordering have no width: the later one holds.
    if (b.x <= a.x || i >= b.x) {
      curve->table[i] = ToEntry(i >= b.x ? b.y : a.y);
      continue;
    }
    curve->table[i] = ToEntry(a.y + double(b.y - a.y) * (i - a.x) / (b.x - a.x));
  }
}

// A natural cubic spline (second derivative 0 at both ends) through points of strictly
// increasing x; points of equal x (only at 255 after the ordering) are dropped first.
void BuildSplineTable(Curve* curve) {
  double x[CURVE_MAX_POINTS], y[CURVE_MAX_POINTS];
  int n = 0;
  for (int i = 0; i < curve->count; i++) {
    if (n > 0 && curve->points[i].x <= x[n - 1]) {
      y[n - 1] = curve->points[i].y;
      continue;
    }
    x[n] = curve->points[i].x;
    y[n] = curve->points[i].y;
    n++;
  }
  if (n < 3) {
    BuildLineTable(curve);
    return;
  }
  // The tridiagonal system for the second derivatives m[1..n-2], m[0] = m[n-1] = 0.
  double m[CURVE_MAX_POINTS] = {}, c[CURVE_MAX_POINTS] = {}, d[CURVE_MAX_POINTS] = {};
  for (int i = 1; i < n - 1; i++) {
    double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
    double a = h0, b = 2 * (h0 + h1), cc = h1;
    double r = 6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
    if (i > 1) {
      b -= a * c[i - 1];
      r -= a * d[i - 1];
    }
    c[i] = cc / b;
    d[i] = r / b;
  }
  for (int i = n - 2; i >= 1; i--) m[i] = d[i] - c[i] * m[i + 1];
  int k = 0;
  for (int i = 0; i < CURVE_TABLE_SIZE; i++) {
    while (k + 1 < n - 1 && i >= x[k + 1]) k++;
    double h = x[k + 1] - x[k];
    double t0 = x[k + 1] - i, t1 = i - x[k];
    double v = m[k] * t0 * t0 * t0 / (6 * h) + m[k + 1] * t1 * t1 * t1 / (6 * h) +
               (y[k] / h - m[k] * h / 6) * t0 + (y[k + 1] / h - m[k + 1] * h / 6) * t1;
    curve->table[i] = ToEntry(v);
  }
}

}  // namespace

void BuildCurveTable(Curve* curve) {
  if (curve->gammaFlag) {
    BuildGammaTable(curve);
    return;
  }
  curve->count = std::clamp(curve->count, 0, CURVE_MAX_POINTS);
  if (curve->count < 2) {
    for (int i = 0; i < CURVE_TABLE_SIZE; i++) curve->table[i] = static_cast<uint8_t>(i);
    return;
  }
  OrderPoints(curve);
  if (curve->spline)
    BuildSplineTable(curve);
  else
    BuildLineTable(curve);
}

void MakeLuminanceStretchCurve(Curve* curve, const uint8_t* palette) {
  int lo = 255, hi = 0;
  for (int i = 0; i < 256; i++) {
    const uint8_t* c = palette + 3 * i;
    int l = (11 * c[0] + 16 * c[1] + 5 * c[2]) >> 5;
    lo = std::min(lo, l);
    hi = std::max(hi, l);
  }
  *curve = Curve{};
  curve->count = 4;
  curve->points[0] = {0, 0};
  curve->points[1] = {lo, 0};
  curve->points[2] = {hi, 255};
  curve->points[3] = {255, 255};
  BuildCurveTable(curve);
}
