// Regions: areas of the scene made of closed polygons, with the engine's one inside test.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int REGION_NAME_SIZE = 32;
constexpr int REGION_RECORD_HEAD = 38;  // name 32, reference x, y, polygon count

// Polygon data: for each polygon an i16 point count n, then n points of x, y, z (i16 each).
struct Region {
  int16_t refX, refY;
  int16_t polygonCount;
  int16_t* data;       // owned, or nullptr
  int32_t dataWords;   // 16-bit words held in data; every walk stays inside them
  int16_t minX, maxX;  // bounding box, inclusive
  int16_t minY, maxY;
};

// 1 inside, 0 exactly on a vertex the test reaches, -1 outside.
int PointInRegion(int x, int y, const Region* region);
// Whole part of value + 0.5, cut toward zero.
int RoundToInt(double value);

Region* NewRegion(int polygonCount, int pointCount);
Region* CopyRegion(const Region* region);
void FreeRegion(Region* region);
void ComputeRegionBounds(Region* region);
int CountRegionPoints(const Region* region);

// A region from the bytes of a region record (the game database's item of that name);
// the name out (32 bytes) receives the record's name. Polygon counts that do not fit the
// record are reported and cut to what it holds.
Region* ReadRegionFromRecord(const uint8_t* bytes, size_t size, char* nameOut);
struct DbFile;
// The region of that name in a database, or nullptr when there is no such item.
Region* ReadRegionFromDb(DbFile* db, const char* name, char* nameOut);
// Stores a region as a new or replaced item; 1 on success.
int PutRegionToDb(DbFile* db, const char* name, const Region* region);
// Writes the record form; returns its size, or 0 when it does not fit the buffer.
size_t SerializeRegion(uint8_t* buffer, size_t bufferSize, const Region* region, const char* name);

// "x y x y x y ...,rx ry": one polygon and its reference point. Malformed text is fatal.
Region* ParseRegionText(const char* text);
// Reads "%i %i" from text; returns the position after the pair, or nullptr when no pair.
const char* ReadCoordPair(const char* text, int* x, int* y);

// Turns every point and the reference point by mode quarter turns clockwise about the centre.
void TurnRegion(Region* region, int oldOriginX, int oldOriginY, int newOriginX, int newOriginY,
                int centreX, int centreY, int mode);
