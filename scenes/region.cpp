/*
 * Decides whether a point lies in an area made of polygons, and builds, reads, writes, copies and
 * turns such areas. The inside test draws a segment from the tested point to the reference point
 * and counts the edges it meets: an even number in each polygon puts both points on the same side.
 * The reference may lie outside a polygon, and the region is then what surrounds it. Code that
 * changes points or reference must call ComputeRegionBounds afterwards, because the inside test
 * rejects by the bounding box before it looks at edges.
 */
#include "scenes/region.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics.h"
#include "data/database.h"

namespace {

// Result of meeting an edge with the segment from the reference point to the tested point.
// The position along the edge is the exact fraction num / den (den > 0), so "at the start",
// "at the end" and "before the end" are decided without rounding.
struct Meet {
  int kind;  // 1: they meet at num / den; -1: they do not; -2: parallel on one line
  int64_t num, den;
};

// Zero when the two vectors are parallel. Differences of 16-bit coordinates reach 65535, and
// products of those pass the 32-bit range, hence 64 bits.
inline int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax * by - ay * bx; }

// E the edge vector, D = R - T, P the edge start, Q = R.
Meet MeetSegments(int64_t ex, int64_t ey, int64_t dx, int64_t dy, int64_t px, int64_t py, int64_t qx,
                  int64_t qy) {
  int64_t ddx = qx - px, ddy = qy - py;
  // Solves P + u E = Q - r D: u = un / den runs along the edge, r = rn / den from the reference
  // point to the tested point. For the edge (10,0) to (10,10), reference (5,5) and point (12,5),
  // den is -70, rn -50 and un -35.
  int64_t den = Cross(dx, dy, ex, ey);  // D x E
  if (den == 0) {
    // The edge is on the segment's line when the way from P to R is parallel to D as well. This
    // does not tell whether edge and segment overlap.
    if (ddy * dx == ddx * dy) return {-2, 0, 1};
    return {-1, 0, 1};
  }
  int64_t rn = Cross(ddx, ddy, ex, ey);  // d x E
  int64_t un = Cross(dx, dy, ddx, ddy);  // D x d
  // A positive den lets the numerators be compared with 0 and den directly. The example becomes
  // 70, 50 and 35: halfway along the edge, at (10,5).
  if (den < 0) {
    den = -den;
    rn = -rn;
    un = -un;
  }
  // The ends count as meeting, so a corner on the segment is met by both of its edges.
  // PointInRegion corrects for that double count.
  if (rn < 0 || rn > den || un < 0 || un > den) return {-1, 0, 1};
  return {1, un, den};
}

inline bool AtStart(const Meet& m) { return m.kind == 1 && m.num == 0; }
inline bool AtEnd(const Meet& m) { return m.kind == 1 && m.num == m.den; }
inline bool BeforeEnd(const Meet& m) { return m.kind == 1 && m.num < m.den; }

// Which side of the line through R and T a point lies on (exact form of y >= m x + c).
struct SideTest {
  int64_t rx, ry, dx, dy;
  // Multiplying by dx instead of dividing by it keeps the test exact, but a negative dx reverses
  // the comparison. A vertical line has no slope, so there high means at or to the right of it.
  bool High(int64_t px, int64_t py) const {
    if (dx == 0) return px >= rx;
    int64_t lhs = (py - ry) * dx, rhs = dy * (px - rx);
    return dx > 0 ? lhs >= rhs : lhs <= rhs;
  }
};

// Walks the polygons of a region without leaving its data: calls f(points, n) per polygon.
template <typename F>
void ForEachPolygon(const Region* region, F f) {
  if (!region || !region->data) return;
  int32_t pos = 0;
  for (int p = 0; p < region->polygonCount; ++p) {
    if (pos >= region->dataWords) return;
    int n = region->data[pos++];
    // A count that is negative or larger than the remaining words ends the walk, because the start
    // of the next polygon can no longer be found.
    if (n < 0 || static_cast<int64_t>(n) * 3 > region->dataWords - pos) return;
    f(region->data + pos, n);
    pos += n * 3;
  }
}

