// Walking, perspective and directions.
#include "characters/walking.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "builtins/sysvars.h"
#include "characters/display.h"
#include "characters/pathfind.h"
#include "core/options.h"

namespace {

// Slightly below the true pi, matching the 6.28318 that DirectionFromVector adds, so that the
// sector bounds and the wrapped angle share one circle.
constexpr double P = WALK_PI;
constexpr double MAX_SCALED_DISTANCE = 65536.0;  // pixels: more than any 16-bit world coordinate

// Upper bounds (in units of pi) of the sectors of 16 directions after right's, in order.
struct Sector {
  double bound;
  int direction;
};
const Sector kSectors16[] = {{1.0 / 6, 5},     {29.0 / 96, 6},  {7.0 / 16, 7},  {9.0 / 16, 8},   {67.0 / 96, 9},
                             {5.0 / 6, 10},    {31.0 / 32, 11}, {33.0 / 32, 12}, {7.0 / 6, 13},   {125.0 / 96, 14},
                             {23.0 / 16, 15},  {25.0 / 16, 0},  {163.0 / 96, 1}, {11.0 / 6, 2}};
// Eight-direction characters use the even numbers of the same circle of 16, so range tests such as
// those in ScaleForStep serve both kinds.
const Sector kSectors8[] = {{3.0 / 8, 6},  {5.0 / 8, 8},  {7.0 / 8, 10},
                            {9.0 / 8, 12}, {11.0 / 8, 14}, {13.0 / 8, 0}};

bool FootInside(Character* c) {
  return c->screen && c->screen->walkRegion && IsInside(c->footX, c->footY, c->screen->walkRegion);
}

// Truncates toward zero, so the 0.1 that ScaleValue returns for a zero offset becomes 0 whole
// pixels.
int Scaled(int v, int scale) { return static_cast<int>(ScaleValue(v, scale)); }

void EndOffset(Character* c, int animation, int* x, int* y) { GetAnimEndOffset(x, y, c, c->direction, animation, -1); }

int Sign(int v) { return v < 0 ? -1 : 1; }

}  // namespace

// In these states WalkFrameOneAnim returns 0 after each frame it moves, while the five-animation
// walk stops only at the end of an animation, and only with the foot inside the walk region.
bool IsQueuedState(int s) { return s == MS_TOMOVE || s == MS_TOLEAVE || s == MS_TOSHORTLEAVE || s == MS_TOSTOP; }

// Finds the first sector whose upper bound holds the angle; positive dy turns from right (4)
// toward 8. For dx 0, dy 10 the angle is 0.5 pi, below 9/16 and 5/8, so both tables give 8. A zero
// vector gives 4.
int DirectionFromVector(Character* c, int dx, int dy) {
  double a = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
  // Stored before the wrap to 0..2 pi; WalkFrameOneAnim takes its cosine and sine, for which the
  // wrap makes no difference.
  c->angle = a;
  if (a < 0) a += 6.28318;
  if (c->directions == 16) {
    // The sector of right straddles angle zero, so it needs a test of both ends before the
    // ascending table is searched.
    if (a >= 63 * P / 32 || a <= P / 32) return 4;
    for (const Sector& s : kSectors16)
      if (a <= s.bound * P) return s.direction;
    return 3;
  }
  if (a >= 15 * P / 8 || a <= P / 8) return 4;
  for (const Sector& s : kSectors8)
    if (a <= s.bound * P) return s.direction;
  return 2;
}

void SetDirectionFromVector(Character* c, int dx, int dy) { c->direction = static_cast<int8_t>(DirectionFromVector(c, dx, dy)); }

