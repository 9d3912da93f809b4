// Picture and animation loading against the reference decoders in the same run: libjpeg with
// djpeg's settings (fast integer DCT, no fancy upsampling) for JPEG, ffmpeg's decoders through
// its libraries for FLIC, AVI, BMP and PCX. vs_reference is the reference's time divided by ours.
//
// Both sides do the same work: both decode the first picture of a file that is already open,
// neither pays for opening it or for finding its format. BMP, PCX, JPEG and FLIC: ours rewinds
// the file and runs the format's decoder, ffmpeg keeps its demuxer and decoder open and seeks
// back to the first frame, libjpeg rewinds the file. AVI: ours is an open animation stream (the
// reader keeps its file and where the frames lie) set back to its first frame, ffmpeg keeps its
// demuxer open and seeks back to the first frame, as for the others.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "core/options.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/formats/formats.h"
#include "graphics/loading.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "tests/fixtures/avi_writer.h"
#include "tests/fixtures/flic_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// bits 15 means a 16-bit display in 5-5-5.
void UseDisplay(int sizeIndex, int bits) {
  ResetOptions();
  Entry.FullScreen = bits == 15 ? 0 : 1;
  Display.GreenMask = bits == 15 ? 0x3E0 : 0x7E0;
  if (bits == 15) bits = 16;
  VideoMode = sizeIndex * 3 + (bits == 8 ? 0 : bits == 16 ? 1 : 2);
  BuildDisplayColourTables(DisplayUses565());
  AllocPixelAreas();
}

// A picture with gradients, edges and some texture, R, G, B.
Bytes TestPicture(int w, int h) {
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>(((x / 32 + y / 32) & 1 ? 180 : 60) + ((noise >> 16) & 15));
    }
  return rgb;
}

// Indices for FLIC frames: runs and texture, and a next frame with a fifth of the pixels changed.
Bytes IndexPicture(int w, int h, int seed) {
  Bytes px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(((x / 6) * 7 + (y / 5) * 3) % 250 + 1);
  uint32_t r = 777u + seed;
  for (size_t i = 0; i < px.size(); i++) {
    r = r * 1103515245u + 12345u;
    if (seed && ((r >> 16) % 5) == 0) px[i] = static_cast<uint8_t>((px[i] + seed * 31) % 250 + 1);
  }
  return px;
}

void Save(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

Bytes Bmp24(const Bytes& rgb, int w, int h) {
  Bytes f(54, 0);
  f[0] = 'B', f[1] = 'M';
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; i++) f[at + i] = static_cast<uint8_t>(v >> (8 * i)); };
  put32(2, static_cast<uint32_t>(54 + rgb.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  f[26] = 1;
  f[28] = 24;
  for (int y = h - 1; y >= 0; y--)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      f.push_back(p[2]), f.push_back(p[1]), f.push_back(p[0]);
    }
  return f;
}

