// Film playback on the headless display with the virtual clock: the box, the frames presented
// against ffmpeg's decoding, the film's sound in the screen's sound list, waiting for it and
// looping, the subtitle under the box, skipping and waking, the display switch and its failure,
// and the film builtins' messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "builtins/film_builtins.h"
#include "builtins/sysvars.h"
#include "graphics/fonts.h"
#include "platform/film_surface.h"
#include "scenes/dirty_rects.h"
#include "tests/media/film_fixture.h"

namespace {

struct FilmPlaybackTest : FilmFixture {
  std::array<int32_t, 4> Box() {
    std::array<int32_t, 4> b;
    GetFilmBox(b.data());
    return b;
  }
  int SoundItems() { return CurrentScreen()->sounds.busy; }
  SoundItem* FirstSound() { return static_cast<SoundItem*>(ListFirst(&CurrentScreen()->sounds)); }
  // Film frames until it ends (at most `ticks` idle calls, 10 ms of clock each).
  int PlayUntilEnd(int ticks) {
    int n = 0;
    while (IsFilmPlayerPlaying() && n++ < ticks) {
      PlayFilmFrame();
      Pass(10);
    }
    return n;
  }
  ProcessHandle Waiter() {
    proc->state = PS_PASSIVE;
    return GetProcessHandle(proc);
  }
};

TEST_F(FilmPlaybackTest, BoxFitsAviToTheDisplayAndCentresMjpgAtItsSize) {
  MakeAvi("small.avi", 320, 240, 10, 2, "-c:v rawvideo -pix_fmt bgr24");
  MakeAvi("odd.avi", 400, 300, 10, 2, "-c:v rawvideo -pix_fmt bgr24");
  MakeAvi("wide.avi", 320, 160, 10, 2, "-c:v rawvideo -pix_fmt bgr24");
  MakeMjpg("clip.mjpg", {{64, 48}});
  struct Case {
    const char* film;
    int x, y, w, h;
    std::array<int32_t, 4> box;
  } cases[] = {
      {"small.avi", 0, 0, 0, 0, {0, 0, 640, 480}},
      {"odd.avi", 0, 0, 0, 0, {0, 0, 640, 480}},  // p = 160
      {"wide.avi", 0, 0, 0, 0, {0, 80, 640, 400}},
      {"small.avi", 100, 50, 0, 0, {-220, -190, 420, 290}},
      {"small.avi", 0, 0, 100, 0, {270, 120, 370, 360}},
      {"clip", 0, 0, 0, 0, {288, 216, 352, 264}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StartFilm(c.film, nullptr, c.x, c.y, 0, ProcessHandle{}, c.w, c.h, 100, 100, nullptr), 1) << c.film;
    EXPECT_EQ(Box(), c.box) << c.film;
    EndFilm(0);
  }
}

TEST_F(FilmPlaybackTest, FramesPresentedAsFfmpegDecodesThemThenTheProcessWakes) {
  MakeAvi("raw.avi", 64, 48, 10, 5, "-c:v rawvideo -pix_fmt bgr24");
  std::vector<std::vector<uint8_t>> want = FfmpegFrames("raw.avi", 64, 48);
  ASSERT_EQ(want.size(), 5u);
  Options.normalize_speed = 1;
  ASSERT_EQ(StartFilm("raw.avi", nullptr, 132, 124, 0, Waiter(), 64, 48, 100, 100, nullptr), 1);
  EXPECT_EQ(Options.normalize_speed, 0);
  EXPECT_EQ(IsFilmPlayerPlaying(), 1);
  for (int n = 0; n < 5; n++) {
    PlayFilmFrame();
    EXPECT_EQ(PrimaryDifference(100, 100, 64, 48, want[n]), 0) << n;
    EXPECT_EQ(GetFilmFramesShown(), n + 1);
    EXPECT_EQ(GetFilmWaitMs(), 100);  // the next frame is due a tenth of a second on
    Pass(100);
  }
  EXPECT_EQ(proc->state, PS_PASSIVE);
  Pass(1);
  PlayFilmFrame();  // past the stream's end
  EXPECT_EQ(IsFilmPlayerPlaying(), 0);
  EXPECT_EQ(proc->state, PS_ACTIVE);
  EXPECT_EQ(Options.normalize_speed, 1);
  EXPECT_EQ(DirtyRects.forceAll, 1);
  int w, h, bits;
  GetDisplaySize(&w, &h, &bits);
  EXPECT_EQ(w * 10000 + h * 10 + bits / 8, 640 * 10000 + 480 * 10 + 4);
}

// An 8-bit display shows AVI and MJPG frames in its palette, here a cube of six levels a channel:
// each 8 x 8 block keeps its colour within half a level's step (25.5) and half a cell of the
// palette map (4) of ffmpeg's and djpeg's decoding.
TEST_F(FilmPlaybackTest, AviAndMjpgFramesOnAn8BitDisplayInItsPalette) {
  constexpr int kTolerance = 30;
  OpenDisplay(640, 480, 8);
  for (int i = 0; i < 256; i++) {
    const int level[3] = {i / 36 % 6, i / 6 % 6, i % 6};
    for (int k = 0; k < 3; k++) CurrentPalette[3 * i + k] = static_cast<uint8_t>(i < 216 ? level[k] * 51 : 0);
  }
  MakeAvi("raw.avi", 64, 48, 10, 3, "-c:v rawvideo -pix_fmt bgr24");
  std::vector<std::vector<uint8_t>> want = FfmpegFrames("raw.avi", 64, 48);
  ASSERT_EQ(want.size(), 3u);
  ASSERT_EQ(StartFilm("raw.avi", nullptr, 132, 124, 0, ProcessHandle{}, 64, 48, 100, -1, nullptr), 1);
  for (int n = 0; n < 3; n++) {
    PlayFilmFrame();
    EXPECT_LE(PresentedBlockDifference(100, 100, 64, 48, want[n]), kTolerance) << n;
  }
  EXPECT_EQ(GetFilmFramesShown(), 3);
  EndFilm(0);
  MakeMjpg("clip.mjpg", {{64, 48}, {64, 48}});
  ASSERT_EQ(StartFilm("clip", nullptr, 0, 0, 0, ProcessHandle{}, 0, 0, 100, -1, nullptr), 1);
  for (int n = 0; n < 2; n++) {
    PlayFilmFrame();
    EXPECT_LE(PresentedBlockDifference(288, 216, 64, 48, DjpegFrame(n), true), kTolerance) << n;
  }
  EXPECT_EQ(GetFilmFramesShown(), 2);
  EndFilm(0);
}

// With film_yuy2 the display's test of the film surface succeeds, keeping the option and the
// stretch. MJPG frames then come through a YUY2 surface of the frame's size, in colour as djpeg
// decodes them (block means: Y', Cb' and Cr' each truncated once into the studio range move a
// channel by up to about a level apiece), and at width and height 0 fitted to the display by the nearest-pixel stretch,
// each shown pixel that of the frame under it; the film's end releases the surface.
TEST_F(FilmPlaybackTest, Yuy2SurfaceShowsMjpgFramesFittedToTheDisplay) {
  constexpr int kTolerance = 4;
  Options.film_yuy2 = 1;
  OpenDisplay(640, 480, 32);
  EXPECT_EQ(Options.film_yuy2, 1);
  EXPECT_EQ(GetFilmStretch(), 1);
  EXPECT_EQ(LastError(), "");
  MakeMjpg("clip.mjpg", {{64, 48}, {64, 48}});
  ASSERT_EQ(StartFilm("clip", nullptr, 132, 124, 0, ProcessHandle{}, 64, 48, 100, -1, nullptr), 1);
  int pitch = 0, w = 0, h = 0;
  ASSERT_NE(LockFilmSurface(&pitch, &w, &h), nullptr);
  EXPECT_EQ(w * 1000 + h, 64048);
  std::vector<uint8_t> first;  // frame 0 as shown at its own size, R, G, B
  for (int n = 0; n < 2; n++) {
    PlayFilmFrame();
    EXPECT_LE(PresentedBlockDifference(100, 100, 64, 48, DjpegFrame(n), true), kTolerance) << n;
    int sw, sh;
    const uint8_t* shown = HostGetPresentedRgb(&sw, &sh);
    for (int y = 0; n == 0 && y < 48; y++)
      first.insert(first.end(), shown + ((100 + y) * sw + 100) * 3, shown + ((100 + y) * sw + 164) * 3);
  }
  EndFilm(0);
  EXPECT_EQ(LockFilmSurface(&pitch, &w, &h), nullptr);
  ASSERT_EQ(StartFilm("clip", nullptr, 0, 0, 0, ProcessHandle{}, 0, 0, 100, -1, nullptr), 1);
  EXPECT_EQ(Box(), (std::array<int32_t, 4>{0, 0, 640, 480}));
  PlayFilmFrame();
  int sw, sh;
  const uint8_t* shown = HostGetPresentedRgb(&sw, &sh);
  int mismatches = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++)
      mismatches += std::memcmp(shown + (y * 640 + x) * 3, &first[((y / 10) * 64 + x / 10) * 3], 3) != 0;
  EXPECT_EQ(mismatches, 0);
  EndFilm(0);
  EXPECT_EQ(LockFilmSurface(&pitch, &w, &h), nullptr);
}

