// The film player: subtitles against the worked lines, the MJPG reader over films packed from
// cjpeg output (frames against djpeg's decoding), frame timing, and AVI frames and sound through
// the host's FFmpeg module against ffmpeg's own decoding of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/media/film_fixture.h"

namespace {

using FilmPlayerTest = FilmFixture;

char* Copy(const char* text) {
  char* p = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(p, text);
  return p;
}

// The subtitle that each frame shows ("-" none).
std::string Shown(FilmPlayer& p, int frame) {
  p.UpdateSubtitle(frame);
  return p.currentSubtitle ? p.currentSubtitle : "-";
}

TEST(FilmSubtitles, WorkedLinesAndErrors) {
  struct Case {
    const char* text;
    std::vector<std::pair<int, std::string>> frames;  // in order: the parser only goes forward
  } cases[] = {
      {"{ 10 }{ 20 }Hello|world\n",
       {{0, "-"}, {9, "-"}, {10, "Hello\nworld"}, {20, "Hello\nworld"}, {21, ""}, {500, ""}}},
      {"{20}{10}Backwards", {{0, "Subtitle error on line 1"}, {100, "Subtitle error on line 1"}}},
      // Empty lines are skipped and counted; blanks between the parts are allowed.
      {"\n\n {1} {2} one\r\n\n{5}{6}two\n{7}{x}bad", {{1, "one"}, {3, "-"}, {6, "two"}, {7, "Subtitle error on line 6"}}},
      {"{1}{2}a\n{3}{4", {{2, "a"}, {3, "Subtitle error on line 2"}}},
      {"{1}{2}", {{1, ""}, {2, ""}, {3, ""}}},
      {"{1}{99999999999}too long", {{1, "Subtitle error on line 1"}}},
      {"{0000000000010}{020}zeros", {{9, "-"}, {10, "zeros"}, {20, "zeros"}}},
  };
  for (const Case& c : cases) {
    FilmPlayer p;
    p.subtitleText = Copy(c.text);
    for (const auto& [frame, want] : c.frames) EXPECT_EQ(Shown(p, frame), want) << c.text << " frame " << frame;
    p.CloseFilm();
  }
  FilmPlayer none;
  EXPECT_EQ(Shown(none, 3), "-");
}

TEST(FilmNames, MjpgNameCutAtTheFileNamesFirstDot) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"intro.avi", "intro.mjpg"},          {"intro", "intro.mjpg"},
      {"a.b.avi", "a.mjpg"},                {"films.v2/intro.avi", "films.v2/intro.mjpg"},
      {"films.v2\\intro", "films.v2\\intro.mjpg"}, {"films.v2/a.b.avi", "films.v2/a.mjpg"},
  };
  char out[FILM_NAME_SIZE];
  for (const Case& c : cases) {
    MakeMjpgFileName(c.name, out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.name;
  }
  // A name that does not fit the buffer opens nothing rather than a cut name.
  std::string longName(FILM_NAME_SIZE - 3, 'x');
  MakeMjpgFileName(longName.c_str(), out, sizeof out);
  EXPECT_STREQ(out, "");
}

TEST_F(FilmPlayerTest, MjpgFramesAgainstDjpegAndTheRecordSteps) {
  MakeMjpg("clip.mjpg", {{64, 48}, {64, 48}, {64, 48}, {64, 48}, {64, 48}, {64, 48}, {64, 48}, {64, 48}});
  FilmPlayer p;
  // A name with the extension avi that is no AVI opens the MJPG film of the same name.
  ASSERT_TRUE(p.OpenFilm("clip.avi", nullptr));
  EXPECT_EQ(p.mjpg, 1);
  EXPECT_EQ(p.VideoStreamCount(), 1);
  EXPECT_EQ(p.AudioStreamCount(), 0);
  HostFilmStreamInfo info;
  ASSERT_TRUE(p.GetVideoStreamInfo(0, &info));
  EXPECT_EQ(info.rate, 24u);
  EXPECT_EQ(info.scale, 1u);
  p.outputDepth = 24;
  p.StartVideo(0, 0);
  FilmVideoFormat f;
  ASSERT_TRUE(p.GetVideoFormat(0, &f));
  EXPECT_EQ(f.width, 64);
  EXPECT_EQ(f.height, 48);
  FilmFrame frame;
  for (int n : {0, 3, 6, 6}) {
    ASSERT_TRUE(p.ReadFrame(0, n, &frame)) << n;
    BltWorkSurfaceToPrimary(0, 0, 64, 48, 0, 0, 64, 48);
    EXPECT_EQ(PrimaryDifference(0, 0, 64, 48, DjpegFrame(n), true), 0) << n;
  }
  // Only one step back is possible: frame 5 after frame 6 is refused.
  EXPECT_FALSE(p.ReadFrame(0, 5, &frame));
  ASSERT_TRUE(p.ReadFrame(0, 7, &frame));
  EXPECT_FALSE(p.ReadFrame(0, 8, &frame));  // the record of length 0
  // A loop reads from the first record again.
  p.RewindMjpg();
  ASSERT_TRUE(p.ReadFrame(0, 0, &frame));
  BltWorkSurfaceToPrimary(0, 0, 64, 48, 0, 0, 64, 48);
  EXPECT_EQ(PrimaryDifference(0, 0, 64, 48, DjpegFrame(0), true), 0);
  p.CloseFilm();
}