// The files, made once in a scratch folder that becomes the current folder.
struct Files {
  std::string folder;
  Files() {
    char tmpl[] = "/tmp/qirn-bench-XXXXXX";
    folder = mkdtemp(tmpl);
    if (chdir(folder.c_str()) != 0) std::abort();
    const int w = 1024, h = 768;
    Bytes rgb = TestPicture(w, h);
    Save("pic.bmp", Bmp24(rgb, w, h));
    std::string ppm = "P6\n1024 768\n255\n";
    Bytes p(ppm.begin(), ppm.end());
    p.insert(p.end(), rgb.begin(), rgb.end());
    Save("pic.ppm", p);
    if (std::system("cjpeg -quality 85 -sample 2x2 -outfile pic.jpg pic.ppm && "
                    "convert pic.ppm -type TrueColor PCX:pic.pcx") != 0)
      std::abort();
    Bytes pal(768);
    for (int i = 0; i < 768; i++) pal[i] = static_cast<uint8_t>(i * 3);
    flic::Writer big;
    big.width = w, big.height = h;
    big.AddFrame({flic::Palette(pal.data()), flic::ByteRun(IndexPicture(w, h, 0), w, h)});
    Save("pic.flc", big.Build());
    // 640x480 animation, each step a word delta of about a fifth of the pixels.
    std::vector<Bytes> frames;
    for (int i = 0; i < 4; i++) frames.push_back(IndexPicture(640, 480, i));
    Save("anim.flc", flic::Animation(frames, 640, 480, pal.data(), 7));
    for (int sw : {640, 1024}) {
      int sh = sw == 640 ? 480 : 768;
      avi::Writer a;
      a.width = sw, a.height = sh;
      Bytes pic = TestPicture(sw, sh);
      for (int i = 0; i < 3; i++) {
        Bytes bgr(pic.size());
        for (size_t k = 0; k < pic.size(); k += 3) bgr[k] = pic[k + 2], bgr[k + 1] = pic[k + 1], bgr[k + 2] = static_cast<uint8_t>(pic[k] + i);
        a.frames.push_back(bgr);
      }
      Save(sw == 640 ? "anim640.avi" : "anim1024.avi", a.Build());
    }
    ResetGameFolderCache();
  }
  ~Files() { (void)std::system(("rm -rf '" + folder + "'").c_str()); }
};
Files& TheFiles() {
  static Files files;
  return files;
}

// --- reference decoders ---

// libjpeg: the first picture of an open file.
void JpegReference(FILE* f) {
  std::rewind(f);
  jpeg_decompress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  c.dct_method = JDCT_IFAST;
  c.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&c);
  static std::vector<uint8_t> out;
  out.resize(static_cast<size_t>(c.output_width) * c.output_height * c.output_components);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = out.data() + static_cast<size_t>(c.output_scanline) * c.output_width * c.output_components;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
}

// ffmpeg's demuxer and decoder of one file (one thread).
struct FfmpegFile {
  AVFormatContext* fc = nullptr;
  AVCodecContext* cc = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  // format: the demuxer's name, or none to probe the file for it.
  FfmpegFile(const char* path, const char* format) {
    if (avformat_open_input(&fc, path, format ? av_find_input_format(format) : nullptr, nullptr) < 0) std::abort();
    const AVCodec* codec = nullptr;
    stream = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0) std::abort();
    cc = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(cc, fc->streams[stream]->codecpar);
    cc->thread_count = 1;
    if (avcodec_open2(cc, codec, nullptr) < 0) std::abort();
    pkt = av_packet_alloc();
    frame = av_frame_alloc();
  }
  ~FfmpegFile() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
    avformat_close_input(&fc);
  }
  // Demuxes and decodes the next frame.
  void DecodeNext() {
    while (av_read_frame(fc, pkt) >= 0) {
      bool done = pkt->stream_index == stream && avcodec_send_packet(cc, pkt) == 0 && avcodec_receive_frame(cc, frame) == 0;
      av_packet_unref(pkt);
      if (done) return;
    }
    std::abort();
  }
  // Back to the first frame, then that frame decoded.
  void DecodeFirst() {
    if (av_seek_frame(fc, stream, 0, AVSEEK_FLAG_BACKWARD) < 0) std::abort();
    avcodec_flush_buffers(cc);
    DecodeNext();
  }
};

