// The movement state machine.
#include "characters/movement.h"

#include <cstdlib>
#include <cstring>

#include "builtins/sysvars.h"
#include "characters/display.h"
#include "characters/jokes.h"
#include "characters/pathfind.h"
#include "characters/walking.h"
#include "core/diagnostics.h"
#include "core/input.h"
#include "script/curtain.h"
#include "script/dialog.h"

namespace {

const Region* WalkRegion(const Character* c) { return c->screen ? c->screen->walkRegion : nullptr; }

// A character without a screen, or on a screen without a walk region, counts as outside.
bool FootInside(const Character* c) {
  const Region* r = WalkRegion(c);
  return r && IsInside(c->footX, c->footY, r);
}

void FreeWay(Character* c) {
  // StartWaySegment takes an empty way as used up and makes the character stand, so callers use
  // this to end a walk at the next segment start.
  c->way.count = 0;
  c->currentWayPoint = -1;
}

const char* ScreenName(const Character* c) { return c->screen ? c->screen->name : ""; }

// The last point of a leave: the requested point, or past the nearest edge of the world by
// the character's own size when that edge is within 50 pixels.
void ExitPoint(Character* c, int tx, int ty, int* ex, int* ey) {
  const int W = c->screen->worldWidth, H = c->screen->worldHeight;
  const int left = tx, right = W - tx, top = ty, bottom = H - ty;
  const AnimSet* set = GetShownSet(c);
  int w = 0, h = 0;
  // Without a valid shown frame the size stays 0, and the exit point falls on the edge itself.
  if (set && set->frames && c->phase >= 0 && c->phase < set->frameCount) {
    w = set->frames[c->phase].frame.width;
    h = set->frames[c->phase].frame.height;
  }
  *ex = tx;
  *ey = ty;
  // One edge must be strictly nearest. In a world 640 wide, with tx = 20 nearest to the left, a
  // frame 60 wide at scale 5000 gives ex = -(60 * 5000) / 10000 = -30. A tie such as (20, 20) in a
  // 640 by 480 world falls through to the bottom test, fails it, and keeps the requested point.
  if (left < right && left < top && left < bottom) {
    if (left <= LEAVE_EDGE_DISTANCE) *ex = static_cast<int>(-(int64_t{w} * ScaleAtY(c, ty)) / 10000);
  } else if (right < left && right < top && right < bottom) {
    if (right <= LEAVE_EDGE_DISTANCE) *ex = static_cast<int>(W + (int64_t{w} * ScaleAtY(c, ty)) / 10000);
  } else if (top < left && top < right && top < bottom) {
    // MoveCharacter has already found the way but not yet replaced its last point, so this is the
    // height where the walk would have ended.
    const int y0 = c->way.count > 0 ? c->way.points[c->way.count - 1].y : ty;
    if (top <= LEAVE_EDGE_DISTANCE) *ey = static_cast<int>(-(int64_t{h} * ScaleAtY(c, y0)) / 10000);
  } else if (bottom <= LEAVE_EDGE_DISTANCE) {
    *ey = static_cast<int>(H + (int64_t{h} * ScaleAtY(c, H)) / 10000);
  }
}

bool IsLeaveState(int s) { return s == MS_LEAVE || s == MS_SHORTLEAVE; }

void WalkTick(Character* c);

}  // namespace

int NormalizeDirection(const Character* c, int d) {
  // Characters with 8 directions use the even numbers of the 16, so 5 becomes 4. The value -1,
  // meaning no direction asked for, passes unchanged.
  if (c->directions == 8 && d >= 0 && d < 16 && (d & 1)) return d - 1;
  return d;
}

int IsCharacterMoving(const Character* c) {
  const int s = c->state;
  return s == MS_WALK || s == MS_LEAVE || s == MS_SHORTLEAVE || IsQueuedState(s) ? 1 : 0;
}

void SetMoveState(Character* c, int state, const char* label) {
  Log(LOG_DEBUG, "Character state %d -> %d (%s)\n", c->state, state, label ? label : "");
  c->state = state;
}