TEST_F(FilmPlayerTest, MjpgFrameSizesCheckedAgainstTheFirstAndTheSurface) {
  MakeMjpg("grow.mjpg", {{64, 48}, {64, 48}, {80, 48}});
  FilmPlayer p;
  ASSERT_TRUE(p.OpenFilm("grow", nullptr));
  p.outputDepth = 24;
  p.StartVideo(0, 0);
  // A frame of another size is not decoded; the film goes on past it.
  FilmFrame frame;
  EXPECT_TRUE(p.ReadFrame(0, 1, &frame));
  EXPECT_TRUE(p.ReadFrame(0, 2, &frame));
  EXPECT_EQ(LastError(), "Film frame 2 is 80x48, not 64x48.");
  EXPECT_FALSE(p.ReadFrame(0, 3, &frame));  // the record of length 0
  p.CloseFilm();
  // A film larger than the work surface is not decoded into it.
  MakeMjpg("huge.mjpg", {{800, 600}});
  ASSERT_TRUE(p.OpenFilm("huge", nullptr));
  p.outputDepth = 24;
  p.StartVideo(0, 0);
  EXPECT_TRUE(p.ReadFrame(0, 0, &frame));
  EXPECT_EQ(LastError(), "JPEG ERROR: frame larger than the work surface");
  p.CloseFilm();
}

// A frame whose data does not decode is passed over: the next frame is read and shown as djpeg
// decodes it; a record cut short by the file's end is the last.
TEST_F(FilmPlayerTest, MjpgFrameThatDoesNotDecodeIsPassedOver) {
  MakeMjpg("cut.mjpg", {{64, 48}, {64, 48}, {64, 48}}, false);
  std::vector<uint8_t> bytes = ReadWholeFile(folder / "cut.mjpg");
  // Frame 1's JPEG data made zeros (its length kept), the last frame's data cut short.
  std::fill(bytes.begin() + static_cast<long>(firstRecordBytes) + 4,
            bytes.begin() + static_cast<long>(firstRecordBytes) + 4 + 100, 0);
  bytes.resize(bytes.size() - 200);
  WriteWholeFile(folder / "cut.mjpg", bytes);
  FilmPlayer p;
  ASSERT_TRUE(p.OpenFilm("cut", nullptr));
  p.outputDepth = 24;
  p.StartVideo(0, 0);
  FilmFrame frame;
  ASSERT_TRUE(p.ReadFrame(0, 0, &frame));
  ClearErrorRing();
  EXPECT_TRUE(p.ReadFrame(0, 1, &frame));
  EXPECT_NE(LastError().find("JPEG ERROR: "), std::string::npos) << LastError();
  EXPECT_TRUE(p.ReadFrame(0, 2, &frame));
  EXPECT_FALSE(p.ReadFrame(0, 3, &frame));
  p.CloseFilm();
  // The damaged frame between two good ones.
  MakeMjpg("mid.mjpg", {{64, 48}, {64, 48}, {64, 48}});
  bytes = ReadWholeFile(folder / "mid.mjpg");
  std::fill(bytes.begin() + static_cast<long>(firstRecordBytes) + 4,
            bytes.begin() + static_cast<long>(firstRecordBytes) + 4 + 100, 0);
  WriteWholeFile(folder / "mid.mjpg", bytes);
  ASSERT_TRUE(p.OpenFilm("mid", nullptr));
  p.outputDepth = 24;
  p.StartVideo(0, 0);
  for (int n = 0; n < 3; n++) EXPECT_TRUE(p.ReadFrame(0, n, &frame)) << n;
  BltWorkSurfaceToPrimary(0, 0, 64, 48, 0, 0, 64, 48);
  EXPECT_EQ(PrimaryDifference(0, 0, 64, 48, DjpegFrame(2), true), 0);
  EXPECT_FALSE(p.ReadFrame(0, 3, &frame));
  p.CloseFilm();
}

