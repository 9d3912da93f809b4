// Five-animation walks: the step plan and its correction, the player's short click that only
// turns, `precisemove` 0, and the short leave. The fixture's steps, worked by hand: the start
// and both closing steps carry the foot 6 pixels (3 frames of 2), steps A and B 12 (3 of 4).
// A walk of 100 pixels to the right from standing then lands its closing step at
// 106 + 12 k + 6: 196 after 4 A and 3 B steps, 4 pixels short, spread over the walk.
#include <gtest/gtest.h>

#include "characters/walking.h"
#include "tests/characters/char_fixture.h"

namespace {

struct FiveAnimTest : CharFixture {
  Character* c = nullptr;
  void SetUp() override {
    CharFixture::SetUp();
    BuildFiveAnimCharacterIn(folder);
    MakeRoom(640, 480, "0 200 639 200 639 479 0 479,320 400");
    c = ShowPlayer("five.chr", 100, 400, 4);
    ASSERT_EQ(c->animsPerDirection, 5);
  }
  // Runs the walk to its end; the foot point of every frame.
  std::vector<int> Walk(int limit = 200) {
    std::vector<int> xs;
    for (int i = 0; i < limit && c->state != MS_STAND; i++) {
      CharacterTick(c);
      xs.push_back(c->footX);
    }
    return xs;
  }
};

TEST_F(FiveAnimTest, TheCorrectionBringsTheFootOntoTheTarget) {
  MoveCharacter(c, 200, 400, 0, -1, 0, MOVE_WALK);
  ASSERT_EQ(c->state, MS_WALK);
  EXPECT_EQ(c->stepsA, 4);
  EXPECT_EQ(c->stepsB, 3);
  EXPECT_EQ(c->correctionLeftX, 4) << "4 pixels, none per frame";
  EXPECT_EQ(c->correctionPerFrameX, 0);
  // Frames to spread it over: closing 4, start 4 - 1, steps 7 x 3: 28, so one pixel in 7.
  EXPECT_EQ(c->correctionIntervalX, 7);
  EXPECT_EQ(c->correctionStartX, 0);
  const std::vector<int> xs = Walk();
  ASSERT_EQ(c->state, MS_STAND);
  EXPECT_EQ(c->footX, 200);
  EXPECT_EQ(c->footY, 400);
  ASSERT_GE(xs.size(), 3u);
  EXPECT_EQ(xs[xs.size() - 2], 200) << "the steps themselves end on the target: no jump at the end";
  for (size_t i = 1; i < xs.size(); i++) EXPECT_GE(xs[i], xs[i - 1]) << "frame " << i;
  // Start 3 frames, 7 steps of 3, the closing step 3: 27 frames and the one that ends the walk.
  EXPECT_EQ(xs.size(), 28u);
}

TEST_F(FiveAnimTest, WithoutPreciseMoveThePlayersWalkEndsWhereItsStepsLand) {
  Options.precisemove = 0;
  MoveCharacter(c, 200, 400, 0, -1, 1, MOVE_WALK);
  Walk();
  EXPECT_EQ(c->footX, 196);
}

TEST_F(FiveAnimTest, AClickTooCloseOnlyTurns) {
  SetCharacterPosition(c, 100, 400, 0);
  // 8 pixels: the start and closing steps alone would carry the foot 12, past the point.
  MoveCharacter(c, 108, 400, 0, -1, 1, MOVE_WALK);
  EXPECT_EQ(c->state, MS_TURN);
  EXPECT_EQ(c->targetDirection, 4);
  Walk();
  EXPECT_EQ(c->state, MS_STAND);
  EXPECT_EQ(c->direction, 4);
  EXPECT_EQ(c->footX, 100) << "it turned and did not move";
}

TEST_F(FiveAnimTest, AShortLeaveTakesAtMostOneStepOfEachKind) {
  LeaveScreenTo(c, 400, 400, 1);
  EXPECT_EQ(c->state, MS_SHORTLEAVE);
  EXPECT_LE(c->stepsA, 1);
  EXPECT_LE(c->stepsB, 1);
  EXPECT_LE(c->correctionLeftX, 0) << "no correction forward";
}

TEST_F(FiveAnimTest, AStopLetsTheStepEndThenClosesAndTurns) {
  MoveCharacter(c, 400, 400, 0, -1, 0, MOVE_WALK);
  for (int i = 0; i < 8; i++) CharacterTick(c);
  StopCharacter(c, 8);
  EXPECT_EQ(c->state, MS_TOSTOP);
  const int before = c->footX;
  Walk();
  EXPECT_EQ(c->state, MS_STAND);
  EXPECT_EQ(c->direction, 8);
  EXPECT_GT(c->footX, before);
  EXPECT_LT(c->footX, before + 12 + 6 + 2) << "at most the step under way and the closing step";
}

// Far away (scale (89 - 80) / 89, about a tenth) the closing step's 6 pixels shrink to none:
// the stop's closing walk goes nowhere, and the process that waits for the stop goes on.
TEST_F(FiveAnimTest, AStopWhoseClosingStepIsNoPixelsWakesItsWaiter) {
  screen->perspectiveNear = 0;
  screen->perspectiveFar = 89;
  MoveCharacter(c, 160, 400, 0, -1, 0, MOVE_WALK);
  ASSERT_EQ(c->state, MS_WALK);
  for (int i = 0; i < 8; i++) CharacterTick(c);
  StopCharacter(c, -1);
  ASSERT_EQ(c->state, MS_TOSTOP);
  static ScreenObject o;
  InitScreenObject(&o, "waiter", OT_OBJECT);
  Process* p = GetProcessByIndex(CreateProcess(&o, 1, 0));
  TakeCharacterWaiter(c, p);
  Walk();
  EXPECT_EQ(c->state, MS_STAND);
  EXPECT_EQ(p->state, PS_ACTIVE);
  EXPECT_TRUE(IsNoProcess(c->waiter));
}

}  // namespace
