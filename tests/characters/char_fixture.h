// Characters of the test's own: FLIC files of boxes drawn frame by frame, ".def" lists, and
// rooms with walk regions, in a scratch folder that is the current folder, on a 640x480
// 16-bit display.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include <string>
#include <vector>

#include "builtins/sysvars.h"
#include "characters/character.h"
#include "characters/display.h"
#include "characters/movement.h"
#include "core/diagnostics.h"
#include "core/options.h"
#include "data/files.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "scenes/screen.h"
#include "script/process.h"
#include "tests/data/temp_folder.h"
#include "tests/fixtures/flic_writer.h"
#include "script/curtain.h"

// Palette: 0 black (the colour key), 1 the body, 3 a shadow colour.
constexpr uint8_t BODY = 1;
constexpr uint8_t SHADOW = 3;

// One frame: the body box and, below it, a shadow strip of the same width.
struct FrameBox {
  int x, y, w, h;
  int shadow = 0;  // rows of shadow under the body
};

inline std::vector<uint8_t> CharPalette() {
  std::vector<uint8_t> rgb(768, 0);
  rgb[3] = 200, rgb[4] = 180, rgb[5] = 160;
  rgb[6] = 90, rgb[7] = 200, rgb[8] = 90;
  rgb[9] = rgb[10] = rgb[11] = 15;  // inside the shadow range 10..20 the fixture sets
  return rgb;
}
// A FLIC of w x h frames, each its box of body pixels (and shadow rows under it).
inline void WriteCharFlic(const std::string& path, int w, int h, const std::vector<FrameBox>& boxes,
                          uint32_t speedMs = 80) {
  std::vector<flic::Bytes> frames;
  for (const FrameBox& b : boxes) {
    flic::Bytes px(static_cast<size_t>(w) * h, 0);
    for (int y = b.y; y < b.y + b.h + b.shadow; y++)
      for (int x = b.x; x < b.x + b.w; x++)
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = y < b.y + b.h ? BODY : SHADOW;
    frames.push_back(px);
  }
  auto rgb = CharPalette();
  WriteWholeFile(path, flic::Animation(frames, w, h, rgb.data(), 16, 0xAF12, 4, speedMs));
}
inline void WriteTextFile(const std::string& path, const std::string& text) {
  WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}
// Builds a ".chr" from a ".def" in the folder (the current folder) and frees what it built.
inline int BuildChr(const TempFolder& folder, const std::string& chr, const std::string& def) {
  static Character c;
  std::memset(static_cast<void*>(&c), 0, sizeof c);
  const int r = CreateCharacterFromDef(&c, chr.c_str(), (folder / def).c_str());
  for (int i = 0; c.sets && i < c.setCapacity; i++) FreeAnimSet(&c.sets[i]);
  std::free(c.sets);
  return r;
}
// A one-animation character of 8 directions: every even direction walks the same cycle of
// `frames` frames (a 10 x 30 body with 2 shadow rows, drifting one pixel right a frame, in a
// 40 x 50 FLIC).
inline void BuildOneAnimCharacterIn(const TempFolder& folder, const std::string& chr = "hero.chr", int frames = 4) {
  std::vector<FrameBox> boxes;
  for (int i = 0; i < frames; i++) boxes.push_back({10 + i, 10, 10, 30, 2});
  WriteCharFlic(folder / "walk.flc", 40, 50, boxes);
  std::string def;
  for (int d = 0; d < 16; d++) def += (d % 2 == 0 ? "walk.flc" : "unused") + std::string("\n");
  WriteTextFile(folder / "hero.def", def);
  ASSERT_EQ(BuildChr(folder, chr, "hero.def"), 0);
}