// Checks that the polygon counts fit the data; cuts the count to the polygons that fit.
void CheckPolygonData(Region* region, const char* what) {
  int32_t pos = 0;
  int fit = 0;
  for (; fit < region->polygonCount; ++fit) {
    if (!region->data || pos >= region->dataWords) break;
    int n = region->data[pos];
    // Here pos is still on the count word, hence the extra 1. With 10 words and a first count of
    // 3, one polygon uses 1 + 9 words and a second cannot fit.
    if (n < 0 || static_cast<int64_t>(n) * 3 > region->dataWords - pos - 1) break;
    pos += 1 + n * 3;
  }
  if (fit < region->polygonCount) {
    ReportError("Region %s: %d polygons promised, %d fit its record.\n", what, region->polygonCount, fit);
    region->polygonCount = static_cast<int16_t>(fit);
  }
}

}  // namespace

// Negative values do not go to the nearest number: 1.7 gives 2, but -1.7 gives -1.
int RoundToInt(double value) { return static_cast<int>(value + 0.5); }

int PointInRegion(int x, int y, const Region* region) {
  if (!region) return -1;
  const int64_t rx = region->refX, ry = region->refY;
  // This has to come before the box test, since the reference is inside by definition even when it
  // lies outside the box. It also keeps a segment of zero length, which has no direction, from the
  // tests below.
  if (x == rx && y == ry) return 1;
  if (x < region->minX || x > region->maxX || y < region->minY || y > region->maxY) return -1;
  if (region->polygonCount <= 0 || !region->data) return -1;
  const int64_t dx = rx - x, dy = ry - y;
  const SideTest side{rx, ry, dx, dy};
  int result = 1;
  ForEachPolygon(region, [&](const int16_t* pts, int n) {
    // The walk cannot be stopped from in here, so once a polygon has settled the result the
    // remaining ones are passed over.
    if (result != 1 || n < 1) return;
    int crossings = 0, high = 0, low = 0;
    auto count = [&](int64_t px, int64_t py) { (side.High(px, py) ? high : low)++; };
    const int16_t* last = pts + (n - 1) * 3;
    // Starts with the closing edge, from the last point to the first, so that a corner at point 0
    // is handled like the others.
    Meet prev = MeetSegments(pts[0] - last[0], pts[1] - last[1], dx, dy, last[0], last[1], rx, ry);
    int64_t sx = 0, sy = 0;
    if (prev.kind == 1) {
      sx = last[0];
      sy = last[1];
    }
    for (int i = 0; i < n; ++i) {
      const int16_t* v = pts + i * 3;
      const int16_t* w = pts + ((i + 1) % n) * 3;
      if (v[0] == x && v[1] == y) {
        result = 0;
        return;
      }
      Meet h = MeetSegments(w[0] - v[0], w[1] - v[1], dx, dy, v[0], v[1], rx, ry);
      if (h.kind != 1) {
        if (h.kind == -2 && BeforeEnd(prev)) count(sx, sy);
        prev = h;
        continue;
      }
      ++crossings;
      // This edge leaves a corner on the line, or a stretch of edges along it. The side of its far
      // end is noted, to be compared with the side from which the line was reached.
      if (prev.kind == -2 || AtStart(h) || AtEnd(prev)) {
        count(w[0], w[1]);
      } else if (AtEnd(h)) {
        // This edge arrives at the line with its end, so its start tells the side it comes from.
        count(v[0], v[1]);
      }
      sx = v[0];
      sy = v[1];
      prev = h;
    }
    // A corner on the segment gave two crossings. If its neighbours lie on opposite sides, high
    // and low are 1 each and 2 - 1 leaves one real crossing; if both lie on one side, the smaller
    // count is 0 and the 2 stays even, as the outline only touches the line.
    crossings -= high < low ? high : low;
    if (crossings & 1) result = -1;
  });
  return result;
}