// A frame too large for a film surface: the surface is refused, and each frame's blit is
// reported while the film plays on to its end.
TEST_F(FilmPlaybackTest, Yuy2SurfaceThatCannotBeMadeReportsEachBlit) {
  Options.film_yuy2 = 1;
  MakeMjpg("wide.mjpg", {{4100, 16}, {4100, 16}});
  ASSERT_EQ(StartFilm("wide", nullptr, 0, 0, 0, Waiter(), 0, 0, 100, -1, nullptr), 1);
  EXPECT_EQ(LastError(), "YUY2 Film Surface: (out of video memory).");
  for (int n = 0; n < 2; n++) {
    ClearErrorRing();
    PlayFilmFrame();
    EXPECT_EQ(LastError(), "YUY2 Blt (invalid object).") << n;
  }
  EXPECT_EQ(GetFilmFramesShown(), 2);
  PlayFilmFrame();
  EXPECT_EQ(IsFilmPlayerPlaying(), 0);
  EXPECT_EQ(proc->state, PS_ACTIVE);
}

// film_test with a YUY2 film: the box is the layout's (centre 320, 146, 640 x 291) and each frame
// is decoded once more in 24-bit RGB into the work surface from row 300 down, exactly as djpeg
// decodes it, cut at the surface's last row (a 291-row frame has 180 rows there).
TEST_F(FilmPlaybackTest, FilmTestLayoutDecodesTheFrameAgainBelowTheBox) {
  Options.film_yuy2 = 1;
  Options.film_test = 1;
  MakeMjpg("clip.mjpg", {{64, 291}, {64, 291}});
  ASSERT_EQ(StartFilm("clip", nullptr, 0, 0, 0, ProcessHandle{}, 0, 0, 100, -1, nullptr), 1);
  EXPECT_EQ(Box(), (std::array<int32_t, 4>{0, 1, 640, 292}));
  for (int n = 0; n < 2; n++) {
    PlayFilmFrame();
    const std::vector<uint8_t> want = DjpegFrame(n);
    int pitch = 0;
    const uint8_t* work = LockWorkSurface(&pitch, 0);
    ASSERT_NE(work, nullptr);
    int worst = 0;
    for (int y = 0; y < 180; y++)
      for (int x = 0; x < 64; x++)
        for (int k = 0; k < 3; k++)
          worst = std::max(worst, std::abs(work[(300 + y) * pitch + x * 4 + k] - want[(y * 64 + x) * 3 + 2 - k]));
    UnlockWorkSurface();
    EXPECT_EQ(worst, 0) << n;
  }
  EndFilm(0);
}