// A five-animation character of 8 directions ("five.chr"): per even direction the start and
// both closing steps carry the foot 6 pixels (4 frames, anchors 0, 2, 4, 6), steps A and B 12
// (0, 4, 8, 12), along the direction (a 10 x 20 body with 2 shadow rows in a 90 x 80 FLIC).
inline void BuildFiveAnimCharacterIn(const TempFolder& folder) {
  // Per even direction: the start and closing FLIC (2 pixels a frame) and the step FLIC (4).
  std::string def = "#osm\n";
  for (int d = 0; d < 16; d++) {
    for (int a = 0; a < 5; a++) {
      if (d % 2) {
        def += "unused\n";
        continue;
      }
      const bool step = a == 1 || a == 2;
      const std::string name = "d" + std::to_string(d) + (step ? "s" : "c") + ".flc";
      if (a == 0 || a == 1) {
        const double ux = std::sin(d * M_PI / 8), uy = -std::cos(d * M_PI / 8);
        std::vector<FrameBox> boxes;
        for (int i = 0; i < 4; i++) {
          const int k = (step ? 4 : 2) * i;
          boxes.push_back({40 + static_cast<int>(std::lround(k * ux)), 30 + static_cast<int>(std::lround(k * uy)), 10,
                           20, 2});
        }
        WriteCharFlic(folder / name, 90, 80, boxes);
      }
      def += name + "\n";
    }
  }
  WriteTextFile(folder / "five.def", def);
  ASSERT_EQ(BuildChr(folder, "five.chr", "five.def"), 0);
}

struct CharFixture : ::testing::Test {
  TempFolder folder;
  std::string oldCwd;
  Screen* screen = nullptr;

  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd = cwd;
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    ResetGameFolderCache();
    ResetOptions();
    ResetDiagnostics();
    ResetPixels();
    ResetSysVars();
    Options.shadow_min[0] = Options.shadow_min[1] = Options.shadow_min[2] = 10;
    Options.shadow_max[0] = Options.shadow_max[1] = Options.shadow_max[2] = 20;
    Entry.FullScreen = 1;
    Display.GreenMask = 0x7E0;
    VideoMode = 1;
    BuildDisplayColourTables(true);
    ASSERT_EQ(AllocPixelAreas(), 1);
    ResetScenes();
    ResetProcessTable();
    ResetCharacterState();
    ResetCurtainState();
    ClearErrorRing();
  }
  void TearDown() override {
    if (screen) FreeScreen(screen);
    screen = nullptr;
    ResetCharacterState();
    ResetScenes();
    ResetPixels();
    ResetProcessTable();
    ClearLogHandle();
    ResetGameFolderCache();
    ASSERT_EQ(chdir(oldCwd.c_str()), 0);
  }

  void WriteFlic(const std::string& name, int w, int h, const std::vector<FrameBox>& boxes, uint32_t speedMs = 80) {
    WriteCharFlic(folder / name, w, h, boxes, speedMs);
  }
  void WriteText(const std::string& name, const std::string& text) { WriteTextFile(folder / name, text); }
  void BuildOneAnimCharacter(const std::string& chr = "hero.chr", int frames = 4) {
    BuildOneAnimCharacterIn(folder, chr, frames);
  }

  Screen* MakeRoom(int worldW, int worldH, const char* region, const char* name = "room") {
    screen = CreateScreen(name, nullptr);
    SetCurrentScreen(screen);
    screen->walkRegion = ParseRegionText(region);
    screen->worldWidth = worldW;
    screen->worldHeight = worldH;
    screen->worldSizeSet = 1;
    screen->perspectiveNear = screen->perspectiveFar = worldH;
    return screen;
  }

  // Loads the player from the file and puts it on the current screen at (x, y).
  Character* ShowPlayer(const char* chr, int x, int y, int direction = 4) {
    Character* c = GetPlayerCharacter();
    EXPECT_EQ(LoadCharacter(chr), 0);
    c->enabled = 1;
    c->footX = x;
    c->footY = y;
    c->direction = static_cast<int8_t>(direction);
    AcquireCharacter(c, CurrentScreen());
    return c;
  }
};