void WakeCharacterWaiter(Character* c, int toCurtain) {
  Process* p = ResolveProcessHandle(c->waiter);
  if (!p) {
    c->waiter = ProcessHandle{};  // freed since: forgotten, never woken
    return;
  }
  // A process that is not passive is left alone and stays recorded as the waiter.
  if (p->state != PS_PASSIVE) return;
  // While a curtain runs, the process is handed to it instead of being made active here.
  if (toCurtain && IsCurtainRunning()) SetCurtainProcess(c->waiter);
  else p->state = PS_ACTIVE;
  c->waiter = ProcessHandle{};
}

void ReleaseCharacterWaiter(Character* c) {
  Process* p = ResolveProcessHandle(c->waiter);
  // The handle is cleared before the process is touched. Unlike a normal wake-up, this is for a
  // broken-off movement: a user action's process is freed, the others go on.
  c->waiter = ProcessHandle{};
  if (!p || p->state == PS_FREE) return;
  if (IsUserActionProcess(p)) FreeProcess(p);
  else p->state = PS_ACTIVE;
}

void TakeCharacterWaiter(Character* c, Process* process) {
  const ProcessHandle h = GetProcessHandle(process);
  // There is room for one waiter, so a different earlier one is made active; once overwritten,
  // this character could no longer wake it. The generation is compared too, because an index alone
  // does not identify the process.
  if (c->waiter.index >= 0 && (c->waiter.index != h.index || c->waiter.generation != h.generation)) {
    Process* old = ResolveProcessHandle(c->waiter);
    if (old && old->state == PS_PASSIVE) old->state = PS_ACTIVE;
  }
  c->waiter = h;
  process->state = PS_PASSIVE;
}

