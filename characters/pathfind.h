// Path finding inside walk regions: the straight line from start to target with detours round
// the crossed polygons, string pulling, the near-point fallback, and the 8-neighbour line
// stepper that one-animation characters walk with.
#pragma once
#include <cstdint>

#include "characters/character.h"
#include "scenes/region.h"

constexpr int NEAR_RING_RADIUS = 5;
constexpr int WALK_INTO_TESTS = 200;
constexpr int NEAR_LAST_LEG_SQUARED = 169;  // a last leg under 13 pixels is dropped

// The table of the last plan.
const CrossingTable& GetCrossingTable();

// Steps 0..7 clockwise from up.
extern const int kStepDx[8];
extern const int kStepDy[8];

inline bool IsInside(int x, int y, const Region* region) { return PointInRegion(x, y, region) > 0; }

// 1 when the point was added, 0 when the way is full.
int AddWayPoint(int x, int y, Way* way);
void FindWay(Way* way, int startX, int startY, int targetX, int targetY, const Region* region);
void OptimiseWay(Way* way, const Region* region);
double MeasureWay(const Way* way, const WayPoint* from, const WayPoint* to);
// Mode 3 fills the crossing table; mode 0 returns 1 at the first crossing.
int FindCrossings(int px, int py, int qx, int qy, const Region* region, int mode);
int SegmentCrossesRegion(int ax, int ay, int bx, int by, const Region* region);
Crossing* InsertCrossing(int x, int y, int64_t distance, int polygon, int edgeStart);
void MoveCornersInside(Way* way, const Region* region);
int PointOnSegment(int x, int y, double ax, double ay, double vx, double vy);
int WalkStraightInRegion(int ax, int ay, int bx, int by, int targetX, int targetY, const Region* region);
int CheckCornerCrossing(int* outX, int* outY, int px, int py, int qx, int qy, int ax, int ay, int bx, int by, int cx,
                        int cy, const Region* region);
int ProbeCornerDirection(int x, int y, int dx, int dy, int ex, int ey, int evx, int evy, int targetX, int targetY,
                         const Region* region);
int FindNearestEdgePoint(int* x, int* y, const Region* region, int* onVertex);
int SearchRings(int* x, int* y, const Region* region, int radius);
int WalkInto(int* x, int* y, int dx, int dy, const Region* region);
void InitLineStepper(int dx, int dy, LineStepper* stepper);
void StepLine(int* x, int* y, LineStepper* stepper);
// The near-point fallback for a target without a way: plans to the nearest reachable point;
// 1 with the way and the new target, 0 (logged, naming the character and screen) on failure.
int FindNearPointWay(Way* way, int startX, int startY, int* targetX, int* targetY, const Region* region,
                     const char* characterName, const char* screenName);
// The way's legs as 1-bit lines into the BWWorkArea (view coordinates: the scroll is taken off).
void DrawWay(const Way* way, int scrollX, int scrollY);
