// Films for the film tests, made at test time: AVIs by ffmpeg from its test sources, MJPG films
// packed from cjpeg output; the expected frames are ffmpeg's and djpeg's own decodings. A game
// with a current screen and a process (SoundFixture), the mixer without a device, and a headless
// full-screen display of the game's mode.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "core/options.h"
#include "graphics/pixels.h"
#include "media/film.h"
#include "media/film_player.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "platform/host/host.h"
#include "platform/os_services.h"
#include "tests/media/sound_fixture.h"

struct FilmFixture : SoundFixture {
  bool reuseFirstFrame = false;  // MakeMjpg repeats the first frame's record (timing tests)
  size_t firstRecordBytes = 0;
  void SetUp() override {
    setenv("QIRN_VIDEO", "headless", 1);
    for (const char* name : {"QIRN_EVENTS", "QIRN_FRAMES", "QIRN_SHOTS", "QIRN_SHOT_FRAMES", "QIRN_DEPTH", "QIRN_LAYOUT",
                             "QIRN_LOG", "QIRN_AUDIO_OUT"})
      unsetenv(name);
    ResetHost();
    ResetDisplay();
    SoundFixture::SetUp();
    ResetFilmState();
    OpenDisplay(640, 480, 32);
  }
  // The game's mode (its pixel areas made anew, so the current screen is built again in it)
  // and its full-screen display, as the program sets them up.
  void OpenDisplay(int width, int height, int bits) {
    FreeScreen(CurrentScreen());
    SetCurrentScreen(nullptr);
    ResetProcessTable();
    ResetPixels();
    VideoMode = FindVideoMode(width, height, bits);
    ASSERT_EQ(AllocPixelAreas(), 1);
    Entry.FullScreen = 1;
    if (!HostGetMainWindow()) Entry.MainWindow = HostCreateWindow("Ashen Lighthouse", 1, width, height);
    ASSERT_EQ(InitDirectDraw(width, height, bits, 0), 1);
    Go("hall");
    proc = NewProcess();
  }
  void TearDown() override {
    ResetFilmState();
    SoundFixture::TearDown();
    ResetDisplay();
    ResetHost();
  }
  static std::string Quote(const std::string& s) { return "'" + s + "'"; }
  static void Run(const std::string& command) {
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
  }
  static std::vector<int16_t> Values(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return v;
  }
  // ffmpeg's moving test picture (and a sweep as sound) in an AVI: `video` and `audio` are the
  // codec options ("" for a film without sound).
  void MakeAvi(const std::string& file, int w, int h, int rate, int frames, const std::string& video,
               const std::string& audio = "", double soundSeconds = 0) {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=" + std::to_string(rate);
    if (!audio.empty())
      command += " -f lavfi -i 'sine=frequency=440:beep_factor=3:duration=" + std::to_string(soundSeconds) + "'";
    command += " -frames:v " + std::to_string(frames) + " " + video;
    if (!audio.empty()) command += " " + audio;
    command += " " + Quote(folder / file);
    Run(command);
    ResetGameFolderCache();
  }
  // ffmpeg's decoding of every frame as B, G, R, A rows.
  std::vector<std::vector<uint8_t>> FfmpegFrames(const std::string& file, int w, int h) {
    std::string raw = folder / (file + ".bgra");
    Run("ffmpeg -v error -y -i " + Quote(folder / file) + " -f rawvideo -pix_fmt bgra " + Quote(raw));
    std::vector<uint8_t> all = ReadWholeFile(raw);
    std::vector<std::vector<uint8_t>> frames;
    const size_t n = static_cast<size_t>(w) * h * 4;
    for (size_t at = 0; at + n <= all.size(); at += n) frames.emplace_back(all.begin() + at, all.begin() + at + n);
    return frames;
  }
  // ffmpeg's decoding of a sound stream to signed 16-bit little-endian values.
  std::vector<int16_t> FfmpegPcm(const std::string& file, int rate, int channels) {
    std::string raw = folder / (file + ".pcm");
    Run("ffmpeg -v error -y -i " + Quote(folder / file) + " -vn -f s16le -acodec pcm_s16le -ar " +
        std::to_string(rate) + " -ac " + std::to_string(channels) + " " + Quote(raw));
    return Values(ReadWholeFile(raw));
  }
  // An MJPG film: frames of ffmpeg's test picture compressed by cjpeg, each a u32 length and
  // the JPEG bytes; `sizes` gives each frame's size (the first also the film's). The JPEGs are
  // kept as frame-N.jpg for djpeg.
  void MakeMjpg(const std::string& file, const std::vector<std::pair<int, int>>& sizes, bool endRecord = true) {
    std::vector<uint8_t> film;
    for (size_t i = 0; i < sizes.size(); i++) {
      if (i > 0 && sizes[i] == sizes[0] && reuseFirstFrame) {
        film.insert(film.end(), film.begin(), film.begin() + static_cast<long>(firstRecordBytes));
        continue;
      }
      std::string ppm = folder / ("frame-" + std::to_string(i) + ".ppm");
      std::string jpg = folder / ("frame-" + std::to_string(i) + ".jpg");
      std::string size = std::to_string(sizes[i].first) + "x" + std::to_string(sizes[i].second);
      Run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=25 -vf 'select=eq(n\\," + std::to_string(i) +
          ")' -frames:v 1 " + Quote(ppm));
      Run("cjpeg -quality 85 -outfile " + Quote(jpg) + " " + Quote(ppm));
      std::vector<uint8_t> bytes = ReadWholeFile(jpg);
      for (int b = 0; b < 4; b++) film.push_back(static_cast<uint8_t>(bytes.size() >> (8 * b)));
      film.insert(film.end(), bytes.begin(), bytes.end());
      if (i == 0) firstRecordBytes = film.size();
    }
    if (endRecord) film.insert(film.end(), 4, 0);
    WriteWholeFile(folder / file, film);
    ResetGameFolderCache();
  }
  // djpeg's decoding of frame N with the engine's settings (fast integer DCT, no fancy
  // upsampling) as R, G, B rows.
  std::vector<uint8_t> DjpegFrame(int n) {
    std::string ppm = folder / ("frame-" + std::to_string(n) + ".out.ppm");
    Run("djpeg -dct fast -nosmooth -pnm -outfile " + Quote(ppm) + " " + Quote(folder / ("frame-" + std::to_string(n) + ".jpg")));
    std::vector<uint8_t> b = ReadWholeFile(ppm);
    // "P6\nW H\n255\n": the pixels follow the third line end.
    size_t at = 0;
    for (int lines = 0; at < b.size() && lines < 3; at++)
      if (b[at] == '\n') lines++;
    return std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.end());
  }
  // The largest difference of one channel between a rectangle of the primary image (32-bit,
  // displayWidth wide) at (x, y) and B, G, R, A (or R, G, B with rgb) rows of w x h.
  static int PrimaryDifference(int x, int y, int w, int h, const std::vector<uint8_t>& expected, bool rgb = false,
                               int displayWidth = 640) {
    const uint8_t* primary = GetPrimaryImage();
    int worst = 0;
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++) {
        const uint8_t* got = primary + (static_cast<size_t>(y + r) * displayWidth + x + c) * 4;
        const uint8_t* want = expected.data() + (static_cast<size_t>(r) * w + c) * (rgb ? 3 : 4);
        for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs(got[k] - want[rgb ? 2 - k : k]));
      }
    return worst;
  }
  // The largest difference of one channel's mean over blocks of 8 x 8 between the last presented
  // frame (R, G, B as shown, palette applied) at (x, y) and B, G, R, A (or R, G, B with rgb)
  // rows of w x h: the palette and the YUY2 chroma move single pixels, the means stay. A frame
  // shown `scale` times its size is read at the middle of each of its pixels.
  static int PresentedBlockDifference(int x, int y, int w, int h, const std::vector<uint8_t>& expected,
                                      bool rgb = false, double scale = 1) {
    constexpr int kBlock = 8;
    int width = 0, height = 0;
    const uint8_t* shown = HostGetPresentedRgb(&width, &height);
    if (!shown) return 256;
    int worst = 0;
    for (int by = 0; by + kBlock <= h; by += kBlock)
      for (int bx = 0; bx + kBlock <= w; bx += kBlock) {
        int got[3] = {}, want[3] = {};
        for (int r = by; r < by + kBlock; r++)
          for (int c = bx; c < bx + kBlock; c++) {
            const int sx = x + static_cast<int>((c + 0.5) * scale), sy = y + static_cast<int>((r + 0.5) * scale);
            const uint8_t* g = shown + (static_cast<size_t>(sy) * width + sx) * 3;
            const uint8_t* e = expected.data() + (static_cast<size_t>(r) * w + c) * (rgb ? 3 : 4);
            for (int k = 0; k < 3; k++) {
              got[k] += g[k];
              want[k] += e[rgb ? k : 2 - k];
            }
          }
        for (int k = 0; k < 3; k++) worst = std::max(worst, std::abs(got[k] - want[k]) / (kBlock * kBlock));
      }
    return worst;
  }
  // Moves the virtual clock on.
  static void Pass(int ms) { SleepMs(ms); }
};