// Interpolates linearly by distance from the bottom of the world: with near 100, far 500 and a
// distance of 300, the result is (500 - 300) / 400, half of SCALE_NATURAL. Without a screen the
// scale is natural.
int ScaleAtY(Character* c, int y) {
  const Screen* s = c->screen ? c->screen : CurrentScreen();
  if (!s) return SCALE_NATURAL;
  const int64_t d = int64_t{s->worldHeight} - y;
  const int64_t nearD = s->perspectiveNear, farD = s->perspectiveFar;
  // With scale_char nonzero, this limit is skipped and a character nearer than the near line grows
  // beyond its natural size.
  if (d <= nearD && SysVar.scale_char == 0) return SCALE_NATURAL;
  if (d >= farD) return 0;
  if (farD == nearD) return c->sceneItem ? c->sceneItem->scale : SCALE_NATURAL;  // keeps the scale it has
  // Distances nearly equal make the scale absurd: it stays a scale (never negative, never
  // wrapped), however large.
  const int64_t scale = (farD - d) * SCALE_NATURAL / (farD - nearD);
  return static_cast<int>(scale < 0 ? 0 : scale > INT32_MAX ? INT32_MAX : scale);
}

// Uses the scale at y, but not past the target line: upward directions take the larger of y and
// ty, downward ones the smaller. A trial step that overshoots is thus scaled as if at the target.
// Directions 4 and 12 use the current foot line.
int ScaleForStep(Character* c, int y, int ty) {
  const int d = c->direction;
  int use = c->footY;
  if ((d >= 0 && d <= 3) || (d >= 13 && d <= 15)) use = y > ty ? y : ty;
  else if (d >= 5 && d <= 11) use = y < ty ? y : ty;
  return ScaleAtY(c, use);
}

double ScaleValue(double v, int scale) {
  double r = scale * v / 10000.0;
  // Keeps a tiny or zero step at 0.1, so that a one-animation walk still advances once its carry
  // has built up to a pixel.
  if (std::fabs(r) < 0.1) r = r < 0 ? -0.1 : 0.1;
  // A scaled step or offset never exceeds what 16-bit world coordinates can hold (an absurd
  // scale would make the step's sums and its conversions to whole pixels overflow).
  if (std::fabs(r) > MAX_SCALED_DISTANCE) r = r < 0 ? -MAX_SCALED_DISTANCE : MAX_SCALED_DISTANCE;
  return r;
}

int StepFrames(Character* c, int animation) {
  const AnimSet* s = GetSet(c, SetSlot(c, c->direction, animation));
  return s && s->frames ? s->frameCount : 0;
}

// An empty set yields a zero offset, so callers can add the result without testing. Mode 0 reads
// stepScales[0], which must be set beforehand.
void GetAnimEndOffset(int* dx, int* dy, Character* c, int direction, int animation, int mode) {
  *dx = *dy = 0;
  const AnimSet* s = GetSet(c, direction * 5 + animation);
  if (!s || !s->frames || s->frameCount < 1) return;
  int x = s->frames[s->frameCount - 1].anchorDx, y = s->frames[s->frameCount - 1].anchorDy;
  if (mode == 0) {
    x = Scaled(x, c->stepScales[0]);
    y = Scaled(y, c->stepScales[0]);
  } else if (mode >= 1) {
    x = std::abs(x);
    y = std::abs(y);
  }
  *dx = x;
  *dy = y;
}

// Indexes the sets by direction alone, which fits characters with one animation per direction; the
// speed is scaled by the scene item, not by the perspective at the foot.
void UpdateStepLength(Character* c) {
  const AnimSet* s = GetSet(c, c->direction);
  const int scale = c->sceneItem ? c->sceneItem->scale : SCALE_NATURAL;
  c->pixelsPerFrame = ScaleValue(s ? s->speed : 0, scale);
}

// Comes before PlanSegmentOneAnim, which needs the angle and framesPerCycle set here. The speed
// stored is unscaled until UpdateStepLength replaces it.
void SetSegmentDirection(Character* c, int dx, int dy) {
  SetDirectionFromVector(c, dx, dy);
  const AnimSet* s = GetSet(c, c->direction * c->animsPerDirection);
  c->pixelsPerFrame = s ? s->speed : 0;
  c->framesPerCycle = s ? s->frameCount : 0;
}