// Reserves one count word per polygon and three words per point, all zero. The caller must still
// fill in the point counts, polygonCount and the reference, then compute the bounds; until then
// the box is 0 to 32767. Without points there is no data block.
Region* NewRegion(int polygonCount, int pointCount) {
  Region* r = static_cast<Region*>(std::calloc(1, sizeof(Region)));
  if (!r) Fatal("Out of memory creating region.\n");
  if (pointCount >= 1) {
    if (polygonCount < 0) polygonCount = 0;
    int64_t words = static_cast<int64_t>(polygonCount) + static_cast<int64_t>(pointCount) * 3;
    r->data = static_cast<int16_t*>(std::calloc(static_cast<size_t>(words), sizeof(int16_t)));
    if (!r->data) Fatal("Out of memory creating region.\n");
    r->dataWords = static_cast<int32_t>(words);
  }
  r->minX = r->minY = 0;
  r->maxX = r->maxY = 32767;
  return r;
}

Region* CopyRegion(const Region* region) {
  if (!region) return nullptr;
  Region* r = static_cast<Region*>(std::calloc(1, sizeof(Region)));
  if (!r) Fatal("Out of memory creating region.\n");
  *r = *region;
  // The struct copy also copied the pointer. Each region frees its own data, so the copy must get
  // its own block.
  r->data = nullptr;
  if (region->data && region->dataWords > 0) {
    r->data = static_cast<int16_t*>(std::malloc(static_cast<size_t>(region->dataWords) * sizeof(int16_t)));
    if (!r->data) Fatal("Out of memory creating region.\n");
    std::memcpy(r->data, region->data, static_cast<size_t>(region->dataWords) * sizeof(int16_t));
  } else {
    r->dataWords = 0;
  }
  return r;
}

void FreeRegion(Region* region) {
  if (!region) {
    Log(LOG_ERROR, "Attempt to free NULL region.\n");
    return;
  }
  std::free(region->data);
  std::free(region);
}

void ComputeRegionBounds(Region* region) {
  if (!region) return;
  // The box is reset first because PointInRegion, called next, would otherwise reject by the old
  // one.
  region->minX = region->minY = 0;
  region->maxX = region->maxY = 32767;
  // If this far point is inside, the region extends outward around its polygons, and a box around
  // their points would cut off valid area.
  if (PointInRegion(32757, 32757, region) == 1) return;
  bool any = false;
  int16_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  ForEachPolygon(region, [&](const int16_t* pts, int n) {
    for (int i = 0; i < n; ++i) {
      int16_t px = pts[i * 3], py = pts[i * 3 + 1];
      if (!any) {
        minX = maxX = px;
        minY = maxY = py;
        any = true;
      }
      if (px < minX) minX = px;
      if (px > maxX) maxX = px;
      if (py < minY) minY = py;
      if (py > maxY) maxY = py;
    }
  });
  if (!any) return;
  region->minX = minX;
  region->maxX = maxX;
  region->minY = minY;
  region->maxY = maxY;
}

int CountRegionPoints(const Region* region) {
  int total = 0;
  ForEachPolygon(region, [&](const int16_t*, int n) { total += n; });
  return total;
}