void MoveCharacter(Character* c, int x, int y, int drawOnly, int finalDirection, int userMove, int mode) {
  Log(LOG_DEBUG, "x=%d, y=%d, to(%d,%d), usermove=%d, state=%d\n", c->footX, c->footY, x, y, userMove, c->state);
  if (!c->enabled || c->referenceCount < 1) return;
  if (c->referenceCount == 1 && !c->sceneItem && CurrentScreen()) AddCharacterToScreen(c, CurrentScreen());
  if (!c->screen) {
    Log(LOG_WARNING, "Attempt to move character %s in NULL screen.\n", c->name);
    return;
  }
  const Region* region = WalkRegion(c);
  if (!region) {
    Log(LOG_WARNING, "Attempt to move character %s in screen %s with NULL region.\n", c->name, c->screen->name);
    return;
  }
  finalDirection = NormalizeDirection(c, finalDirection);
  // The way is searched from the foot, so the foot must lie in the region first. If the ring
  // search finds no point, the region's reference point is used.
  if (!FootInside(c)) {
    Log(LOG_ALWAYS, "Character %s in screen %s out of region before move(st=%d).\n", c->name, c->screen->name,
        c->state);
    int fx = c->footX, fy = c->footY;
    if (SearchRings(&fx, &fy, region, OUT_OF_REGION_RING_RADIUS)) {
      c->footX = fx;
      c->footY = fy;
    } else {
      c->footX = region->refX;
      c->footY = region->refY;
    }
    UpdateCharacterSprite(c);
  }
  switch (c->state) {
    case MS_TURN:
      // The turn is broken off at the facing reached so far.
      c->targetDirection = c->direction;
      SetMoveState(c, MS_STAND, "move after turn");
      break;
    case MS_JOKE: EndJokeAnimation(c); break;
    case MS_STAND: break;
    default:
      // A step is under way, so the request is stored in the target fields and WalkTick carries it
      // out when the step ends. The queued state is set before StopMoving, which without force
      // leaves such a state alone but releases the old waiter; from MS_WALK it would stop the
      // character in mid-step.
      if (mode == MOVE_LEAVE || mode == MOVE_SHORT_LEAVE) {
        SetMoveState(c, mode == MOVE_LEAVE ? MS_TOLEAVE : MS_TOSHORTLEAVE, "queued leave");
        StopMoving(c, 0);
        c->userMove = 0;
        c->finalDirection = static_cast<int8_t>(finalDirection);
        c->targetX = x;
        c->targetY = y;
        return;
      }
      // A repeated request for the same target lets the walk go on, with its way and waiter
      // untouched.
      if (c->state == MS_WALK && x == c->targetX && y == c->targetY) {
        c->userMove = userMove;
        c->finalDirection = static_cast<int8_t>(finalDirection);
        return;
      }
      if (IsLeaveState(c->state)) SysVar.music_curtain = 0;
      SetMoveState(c, MS_TOMOVE, "queued move");
      StopMoving(c, 0);
      c->userMove = userMove;
      c->finalDirection = static_cast<int8_t>(finalDirection);
      c->targetX = x;
      c->targetY = y;
      return;
  }
  // No walk is needed. Without a final direction the character just stays standing, which is why
  // WalkTick checks for a waiter after calling this.
  if (x == c->footX && y == c->footY) {
    if (finalDirection != -1) {
      c->targetDirection = static_cast<int8_t>(finalDirection);
      SetMoveState(c, MS_TURN, "turn on the spot");
    }
    return;
  }
  // FindNearPointWay may change x and y to a point that can be reached; the exit point and the
  // closing turn still need the place asked for.
  const int requestedX = x, requestedY = y;
  FreeWay(c);
  FindWay(&c->way, c->footX, c->footY, x, y, region);
  if (c->way.count == 0 &&
      !FindNearPointWay(&c->way, c->footX, c->footY, &x, &y, region, c->name, ScreenName(c))) {
    FreeWay(c);
    // No walk will start, so nothing later would wake the waiting process.
    WakeCharacterWaiter(c, mode != MOVE_WALK);
    return;
  }
  if ((mode == MOVE_LEAVE || mode == MOVE_SHORT_LEAVE) && c->state == MS_STAND)
    SetMoveState(c, mode == MOVE_LEAVE ? MS_LEAVE : MS_SHORTLEAVE, "leave");
  if (drawOnly) {
    DrawWay(&c->way, c->screen->scrollX, c->screen->scrollY);
    FreeWay(c);
    return;
  }
  if (IsLeaveState(c->state)) {
    int ex, ey;
    ExitPoint(c, requestedX, requestedY, &ex, &ey);
    // The last point may now lie outside the walk region, so that the character walks out of the
    // picture.
    c->way.points[c->way.count - 1] = {ex, ey};
  } else {
    SetMoveState(c, MS_WALK, "walk");
  }
  // Point 0 is not walked to. StartWaySegment treats an index past the last point as a finished
  // way, so a way of one point leaves the character standing.
  c->currentWayPoint = 1;
  c->userMove = userMove;
  StartWaySegment(c);
  c->finalDirection = static_cast<int8_t>(finalDirection);
  c->targetX = x;
  c->targetY = y;
  // Planning the segment can leave a turn in place of a walk. The turn then ends in the final
  // direction, or facing the requested point if none was given.
  if (c->state == MS_TURN) {
    if (finalDirection != -1) c->targetDirection = static_cast<int8_t>(finalDirection);
    else c->targetDirection = static_cast<int8_t>(DirectionFromVector(c, requestedX - c->footX, requestedY - c->footY));
  }
}

void LeaveScreenTo(Character* c, int x, int y, int kind) {
  // A leave already under way is shortened without planning a new way; just the state and the
  // target change.
  if (kind != -1 && (c->state == MS_LEAVE || c->state == MS_TOLEAVE)) {
    SetMoveState(c, c->state == MS_LEAVE ? MS_SHORTLEAVE : MS_TOSHORTLEAVE, "short leave");
    c->targetX = x;
    c->targetY = y;
    return;
  }
  MoveCharacter(c, x, y, 0, -1, 0, kind == -1 ? MOVE_LEAVE : MOVE_SHORT_LEAVE);
}

void StartWaySegment(Character* c) {
  if (c->way.count == 0 || c->currentWayPoint < 0 || c->currentWayPoint >= c->way.count) {
    FreeWay(c);
    SetMoveState(c, MS_STAND, "way used up");
    return;
  }
  const WayPoint end = c->way.points[c->currentWayPoint];
  c->segmentEndX = end.x;
  c->segmentEndY = end.y;
  // The segment starts at the actual foot position, not at the previous way point, so a deviation
  // in the last segment is not carried on.
  c->segmentStartX = c->footX;
  c->segmentStartY = c->footY;
  c->walked = 0;
  c->bankedX = c->bankedY = 0;
  c->appliedX = c->appliedY = 0;
  c->updateDelay = 0;
  c->correctionFrames = 0;
  // Planning works with the new direction in `direction`. Afterwards that value becomes the target
  // and the old facing returns, so CharacterTick turns the character step by step before it walks.
  const int8_t kept = c->direction;
  const int dx = end.x - c->footX, dy = end.y - c->footY;
  SetSegmentDirection(c, dx, dy);
  if (c->animsPerDirection == 5) PlanSegmentFiveAnim(c, dx, dy);
  else PlanSegmentOneAnim(c, dx, dy);
  // The index now names the point after this segment. On the last segment the way is freed at
  // once, so a count of 0 while walking means that the last segment is under way; the leave
  // curtain depends on this.
  if (++c->currentWayPoint >= c->way.count) FreeWay(c);
  c->targetDirection = c->direction;
  c->direction = kept;
}

