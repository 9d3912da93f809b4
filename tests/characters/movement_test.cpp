// The movement state machine frame by frame: a walk, a turn, a leave and a joke of a
// one-animation character, each compared row by row with a table worked out by hand:
// - the fixture's walk cycle has 4 frames and speed 5; at full scale 5 pixels a frame is below
//   the stepper threshold of 10, so the segment is walked by the line stepper, 5 steps a frame;
// - 8-direction turns go by 2, counter-clockwise when (direction - target) mod 16 is 1..8;
// - a leave within 50 pixels of the left edge ends its frame width (10) past it, at x = -10;
// - a joke FLIC at 80 ms a frame has 80 x 35 / 1000 = 2 ticks a frame, each frame shown 3 ticks.
#include <gtest/gtest.h>

#include "characters/jokes.h"
#include "characters/walking.h"
#include "tests/characters/char_fixture.h"
#include "script/curtain.h"

namespace {

struct Row {
  int state, direction, animation, phase, x, y;
};

struct MovementTest : CharFixture {
  Character* c = nullptr;
  void SetUp() override {
    CharFixture::SetUp();
    BuildOneAnimCharacter();
    MakeRoom(640, 480, "0 200 639 200 639 479 0 479,320 400");
    c = ShowPlayer("hero.chr", 100, 400, 4);
  }
  void ExpectTrace(const std::vector<Row>& rows) {
    for (size_t i = 0; i < rows.size(); i++) {
      CharacterTick(c);
      const Row& r = rows[i];
      EXPECT_EQ(c->state, r.state) << "frame " << i + 1;
      EXPECT_EQ(c->direction, r.direction) << "frame " << i + 1;
      EXPECT_EQ(c->animation, r.animation) << "frame " << i + 1;
      EXPECT_EQ(c->phase, r.phase) << "frame " << i + 1;
      EXPECT_EQ(c->footX, r.x) << "frame " << i + 1;
      EXPECT_EQ(c->footY, r.y) << "frame " << i + 1;
    }
  }
  // A script process that waits for the character.
  Process* Waiter() {
    static ScreenObject o;
    InitScreenObject(&o, "waiter", OT_OBJECT);
    const int i = CreateProcess(&o, 1, 0);
    Process* p = GetProcessByIndex(i);
    TakeCharacterWaiter(c, p);
    return p;
  }
};

TEST_F(MovementTest, WalkTrace) {
  Process* p = Waiter();
  MoveCharacter(c, 130, 400, 0, -1, 0, MOVE_WALK);
  ASSERT_EQ(c->state, MS_WALK);
  EXPECT_EQ(c->planMode, 1);
  ExpectTrace({{MS_WALK, 4, 0, 1, 105, 400},
               {MS_WALK, 4, 0, 2, 110, 400},
               {MS_WALK, 4, 0, 3, 115, 400},
               {MS_WALK, 4, 0, 0, 120, 400},
               {MS_WALK, 4, 0, 1, 125, 400},
               {MS_WALK, 4, 0, 2, 130, 400},
               {MS_STAND, 4, 0, 0, 130, 400}});
  EXPECT_EQ(p->state, PS_ACTIVE) << "woken at the end of the walk";
  EXPECT_TRUE(IsNoProcess(c->waiter));
}

TEST_F(MovementTest, TurnTrace) {
  Process* p = Waiter();
  TurnCharacterTowards(c, 100, 300);  // straight up: direction 0
  ASSERT_EQ(c->state, MS_TURN);
  ExpectTrace({{MS_TURN, 2, 0, 0, 100, 400}, {MS_TURN, 0, 0, 0, 100, 400}, {MS_STAND, 0, 0, 0, 100, 400}});
  EXPECT_EQ(p->state, PS_ACTIVE);
}

TEST_F(MovementTest, LeaveTrace) {
  Process* p = Waiter();
  LeaveScreenTo(c, 20, 400, -1);
  ASSERT_EQ(c->state, MS_LEAVE);
  std::vector<Row> rows = {{MS_LEAVE, 2, 0, 0, 100, 400},
                           {MS_LEAVE, 0, 0, 0, 100, 400},
                           {MS_LEAVE, 14, 0, 0, 100, 400},
                           {MS_LEAVE, 12, 0, 0, 100, 400}};
  for (int k = 1; k <= 22; k++) rows.push_back({MS_LEAVE, 12, 0, k % 4, 100 - 5 * k, 400});
  rows.push_back({MS_STAND, 12, 0, 0, -10, 400});
  ExpectTrace(rows);
  // The walk's end hands the process to the curtain the leave started: it wakes at its end.
  ASSERT_TRUE(IsCurtainRunning());
  for (int i = 0; i < 30 && IsCurtainRunning(); ++i) StepCurtain();
  EXPECT_EQ(p->state, PS_ACTIVE);
}

TEST_F(MovementTest, JokeTrace) {
  WriteFlic("wave.flc", 30, 40, {{5, 5, 10, 30}, {6, 5, 10, 30}, {7, 5, 10, 30}});
  WriteText("jokes.def", "wave.flc\n");
  static Character j;
  std::memset(static_cast<void*>(&j), 0, sizeof j);
  ASSERT_EQ(CreateCharacterFromDef(&j, "jokes.chr", (folder / "jokes.def").c_str()), 0);
  for (int i = 0; i < j.setCapacity; i++) FreeAnimSet(&j.sets[i]);
  std::free(j.sets);
  const auto built = ReadWholeFile(folder / "hero.chr");
  StartJokeAnimation(c, JOKES_FILE, 0, 0, 100, 0, 0);
  ASSERT_EQ(c->state, MS_JOKE);
  EXPECT_EQ(c->jokeFrameDelay, 2);
  // A save while the joke plays writes the character's own sets, never the joke slot.
  ASSERT_EQ(SaveCharacterFile(c), 0);
  EXPECT_EQ(ReadWholeFile(folder / "hero.chr"), built);
  ExpectTrace({{MS_JOKE, 16, 0, 0, 100, 400},
               {MS_JOKE, 16, 0, 0, 100, 400},
               {MS_JOKE, 16, 0, 1, 100, 400},
               {MS_JOKE, 16, 0, 1, 100, 400},
               {MS_JOKE, 16, 0, 1, 100, 400},
               {MS_JOKE, 16, 0, 2, 100, 400},
               {MS_JOKE, 16, 0, 2, 100, 400},
               {MS_JOKE, 16, 0, 2, 100, 400},
               {MS_STAND, 4, 0, 0, 100, 400}});
  EXPECT_EQ(GetSet(c, JokeSlot(c))->frames, nullptr) << "the joke's frames are freed when it ends";
  // Delay percent 200 doubles the frame delay; a number not in the file reports and stands.
  StartJokeAnimation(c, JOKES_FILE, 0, 1, 200, 0, 0);
  EXPECT_EQ(c->jokeFrameDelay, 4);
  StartJokeAnimation(c, JOKES_FILE, 7, 0, 100, 0, 0);
  EXPECT_EQ(c->state, MS_STAND);
  EXPECT_EQ(c->direction, 4);
  EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "Cannot play joking animation file 7.");
}

