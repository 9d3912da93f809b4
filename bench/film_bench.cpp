// Films: a frame decoded and presented by the playback (the film frame of the idle handler, at
// one frame a call) for a 640x480 MJPG film and a 640x480 rawvideo AVI, on the headless 32-bit
// display. The reference is FFmpeg decoding the same frames to the same pixels (its demuxer and
// decoder, then swscale to B, G, R, x) in the same run, the MJPG film's JPEGs packed as an MJPEG
// AVI, the rawvideo AVI itself, converted into the display's primary image and presented as the
// film frame is (the display's present of the frame's box): both sides do the same work, from
// the file to the presented image, into the same memory. vs_ffmpeg is the reference's time per frame divided by ours;
// cpu_share_25fps is the part of one processor a film at 25 frames a second takes.
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/options.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/pixels.h"
#include "media/film.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "platform/host/host.h"
#include "scenes/dirty_rects.h"
#include "scenes/screen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 25;

void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) std::abort();
}

// The films in a scratch folder made once: raw.avi (rawvideo), film.mjpg and the same JPEGs as
// mjpeg.avi.
const std::string& FilmFolder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  char tmpl[] = "/tmp/qirn-film-bench-XXXXXX";
  folder = mkdtemp(tmpl);
  const std::string src = "testsrc2=size=640x480:rate=25";
  Run("ffmpeg -y -f lavfi -i " + src + " -frames:v " + std::to_string(kFrames) +
      " -c:v rawvideo -pix_fmt bgr24 " + folder + "/raw.avi");
  Run("ffmpeg -y -f lavfi -i " + src + " -frames:v " + std::to_string(kFrames) + " " + folder + "/f%03d.ppm");
  std::vector<uint8_t> film;
  for (int i = 1; i <= kFrames; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%03d", i);
    Run("cjpeg -quality 85 -outfile " + folder + name + ".jpg " + folder + name + ".ppm");
    FILE* f = std::fopen((folder + name + ".jpg").c_str(), "rb");
    std::vector<uint8_t> jpeg;
    int c;
    while ((c = std::fgetc(f)) != EOF) jpeg.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    for (int b = 0; b < 4; b++) film.push_back(static_cast<uint8_t>(jpeg.size() >> (8 * b)));
    film.insert(film.end(), jpeg.begin(), jpeg.end());
  }
  film.insert(film.end(), 4, 0);
  FILE* out = std::fopen((folder + "/film.mjpg").c_str(), "wb");
  std::fwrite(film.data(), 1, film.size(), out);
  std::fclose(out);
  Run("ffmpeg -y -framerate 25 -i " + folder + "/f%03d.jpg -c:v copy " + folder + "/mjpeg.avi");
  return folder;
}

// FFmpeg's frame: demuxed, decoded and converted to B, G, R, x into the primary image, one
// thread, then presented as the film's frame is; at the end it starts again from the first frame.
double FfmpegTimePerFrame(const std::string& path) {
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, path.c_str(), av_find_input_format("avi"), nullptr) < 0) std::abort();
  avformat_find_stream_info(fc, nullptr);
  const AVCodec* codec = nullptr;
  int stream = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* cc = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(cc, fc->streams[stream]->codecpar);
  cc->thread_count = 1;
  if (avcodec_open2(cc, codec, nullptr) < 0) std::abort();
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  int pitch = 0, format = 0;
  uint8_t* primary = LockPrimarySurface(&pitch, &format);
  if (!primary) std::abort();
  const int32_t box[1][4] = {{0, 0, 640, 480}};
  auto next = [&] {
    for (;;) {
      if (av_read_frame(fc, pkt) < 0) {
        av_seek_frame(fc, stream, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(cc);
        continue;
      }
      bool got = pkt->stream_index == stream && avcodec_send_packet(cc, pkt) == 0 && avcodec_receive_frame(cc, frame) == 0;
      av_packet_unref(pkt);
      if (!got) continue;
      // The conversion is set up once, as the film's own is: FFmpeg's cached-context call would
      // set it up anew for every frame (its comparison never matches), work the film does not do.
      if (!sws)
        sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), 640, 480,
                             AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
      uint8_t* dst[4] = {primary};
      int stride[4] = {pitch};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      ShowPrimarySurfaceRects(box, 1);
      return;
    }
  };
  next();
  int n = 0;
  auto start = Clock::now();
  double elapsed = 0;
  while (elapsed < 0.3 || n < kFrames) {
    next();
    n++;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&cc);
  avformat_close_input(&fc);
  return elapsed / n;
}

struct Display {
  char saved[PATH_MAX] = {};
  Screen* screen = nullptr;
  Display() {
    setenv("QIRN_VIDEO", "headless", 1);
    unsetenv("QIRN_SHOTS");
    if (!getcwd(saved, sizeof saved)) std::abort();
    if (chdir(FilmFolder().c_str()) != 0) std::abort();
    ResetGameFolderCache();
    ResetHost();
    ResetEntryState();
    ResetOptions();
    ResetPixels();
    ResetDisplay();
    ResetDirtyRectState();
    ResetScenes();
    VideoMode = FindVideoMode(640, 480, 32);
    AllocPixelAreas();
    Entry.FullScreen = 1;
    Entry.MainWindow = HostCreateWindow("bench", 1, 640, 480);
    InitDirectDraw(640, 480, 32, 0);
    screen = CreateScreen("bench", "");
    SetCurrentScreen(screen);
  }
  ~Display() {
    ResetFilmState();
    SetCurrentScreen(nullptr);
    FreeScreen(screen);
    ResetDisplay();
    ResetPixels();
    if (chdir(saved) != 0) std::abort();
    ResetGameFolderCache();
  }
};

void BM_FilmFrame(benchmark::State& state) {
  const bool mjpg = state.range(0) == 1;
  av_log_set_level(AV_LOG_QUIET);
  const std::string folder = FilmFolder();
  Display display;
  const double reference = FfmpegTimePerFrame(folder + (mjpg ? "/mjpeg.avi" : "/raw.avi"));
  // Looping, one frame a call: every call decodes and presents the next frame.
  if (StartFilm(mjpg ? "film" : "raw.avi", nullptr, 0, 0, 1, ProcessHandle{}, 0, 0, 100, -1, nullptr) != 1) {
    state.SkipWithError("the film does not start");
    return;
  }
  PlayFilmFrame();
  const int shownBefore = GetFilmFramesShown();
  auto start = Clock::now();
  for (auto _ : state) PlayFilmFrame();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const int shown = GetFilmFramesShown() - shownBefore;
  EndFilm(1);
  if (shown <= 0) {
    state.SkipWithError("no frame shown");
    return;
  }
  const double ours = seconds / shown;
  state.counters["ms_per_frame"] = ours * 1000;
  state.counters["ffmpeg_ms_per_frame"] = reference * 1000;
  state.counters["vs_ffmpeg"] = reference / ours;
  state.counters["cpu_share_25fps"] = ours * 25;
  state.SetLabel(mjpg ? "640x480 MJPG" : "640x480 rawvideo AVI");
}
BENCHMARK(BM_FilmFrame)->Arg(0)->Arg(1)->ArgName("mjpg")->Unit(benchmark::kMillisecond);

}  // namespace
