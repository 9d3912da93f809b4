// Joke animations (gestures, idle and talking animations from "jokes.chr") and traps.
#pragma once
#include "characters/character.h"

constexpr const char* JOKES_FILE = "jokes.chr";

void StartJokeAnimation(Character* character, const char* file, int number, int loop, int delayPercent, int offsetX,
                        int offsetY);
void StepJokeAnimation(Character* character);
void EndJokeAnimation(Character* character);
void CheckTrap(Character* character, Screen* screen);