// At 12 pixels a frame (at or above the stepper threshold of 10) a segment is walked by cosine
// and sine in whole walk cycles. From (100, 400) to (160, 320): D = 100, one cycle of 4 frames
// is 48 pixels, so 2 cycles and 4 pixels left, one more in each of the first 4 frames: walked
// 13, 26, 39, 52; foot = start + trunc(walked x (0.6, -0.8)). A turn asked for during the walk
// (to face left) lets the frame end on the walk's own line, then the character turns 2, 0, 14, 12.
TEST_F(MovementTest, ACosineSineWalkKeepsItsLineThroughATurnRequest) {
  for (int d = 0; d < 16; d += 2) c->sets[d].speed = 12;
  MoveCharacter(c, 160, 320, 0, -1, 0, MOVE_WALK);
  ASSERT_EQ(c->state, MS_WALK);
  EXPECT_EQ(c->planMode, 0);
  ExpectTrace({{MS_WALK, 2, 0, 0, 100, 400},  // it first turns from 4 to face the segment
               {MS_WALK, 2, 0, 1, 107, 390},
               {MS_WALK, 2, 0, 2, 115, 380},
               {MS_WALK, 2, 0, 3, 123, 369}});
  TurnCharacterTowards(c, 23, 369);
  EXPECT_EQ(c->state, MS_TOSTOP);
  ExpectTrace({{MS_TURN, 2, 0, 0, 131, 359},
               {MS_TURN, 0, 0, 0, 131, 359},
               {MS_TURN, 14, 0, 0, 131, 359},
               {MS_TURN, 12, 0, 0, 131, 359},
               {MS_STAND, 12, 0, 0, 131, 359}});
}