void PlanSegmentOneAnim(Character* c, int dx, int dy) {
  UpdateStepLength(c);
  if (c->pixelsPerFrame < LINE_STEPPER_THRESHOLD) {
    c->planMode = 1;
    InitLineStepper(dx, dy, &c->stepper);
    // The longer axis, because the line stepper's steps are counted in walked and not measured as
    // Euclidean distance.
    c->segmentLength = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
    c->remainder = 0;
  } else {
    c->planMode = 0;
    const int D = static_cast<int>(std::sqrt(static_cast<double>(int64_t{dx} * dx + int64_t{dy} * dy)));
    const int L = static_cast<int>(c->framesPerCycle * c->pixelsPerFrame);
    // Fits a whole number of cycles, rounding up when over half a cycle is left. D 250 with 8
    // frames of 12 pixels gives L 96 and n 2, then 58 left makes n 3.
    int n = L > 0 ? D / L : 1;
    if (n == 0) n = 1;
    else if (2 * (D - n * L) > L) n++;
    // Continuing with D 250 and n 3: the remainder is -38 over 24 frames, so q is -1, the speed 11
    // and the remainder -14. WalkFrameOneAnim shortens 14 frames by a pixel: 24 * 11 - 14 = 250.
    c->remainder = D - n * L;
    const int k = n * c->framesPerCycle;
    // An empty set has no frames to spread the rest over: it is walked one pixel a frame.
    const int q = k > 0 ? c->remainder / k : 0;
    c->pixelsPerFrame += q;
    c->remainder -= q * k;
    c->segmentLength = D;
  }
  c->carry = 0;
}

int WalkFrameOneAnim(Character* c) {
  // Rounds to whole pixels and carries the error on: at 2.5 pixels a frame the steps are 3, 2, 3,
  // 2.
  int s = static_cast<int>(c->pixelsPerFrame + c->carry + 0.5);
  // The segment is over when the next step would pass its end; the foot is not moved in that call.
  if (c->walked + s > c->segmentLength) return 0;
  c->carry = c->pixelsPerFrame + c->carry - s;
  if (c->remainder > 0) {
    s++;
    c->remainder--;
  } else if (c->remainder < 0) {
    s--;
    c->remainder++;
  }
  c->walked += s;
  const int oldX = c->footX, oldY = c->footY;
  if (c->planMode == 1) {
    for (int i = 0; i < s; i++) StepLine(&c->footX, &c->footY, &c->stepper);
  } else {
    // Computed from the segment start each time, so truncation to whole pixels does not add up
    // over the frames.
    c->footX = c->segmentStartX + static_cast<int>(c->walked * std::cos(c->angle));
    c->footY = c->segmentStartY + static_cast<int>(c->walked * std::sin(c->angle));
  }
  c->lastMoveX = oldX - c->footX;
  c->lastMoveY = oldY - c->footY;
  AdvancePhase(c);
  return IsQueuedState(c->state) ? 0 : 1;
}

// Alternates A and B steps, using up the planned counts. When the count of the next kind is
// exhausted, the closing step of that kind takes its place, or the animation ends if no closing is
// wanted. A nonzero more keeps the walk going whatever the counts say.
void NextStepAnim(Character* c, int more) {
  switch (c->animation) {
    case ANIM_START:
    case ANIM_STEP_B:
      if (c->stepsA <= 0 && !more) {
        c->animation = c->closingWanted ? ANIM_CLOSE_A : ANIM_NONE;
      } else {
        c->animation = ANIM_STEP_A;
        if (c->stepsA > 0) c->stepsA--;
      }
      return;
    case ANIM_STEP_A:
      if (c->stepsB <= 0 && !more) {
        c->animation = c->closingWanted ? ANIM_CLOSE_B : ANIM_NONE;
      } else {
        c->animation = ANIM_STEP_B;
        if (c->stepsB > 0) c->stepsB--;
      }
      return;
    default: c->animation = more ? ANIM_START : ANIM_NONE;
  }
}

