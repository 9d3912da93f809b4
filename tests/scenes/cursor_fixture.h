// A game in a scratch folder with the cursor and the inventory at their start-up state, and
// helpers to find the items that show them.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/sysvars.h"
#include "core/input.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "tests/builtins/builtins_fixture.h"

struct CursorFixture : BuiltinsFixture {
  void SetUp() override {
    BuiltinsFixture::SetUp();
    ResetCursor();
    ResetInventoryState();
    ResetInputState();
    InitCursorObject();
  }
  void TearDown() override {
    ResetInventoryState();  // the inventory's screens first: the one it was opened from and the kept one
    BuiltinsFixture::TearDown();
    ResetCursor();
    ResetInputState();
    SysVar = SysVars{};
  }
  static SceneItem* Item(Screen* s, const char* name) {
    if (!s) return nullptr;
    for (SceneItem* it : ListItems<SceneItem>(&s->scene))
      if (std::strcmp(it->name, name) == 0) return it;
    return nullptr;
  }
  static int ItemCount(Screen* s, const char* name) {
    int n = 0;
    for (SceneItem* it : ListItems<SceneItem>(&s->scene))
      n += std::strcmp(it->name, name) == 0;
    return n;
  }
  static void PointerAt(int x, int y) {
    Input.MouseX = x;
    Input.MouseY = y;
  }
  // An owned cursor picture of w x h for an object, as SetObjectCursorPicture leaves it.
  static Picture* NewCursorPicture(int w, int h) {
    Picture* p = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
    *p = SceneFixture::OwnPicture(0, 0, w, h, 0x22);
    return p;
  }
  static Animation* NewCursorAnimation(int w, int h) {
    Animation* a = static_cast<Animation*>(std::calloc(1, sizeof(Animation)));
    *a = SceneFixture::OwnAnimation(w, h, 2, 0);
    return a;
  }
};