// On a 16-bit display an MJPG frame shows djpeg's pixels packed 5-6-5: (B >> 3) | (G >> 2) << 5 |
// (R >> 3) << 11, both at its own size and stretched.
TEST_F(FilmPlaybackTest, MjpgFramesOnA16BitDisplayInItsPixels) {
  OpenDisplay(640, 480, 16);
  MakeMjpg("clip.mjpg", {{64, 48}, {64, 48}});
  for (int stretched : {0, 1}) {
    ASSERT_EQ(StartFilm("clip", nullptr, 0, 0, 0, ProcessHandle{}, 64 * (1 + stretched), 48 * (1 + stretched), 100,
                        -1, nullptr),
              1);
    for (int n = 0; n < 2; n++) {
      PlayFilmFrame();
      const std::vector<uint8_t> want = DjpegFrame(n);
      const uint8_t* primary = GetPrimaryImage();
      const int scale = 1 + stretched, left = 320 - 32 * scale, top = 240 - 24 * scale;
      int wrong = 0;
      for (int y = 0; y < 48 * scale; y++)
        for (int x = 0; x < 64 * scale; x++) {
          const uint8_t* rgb = &want[((y / scale) * 64 + x / scale) * 3];
          const int expected = (rgb[2] >> 3) | (rgb[1] >> 2) << 5 | (rgb[0] >> 3) << 11;
          const uint8_t* got = primary + ((top + y) * 640 + left + x) * 2;
          wrong += (got[0] | got[1] << 8) != expected;
        }
      EXPECT_EQ(wrong, 0) << stretched << " " << n;
    }
    EndFilm(0);
  }
}