void AdvancePhase(Character* c) {
  if (c->animsPerDirection == 1) c->correctionFrames++;
  c->phase++;
  const AnimSet* s = GetShownSet(c);
  const int count = s ? s->frameCount : 0;
  if (c->phase >= count) {
    if (c->animsPerDirection == 5) {
      if (IsQueuedState(c->state) && FootInside(c)) {
        c->animation = ANIM_NONE;
      } else {
        // Banks the distance the finished animation covered, without the corrections, which
        // appliedX and appliedY hold separately. WalkFrame adds the next animation's offsets to
        // it, so the foot continues from where it stands.
        c->bankedX = c->footX - c->segmentStartX - c->appliedX;
        c->bankedY = c->footY - c->segmentStartY - c->appliedY;
        c->walked += static_cast<int>(c->pixelsPerFrame);
        NextStepAnim(c, 0);
        if (c->stepIndex + 1 < STEP_SCALE_COUNT) c->stepIndex++;
      }
      // Frame 0 of the following animation is skipped, which is why the plan counts a step as its
      // frame count minus one.
      c->phase = 1;
    } else {
      c->phase = 0;
    }
  }
  if (c->animation >= 0) PlayFootstep(c);
}

// Spreads the gap between the planned landing and the target over the frames. The first fifth of a
// starting step and the last fifth of a closing one get none: with 10 frames, phases 0-1 and 8-9.
// PlanSegmentFiveAnim leaves out the same margins when it counts frames.
void ApplyStepCorrection(Character* c) {
  const AnimSet* s = GetShownSet(c);
  const int n = s ? s->frameCount : 0;
  const int margin = n * 2 / 10;
  if (c->animation == ANIM_START && c->phase < margin) return;
  if ((c->animation == ANIM_CLOSE_A || c->animation == ANIM_CLOSE_B) && c->phase >= n - margin) return;
  int* left[2] = {&c->correctionLeftX, &c->correctionLeftY};
  int* applied[2] = {&c->appliedX, &c->appliedY};
  const int start[2] = {c->correctionStartX, c->correctionStartY};
  const int interval[2] = {c->correctionIntervalX, c->correctionIntervalY};
  const int perFrame[2] = {c->correctionPerFrameX, c->correctionPerFrameY};
  for (int i = 0; i < 2; i++) {
    // One leftover pixel every interval frames from start on, until none is left; the fixed share
    // per frame is added below.
    if (c->correctionFrames >= start[i] && *left[i] != 0 && interval[i] > 0 && c->correctionFrames % interval[i] == 0) {
      const int step = *left[i] > 0 ? 1 : -1;
      *left[i] -= step;
      *applied[i] += step;
    }
  }
  c->correctionFrames++;
  for (int i = 0; i < 2; i++) *applied[i] += perFrame[i];
}

int WalkFrame(Character* c) {
  if (c->animsPerDirection == 1) return WalkFrameOneAnim(c);
  const int remembered = c->animation;
  // Must run before the position is computed: it may bank the old animation's distance and switch
  // the set, phase and scale used below.
  AdvancePhase(c);
  // The walk of this segment has ended. An animation is put back so that the character does not
  // keep ANIM_NONE, and the foot stays where it was.
  if (c->animation == ANIM_NONE) {
    if ((c->state == MS_TOMOVE || c->state == MS_TOLEAVE || c->state == MS_TOSHORTLEAVE) && FootInside(c))
      c->animation = remembered;
    else if (c->state == MS_TOSTOP)
      c->animation = ANIM_START;
    else
      c->animation = c->closingWanted ? ANIM_START : remembered;
    return 0;
  }
  ApplyStepCorrection(c);
  const AnimSet* s = GetShownSet(c);
  int ax = 0, ay = 0;
  if (s && s->frames && c->phase < s->frameCount) {
    ax = s->frames[c->phase].anchorDx;
    ay = s->frames[c->phase].anchorDy;
  }
  const int scale = c->stepScales[c->stepIndex];
  const int oldX = c->footX, oldY = c->footY;
  c->footX = c->segmentStartX + c->appliedX + c->bankedX + Scaled(ax, scale);
  c->footY = c->segmentStartY + c->appliedY + c->bankedY + Scaled(ay, scale);
  c->lastMoveX = oldX - c->footX;
  c->lastMoveY = oldY - c->footY;
  return 1;
}