TEST_F(MovementTest, QueuedRequestsWaitForTheStep) {
  MoveCharacter(c, 200, 400, 0, -1, 1, MOVE_WALK);
  CharacterTick(c);
  EXPECT_EQ(c->footX, 105);
  // The same target again only takes the final direction and the user flag.
  MoveCharacter(c, 200, 400, 0, 8, 0, MOVE_WALK);
  EXPECT_EQ(c->state, MS_WALK);
  EXPECT_EQ(c->finalDirection, 8);
  // A new target is queued; a one-animation character carries it out after the frame.
  MoveCharacter(c, 105, 300, 0, -1, 1, MOVE_WALK);
  EXPECT_EQ(c->state, MS_TOMOVE);
  CharacterTick(c);
  EXPECT_EQ(c->state, MS_WALK);
  EXPECT_EQ(c->targetX, 105);
  EXPECT_EQ(c->targetY, 300);
  // A stop lets the frame end, then the character stands facing the direction asked for.
  StopCharacter(c, 4);
  EXPECT_EQ(c->state, MS_TOSTOP);
  for (int i = 0; i < 10 && c->state != MS_STAND; i++) CharacterTick(c);
  EXPECT_EQ(c->state, MS_STAND);
  EXPECT_EQ(c->direction, 4);
}

TEST_F(MovementTest, ATurnTowardAnUnknownDirectionEndsFacingTheDefault) {
  for (int asked : {40, -5, 100}) {
    SetCharacterPosition(c, 100, 400, 4);
    StopCharacter(c, asked);
    EXPECT_EQ(c->state, MS_TURN) << asked;
    for (int i = 0; i < 16 && c->state != MS_STAND; i++) CharacterTick(c);
    EXPECT_EQ(c->state, MS_STAND) << asked << ": the turn ends";
    EXPECT_EQ(c->direction, 8) << asked << ": an unknown direction becomes 8";
  }
}

