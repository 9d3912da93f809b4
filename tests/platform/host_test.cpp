#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/host/audio.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/platform/platform_fixture.h"

namespace {

class HostScript : public PlatformTest {
 protected:
  void Load(const char* fixture) {
    setenv("QIRN_EVENTS", (std::string(QIRN_SOURCE_DIR "/tests/platform/fixtures/") + fixture).c_str(), 1);
    ResetHost();
    OpenWindow(1);
  }
  std::vector<HostMessage> Take() {
    std::vector<HostMessage> out;
    HostMessage m;
    while (HostPeekMessage(&m, 1)) out.push_back(m);
    return out;
  }
  static uint32_t Scan(const HostMessage& m) { return m.keyData >> 16 & 0xFF; }
};

TEST_F(HostScript, DeliversEachFramesInputBeforeThatFrame) {
  Load("input.events");
  EXPECT_EQ(HostBeginFrame(1), 0);
  EXPECT_TRUE(Take().empty());

  // Frame 2: a move (with the pointer-shape query the system sends first).
  EXPECT_EQ(HostBeginFrame(2), 2);
  std::vector<HostMessage> m = Take();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].type, uint32_t{HM_SETCURSOR});
  EXPECT_EQ(m[1].type, uint32_t{HM_MOUSEMOVE});
  EXPECT_EQ(m[1].x, 100);
  EXPECT_EQ(m[1].y, 200);

  // Frames 3 and 4 at once: keys by their names, with the US layout's characters; then, before
  // frame 4, the pointer goes to where frame 5 clicks, so that the frame before a click sees
  // the pointer at its point.
  EXPECT_EQ(HostBeginFrame(4), 6);
  m = Take();
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0].type, uint32_t{HM_KEYDOWN});
  EXPECT_EQ(Scan(m[0]), 1u);
  EXPECT_EQ(m[0].character, 27);
  EXPECT_EQ(Scan(m[1]), 30u);
  EXPECT_EQ(m[1].character, 'A');
  EXPECT_EQ(m[1].modifiers, HOST_MOD_SHIFT);
  EXPECT_EQ(m[3].type, uint32_t{HM_MOUSEMOVE});
  EXPECT_EQ(m[3].x, 320);
  EXPECT_EQ(m[3].y, 240);
  EXPECT_EQ(m[5].type, uint32_t{HM_MOUSEMOVE});
  EXPECT_EQ(m[5].x, 10);
  EXPECT_EQ(m[5].y, 20);
  EXPECT_EQ(HostBeginFrame(4), 0);  // delivered once

  // A click is a move, a press and a release; a double click adds the double-click press.
  HostBeginFrame(5);
  m = Take();
  std::vector<uint32_t> types;
  for (const HostMessage& x : m)
    if (x.type != HM_SETCURSOR) types.push_back(x.type);
  std::vector<uint32_t> expected = {HM_MOUSEMOVE,   HM_LBUTTONDOWN, HM_LBUTTONUP,
                                    HM_MOUSEMOVE,   HM_RBUTTONDOWN, HM_RBUTTONUP,
                                    HM_RBUTTONDBLCLK, HM_RBUTTONUP};
  EXPECT_EQ(types, expected);
  EXPECT_EQ(m.back().x, 10);
  EXPECT_EQ(m.back().y, 20);

  // Text in Windows-1250, and the Czech caron dead key.
  HostBeginFrame(7);
  m = Take();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(Scan(m[0]), 30u);
  EXPECT_EQ(m[0].character, 'a');
  EXPECT_EQ(m[1].character, 0xEC);
  EXPECT_EQ(Scan(m[2]), 13u);
  EXPECT_EQ(m[2].character, 0xA1);

  // Alt with a key, Alt alone and F10 are system keys; Ctrl+A types character 1.
  HostBeginFrame(8);
  m = Take();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].type, uint32_t{HM_SYSKEYDOWN});
  EXPECT_EQ(m[1].type, uint32_t{HM_SYSKEYDOWN});
  EXPECT_EQ(m[2].type, uint32_t{HM_SYSKEYDOWN});
  EXPECT_EQ(Scan(m[2]), 68u);
  EXPECT_EQ(m[3].type, uint32_t{HM_KEYDOWN});
  EXPECT_EQ(m[3].character, 1);
  // System keys reach neither the game nor a menu.
  for (int i = 0; i < 3; i++) MainWindowProc(m[i]);
  EXPECT_EQ(Input.LastScanCode, 0u);
  InputEvent events[4];
  EXPECT_EQ(TakeEvents(events, 4), 0);

  // Unreadable lines are skipped; the close request comes at its frame.
  EXPECT_EQ(HostBeginFrame(11), 0);
  HostBeginFrame(12);
  m = Take();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].type, uint32_t{HM_CLOSE});
}