TEST_F(FilmPlayerTest, FrameForTime) {
  std::vector<std::pair<int, int>> sizes(40, {32, 24});
  reuseFirstFrame = true;
  MakeMjpg("t.mjpg", sizes);
  FilmPlayer p;
  ASSERT_TRUE(p.OpenFilm("t", nullptr));
  p.outputDepth = 24;
  FilmFrame* frame = nullptr;
  // 25 frames a second asked, 1000 ms elapsed: frame 25 is due; at frame 30 it waits 5.
  p.StartVideo(0, 25);
  p.currentFrame = 30;
  EXPECT_EQ(p.GetFrameForTime(0, 1000, &frame), 5);
  EXPECT_EQ(frame, nullptr);
  p.currentFrame = 20;
  EXPECT_EQ(p.GetFrameForTime(0, 1000, &frame), -5);  // late: five frames skipped
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(p.currentFrame, 26);
  // 0 is the default 24 a second.
  p.RewindMjpg();
  p.StartVideo(0, 0);
  p.currentFrame = 0;
  EXPECT_EQ(p.GetFrameForTime(0, 1000, &frame), -24);
  EXPECT_EQ(p.currentFrame, 25);
  EXPECT_EQ(p.NextFrameDueMs(0), 1042);  // frame 25 at 25 / 24 s, rounded up
  // Below 0: every call shows the next frame.
  p.RewindMjpg();
  p.StartVideo(0, -1);
  p.currentFrame = 0;
  for (int n = 0; n < 3; n++) {
    EXPECT_EQ(p.GetFrameForTime(0, 99999, &frame), 0);
    EXPECT_NE(frame, nullptr);
  }
  EXPECT_EQ(p.currentFrame, 3);
  EXPECT_EQ(p.GetFrameForTime(1, 0, &frame), 0);  // no such stream
  EXPECT_EQ(frame, nullptr);
  p.CloseFilm();
}

// AVI frames of four codecs against ffmpeg's decoding of the same file, in order and back.
TEST_F(FilmPlayerTest, AviFramesAgainstFfmpeg) {
  struct Case {
    const char* file;
    const char* codec;
    int tolerance;
  } cases[] = {
      {"raw.avi", "-c:v rawvideo -pix_fmt bgr24", 0},
      {"ms1.avi", "-c:v msvideo1", 0},
      {"cvid.avi", "-c:v cinepak", 0},
      {"mjpeg.avi", "-c:v mjpeg -q:v 3", 2},
  };
  for (const Case& c : cases) {
    MakeAvi(c.file, 64, 48, 10, 6, c.codec);
    std::vector<std::vector<uint8_t>> want = FfmpegFrames(c.file, 64, 48);
    ASSERT_EQ(want.size(), 6u) << c.file;
    HostFilm* film = HostFilmOpen((folder / c.file).c_str());
    ASSERT_NE(film, nullptr) << c.file;
    EXPECT_EQ(HostFilmStreamCount(film, HFS_VIDEO), 1);
    HostFilmStreamInfo info;
    ASSERT_TRUE(HostFilmGetStreamInfo(film, HFS_VIDEO, 0, &info));
    EXPECT_EQ(info.length, 6);
    EXPECT_EQ(int64_t{info.rate} * 1, int64_t{info.scale} * 10);
    EXPECT_EQ(HostFilmSampleToTime(film, HFS_VIDEO, 0, 6), 600);
    EXPECT_EQ(HostFilmTimeToSample(film, HFS_VIDEO, 0, 250), 2);
    ASSERT_TRUE(HostFilmOpenFrames(film, 0));
    std::vector<uint8_t> out(64 * 48 * 4);
    HostFilmTarget target{out.data(), 64 * 4, 64, 48, HPF_XRGB8888};
    for (int n : {0, 1, 4, 2, 5}) {
      const HostFilmFrame* f = HostFilmGetFrame(film, 0, n);
      ASSERT_NE(f, nullptr) << c.file << " " << n;
      ASSERT_TRUE(HostFilmDrawFrame(f, target, 0, 0, 64, 48));
      int worst = 0;
      for (size_t i = 0; i < out.size(); i++)
        if (i % 4 != 3) worst = std::max(worst, std::abs(out[i] - want[n][i]));
      EXPECT_LE(worst, c.tolerance) << c.file << " frame " << n;
    }
    if (c.tolerance == 0) {
      // A box reaching past the target's top left: only the part inside is drawn, unscaled.
      std::fill(out.begin(), out.end(), 0xAB);
      const HostFilmFrame* f = HostFilmGetFrame(film, 0, 3);
      ASSERT_TRUE(HostFilmDrawFrame(f, HostFilmTarget{out.data(), 64 * 4, 40, 30, HPF_XRGB8888}, -10, -5, 54, 43));
      int worst = 0;
      for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++)
          for (int k = 0; k < 3; k++) {
            const int got = out[(y * 64 + x) * 4 + k];
            const int expected = x < 40 && y < 30 ? want[3][((y + 5) * 64 + x + 10) * 4 + k] : 0xAB;
            worst = std::max(worst, std::abs(got - expected));
          }
      EXPECT_EQ(worst, 0) << c.file;
    }
    EXPECT_EQ(HostFilmGetFrame(film, 0, 6), nullptr);
    HostFilmClose(film);
  }
  // Not an AVI (an MJPG file) does not open through the host.
  MakeMjpg("x.mjpg", {{16, 16}});
  EXPECT_EQ(HostFilmOpen((folder / "x.mjpg").c_str()), nullptr);
}