void TurnStep(Character* c) {
  const int step = c->directions == 16 ? 1 : 2;
  const int highest = c->directions == 16 ? 15 : 14;
  int target = NormalizeDirection(c, c->targetDirection);
  if (target < 0 || target > 15) {
    // A direction no turn can reach (a script's, out of range) would turn the character for
    // ever, and the process waiting for the turn with it: it becomes the default direction.
    Log(LOG_WARNING, "Attempt to set character %s direction to unknown state:%i\n", c->name, target);
    Log(LOG_WARNING, "Setting to default direction.\n");
    target = 8;
  }
  c->targetDirection = static_cast<int8_t>(target);
  // The distance downwards on the circle of 16. From 2 to 14 it is (2 - 14) mod 16 = 4, so the
  // turn goes 1, 0, 15, 14; from 14 to 2 it is 12, so it goes up. A half turn of 8 goes down.
  const int d = ((c->direction - target) % 16 + 16) % 16;
  int dir = c->direction;
  if (d >= 1 && d < 9) dir = dir - step < 0 ? highest : dir - step;
  else dir = dir + step > highest ? 0 : dir + step;
  c->direction = static_cast<int8_t>(dir);
}

void CharacterTick(Character* c) {
  if (!c) return;
  c->redraw = 0;
  if (c->state == MS_STAND) return;
  CharacterToolState& tool = Characters.tool;
  // In the single-step tool, state 1 lets one tick through and then becomes 2, which holds the
  // character until the state is changed.
  if (tool.traceState == 2) return;
  const bool single = tool.traceState == 1;
  if (c->updateDelay > 0) {
    c->updateDelay--;
    return;
  }
  // With a speedDelay of 2, one tick in three does work. StartWaySegment resets the delay to 0, so
  // a new segment begins without a pause.
  c->updateDelay = tool.speedDelay;
  if (c->state == MS_JOKE) {
    StepJokeAnimation(c);
  } else {
    if (c->state == MS_SHORTLEAVE) {
      // A short leave keeps at most one step of each kind, however far the segment still goes.
      if (c->stepsA > 1) c->stepsA = 1;
      if (c->stepsB > 1) c->stepsB = 1;
    }
    // The curtain starts while the character is still walking, once the frames left fit the limit:
    // two A steps and one B step of 8 frames each leave 24. A full leave must also be on its last
    // segment. The test for a running curtain keeps it from being started twice.
    if (IsLeaveState(c->state) && !IsCurtainRunning() && c->screen && c->screen->fade != 100 &&
        (c->state == MS_SHORTLEAVE || c->way.count == 0) &&
        c->stepsA * StepFrames(c, ANIM_STEP_A) + c->stepsB * StepFrames(c, ANIM_STEP_B) <= LEAVE_CURTAIN_FRAMES)
      StartCurtain(ProcessHandle{CURTAIN_LEAVE_WAITER, 0}, SysVar.screen_curtain, SysVar.sound_curtain,
                   SysVar.music_curtain, 1);
    // Walking waits until the facing matches. The tick that completes a turn does not walk yet;
    // the next one does, or ends MS_TURN and wakes the waiter.
    if (c->direction == c->targetDirection) {
      tool.traceX = c->footX;
      tool.traceY = c->footY;
      tool.tracePhase = c->phase;
      tool.traceAnimation = c->animation;
      if (c->state == MS_TURN) {
        SetMoveState(c, MS_STAND, "turned");
        WakeCharacterWaiter(c, 0);
      } else {
        WalkTick(c);
      }
    } else {
      TurnStep(c);
    }
  }
  if (single) tool.traceState = 2;
  c->redraw = 1;
  UpdateCharacterSprite(c);
}