// On a 16-bit display an uncompressed AVI frame at its own size shows ffmpeg's decoding packed
// to the display's layout channel by channel, 5-6-5: (B >> 3) | (G >> 2) << 5 | (R >> 3) << 11,
// 5-5-5: (B >> 3) | (G >> 3) << 5 | (R >> 3) << 10, with no colour lost at the test picture's
// sharp edges, whether the box lies inside the screen or reaches past its edges; on a 32-bit
// display the visible part of a box past the edge is ffmpeg's decoding itself.
TEST_F(FilmPlaybackTest, RawAviFramesOnA16BitDisplayPackedExactly) {
  constexpr int kW = 64, kH = 48;
  MakeAvi("raw.avi", kW, kH, 10, 2, "-c:v rawvideo -pix_fmt bgr24");
  const std::vector<std::vector<uint8_t>> want = FfmpegFrames("raw.avi", kW, kH);
  ASSERT_EQ(want.size(), 2u);
  struct Case {
    int bits;
    const char* layout;
    int x, y;  // the box's centre, 0 the screen's
  } cases[] = {{16, "565", 0, 0}, {16, "555", 0, 0}, {16, "565", 10, 470}, {16, "555", 630, 10}, {32, "565", 10, 10}};
  for (const Case& c : cases) {
    setenv("QIRN_LAYOUT", c.layout, 1);
    ResetHost();
    OpenDisplay(640, 480, c.bits);
    const int bpp = c.bits / 8;
    const bool is565 = std::strcmp(c.layout, "565") == 0;
    ASSERT_EQ(StartFilm("raw.avi", nullptr, c.x, c.y, 0, ProcessHandle{}, kW, kH, 100, -1, nullptr), 1);
    const int left = (c.x ? c.x : 320) - kW / 2, top = (c.y ? c.y : 240) - kH / 2;
    for (int n = 0; n < 2; n++) {
      PlayFilmFrame();
      const uint8_t* primary = GetPrimaryImage();
      int wrong = 0;
      for (int y = std::max(top, 0); y < std::min(top + kH, 480); y++)
        for (int x = std::max(left, 0); x < std::min(left + kW, 640); x++) {
          const uint8_t* bgra = &want[n][((y - top) * kW + x - left) * 4];
          const uint8_t* got = primary + (y * 640 + x) * bpp;
          if (bpp == 4) {
            wrong += got[0] != bgra[0] || got[1] != bgra[1] || got[2] != bgra[2];
            continue;
          }
          const int expected = is565 ? (bgra[0] >> 3) | (bgra[1] >> 2) << 5 | (bgra[2] >> 3) << 11
                                     : (bgra[0] >> 3) | (bgra[1] >> 3) << 5 | (bgra[2] >> 3) << 10;
          wrong += (got[0] | got[1] << 8) != expected;
        }
      EXPECT_EQ(wrong, 0) << c.bits << " " << c.layout << " at " << c.x << ", " << c.y << " frame " << n;
    }
    EndFilm(0);
  }
  unsetenv("QIRN_LAYOUT");
}

TEST_F(FilmPlaybackTest, SpeedOf100PlaysMjpgAtTheDefault24) {
  reuseFirstFrame = true;
  MakeMjpg("clip.mjpg", std::vector<std::pair<int, int>>(30, {32, 24}));
  ASSERT_EQ(StartFilm("clip", nullptr, 0, 0, 0, ProcessHandle{}, 0, 0, 100, 100, nullptr), 1);
  PlayFilmFrame();
  Pass(1000);
  PlayFilmFrame();  // frame 24 is due: 1 to 23 are skipped
  EXPECT_EQ(GetFilmDelays(), 23);
  EXPECT_EQ(GetFilmWaitMs(), 42);  // frame 25 at 25 / 24 s
  EndFilm(0);
}

