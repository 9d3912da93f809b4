// Showing the player character on a screen: its scene item with the frame placed and scaled,
// the view that follows it, and the footsteps of its walk.
#pragma once
#include "characters/character.h"

constexpr int SCROLL_BAND_NUMERATOR = 6;  // of 15: the horizontal band
constexpr int SCROLL_BAND_DENOMINATOR = 15;
constexpr int SCROLL_BAND_VERTICAL = 4;    // a quarter of the height
constexpr int FOOTSTEP_NEAR = 400;
constexpr int FOOTSTEP_FALLOFF_LEFT = 1000;
constexpr int FOOTSTEP_FALLOFF_RIGHT = 2000;

int UpdateCharacterSprite(Character* character);
int ScaleByDirectionHeight(Character* character, int scale, int direction, int animation);
void AcquireCharacter(Character* character, Screen* screen);
void ReleaseCharacter(Character* character);
void AddCharacterToScreen(Character* character, Screen* screen);
void RemoveCharacterFromScreen(Character* character, Screen* screen);
void CenterViewOnCharacter(Character* character, Screen* screen);
void AutoScrollView(Character* character);
void GetScrollStep(int* xStep, int* yStep, Character* character, int xDirection, int yDirection);
// Moves the parallax objects, the label and the dirty rectangles for a scroll by (dx, dy);
// runs before the scroll position changes.
void ScrollScreenBy(Screen* screen, int dx, int dy);
void PlayFootstep(Character* character);
int AttenuatePercent(int d, int nearDistance, int k);
void PlayStepSample();
// The footstep volume of five-animation characters, 0..100 (100 at start); the step-volume
// builtin sets it.
void SetStepVolume(int volume);