namespace {

// A request carried out at the end of a step can leave the character standing (its target is
// where the foot is, the character was disabled meanwhile): nothing would end the wait then.
void WakeIfStanding(Character* c, int toCurtain) {
  if (c->state == MS_STAND) WakeCharacterWaiter(c, toCurtain);
}

void WalkTick(Character* c) {
  // The rest runs when WalkFrame returns 0: queued requests, the next segment or the end of the
  // walk.
  if (WalkFrame(c)) return;
  const int walkState = c->state;
  bool snap = false;
  switch (c->state) {
    case MS_TOMOVE:
    case MS_TOLEAVE:
    case MS_TOSHORTLEAVE:
      // Outside the region the request stays queued and the walk goes on to the next way point, if
      // there is one.
      if (FootInside(c)) {
        if (c->animsPerDirection == 5) NextStepAnim(c, 1);
        FreeWay(c);
        // MoveCharacter would queue the request again in a moving state, so the character must be
        // standing first.
        SetMoveState(c, MS_STAND, "queued request");
        if (walkState == MS_TOMOVE)
          MoveCharacter(c, c->targetX, c->targetY, 0, c->finalDirection, c->userMove, MOVE_WALK);
        else
          LeaveScreenTo(c, c->targetX, c->targetY, walkState == MS_TOLEAVE ? -1 : 1);
        WakeIfStanding(c, walkState != MS_TOMOVE);
        return;
      }
      c->phase = 0;
      break;
    case MS_TOSTOP:
      if (c->animsPerDirection == 5) {
        c->closingWanted = 1;
        c->stepsA = c->stepsB = 0;
        NextStepAnim(c, 0);
        FreeWay(c);
        SetMoveState(c, MS_STAND, "stop");
        int ox, oy;
        GetAnimEndOffset(&ox, &oy, c, c->direction, c->animation < 0 ? 0 : c->animation, 0);
        // The end offset of the closing animation gives the point where the feet come together. If
        // it lies in the region, a short walk there finishes the stop; otherwise the character
        // stops where it is.
        const int tx = c->footX + ox, ty = c->footY + oy;
        if (WalkRegion(c) && IsInside(tx, ty, WalkRegion(c))) {
          MoveCharacter(c, tx, ty, 0, c->finalDirection, 0, MOVE_WALK);
          WakeIfStanding(c, 0);
          return;
        }
        SetMoveState(c, MS_TOSTOP, "stop in place");
      }
      FreeWay(c);  // the walk ends where the step ended
      c->animation = 0;
      c->phase = 0;
      break;
    // Dropping the rest of the way makes StartWaySegment end the leave here.
    case MS_SHORTLEAVE: FreeWay(c); break;
    default:
      snap = true;
      c->phase = 0;
  }
  StartWaySegment(c);
  if (c->state != MS_STAND) return;
  if (snap) {
    // The foot is put exactly on the end of the segment. The end point is still the old one,
    // because StartWaySegment returns before changing it when the way is used up.
    c->footX = c->segmentEndX;
    c->footY = c->segmentEndY;
  }
  switch (walkState) {
    case MS_WALK:
    case MS_TOMOVE:
    case MS_TOSTOP:
      // The waiter is not woken yet; CharacterTick does that when this turn is complete.
      if (c->finalDirection != -1) {
        c->targetDirection = c->finalDirection;
        SetMoveState(c, MS_TURN, "final direction");
        return;
      }
      if (walkState != MS_TOSTOP) SetCharacterPosition(c, c->footX, c->footY, c->direction);
      break;
    default:
      if (c->animsPerDirection == 5) NextStepAnim(c, 1);
  }
  WakeCharacterWaiter(c, IsLeaveState(walkState));
}

}  // namespace