TEST_F(FilmPlaybackTest, LateFilmSkipsFramesAsDelays) {
  MakeAvi("raw.avi", 32, 24, 10, 10, "-c:v rawvideo -pix_fmt bgr24");
  ASSERT_EQ(StartFilm("raw.avi", nullptr, 0, 0, 0, ProcessHandle{}, 32, 24, 100, 100, nullptr), 1);
  PlayFilmFrame();
  Pass(450);
  PlayFilmFrame();  // frame 4 is due: 1, 2 and 3 are skipped
  EXPECT_EQ(GetFilmDelays(), 3);
  EXPECT_EQ(GetFilmFramesShown(), 2);
}

TEST_F(FilmPlaybackTest, AviDamagedPartWayEndsThereAndWakesItsProcess) {
  MakeAvi("cut.avi", 64, 48, 10, 10, "-c:v rawvideo -pix_fmt bgr24");
  std::vector<uint8_t> b = ReadWholeFile(folder / "cut.avi");
  b.resize(b.size() / 2);  // the header still promises ten frames
  WriteWholeFile(folder / "cut.avi", b);
  ResetGameFolderCache();
  ASSERT_EQ(StartFilm("cut.avi", nullptr, 0, 0, 0, Waiter(), 64, 48, 100, 100, nullptr), 1);
  EXPECT_LT(PlayUntilEnd(200), 90);  // before the second that the header promises
  EXPECT_EQ(IsFilmPlayerPlaying(), 0);
  EXPECT_EQ(proc->state, PS_ACTIVE);
}

TEST_F(FilmPlaybackTest, SkipEndsTheFilmAndWakesItsProcess) {
  MakeMjpg("clip.mjpg", {{64, 48}, {64, 48}, {64, 48}});
  ASSERT_EQ(StartFilm("clip", nullptr, 0, 0, 0, Waiter(), 0, 0, 100, 100, nullptr), 1);
  PlayFilmFrame();
  RequestFilmSkip();
  PlayFilmFrame();
  EXPECT_EQ(IsFilmPlayerPlaying(), 0);
  EXPECT_EQ(proc->state, PS_ACTIVE);
  EXPECT_EQ(GetFilmSkipRequest(), 0);  // the next film starts without it
}

TEST_F(FilmPlaybackTest, AviSoundIsACopyInTheScreensSoundListAndTheFilmWaitsForIt) {
  MakeAvi("snd.avi", 32, 24, 10, 3, "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le -ar 22050 -ac 1", 1.0);
  std::vector<int16_t> pcm = FfmpegPcm("snd.avi", 22050, 1);
  const int before = SoundItems();
  ASSERT_EQ(StartFilm("snd.avi", nullptr, 0, 0, 0, Waiter(), 32, 24, 70, 100, nullptr), 1);
  ASSERT_EQ(SoundItems(), before + 1);
  SoundItem* item = FirstSound();
  while (item && std::strcmp(item->name, "film sound") != 0)
    item = static_cast<SoundItem*>(ListNext(item, &CurrentScreen()->sounds));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->sample.type, SAMPLE_FIXED);
  EXPECT_EQ(item->sample.leftVolume, 70);
  EXPECT_EQ(item->sample.rightVolume, 70);
  EXPECT_EQ(item->sample.storedRate, 11025u);
  EXPECT_EQ(item->priority, 100);
  EXPECT_EQ(item->variable, -1);
  EXPECT_TRUE(IsNoProcess(item->owner));
  ASSERT_EQ(item->sample.bytes, pcm.size() * 2);
  EXPECT_EQ(std::memcmp(item->sample.data, pcm.data(), item->sample.bytes), 0);
  EXPECT_EQ(IsFilmSoundPlaying(), 1);
  // The frames end at 300 ms; the sound plays on, so the last frame stays.
  PlayUntilEnd(40);
  EXPECT_EQ(IsFilmPlayerPlaying(), 1);
  EXPECT_EQ(GetFilmFramesShown(), 3);
  Mix(1 << 20);  // the sound thread plays it to its end
  PlayFilmFrame();
  EXPECT_EQ(IsFilmPlayerPlaying(), 0);
  EXPECT_EQ(proc->state, PS_ACTIVE);
  EXPECT_EQ(SoundItems(), before);  // the item went with the film, its copy with it
}

