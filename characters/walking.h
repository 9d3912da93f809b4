// Walking: directions from vectors, the perspective scale, the plan of each way segment and
// the per-frame walk of one-animation and five-animation characters.
#pragma once
#include "characters/character.h"

constexpr double WALK_PI = 3.14159;
constexpr double LINE_STEPPER_THRESHOLD = 10.0;  // pixels per frame
constexpr int STEP_SEARCH_LIMIT = 100;

// The direction of a vector (its angle stored in the character); the direction is returned,
// the character's own direction is left alone.
int DirectionFromVector(Character* character, int dx, int dy);
void SetDirectionFromVector(Character* character, int dx, int dy);
int ScaleAtY(Character* character, int y);
int ScaleForStep(Character* character, int y, int targetY);
double ScaleValue(double value, int scale);
// The anchor of the last frame of set direction x 5 + animation: mode 0 scaled by the first
// step scale, mode >= 1 absolute values, a negative mode raw.
void GetAnimEndOffset(int* dx, int* dy, Character* character, int direction, int animation, int mode);

void SetSegmentDirection(Character* character, int dx, int dy);
void PlanSegmentOneAnim(Character* character, int dx, int dy);
void PlanSegmentFiveAnim(Character* character, int dx, int dy);
void NextStepAnim(Character* character, int more);
int WalkFrame(Character* character);
int WalkFrameOneAnim(Character* character);
void AdvancePhase(Character* character);
void ApplyStepCorrection(Character* character);
void UpdateStepLength(Character* character);
// Frame count of animation a of the character's direction (0 when the set is empty).
int StepFrames(Character* character, int animation);
bool IsQueuedState(int state);