// Uncompressed frames drawn at their own size, for widths that fill whole groups of 16 pixels
// and widths that leave some over: exactly ffmpeg's decoding, the fourth byte 255 as swscale's.
TEST_F(FilmPlayerTest, RawAviFramesOfAnyWidthAgainstFfmpeg) {
  for (int w : {48, 17, 38}) {
    const std::string file = "raw" + std::to_string(w) + ".avi";
    MakeAvi(file, w, 6, 10, 2, "-c:v rawvideo -pix_fmt bgr24");
    std::vector<std::vector<uint8_t>> want = FfmpegFrames(file, w, 6);
    ASSERT_EQ(want.size(), 2u) << w;
    HostFilm* film = HostFilmOpen((folder / file).c_str());
    ASSERT_NE(film, nullptr) << w;
    ASSERT_TRUE(HostFilmOpenFrames(film, 0));
    std::vector<uint8_t> out(static_cast<size_t>(w) * 6 * 4);
    for (int n = 0; n < 2; n++) {
      const HostFilmFrame* f = HostFilmGetFrame(film, 0, n);
      ASSERT_NE(f, nullptr) << w;
      ASSERT_TRUE(HostFilmDrawFrame(f, HostFilmTarget{out.data(), w * 4, w, 6, HPF_XRGB8888}, 0, 0, w, 6));
      for (size_t i = 3; i < out.size(); i += 4) want[n][i] = 255;
      EXPECT_EQ(out, want[n]) << w << " frame " << n;
    }
    HostFilmClose(film);
  }
}

TEST_F(FilmPlayerTest, AviSoundReadWholeAs16BitPcm) {
  struct Case {
    const char* file;
    const char* audio;
    int rate, channels;  // what the mixer gets
  } cases[] = {
      {"pcm.avi", "-c:a pcm_s16le -ar 22050 -ac 1", 22050, 1},
      {"u8.avi", "-c:a pcm_u8 -ar 44100 -ac 2", 44100, 2},
      {"adpcm.avi", "-c:a adpcm_ms -ar 22050 -ac 2", 22050, 2},
      {"mp3.avi", "-c:a libmp3lame -ar 32000 -ac 2 -b:a 96k", 44100, 2},
  };
  for (const Case& c : cases) {
    MakeAvi(c.file, 32, 24, 10, 5, "-c:v rawvideo -pix_fmt bgr24", c.audio, 0.5);
    FilmPlayer p;
    ASSERT_TRUE(p.OpenFilm(c.file, nullptr)) << c.file;
    ASSERT_EQ(p.AudioStreamCount(), 1);
    const FilmAudio* a = p.ReadAudio(0);
    ASSERT_NE(a, nullptr) << c.file;
    EXPECT_EQ(a->rate, c.rate);
    EXPECT_EQ(a->channels, c.channels);
    EXPECT_EQ(a->blockAlign, 2 * c.channels);
    std::vector<int16_t> want = FfmpegPcm(c.file, c.rate, c.channels);
    std::vector<int16_t> got(reinterpret_cast<const int16_t*>(a->data),
                             reinterpret_cast<const int16_t*>(a->data) + a->bytes / 2);
    if (c.rate == 44100 && std::string(c.file) == "mp3.avi") {
      // Resampled: ffmpeg's own resampler makes the same length within a few samples.
      EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(want.size()), 64.0) << c.file;
    } else {
      EXPECT_EQ(got, want) << c.file;
    }
    EXPECT_EQ(p.ReadAudio(0), a);  // read once and kept
    p.CloseFilm();
  }
}

}  // namespace