// A film given a sound file and carrying a sound stream of its own plays both, and both end with
// it, whether it is stopped or skipped: nothing stays in the screen's list or in the mixer.
TEST_F(FilmPlaybackTest, SoundFileAndTheFilmsOwnSoundBothPlay) {
  MakeAvi("both.avi", 32, 24, 10, 3, "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le -ar 22050 -ac 1", 1.0);
  Wav("tune", "tune.wav", std::vector<int16_t>(4096, 1000));
  const int before = SoundItems();
  for (bool skip : {false, true}) {
    ASSERT_EQ(StartFilm("both.avi", "tune.wav", 0, 0, 0, ProcessHandle{}, 0, 0, 100, 100, nullptr), 1);
    EXPECT_EQ(SoundItems(), before + 2);
    EXPECT_EQ(GetActiveChannelCount(), 2);
    EXPECT_EQ(IsFilmSoundPlaying(), 2);
    if (skip) {
      RequestFilmSkip();
      PlayFilmFrame();
    } else {
      EndFilm(0);
    }
    EXPECT_EQ(IsFilmPlayerPlaying(), 0) << skip;
    EXPECT_EQ(SoundItems(), before) << skip;
    EXPECT_EQ(GetActiveChannelCount(), 0) << skip;
    EXPECT_EQ(IsFilmSoundPlaying(), 0) << skip;
  }
}

TEST_F(FilmPlaybackTest, LoopingFilmRestartsItsSoundWithItsFrames) {
  MakeMjpg("loop.mjpg", {{32, 24}, {32, 24}});
  Wav("tune", "tune.wav", std::vector<int16_t>(64, 1000));
  ASSERT_EQ(StartFilm("loop", "tune.wav", 0, 0, 1, ProcessHandle{}, 0, 0, 100, -1, nullptr), 1);
  PlayFilmFrame();
  PlayFilmFrame();
  Mix(1 << 12);
  EXPECT_EQ(IsFilmSoundPlaying(), 0);
  PlayFilmFrame();  // the end: the film starts again
  EXPECT_EQ(IsFilmPlayerPlaying(), 1);
  EXPECT_EQ(IsFilmSoundPlaying(), 1);
  const int shown = GetFilmFramesShown();
  PlayFilmFrame();
  EXPECT_EQ(GetFilmFramesShown(), shown + 1);  // frame 0 again, read from the first record
  EndFilm(0);
}

// Sound that ffmpeg has no decoder for, and sound whose rate says 1 Hz (converted to the mixer's
// 44100 it would take 44100 times its size), play silent.
TEST_F(FilmPlaybackTest, SoundThatCannotBeConvertedIsRefusedAndTheFilmPlaysSilent) {
  struct Case {
    const char* film;
    int offset;  // into the sound stream's format: 8 the format tag, 12 the rate
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"tag.avi", 8, {0x77, 0x77}},  // the format tag 1 (PCM) made one that no decoder knows
      {"slow.avi", 12, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    MakeAvi(c.film, 32, 24, 10, 2, "-c:v rawvideo -pix_fmt bgr24", "-c:a pcm_s16le -ar 22050 -ac 1", 0.05);
    std::vector<uint8_t> b = ReadWholeFile(folder / c.film);
    const uint8_t auds[] = {'a', 'u', 'd', 's'};
    auto at = std::search(b.begin(), b.end(), std::begin(auds), std::end(auds));
    ASSERT_NE(at, b.end());
    const uint8_t strf[] = {'s', 't', 'r', 'f'};
    auto format = std::search(at, b.end(), std::begin(strf), std::end(strf));
    ASSERT_NE(format, b.end());
    std::copy(c.bytes.begin(), c.bytes.end(), format + c.offset);
    WriteWholeFile(folder / c.film, b);
    ResetGameFolderCache();
    const int before = SoundItems();
    ASSERT_EQ(StartFilm(c.film, nullptr, 0, 0, 0, ProcessHandle{}, 0, 0, 100, 100, nullptr), 1) << c.film;
    EXPECT_EQ(LastError(), "Cannot convert the sound of film " + std::string(c.film) + ": it plays silent.");
    EXPECT_EQ(SoundItems(), before) << c.film;
    EndFilm(0);
  }
}

