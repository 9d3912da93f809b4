// The debug windows of window mode. The pixels expected are drawn here from the fixed font's
// bitmap (8 x 16, the top bit of a row's byte its left pixel) and the pen's 2 x 2 points.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/overlay.h"
#include "platform/debug_windows.h"
#include "tests/platform/platform_fixture.h"

namespace {

class DebugWindows : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ResetDebugWindows();
  }
  void TearDown() override {
    ResetDebugWindows();
    PlatformTest::TearDown();
  }
  static uint32_t At(const uint8_t* image, int width, int x, int y) {
    uint32_t v;
    std::memcpy(&v, image + (static_cast<size_t>(y) * width + x) * 4, 4);
    return v & 0xFFFFFF;
  }
  // The text as the fixed font draws it, green on black, one row of cells at (0, top).
  static void ExpectText(const uint8_t* image, int width, int top, const std::string& text) {
    int bad = 0;
    for (int r = 0; r < 16; r++)
      for (int x = 0; x < width && bad < 3; x++) {
        const size_t n = static_cast<size_t>(x / 8);
        const uint8_t bits = n < text.size() ? BuiltinFont8x16[static_cast<uint8_t>(text[n]) * 16 + r] : 0;
        const uint32_t want = bits & (0x80 >> (x % 8)) ? DEBUG_GREEN : 0;
        if (At(image, width, x, top + r) != want) {
          ADD_FAILURE() << "\"" << text << "\" at " << x << "," << top + r;
          bad++;
        }
      }
  }
};

TEST_F(DebugWindows, OnlyInWindowMode) {
  OpenWindow(1);
  EXPECT_EQ(OpenBrowserWindow(), 0);
  EXPECT_EQ(OpenDebugLogWindow(), 0);
  int w = 0, h = 0;
  EXPECT_EQ(GetBrowserImage(&w, &h), nullptr);
}

TEST_F(DebugWindows, LogKeepsTheLast150LinesAndScrollsOneLinePerLine) {
  OpenWindow(0);
  ASSERT_EQ(OpenDebugLogWindow(), 1);
  int w = 0, h = 0;
  const uint8_t* image = GetDebugLogImage(&w, &h);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, HOST_HEADLESS_SCREEN_H);  // the screen's height
  for (int i = 1; i <= 160; i++) AddDebugLogLine(("line " + std::to_string(i)).c_str());
  EXPECT_STREQ(GetDebugLogLine(0), "line 160");
  EXPECT_STREQ(GetDebugLogLine(149), "line 11");
  EXPECT_EQ(GetDebugLogLine(150), nullptr);
  image = GetDebugLogImage(&w, &h);
  ExpectText(image, w, h - 16, "line 160");  // the newest at the bottom
  ExpectText(image, w, h - 32, "line 159");
  ExpectText(image, w, 0, "line " + std::to_string(160 - (h / 16 - 1)));
  const std::vector<uint8_t> before(image, image + static_cast<size_t>(w) * h * 4);
  // 100 characters with a line feed in the middle: the first 80 of its first line are kept.
  const std::string longLine = std::string(90, 'x') + "\nrest";
  AddDebugLogLine(longLine.c_str());
  EXPECT_EQ(std::string(GetDebugLogLine(0)), std::string(80, 'x'));
  image = GetDebugLogImage(&w, &h);
  const size_t row = static_cast<size_t>(w) * 4 * 16;
  EXPECT_TRUE(std::memcmp(image, before.data() + row, before.size() - row) == 0) << "not moved up by one line";
  ExpectText(image, w, h - 16, std::string(25, 'x'));  // 200 pixels show 25 characters
}

TEST_F(DebugWindows, BrowserDrawsTwoPixelGreenLinesAndSizesToATextGrid) {
  OpenWindow(0);
  ASSERT_EQ(OpenBrowserWindow(), 1);
  int w = 0, h = 0;
  const uint8_t* image = GetBrowserImage(&w, &h);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(w, 450);
  EXPECT_EQ(h, 260);
  BrowserDrawLine(10, 20, 100, 20);
  BrowserDrawLine(300, 250, 300, 200);
  BrowserDrawLine(0, 0, 40, 40);
  image = GetBrowserImage(&w, &h);
  struct Probe {
    int x, y;
    uint32_t colour;
  } probes[] = {
      {10, 20, DEBUG_GREEN}, {101, 21, DEBUG_GREEN}, {55, 21, DEBUG_GREEN}, {9, 20, 0}, {102, 20, 0},
      {55, 22, 0},           {55, 19, 0},            {301, 200, DEBUG_GREEN}, {300, 251, DEBUG_GREEN},
      {302, 225, 0},         {300, 199, 0},          {20, 20, DEBUG_GREEN},   {21, 21, DEBUG_GREEN},
      {41, 41, DEBUG_GREEN}, {24, 22, 0},            {400, 100, 0},
  };
  for (const Probe& p : probes) EXPECT_EQ(At(image, w, p.x, p.y), p.colour) << p.x << "," << p.y;
  SizeBrowserToGrid(40, 10);
  GetBrowserImage(&w, &h);
  EXPECT_EQ(w, 42 * 8);
  EXPECT_EQ(h, 13 * 16);
}

// Run by tests/platform/debug_windows_test.py on an X server: opens both windows beside a main
// window, draws into them, writes the images shown to QIRN_DEBUG_SHOTS and waits there (the
// windows open) until the check has looked at the screen.
TEST_F(DebugWindows, DISABLED_OpenOnAnXServer) {
  const char* shots = std::getenv("QIRN_DEBUG_SHOTS");
  ASSERT_NE(shots, nullptr);
  setenv("QIRN_VIDEO", "sdl", 1);
  ResetHost();
  ASSERT_FALSE(HostIsHeadless());
  OpenWindow(0);
  ASSERT_EQ(OpenBrowserWindow(), 1);
  ASSERT_EQ(OpenDebugLogWindow(), 1);
  BrowserDrawLine(10, 20, 200, 20);
  BrowserDrawLine(20, 40, 120, 140);
  for (int i = 1; i <= 60; i++) AddDebugLogLine(("log line " + std::to_string(i)).c_str());
  int w = 0, h = 0;
  for (const char* which : {"browser", "log"}) {
    const uint8_t* image = which[0] == 'b' ? GetBrowserImage(&w, &h) : GetDebugLogImage(&w, &h);
    ASSERT_NE(image, nullptr);
    std::ofstream ppm(std::string(shots) + "/" + which + ".ppm", std::ios::binary);
    ppm << "P6\n" << w << " " << h << "\n255\n";
    for (size_t i = 0; i < static_cast<size_t>(w) * h; i++) ppm.put(image[i * 4 + 2]).put(image[i * 4 + 1]).put(image[i * 4]);
  }
  std::ofstream(std::string(shots) + "/ready").put('1');
  const std::string done = std::string(shots) + "/done";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  HostMessage m;
  while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < deadline) {
    while (HostPeekMessage(&m, 1)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(std::filesystem::exists(done));
  ResetDebugWindows();
  setenv("QIRN_VIDEO", "headless", 1);
}

}  // namespace
