// Animation items over a real FLIC: each item decodes into buffers of its own.
#include <climits>
#include <fstream>

#include <unistd.h>

#include "data/files.h"
#include "graphics/loading.h"
#include "tests/fixtures/flic_writer.h"
#include "tests/scenes/scene_fixture.h"
#include "tests/fixtures/temp_folder.h"

namespace {

struct FlicItemsTest : SceneFixture {
  TempFolder folder;
  void SetUp() override {
    SetUpMode(2);  // 640x480x32
    folder.Enter();
    ResetGameFolderCache();
    // Four frames of 16 x 8: frame n has column n in colour n + 1 over colour 9.
    std::vector<flic::Bytes> frames;
    for (int n = 0; n < 4; ++n) {
      flic::Bytes px(16 * 8, 9);
      for (int y = 0; y < 8; ++y) px[y * 16 + n] = static_cast<uint8_t>(n + 1);
      frames.push_back(px);
    }
    uint8_t rgb[768];
    for (int i = 0; i < 256; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = static_cast<uint8_t>(i * 10);
    flic::Bytes file = flic::Animation(frames, 16, 8, rgb, 7, 0xAF12, 4, 20);
    std::ofstream("walk.flc", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                      static_cast<std::streamsize>(file.size()));
    ResetGameFolderCache();
  }
  void TearDown() override {
    SceneFixture::TearDown();
    ResetGameFolderCache();
  }
};

TEST_F(FlicItemsTest, TwoItemsOfOneFileStepApart) {
  Animation a{};
  ASSERT_EQ(LoadAnimationFile(&a, "walk.flc"), 0);
  ASSERT_EQ(a.frameCount, 4);
  ProcessAttributes attrs;
  attrs.phaseVar = -2;
  attrs.loop = 1;
  AnimItem* x = AddAnimationItemWith(screen, &a, 20, ProcessHandle{1, 1}, &attrs);
  AnimItem* y = AddAnimationItemWith(screen, &a, 20, ProcessHandle{2, 1}, &attrs);
  FreeFlicInMemory(&a);
  ASSERT_NE(x->animation.data, y->animation.data);
  ASSERT_NE(x->animation.frame.pixels, y->animation.frame.pixels);
  StepAnimationFrame(screen, x);
  StepAnimationFrame(screen, x);
  EXPECT_EQ(x->animation.currentFrame, 2);
  EXPECT_EQ(y->animation.currentFrame, 0);
  // x shows frame 2 (column 2 in colour 3), y still frame 0 (column 0 in colour 1).
  EXPECT_EQ(x->animation.frame.pixels[2], 3);
  EXPECT_EQ(y->animation.frame.pixels[0], 1);
  EXPECT_EQ(y->animation.frame.pixels[2], 9);
  // Removing one leaves the other whole; it steps on from where it was.
  RemoveSceneItem(screen, &x->shownItem);
  FreeFlicInMemory(&x->animation);
  RemoveAnimationItem(screen, &x);
  StepAnimationFrame(screen, y);
  EXPECT_EQ(y->animation.currentFrame, 1);
  EXPECT_EQ(y->animation.frame.pixels[1], 2);
}

TEST_F(FlicItemsTest, LoadedItemLoopsThroughItsFrames) {
  AnimItem* it = LoadAnimationItem(screen, "walk.flc", 20, ProcessHandle{});
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(LoadAnimationItem(screen, "missing.flc", 20, ProcessHandle{}), nullptr);
  std::vector<int> seen;
  for (int f = 0; f < 6; ++f) {
    UpdateAnimations(screen);
    seen.push_back(it->animation.currentFrame);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1, 2}));
}

}  // namespace