TEST_F(HostScript, WaitingDeliversTheNextInputAtOnce) {
  Load("deactivate.events");
  HostWaitMessage();
  std::vector<HostMessage> m = Take();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].type, uint32_t{HM_ACTIVATE});
  EXPECT_EQ(m[0].activating, 0);
  // With no input left, nothing could wake the game: the window is asked to close.
  HostWaitMessage();
  m = Take();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].type, uint32_t{HM_CLOSE});
}

// QIRN_SHOTS names a folder that is made at start, with the folders above it; a path that
// cannot be a folder stops the start with one line.
TEST_F(HostScript, ShotsFolderIsMadeAtStartOrTheStartIsRefused) {
  TempFolder temp;
  const std::string shots = temp.path + "/new/deeper";
  setenv("QIRN_SHOTS", shots.c_str(), 1);
  ResetHost();
  OpenWindow(1);
  HostBeginFrame(3);
  uint8_t pixel[4] = {};
  HostPresentImage(HostImage{pixel, 4, 1, 1, HPF_XRGB8888, nullptr});
  EXPECT_TRUE(std::filesystem::exists(shots + "/frame-00003.png"));

  const std::string file = temp.path + "/plain";
  std::fclose(std::fopen(file.c_str(), "w"));
  for (const std::string& bad : {file, file + "/below"}) {
    SCOPED_TRACE(bad);
    setenv("QIRN_SHOTS", bad.c_str(), 1);
    HostStop();
    testing::internal::CaptureStderr();
    EXPECT_EQ(HostStart(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("shots: cannot make the folder " + bad + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  }
  unsetenv("QIRN_SHOTS");
  ASSERT_EQ(HostStart(), 1);  // for the tests after this one
}

TEST_F(HostScript, PresentedFramesKeepTheirColours) {
  OpenWindow(1);
  // One pixel in each format: pure red, and a palette entry.
  const uint8_t rgb565[2] = {0x00, 0xF8};
  const uint8_t rgb555[2] = {0xE0, 0x03};  // green 31
  const uint8_t xrgb[4] = {0x10, 0x20, 0x30, 0x00};
  const uint8_t indexed[1] = {2};
  uint8_t palette[768] = {};
  palette[6] = 1, palette[7] = 2, palette[8] = 3;
  struct Case {
    const uint8_t* pixels;
    int format;
    uint8_t r, g, b;
  } cases[] = {{rgb565, HPF_RGB565, 255, 0, 0},
               {rgb555, HPF_RGB555, 0, 255, 0},
               {xrgb, HPF_XRGB8888, 0x30, 0x20, 0x10},
               {indexed, HPF_INDEXED8, 1, 2, 3}};
  for (const Case& c : cases) {
    HostPresentImage(HostImage{c.pixels, 4, 1, 1, c.format, palette});
    int w = 0, h = 0;
    const uint8_t* out = HostGetPresentedRgb(&w, &h);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(out[0], c.r) << c.format;
    EXPECT_EQ(out[1], c.g) << c.format;
    EXPECT_EQ(out[2], c.b) << c.format;
  }
  EXPECT_EQ(HostGetPresentCount(), 4);
}

// Reads a PNG back as R, G, B rows (libpng's own decoding).
std::vector<uint8_t> ReadPng(const std::string& path, int* w, int* h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  return rgb;
}

TEST_F(HostScript, ShotsWriteTheListedFramesAsPresented) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("qirn-shots-" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("QIRN_SHOTS", dir.c_str(), 1);
  setenv("QIRN_SHOT_FRAMES", "2,25", 1);
  ResetHost();
  OpenWindow(1);
  // Two pixels of 5-6-5: pure red, and pure green with a pitch wider than the row.
  const uint8_t pixels[8] = {0x00, 0xF8, 0xE0, 0x07, 0xAA, 0xAA, 0xAA, 0xAA};
  for (int frame = 1; frame <= 3; frame++) {
    HostBeginFrame(frame);
    HostPresentImage(HostImage{pixels, 8, 2, 1, HPF_RGB565, nullptr});
  }
  EXPECT_FALSE(fs::exists(dir / "frame-00001.png"));
  EXPECT_FALSE(fs::exists(dir / "frame-00003.png"));
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = ReadPng((dir / "frame-00002.png").string(), &w, &h);
  ASSERT_EQ(rgb.size(), 6u);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
  unsetenv("QIRN_SHOTS");
  unsetenv("QIRN_SHOT_FRAMES");
  fs::remove_all(dir);
}

TEST_F(HostScript, DisplayFormatSettings) {
  struct Case {
    const char* depth;
    const char* layout;
    int bits;
    uint32_t green;
  } cases[] = {{"16", "565", 16, 0x7E0}, {"16", "555", 16, 0x3E0}, {"32", nullptr, 32, 0xFF00},
               {"8", nullptr, 8, 0}};
  for (const Case& c : cases) {
    setenv("QIRN_DEPTH", c.depth, 1);
    if (c.layout) setenv("QIRN_LAYOUT", c.layout, 1);
    else unsetenv("QIRN_LAYOUT");
    ResetHost();
    HostDisplayFormat f;
    HostGetDisplayFormat(&f);
    EXPECT_EQ(f.bits, c.bits);
    EXPECT_EQ(f.greenMask, c.green);
  }
  unsetenv("QIRN_DEPTH");
  unsetenv("QIRN_LAYOUT");
}

}  // namespace

namespace {

// The fit of the image into a window, worked out by hand: the larger scale that fits, centred.
TEST(HostFit, ImageKeepsItsAspectRatioWithBlackBorders) {
  struct Case {
    int iw, ih, ow, oh;
    HostRect want;
  } cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},
      {640, 480, 1920, 960, {320, 0, 1600, 960}},     // twice the size, borders left and right
      {640, 480, 1280, 1024, {0, 32, 1280, 992}},     // twice the size, borders above and below
      {640, 480, 1000, 700, {33, 0, 966, 700}},       // 700 / 480: 933.3 columns, cut to 933
      {800, 600, 1024, 768, {0, 0, 1024, 768}},
      {640, 480, 320, 240, {0, 0, 320, 240}},         // smaller than the image
  };
  for (const Case& c : cases) {
    HostRect r = HostFitImage(c.iw, c.ih, c.ow, c.oh);
    EXPECT_EQ(r.left, c.want.left) << c.ow << "x" << c.oh;
    EXPECT_EQ(r.top, c.want.top) << c.ow << "x" << c.oh;
    EXPECT_EQ(r.right, c.want.right) << c.ow << "x" << c.oh;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.ow << "x" << c.oh;
  }
}

TEST(HostFit, PointerGoesThroughTheSameFit) {
  const HostRect shown{320, 0, 1600, 960};  // 640x480 at twice its size in 1920x960
  struct Case {
    int x, y, ix, iy;
  } cases[] = {
      {320, 0, 0, 0},        {321, 1, 0, 0},      {322, 2, 1, 1},     {960, 480, 320, 240},
      {1599, 959, 639, 479},
      {100, 500, 0, 250},    // the left border: the image's left edge
      {1700, 10, 639, 5},    // the right border
      {-10, 5, -165, 2},     // outside the window (a captured pointer): stays outside
      {1930, 5, 805, 2},
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y;
    HostOutputToImage(shown, 640, 480, 1920, 960, &x, &y);
    EXPECT_EQ(x, c.ix) << c.x << "," << c.y;
    EXPECT_EQ(y, c.iy) << c.x << "," << c.y;
  }
  // Back and forth at a scale that is no whole number: every image point comes back.
  const HostRect odd = HostFitImage(640, 480, 1000, 700);
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 3) {
      int ox = x, oy = y;
      HostImageToOutput(odd, 640, 480, &ox, &oy);
      ASSERT_TRUE(ox >= odd.left && ox < odd.right && oy >= odd.top && oy < odd.bottom);
      HostOutputToImage(odd, 640, 480, 1000, 700, &ox, &oy);
      ASSERT_EQ(ox, x);
      ASSERT_EQ(oy, y);
    }
}