Region* ReadRegionFromRecord(const uint8_t* bytes, size_t size, char* nameOut) {
  if (!bytes) return nullptr;
  auto rd16 = [&](size_t at) { return static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8)); };
  Region* r = static_cast<Region*>(std::calloc(1, sizeof(Region)));
  if (!r) Fatal("Out of memory reading region %s from DB.\n", "");
  // A record shorter than the head gives an empty region, not nullptr. The caller owns the result
  // in either case.
  if (size < REGION_RECORD_HEAD) {
    if (nameOut) nameOut[0] = 0;
    return r;
  }
  char name[REGION_NAME_SIZE];
  std::memcpy(name, bytes, REGION_NAME_SIZE - 1);
  name[REGION_NAME_SIZE - 1] = 0;
  if (nameOut) std::memcpy(nameOut, name, REGION_NAME_SIZE);
  r->refX = rd16(32);
  r->refY = rd16(34);
  r->polygonCount = rd16(36);
  if (r->polygonCount < 0) r->polygonCount = 0;
  size_t dataBytes = size - REGION_RECORD_HEAD;
  size_t words = dataBytes / 2;
  if (words > 0x7FFFFFFF) words = 0x7FFFFFFF;
  if (dataBytes >= 1) {
    // An odd last byte holds no whole number and is left out.
    r->data = static_cast<int16_t*>(std::calloc(words ? words : 1, sizeof(int16_t)));
    if (!r->data) Fatal("Out of memory reading %s region from DB.\n", name);
    for (size_t i = 0; i < words; ++i) r->data[i] = rd16(REGION_RECORD_HEAD + i * 2);
    r->dataWords = static_cast<int32_t>(words);
    // The count must be cut to the data before the bounds are computed from it.
    CheckPolygonData(r, name);
    ComputeRegionBounds(r);
  } else {
    r->polygonCount = 0;
  }
  return r;
}