// Chooses how many A and B steps land nearest the end of the segment, then spreads the remaining
// error over their frames. The direction must already be set, since the step offsets and scales
// depend on it.
void PlanSegmentFiveAnim(Character* c, int dx, int dy) {
  const int tx = c->footX + dx, ty = c->footY + dy;
  const bool first = c->currentWayPoint == 1;
  const bool starting = first && c->animation == ANIM_START;
  c->closingWanted = c->currentWayPoint == c->way.count - 1 && c->state != MS_LEAVE && c->state != MS_SHORTLEAVE;
  c->stepScales[0] = ScaleAtY(c, c->footY);
  int Ax, Ay, Bx, By, Sx = 0, Sy = 0, C3x = 0, C3y = 0, C4x = 0, C4y = 0;
  EndOffset(c, ANIM_STEP_A, &Ax, &Ay);
  EndOffset(c, ANIM_STEP_B, &Bx, &By);
  if (starting) EndOffset(c, ANIM_START, &Sx, &Sy);
  else if (!first) NextStepAnim(c, 1);
  if (c->closingWanted) {
    EndOffset(c, ANIM_CLOSE_A, &C3x, &C3y);
    EndOffset(c, ANIM_CLOSE_B, &C4x, &C4y);
  }
  // The kind of the next step counted: 1 an A step, 2 a B step; a closing step stands for
  // the step it replaces.
  int k = (c->animation == ANIM_STEP_B || c->animation == ANIM_CLOSE_B) ? 2 : 1;
  int px = c->footX, py = c->footY;
  c->stepIndex = 0;
  if (starting) {
    px += Scaled(Sx, c->stepScales[0]);
    py += Scaled(Sy, c->stepScales[0]);
    c->stepIndex = 1;
  }
  int s = ScaleForStep(c, py, ty);
  // One scale per planned step, with slot 0 for the starting step if there is one; AdvancePhase
  // moves through them in the same order and stays on the last slot when they run out.
  c->stepScales[c->stepIndex++] = s;
  // The point where the foot would come to rest if the walk stopped now, including the closing
  // step of the kind that is due.
  const auto landing = [&](int* qx, int* qy) {
    *qx = px;
    *qy = py;
    if (!c->closingWanted) return;
    *qx += Scaled(k == 1 ? C3x : C4x, s);
    *qy += Scaled(k == 1 ? C3y : C4y, s);
  };
  int qx, qy;
  landing(&qx, &qy);
  int64_t dist = int64_t{qx - tx} * (qx - tx) + int64_t{qy - ty} * (qy - ty);
  c->stepsA = c->stepsB = 0;
  int bestX = qx, bestY = qy;
  // Adds steps while the landing gets closer. With 20-pixel steps, no closing and a target 50
  // away, the landings 20, 40 and 60 leave 30, 10 and 10; the tie stops the search, and 40 is kept
  // with 10 to correct.
  for (int i = 0; i < STEP_SEARCH_LIMIT; i++) {
    bestX = qx;
    bestY = qy;
    const int64_t bestDist = dist;
    px += Scaled(k == 1 ? Ax : Bx, s);
    py += Scaled(k == 1 ? Ay : By, s);
    if (k == 1) c->stepsA++;
    else c->stepsB++;
    k = 3 - k;
    s = ScaleForStep(c, py, ty);
    if (c->stepIndex < STEP_SCALE_COUNT) c->stepScales[c->stepIndex++] = s;
    landing(&qx, &qy);
    dist = int64_t{qx - tx} * (qx - tx) + int64_t{qy - ty} * (qy - ty);
    if (dist >= bestDist) break;
  }
  c->stepIndex = 0;
  // Takes back the last step counted, which brought the landing no closer. k has already flipped,
  // so 1 means that step was a B step.
  if (k == 1) {
    if (c->stepsB > 0) c->stepsB--;
  } else if (c->stepsA > 0) {
    c->stepsA--;
  }
  // A segment passed through without stopping keeps at least one step, even if it overshoots; the
  // correction then pulls it back.
  if (!starting && !c->closingWanted && c->stepsA + c->stepsB == 0) {
    if (k == 1) c->stepsB++;
    else c->stepsA++;
    bestX = qx;
    bestY = qy;
  }
  if (c->state == MS_SHORTLEAVE) {
    if (c->stepsA > 1) c->stepsA = 1;
    if (c->stepsB > 1) c->stepsB = 1;
  }
  // Counts the frames that can carry correction. Starting and closing sets of 10 frames give 7 and
  // 8, and each full step of 10 gives 9.
  int F = 0;
  if (c->closingWanted) {
    const int f = StepFrames(c, c->stepsA > c->stepsB ? ANIM_CLOSE_B : ANIM_CLOSE_A);
    F = f - f * 2 / 10;
  }
  c->correctionLeftX = tx - bestX;
  c->correctionLeftY = ty - bestY;
  const int sx = Sign(dx), sy = Sign(dy);
  if (c->userMove && c->closingWanted && starting) {
    // Starting and closing alone would already pass the target horizontally, so the character
    // turns instead; the per-frame corrections are left unset.
    if (c->stepsA + c->stepsB == 0 && c->correctionLeftX * sx < 0) {
      c->state = MS_TURN;
      return;
    }
    // Without precisemove the target moves to the natural landing point, so no correction is
    // needed.
    if (Options.precisemove == 0) {
      c->targetX = c->segmentEndX = bestX;
      c->targetY = c->segmentEndY = bestY;
      c->correctionLeftX = c->correctionLeftY = 0;
    }
  }
  // A short leave is not stretched to reach its target; only an overshoot is corrected.
  if (c->state == MS_SHORTLEAVE) {
    if (c->correctionLeftX * sx > 0) c->correctionLeftX = 0;
    if (c->correctionLeftY * sy > 0) c->correctionLeftY = 0;
  }
  if (starting) {
    const int f0 = StepFrames(c, ANIM_START);
    F += f0 - f0 * 2 / 10 - 1;
  }
  F += c->stepsA * (StepFrames(c, ANIM_STEP_A) - 1) + c->stepsB * (StepFrames(c, ANIM_STEP_B) - 1);
  // Single-frame steps without a start or closing step leave no frame to spread over.
  if (F < 1) F = 1;
  int* left[2] = {&c->correctionLeftX, &c->correctionLeftY};
  int* perFrame[2] = {&c->correctionPerFrameX, &c->correctionPerFrameY};
  int* interval[2] = {&c->correctionIntervalX, &c->correctionIntervalY};
  int* start[2] = {&c->correctionStartX, &c->correctionStartY};
  for (int i = 0; i < 2; i++) {
    *perFrame[i] = *left[i] / F;
    *left[i] = *left[i] % F;
    // For 57 pixels over F 25: 2 per frame, 7 left, an interval of 3 and a start of (25 - 21) / 2
    // = 2, which centres the extra pixels. Negative gaps keep their sign in both parts.
    const int a = std::abs(*left[i]);
    *interval[i] = a == 0 ? 1 : F / a;
    *start[i] = (F - *interval[i] * a) / 2;
  }
  // No full step fits, so the step just chosen becomes its closing form at once. Otherwise a step
  // already under way is taken off the count, or it would be walked twice.
  if (c->closingWanted && !starting && c->stepsA + c->stepsB == 0) {
    if (c->animation == ANIM_STEP_A) c->animation = ANIM_CLOSE_A;
    else if (c->animation == ANIM_STEP_B) c->animation = ANIM_CLOSE_B;
  } else if (c->animation == ANIM_STEP_A) {
    if (c->stepsA > 0) c->stepsA--;
  } else if (c->animation == ANIM_STEP_B) {
    if (c->stepsB > 0) c->stepsB--;
  }
}