TEST_F(HostScript, SleepUntilMovesTheVirtualClockToTheDeadline) {
  const int64_t start = HostGetPerfCounter();
  HostSleepUntil(start + 12345);
  EXPECT_EQ(HostGetPerfCounter(), start + 12345);
  HostSleepUntil(start);  // a deadline passed: at once, and the clock never goes back
  EXPECT_EQ(HostGetPerfCounter(), start + 12345);
}

// The SDL host on its offscreen driver (asked for): a present uploads only what changed, and a
// present with nothing changed draws nothing.
class SdlHost : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    setenv("QIRN_VIDEO", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL's software renderer: the GL drivers keep allocations to the end of the process, which
    // LeakSanitizer would report as the test program's.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    ResetHost();
  }
  void TearDown() override {
    HostAudioClose();
    setenv("QIRN_VIDEO", "headless", 1);
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "SDL_AUDIODRIVER",
                             "SDL_DISKAUDIOFILE"})
      unsetenv(name);
    PlatformTest::TearDown();
  }
  void Drain() {
    HostMessage m;
    while (HostPeekMessage(&m, 1)) {
    }
  }
};

TEST_F(SdlHost, DrawsOnlyWhenSomethingChanged) {
  ASSERT_FALSE(HostIsHeadless());
  OpenWindow(0);
  Drain();
  std::vector<uint8_t> pixels(640 * 480 * 4, 0x40);
  HostImage image{pixels.data(), 640 * 4, 640, 480, HPF_XRGB8888, nullptr};
  HostPresentImage(image);  // the first present shows everything
  Drain();
  const int first = HostGetWindowDrawCount();
  EXPECT_GE(first, 1);
  const HostRect none[1] = {};
  image.changed = none;
  image.changedCount = 0;
  for (int i = 0; i < 5; i++) HostPresentImage(image);
  EXPECT_EQ(HostGetWindowDrawCount(), first);
  const HostRect outside[1] = {{700, 10, 800, 20}};  // nothing of it on the image
  image.changed = outside;
  image.changedCount = 1;
  HostPresentImage(image);
  EXPECT_EQ(HostGetWindowDrawCount(), first);
  const HostRect cursor[1] = {{100, 100, 132, 132}};
  image.changed = cursor;
  HostPresentImage(image);
  EXPECT_EQ(HostGetWindowDrawCount(), first + 1);
  EXPECT_EQ(HostGetPresentCount(), 8);
}

