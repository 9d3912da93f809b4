// A screen of the test's own at a chosen video mode.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/options.h"
#include "graphics/pixels.h"
#include "scenes/screen.h"

struct SceneFixture : ::testing::Test {
  Screen* screen = nullptr;
  void SetUpMode(int mode) {
    ResetEngineState();  // whatever an earlier test left
    VideoMode = mode;
    ASSERT_EQ(AllocPixelAreas(), 1);
    screen = CreateScreen("room", nullptr);
    SetCurrentScreen(screen);
  }
  void SetUp() override { SetUpMode(1); }
  void TearDown() override {
    FreeScreen(screen);
    ResetScenes();
    ResetPixels();
  }
  int RectCount() const { return screen->rects.busy; }
  // A picture of its own pixels in the display's depth, every byte `fill`.
  static Picture OwnPicture(int x, int y, int w, int h, uint8_t fill = 0x11) {
    Picture p{};
    p.width = w;
    p.height = h;
    p.bits = GetScreenBits();
    p.x = x;
    p.y = y;
    size_t n = static_cast<size_t>(w) * h * GetBytesPerPixel();
    p.pixels = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    std::memset(p.pixels, fill, n);
    return p;
  }
  // An animation of `frames` frames of w x h pixels in the display's depth.
  static Animation OwnAnimation(int w, int h, int frames, int ticks) {
    Animation a{};
    a.frame = OwnPicture(0, 0, w, h);
    a.frameCount = frames;
    a.ticksPerFrame = ticks;
    // The frames after the first and the ring frame, each an empty FLIC frame (16-byte header,
    // no chunks), so that stepping runs the real decoder and changes no pixel.
    a.dataLength = a.dataSize = 16 * (frames > 0 ? frames : 1);
    a.data = static_cast<uint8_t*>(std::calloc(a.dataLength, 1));
    for (int i = 0; i < a.dataLength; i += 16) {
      a.data[i] = 16;
      a.data[i + 4] = 0xFA;
      a.data[i + 5] = 0xF1;
    }
    a.boxWidth = w;
    a.boxHeight = h;
    return a;
  }
};