TEST_F(FilmPlaybackTest, SubtitleUnderTheBoxThenCleared) {
  MakePicture("font", "font.bmp", 128, 128, "white");
  LoadFont(SUBTITLE_FONT, "font.bmp", 0, 0, 8, 8, 0x000000);
  MakeMjpg("clip.mjpg", std::vector<std::pair<int, int>>(4, {64, 48}));
  char* text = static_cast<char*>(std::malloc(32));
  std::strcpy(text, "{0}{1}Hi");
  ASSERT_EQ(StartFilm("clip", nullptr, 0, 0, 0, ProcessHandle{}, 0, 0, 100, -1, text), 1);
  PlayFilmFrame();
  EXPECT_STREQ(GetFilmSubtitle(), "Hi");
  // Two 8x8 glyphs, centred under the box (288..352, bottom 264), 5 pixels below it.
  const uint8_t* p = GetPrimaryImage();
  auto white = [&](int x, int y) { return p[(static_cast<size_t>(y) * 640 + x) * 4 + 1] == 255; };
  EXPECT_TRUE(white(312, 269));
  EXPECT_TRUE(white(327, 276));
  EXPECT_FALSE(white(311, 269));
  EXPECT_FALSE(white(328, 269));
  EXPECT_FALSE(white(312, 268));
  // What is presented is the primary image: each frame presents its box and its subtitle.
  int sw, sh;
  auto shownWhite = [&](int x, int y) { return HostGetPresentedRgb(&sw, &sh)[(static_cast<size_t>(y) * 640 + x) * 3] == 255; };
  EXPECT_TRUE(shownWhite(312, 269));
  PlayFilmFrame();
  PlayFilmFrame();  // frame 2: no subtitle any more
  EXPECT_STREQ(GetFilmSubtitle(), "");  // the text is used up
  EXPECT_FALSE(white(312, 269));
  EXPECT_FALSE(shownWhite(312, 269));
  EndFilm(0);
}

TEST_F(FilmPlaybackTest, FailedDisplaySwitchKeepsTheGameMode) {
  OpenDisplay(800, 600, 32);
  MakeMjpg("clip.mjpg", {{64, 48}});
  RefuseDisplayModeForTest(640, 480);
  PutText("intro", "clip");
  CmdPlayFilm(proc, "intro", nullptr, nullptr);
  EXPECT_EQ(LastError(), "Cannot start film intro.");
  EXPECT_EQ(proc->state, PS_ACTIVE);  // the script goes on
  EXPECT_EQ(IsFilmPlayerPlaying(), 0);
  int w, h, bits;
  GetDisplaySize(&w, &h, &bits);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(IsMixerReady(), 1);  // the devices of the running game stay open
  RefuseDisplayModeForTest(0, 0);
  CmdPlayFilm(proc, "intro", nullptr, nullptr);
  GetDisplaySize(&w, &h, &bits);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(proc->state, PS_PASSIVE);
  CmdStopFilm();
  GetDisplaySize(&w, &h, &bits);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(proc->state, PS_ACTIVE);
}