// The SDL half of the sound device on SDL's disk driver (asked for: it plays into a file, in
// real time): the device plays the ring from its first byte on, wrapping, and the cursor follows
// what it played; a cancelled wait ends at once.
TEST_F(SdlHost, SoundPlaysTheRingInOrderAndACancelledWaitEndsAtOnce) {
  TempFolder temp;
  const std::string played = temp.path + "/played.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
  constexpr uint32_t RING = 32768;
  auto pattern = [](size_t k) { return static_cast<uint8_t>((k % RING) * 7 + (k % RING) / 256); };
  ASSERT_EQ(HostAudioOpen(RING), 1);
  uint8_t *first, *second;
  uint32_t firstLength, secondLength;
  ASSERT_EQ(HostAudioLock(0, RING, &first, &firstLength, &second, &secondLength), 1);
  ASSERT_EQ(firstLength, RING);
  for (uint32_t i = 0; i < RING; ++i) first[i] = pattern(i);
  HostAudioUnlock();
  // SDL's device thread runs from the open on and, while the device is paused, writes whole
  // buffers of silence to the disk driver's file, as many as it gets to before the play: none
  // when the play comes first, more on a loaded machine. Waiting a little makes that silence
  // come every time; the check below takes it whatever its length.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ASSERT_EQ(HostAudioPlay(), 1);
  // A little over one pass of the ring (0.19 s of sound) is played within two seconds.
  uint32_t cursor = 0;
  int64_t seen = 0, last = 0;
  for (int waited = 0; waited < 2000 && seen <= RING; waited += 10) {
    ASSERT_EQ(HostAudioWaitTick(10), 1);
    ASSERT_EQ(HostAudioGetPlayCursor(&cursor), HOST_AUDIO_OK);
    seen += (cursor + RING - last) % RING;
    last = cursor;
  }
  EXPECT_GT(seen, int64_t{RING});
  EXPECT_EQ(cursor % HOST_AUDIO_FRAME_BYTES, 0u);
  HostAudioCancelWait();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(HostAudioWaitTick(5000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  HostAudioClose();
  std::vector<uint8_t> bytes = ReadWholeFile(played);
  // Silence, then the ring from its first byte on (which is 0, and the second is not).
  size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == 0) ++zeros;
  ASSERT_GT(zeros, 0u);
  const size_t silence = zeros - 1;
  EXPECT_EQ(silence % HOST_AUDIO_FRAME_BYTES, 0u);
  ASSERT_GT(bytes.size(), silence + RING);
  size_t wrong = 0;
  for (size_t k = silence; k < bytes.size(); ++k) wrong += bytes[k] != pattern(k - silence);
  EXPECT_EQ(wrong, 0u) << "after " << silence << " bytes of silence";
}

// Without a sound device the game says so in one line of its own; alsa-lib's own lines about
// the cards it looked for stay off the terminal. A card no machine has stands for none.
TEST_F(SdlHost, WithoutASoundDeviceOneLineSaysTheGameRunsSilent) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "hw:99", 1);
  testing::internal::CaptureStderr();
  int opened = HostAudioOpen(32768);
  std::string said = testing::internal::GetCapturedStderr();
  unsetenv("AUDIODEV");
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("the game runs silent"), std::string::npos) << said;
}