void StopCharacter(Character* c, int d) {
  d = NormalizeDirection(c, d);
  if (c->state == MS_JOKE) EndJokeAnimation(c);
  if (c->state == MS_STAND) c->animation = 0;
  if (c->state == MS_STAND || c->state == MS_TURN) {
    if (d != -1 && d != c->direction) {
      c->targetDirection = static_cast<int8_t>(d);
      SetMoveState(c, MS_TURN, "stop and turn");
    } else {
      const bool wasTurning = c->state == MS_TURN;
      c->state = MS_STAND;
      // A process waiting for the broken-off turn would otherwise stay passive. A character that
      // was already standing keeps its waiter.
      if (wasTurning) ReleaseCharacterWaiter(c);
    }
    return;
  }
  // A closing step already ends the walk, so it is allowed to run out as a normal walk. StopMoving
  // is not called on this path, so the waiter is released here.
  if (c->animation == ANIM_CLOSE_A || c->animation == ANIM_CLOSE_B) {
    if (d != -1) c->direction = static_cast<int8_t>(d);
    SetMoveState(c, MS_WALK, "stop during a closing step");
    ReleaseCharacterWaiter(c);
    return;
  }
  // Set before StopMoving so that the step can finish; WalkTick then makes the stop and turns to
  // finalDirection.
  SetMoveState(c, MS_TOSTOP, "stop");
  StopMoving(c, 0);
  c->finalDirection = static_cast<int8_t>(d);
}

void StopMoving(Character* c, int force) {
  if (c->state == MS_JOKE) {
    EndJokeAnimation(c);
    return;
  }
  const bool queued = IsQueuedState(c->state);
  // Without force, a queued state keeps its way and its current step and loses just the waiter.
  // With force, or in another state, the character stands at once.
  if (!queued || force) FreeWay(c);
  ReleaseCharacterWaiter(c);
  if (queued && !force) return;
  SetMoveState(c, MS_STAND, "stop moving");
  c->phase = 0;
  if (c->finalDirection >= 0 && c->finalDirection <= 15) c->direction = c->finalDirection;
  else if (c->direction < 0 || c->direction > 15) c->direction = 0;
  UpdateCharacterSprite(c);
}

int TryStopLeaving(Character* c) {
  if (!c) return 1;
  const int s = c->state;
  if (s != MS_LEAVE && s != MS_TOLEAVE && s != MS_SHORTLEAVE && s != MS_TOSHORTLEAVE) return 1;
  // Returns 0 when the leave can no longer be called off, and 1 when the character is not leaving
  // or has been told to stop.
  if (IsCurtainRunning()) return 0;
  const Region* r = WalkRegion(c);
  // If the current segment ends outside the region, finishing the step could carry the foot out,
  // so the character is halted on the spot, provided the foot is still inside.
  if (!r || !IsInside(c->segmentEndX, c->segmentEndY, r)) {
    if (!FootInside(c)) return 0;
    StopMoving(c, 1);
    return 1;
  }
  StopCharacter(c, -1);
  return 1;
}

void SetCharacterPosition(Character* c, int x, int y, int d) {
  if (d == -1) d = c->direction;
  if (c->animsPerDirection == 1 || c->directions == 8) d = NormalizeDirection(c, d);
  // Moving a walking character would upset its segment, whose start and end are already fixed; an
  // active tool may still do it.
  if (IsCharacterMoving(c) && IsNoToolActive()) {
    ReportError("Attempt to set character %s while moving\n", c->name);
    return;
  }
  c->footX = x;
  c->footY = y;
  c->phase = 0;
  if (d < 0 || d > 15) {
    Log(LOG_WARNING, "Attempt to set character %s direction to unknown state:%i\n", c->name, d);
    Log(LOG_WARNING, "Setting to default direction.\n");
    d = 8;
  }
  c->direction = static_cast<int8_t>(d);
  UpdateCharacterSprite(c);
  if (c->screen) {
    const Screen* s = c->screen;
    // The view is centred again when the new position lies to the right of or below the visible
    // part.
    if (x >= s->scrollX + GetScreenWidth() || y >= s->scrollY + GetScreenHeight()) CenterViewOnCharacter(c, c->screen);
  }
}

void TurnCharacterTowards(Character* c, int x, int y) {
  // A walk by cosine and sine goes on along its angle until its step ends: the turn's vector
  // must not take its place.
  const double walkAngle = c->angle;
  const int direction = DirectionFromVector(c, x - c->footX, y - c->footY);
  c->angle = walkAngle;
  // A standing character starts turning now; a walking one first ends its step and takes this as
  // its final direction.
  StopCharacter(c, direction);
}