// Seconds per call of the reference, timed over about a fifth of a second.
template <typename F>
double TimePerCall(F f) {
  f();
  int n = 0;
  auto start = Clock::now();
  double elapsed = 0;
  while (elapsed < 0.2 || n < 3) {
    f();
    n++;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return elapsed / n;
}

enum Format { F_BMP, F_PCX, F_JPEG, F_FLIC, F_AVI };
const char* const kPath[] = {"pic.bmp", "pic.pcx", "pic.jpg", "pic.flc", "anim1024.avi"};
// Our decoders of an open file, by format (AVI has none: see the top).
int (*const kDecoder[])(Picture*, FILE*, int) = {LoadBmp, LoadPcx, LoadJpeg, OpenFlicFirstFrame, nullptr};

void BM_LoadPicture(benchmark::State& state) {
  TheFiles();
  Format format = static_cast<Format>(state.range(0));
  int bits = static_cast<int>(state.range(1));
  const char* path = kPath[format];
  av_log_set_level(AV_LOG_QUIET);
  double reference = 0;
  if (format == F_JPEG) {
    FILE* f = std::fopen(path, "rb");
    reference = TimePerCall([&] { JpegReference(f); });
    std::fclose(f);
  } else {
    FfmpegFile file(path, nullptr);
    reference = TimePerCall([&] { file.DecodeFirst(); });
  }
  UseDisplay(2, bits);
  Picture p;
  FILE* file = format == F_AVI ? nullptr : OpenDataFile(path, "rb");
  Animation stream{};
  if (format == F_AVI && OpenAnimationStream(&stream, path) != 0) state.SkipWithError("open failed");
  auto load = [&] {
    int r = 0;
    if (format == F_AVI) {
      stream.framesRead = 0;  // back to the first frame: the stream reads the frame of that number
      r = ReadNextAnimationFrame(&stream) == 0 ? 0 : 1;
      p = stream.frame;
    } else {
      r = SeekDataFile(file, 0, SEEK_SET) == 0 ? kDecoder[format](&p, file, 0) : 1;
    }
    if (r != 0) state.SkipWithError("load failed");
  };
  load();
  auto start = Clock::now();
  for (auto _ : state) {
    load();
    benchmark::DoNotOptimize(p.pixels);
  }
  double ours = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  if (file) CloseDataFile(file);
  CloseFlicStream(&stream);
  state.counters["vs_reference"] = reference / ours;
  state.SetLabel(path);
}
BENCHMARK(BM_LoadPicture)
    ->ArgsProduct({{F_BMP, F_PCX, F_JPEG, F_FLIC, F_AVI}, {16, 15, 32}})
    ->ArgNames({"format", "bits"})
    ->Unit(benchmark::kMillisecond);

void BM_NextFlicFrame(benchmark::State& state) {
  TheFiles();
  int bits = static_cast<int>(state.range(0));
  UseDisplay(0, bits);
  Animation a{};
  if (LoadAnimationFile(&a, "anim.flc") != 0) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(NextFlicFrame(&a));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480);
  FreeFlicInMemory(&a);
}
BENCHMARK(BM_NextFlicFrame)->Arg(8)->Arg(16)->Arg(32)->ArgName("bits");

void BM_ConvertAviFrame(benchmark::State& state) {
  TheFiles();
  int bits = static_cast<int>(state.range(0));
  UseDisplay(0, bits);
  Animation a{};
  if (LoadAnimationFile(&a, "anim640.avi") != 0) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ConvertAviFrame(&a));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480 * 3);
  FreeFlicInMemory(&a);
}
BENCHMARK(BM_ConvertAviFrame)->Arg(16)->Arg(32)->ArgName("bits");

// An 8-bit picture in the LoadArea moved out into the display's depth, next to a memcpy of
// the bytes written.
void BM_ConvertPictureDepth8(benchmark::State& state) {
  int bits = static_cast<int>(state.range(0));
  UseDisplay(2, bits);
  const int w = 1024, h = 768;
  for (int i = 0; i < 768; i++) CurrentPalette[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < w * h; i++) LoadArea[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4), copy(out.size());
  size_t bytes = static_cast<size_t>(w) * h * bits / 8;
  double memcpyTime = TimePerCall([&] {
    std::memcpy(copy.data(), out.data(), bytes);
    benchmark::ClobberMemory();
  });
  auto start = Clock::now();
  for (auto _ : state) {
    Picture p;
    p.width = w, p.height = h, p.bits = 8, p.pixels = LoadArea;
    ConvertPictureDepth(&p, "bench", out.data());
    benchmark::ClobberMemory();
  }
  double ours = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h);
  state.counters["vs_memcpy"] = memcpyTime / ours;
}
BENCHMARK(BM_ConvertPictureDepth8)->Arg(16)->Arg(32)->ArgName("bits");

}  // namespace