TEST_F(SdlHost, ANewPaletteRedrawsAnIndexedImage) {
  OpenWindow(0);
  Drain();
  std::vector<uint8_t> pixels(64 * 48, 3);
  uint8_t palette[768] = {};
  const HostRect none[1] = {};
  HostImage image{pixels.data(), 64, 64, 48, HPF_INDEXED8, palette, none, 0};
  HostPresentImage(image);
  Drain();
  const int first = HostGetWindowDrawCount();
  HostPresentImage(image);
  EXPECT_EQ(HostGetWindowDrawCount(), first);
  palette[9] = 255;  // colour 3 turns red: every pixel changes
  HostPresentImage(image);
  EXPECT_EQ(HostGetWindowDrawCount(), first + 1);
}

// The SDL host reports a minimising as the system does, the activation first and then the size,
// and no activation while minimised: in a window the game waits minimised and runs restored.
TEST_F(SdlHost, MinimisingReportsTheActivationBeforeTheSize) {
  OpenWindow(0);
  Entry.FullScreen = 0;
  Drain();
  struct Step {
    SDL_WindowEventID event;
    int active;  // WindowActive after the messages it made
  } steps[] = {{SDL_WINDOWEVENT_MINIMIZED, 0}, {SDL_WINDOWEVENT_FOCUS_LOST, 0}, {SDL_WINDOWEVENT_RESTORED, 1},
               {SDL_WINDOWEVENT_FOCUS_LOST, 1}};
  std::vector<uint32_t> types;
  for (const Step& step : steps) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<uint8_t>(step.event);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    HostMessage m;
    while (HostPeekMessage(&m, 1)) {
      if (m.type == HM_ACTIVATE || m.type == HM_SIZE) types.push_back(m.type << 8 | (m.minimised | m.sizeType));
      MainWindowProc(m);
    }
    EXPECT_EQ(Entry.WindowActive, step.active) << step.event;
  }
  const std::vector<uint32_t> want = {HM_ACTIVATE << 8 | 1, HM_SIZE << 8 | HS_MINIMISED, HM_SIZE << 8 | HS_RESTORED,
                                      HM_ACTIVATE << 8 | 0};
  EXPECT_EQ(types, want);
}

