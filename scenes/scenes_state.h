// State shared by the scene modules (one place, reset by ResetScenes).
#pragma once
#include <cstdint>

struct Screen;
struct SceneItem;
struct AnimItem;

struct ScenesState {
  Screen* current = nullptr;
  uint32_t nextScreenGeneration = 0;
  uint32_t nextItemGeneration = 0;
  int32_t objectLabels = 1;  // 0: only text-line items are drawn
};
extern ScenesState Scenes;

// Takes an item out of its list and clears every reference the screen holds to it.
void ReleaseSceneItem(Screen* screen, SceneItem* item);
void ReleaseAnimItem(Screen* screen, AnimItem* item);
uint32_t NextItemGeneration();