size_t SerializeRegion(uint8_t* buffer, size_t bufferSize, const Region* region, const char* name) {
  if (!buffer || !region) return 0;
  // Only the polygons that fit the data are written.
  std::vector<int16_t> words;
  int polygons = 0;
  ForEachPolygon(region, [&](const int16_t* pts, int n) {
    words.push_back(static_cast<int16_t>(n));
    words.insert(words.end(), pts, pts + n * 3);
    ++polygons;
  });
  size_t size = REGION_RECORD_HEAD + words.size() * 2;
  // The size is checked before the first write, so a buffer that is too small stays untouched.
  if (size > bufferSize) return 0;
  std::memset(buffer, 0, REGION_NAME_SIZE);
  if (name) {
    size_t len = std::strlen(name);
    if (len > REGION_NAME_SIZE - 1) len = REGION_NAME_SIZE - 1;
    std::memcpy(buffer, name, len);
  }
  auto wr16 = [&](size_t at, int16_t v) {
    buffer[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
    buffer[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  };
  wr16(32, region->refX);
  wr16(34, region->refY);
  // Stores the number of polygons actually written, which can be lower than polygonCount. The
  // bounds are not stored; reading computes them again.
  wr16(36, static_cast<int16_t>(polygons));
  for (size_t i = 0; i < words.size(); ++i) wr16(REGION_RECORD_HEAD + i * 2, words[i]);
  return size;
}

namespace {

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  return p;
}

// One "%i" number; nullptr when none starts here (after blanks).
const char* ReadNumber(const char* p, long* out) {
  p = SkipBlanks(p);
  if (!(*p == '-' || *p == '+' || std::isdigit(static_cast<unsigned char>(*p)))) return nullptr;
  char* end = nullptr;
  errno = 0;
  // Base 0 accepts prefixes: 0x10 is 16 and 010 is 8. errno is cleared before the call because
  // strtol sets it on overflow but does not reset it.
  long v = std::strtol(p, &end, 0);
  if (end == p) return nullptr;
  if (errno == ERANGE || v < -32768 || v > 32767) Fatal("Reading error - not a region\n");
  *out = v;
  return end;
}

}  // namespace

const char* ReadCoordPair(const char* text, int* x, int* y) {
  long a = 0, b = 0;
  const char* p = ReadNumber(text, &a);
  if (!p) return nullptr;
  const char* q = ReadNumber(p, &b);
  // A missing first number just means that no pair starts here, but half a pair is an error.
  if (!q) Fatal("Odd count of numbers in region.\n");
  *x = static_cast<int>(a);
  *y = static_cast<int>(b);
  return q;
}

Region* ParseRegionText(const char* text) {
  if (!text || !*text) Fatal("Reading error - empty region\n");
  std::vector<int16_t> points;
  const char* p = text;
  for (;;) {
    const char* s = SkipBlanks(p);
    if (*s == ',' || *s == 0) {
      p = s;
      break;
    }
    int x = 0, y = 0;
    const char* q = ReadCoordPair(s, &x, &y);
    if (!q) Fatal("Reading error - not a region\n");
    points.push_back(static_cast<int16_t>(x));
    points.push_back(static_cast<int16_t>(y));
    points.push_back(0);
    p = q;
    if (*p == ',' || *p == 0) break;
  }
  int n = static_cast<int>(points.size() / 3);
  // The upper limit comes from the 16-bit point count stored before the points.
  if (n < 3 || n > 32767) Fatal("Reading error - not a region\n");
  p = SkipBlanks(p);
  if (*p != ',') Fatal("Reading error - missing comma in region \n");
  int rx = 0, ry = 0;
  if (!ReadCoordPair(p + 1, &rx, &ry)) Fatal("Reading error - not a region\n");
  // For "0 0 10 0 10 10 0 10,5 5" n is 4, so the data has 1 + 12 words: the count, then x, y and a
  // zero z per point.
  Region* r = NewRegion(1, n);
  r->data[0] = static_cast<int16_t>(n);
  std::memcpy(r->data + 1, points.data(), points.size() * sizeof(int16_t));
  r->polygonCount = 1;
  r->refX = static_cast<int16_t>(rx);
  r->refY = static_cast<int16_t>(ry);
  ComputeRegionBounds(r);
  return r;
}

void TurnRegion(Region* region, int oldOriginX, int oldOriginY, int newOriginX, int newOriginY,
                int centreX, int centreY, int mode) {
  if (!region || mode <= 0 || mode > 3) return;
  auto turn = [&](int16_t* px, int16_t* py) {
    // Points are stored relative to an origin: the old one is added before turning and the new one
    // subtracted after. With y pointing down, centre (10,10) and both origins 0, (13,10) goes to
    // (10,13) in mode 1, (7,10) in mode 2 and (10,7) in mode 3.
    int64_t x = *px + oldOriginX, y = *py + oldOriginY, nx = x, ny = y;
    if (mode == 1) {
      nx = centreX - (y - centreY);
      ny = centreY + (x - centreX);
    } else if (mode == 2) {
      nx = 2 * centreX - x;
      ny = 2 * centreY - y;
    } else {
      nx = centreX + (y - centreY);
      ny = centreY - (x - centreX);
    }
    *px = static_cast<int16_t>(nx - newOriginX);
    *py = static_cast<int16_t>(ny - newOriginY);
  };
  ForEachPolygon(region, [&](const int16_t* pts, int n) {
    int16_t* q = const_cast<int16_t*>(pts);
    for (int i = 0; i < n; ++i) turn(q + i * 3, q + i * 3 + 1);
  });
  // The reference has to turn with the points, or it could end up on the other side of an edge and
  // swap inside and outside.
  turn(&region->refX, &region->refY);
  ComputeRegionBounds(region);
}

Region* ReadRegionFromDb(DbFile* db, const char* name, char* nameOut) {
  if (!db || !name) return nullptr;
  int found = 0;
  int row = FindDbItem(db, name, &found);
  if (!found || row < 0) return nullptr;
  uint32_t size = db->index[row].size;
  // An empty item still gets one byte, so that data() is not null and the result is an empty
  // region.
  std::vector<uint8_t> bytes(size ? size : 1);
  if (size && ReadDbItem(db, name, bytes.data(), size) < 0) {
    ReportError("Cannot read region %s from DB.\n", name);
    return nullptr;
  }
  return ReadRegionFromRecord(bytes.data(), size, nameOut);
}

int PutRegionToDb(DbFile* db, const char* name, const Region* region) {
  if (!db || !region) return 0;
  // dataWords is an upper limit for what the walk can write, so the record fits this buffer.
  std::vector<uint8_t> buf(REGION_RECORD_HEAD + static_cast<size_t>(region->dataWords > 0 ? region->dataWords : 0) * 2);
  size_t n = SerializeRegion(buf.data(), buf.size(), region, name);
  if (n == 0) return 0;
  return PutDbItem(db, name, buf.data(), static_cast<uint32_t>(n)) >= 0;
}