// Without film_switch the film plays on the game's own display: the screen is cleared and the
// gamma set to 0 percent at the start, the box centred on the display, the frames shown as djpeg
// decodes them (or, through a YUY2 surface, by block means); at the end the display is the same,
// the surface released and the gamma at 100 percent.
TEST_F(FilmPlaybackTest, WithoutFilmSwitchTheGameDisplayShowsTheFilm) {
  OpenDisplay(800, 600, 32);
  Options.film_switch = 0;
  MakeMjpg("clip.mjpg", {{64, 48}, {64, 48}});
  for (int yuy2 : {0, 1}) {
    Options.film_yuy2 = yuy2;
    int pitch = 0, format = 0, w = 0, h = 0, bits = 0;
    uint8_t* primary = LockPrimarySurface(&pitch, &format);
    ASSERT_NE(primary, nullptr);
    std::fill(primary, primary + pitch * 600, 0x55);
    Display.CurrentGammaPercent = 50;
    ASSERT_EQ(StartFilm("clip", nullptr, 0, 0, 0, Waiter(), 0, 0, 100, -1, nullptr), 1) << yuy2;
    GetDisplaySize(&w, &h, &bits);
    EXPECT_EQ(w * 10000 + h * 10 + bits / 8, 800 * 10000 + 600 * 10 + 4) << yuy2;
    EXPECT_EQ(Display.CurrentGammaPercent, 0) << yuy2;
    EXPECT_EQ(std::count(primary, primary + pitch * 600, 0), pitch * 600) << yuy2;
    const std::array<int32_t, 4> box = yuy2 ? std::array<int32_t, 4>{0, 0, 800, 600}  // fitted: p = 1250
                                            : std::array<int32_t, 4>{368, 276, 432, 324};
    EXPECT_EQ(Box(), box) << yuy2;
    EXPECT_EQ(LockFilmSurface(&pitch, &w, &h) != nullptr, yuy2 == 1);
    PlayFilmFrame();
    if (yuy2)  // within the studio range's rounding, as on a display of its own
      EXPECT_LE(PresentedBlockDifference(0, 0, 64, 48, DjpegFrame(0), true, 12.5), 4);
    else
      EXPECT_EQ(PrimaryDifference(368, 276, 64, 48, DjpegFrame(0), true, 800), 0);
    PlayFilmFrame();
    PlayFilmFrame();  // the end
    EXPECT_EQ(IsFilmPlayerPlaying(), 0) << yuy2;
    EXPECT_EQ(proc->state, PS_ACTIVE) << yuy2;
    GetDisplaySize(&w, &h, &bits);
    EXPECT_EQ(w * 10000 + h * 10 + bits / 8, 800 * 10000 + 600 * 10 + 4) << yuy2;
    EXPECT_EQ(Display.CurrentGammaPercent, 100) << yuy2;
    EXPECT_EQ(LockFilmSurface(&pitch, &w, &h), nullptr) << yuy2;
  }
}

TEST_F(FilmPlaybackTest, PlayFilmBuiltinMessagesWaitsAndSubtitles) {
  MakeMjpg("clip.mjpg", {{32, 24}, {32, 24}});
  PutText("intro", "clip.avi");
  PutText("lines", "{0}{5}Welcome");
  struct Case {
    const char* film;
    const char* sound;
    const char* text;
    int tellMode;
    int phaseVar;
    const char* error;  // "" none
    int32_t state;
    const char* subtitle;
  } cases[] = {
      {"nofilm", nullptr, nullptr, 3, -1, "Cannot find film name nofilm.", PS_ACTIVE, nullptr},
      {"snd", nullptr, nullptr, 3, -1, "Cannot start film snd.", PS_ACTIVE, nullptr},  // snd.wav is no film
      {"intro", nullptr, "lines", 3, -1, "", PS_PASSIVE, "Welcome"},
      {"intro", nullptr, "lines", 2, -1, "", PS_PASSIVE, nullptr},  // subtitles off in tell_mode
      {"intro", nullptr, "nolines", 3, -1, "Cannot find text name 'nolines'.", PS_PASSIVE, nullptr},
      {"intro", "nosound", nullptr, 3, -1, "Cannot find film sound nosound.", PS_PASSIVE, nullptr},
      {"intro", "snd", nullptr, 3, 0, "", PS_ACTIVE, nullptr},  // bound to a phase variable: no wait
  };
  for (const Case& c : cases) {
    ClearErrorRing();
    proc = NewProcess();
    proc->attr.phaseVar = c.phaseVar;
    SysVar.tell_mode = c.tellMode;
    CmdPlayFilm(proc, c.film, c.sound, c.text);
    const std::vector<std::string> errors = Errors();
    if (*c.error) EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end()) << c.error;
    else EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(proc->state, c.state) << c.film;
    if (IsFilmPlayerPlaying()) {
      PlayFilmFrame();
      EXPECT_STREQ(GetFilmSubtitle(), c.subtitle) << c.film;
    }
    // Only a process that waits is woken.
    if (c.phaseVar >= 0) proc->state = PS_PASSIVE;
    CmdStopFilm();
    EXPECT_EQ(proc->state, c.phaseVar >= 0 ? PS_PASSIVE : PS_ACTIVE) << c.film;
  }
  CmdStopFilm();  // no film: nothing happens
}

}  // namespace