TEST_F(MovementTest, DirectionsScalesAndRefusals) {
  c->directions = 16;
  struct Dir {
    int dx, dy, d16, d8;
  };
  for (Dir k : {Dir{1, 0, 4, 4}, Dir{0, 1, 8, 8}, Dir{0, -1, 0, 0}, Dir{-1, 0, 12, 12}, Dir{1, 1, 6, 6}, Dir{0, 0, 4, 4},
                Dir{10, -3, 3, 4}, Dir{-10, 6, 10, 10}, Dir{-10, 3, 11, 12}}) {
    c->directions = 16;
    EXPECT_EQ(DirectionFromVector(c, k.dx, k.dy), k.d16) << k.dx << "," << k.dy;
    c->directions = 8;
    EXPECT_EQ(DirectionFromVector(c, k.dx, k.dy), k.d8) << k.dx << "," << k.dy;
  }
  // Perspective: near 80 and far 280 counted up from the bottom of a 480-pixel world.
  screen->perspectiveNear = 80;
  screen->perspectiveFar = 280;
  EXPECT_EQ(ScaleAtY(c, 450), 10000);
  EXPECT_EQ(ScaleAtY(c, 300), (280 - 180) * 10000 / 200);
  EXPECT_EQ(ScaleAtY(c, 150), 0);
  SysVar.scale_char = 1;
  EXPECT_EQ(ScaleAtY(c, 450), (280 - 30) * 10000 / 200);
  screen->perspectiveFar = 80;  // equal distances keep the scale the character has
  EXPECT_EQ(ScaleAtY(c, 450), c->sceneItem->scale);
  SysVar.scale_char = 0;
  // A disabled or hidden character does not move; placing one that walks is refused.
  c->enabled = 0;
  MoveCharacter(c, 200, 400, 0, -1, 0, MOVE_WALK);
  EXPECT_EQ(c->state, MS_STAND);
  c->enabled = 1;
  MoveCharacter(c, 200, 400, 0, -1, 0, MOVE_WALK);
  SetCharacterPosition(c, 300, 300, 4);
  EXPECT_EQ(c->footX, 100);
  EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "Attempt to set character  while moving");
  StopMoving(c, 1);
  SetCharacterPosition(c, 300, 300, 5);  // an 8-direction character faces even directions
  EXPECT_EQ(c->direction, 4);
  SetCharacterPosition(c, 300, 300, 40);
  EXPECT_EQ(c->direction, 8);
}

// A request queued during a walk is carried out when the step ends (after the frame, for this
// one-animation character: the foot is then at 110). When carrying it out leaves the character
// standing, the process that waits for it goes on.
TEST_F(MovementTest, AQueuedRequestThatEndsStandingWakesItsWaiter) {
  struct Case {
    const char* what;
    int mode;  // MOVE_WALK or MOVE_LEAVE
    int x, y;
    bool disable;
  };
  const Case cases[] = {
      {"move to where the step ends", MOVE_WALK, 110, 400, false},
      {"leave to where the step ends", MOVE_LEAVE, 110, 400, false},
      {"move of a character disabled meanwhile", MOVE_WALK, 300, 400, true},
  };
  for (const Case& k : cases) {
    StopMoving(c, 1);
    c->enabled = 1;
    SetCharacterPosition(c, 100, 400, 4);
    MoveCharacter(c, 200, 400, 0, -1, 0, MOVE_WALK);
    CharacterTick(c);
    ASSERT_EQ(c->footX, 105) << k.what;
    if (k.mode == MOVE_WALK) MoveCharacter(c, k.x, k.y, 0, -1, 0, MOVE_WALK);
    else LeaveScreenTo(c, k.x, k.y, -1);
    ASSERT_TRUE(IsQueuedState(c->state)) << k.what;
    Process* p = Waiter();
    if (k.disable) c->enabled = 0;
    CharacterTick(c);
    EXPECT_EQ(c->state, MS_STAND) << k.what;
    EXPECT_EQ(c->footX, 110) << k.what;
    EXPECT_EQ(p->state, PS_ACTIVE) << k.what;
    EXPECT_TRUE(IsNoProcess(c->waiter)) << k.what;
    FreeProcess(p);
  }
}

TEST_F(MovementTest, AStaleWaiterIsForgottenNotWoken) {
  Process* p = Waiter();
  MoveCharacter(c, 130, 400, 0, -1, 0, MOVE_WALK);
  FreeProcess(p);
  ScreenObject other;
  InitScreenObject(&other, "other", OT_OBJECT);
  Process* q = GetProcessByIndex(CreateProcess(&other, 1, 0));  // the same slot, taken again
  ASSERT_EQ(q, p);
  q->state = PS_PASSIVE;
  for (int i = 0; i < 10; i++) CharacterTick(c);
  EXPECT_EQ(c->state, MS_STAND);
  EXPECT_EQ(q->state, PS_PASSIVE) << "the new process in the old slot is not the one that waited";
}

}  // namespace