// Key presses as SDL reports them with a layout that has AltGr and dead keys (a Czech one): each
// case is the press (with the text the layout made of it, if any) and what reaches the window.
TEST_F(SdlHost, KeysAsTheLayoutMakesThem) {
  struct Press {
    SDL_Scancode key;
    uint16_t mod;
    const char* text;  // nullptr: no text came with the press
  };
  struct Case {
    const char* name;
    Press presses[2];
    int count;
    int messages;  // key messages that reach the window (the last one is checked)
    uint32_t type;
    uint32_t scan;
    int character;  // Windows-1250
    uint32_t modifiers;
  };
  const Case cases[] = {
      {"AltGr+V makes @", {{SDL_SCANCODE_V, KMOD_RALT, "@"}}, 1, 1, HM_KEYDOWN, 47, '@', 0},
      {"AltGr+B makes {", {{SDL_SCANCODE_B, KMOD_RALT, "{"}}, 1, 1, HM_KEYDOWN, 48, '{', 0},
      {"AltGr with Shift", {{SDL_SCANCODE_Q, KMOD_RALT | KMOD_LSHIFT, "\xce\xa9"}}, 1, 1, HM_KEYDOWN, 16, 0,
       HOST_MOD_SHIFT},
      {"left Alt+V is Alt", {{SDL_SCANCODE_V, KMOD_LALT, "v"}}, 1, 1, HM_SYSKEYDOWN, 47, 'v', HOST_MOD_ALT},
      {"right Alt making nothing is Alt", {{SDL_SCANCODE_V, KMOD_RALT, nullptr}}, 1, 1, HM_SYSKEYDOWN, 47, 0,
       HOST_MOD_ALT},
      {"dead key alone", {{SDL_SCANCODE_EQUALS, KMOD_NONE, nullptr}}, 1, 0, 0, 0, 0, 0},
      {"dead key then e", {{SDL_SCANCODE_EQUALS, KMOD_LSHIFT, nullptr}, {SDL_SCANCODE_E, KMOD_NONE, "\xc4\x9b"}},
       2, 1, HM_KEYDOWN, 18, 0xEC, 0},
      {"102nd key", {{SDL_SCANCODE_NONUSBACKSLASH, KMOD_NONE, "\\"}}, 1, 1, HM_KEYDOWN, 86, '\\', 0},
      {"Ctrl+A without text", {{SDL_SCANCODE_A, KMOD_LCTRL, nullptr}}, 1, 1, HM_KEYDOWN, 30, 1, HOST_MOD_CTRL},
      {"F5 without text", {{SDL_SCANCODE_F5, KMOD_NONE, nullptr}}, 1, 1, HM_KEYDOWN, 63, 0, 0},
  };
  OpenWindow(0);
  Drain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.count; i++) {
      SDL_Event down{};
      down.type = SDL_KEYDOWN;
      down.key.state = SDL_PRESSED;
      down.key.keysym.scancode = c.presses[i].key;
      down.key.keysym.sym = SDL_GetKeyFromScancode(c.presses[i].key);
      down.key.keysym.mod = c.presses[i].mod;
      ASSERT_EQ(SDL_PushEvent(&down), 1);
      if (c.presses[i].text) {
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        std::snprintf(text.text.text, sizeof text.text.text, "%s", c.presses[i].text);
        ASSERT_EQ(SDL_PushEvent(&text), 1);
      }
    }
    std::vector<HostMessage> keys;
    HostMessage m;
    while (HostPeekMessage(&m, 1))
      if (m.type == HM_KEYDOWN || m.type == HM_SYSKEYDOWN) keys.push_back(m);
    ASSERT_EQ(static_cast<int>(keys.size()), c.messages);
    if (c.messages == 0) continue;
    EXPECT_EQ(keys.back().type, c.type);
    EXPECT_EQ(keys.back().keyData >> 16 & 0xFF, c.scan);
    EXPECT_EQ(keys.back().character, c.character);
    EXPECT_EQ(keys.back().modifiers, c.modifiers);
  }
}

}  // namespace
