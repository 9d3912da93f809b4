#include "platform/host/film.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QIRN_FILM_SHUFFLE 1
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace {

// The demuxer's reading buffer over a mapped film.
constexpr int kIoBufferSize = 64 * 1024;
// A forward jump longer than this is made by seeking to the key frame before it rather than
// decoding every frame in between.
constexpr int32_t kSeekAheadFrames = 12;
// Sound read whole is refused beyond this: 25 minutes of 44100 Hz stereo, longer than any film
// of a game, and checked against the stream's own length before any of it is decoded.
constexpr size_t kMaxAudioBytes = size_t{256} << 20;

// One video stream's frame reader: a demuxer of its own, so that reading one stream's frames
// never moves another's position.
struct FrameReader {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int streamIndex = -1;
  int32_t current = -1;  // the number of the frame held, -1 none
  bool drained = false;  // the decoder has been told the stream ended
  bool open = false;
};

// A conversion kept from one frame to the next while its sizes and formats stay: FFmpeg's own
// cached-context call sets the conversion up anew on every call (its comparison never matches),
// which costs more than converting a frame.
struct Converter {
  SwsContext* context = nullptr;
  int srcW = 0, srcH = 0, srcFormat = -1, dstW = 0, dstH = 0, dstFormat = -1, flags = 0;
};

SwsContext* GetConverter(Converter& c, int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                         AVPixelFormat dstFormat, int flags) {
  if (c.context && c.srcW == srcW && c.srcH == srcH && c.srcFormat == srcFormat && c.dstW == dstW && c.dstH == dstH &&
      c.dstFormat == dstFormat && c.flags == flags)
    return c.context;
  sws_freeContext(c.context);
  c = Converter{};
  c.context = sws_getContext(srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, nullptr, nullptr, nullptr);
  if (c.context) c = Converter{c.context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags};
  return c.context;
}

void FreeConverter(Converter& c) {
  sws_freeContext(c.context);
  c = Converter{};
}

#ifdef QIRN_FILM_SHUFFLE
// B, G, R rows to B, G, R, x with x 255, as swscale writes them, but with a byte shuffle of 16
// pixels at a time where the processor has one (swscale's own takes twice as long).
__attribute__((target("ssse3"))) void Bgr24ToBgrxShuffled(const uint8_t* s, uint8_t* d, int n) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i x = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8_t* p = s + 3 * i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24));
    const __m128i e = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 4);
    __m128i* q = reinterpret_cast<__m128i*>(d + 4 * i);
    _mm_storeu_si128(q, _mm_or_si128(_mm_shuffle_epi8(a, order), x));
    _mm_storeu_si128(q + 1, _mm_or_si128(_mm_shuffle_epi8(b, order), x));
    _mm_storeu_si128(q + 2, _mm_or_si128(_mm_shuffle_epi8(c, order), x));
    _mm_storeu_si128(q + 3, _mm_or_si128(_mm_shuffle_epi8(e, order), x));
  }
  for (; i < n; i++) {
    d[4 * i] = s[3 * i];
    d[4 * i + 1] = s[3 * i + 1];
    d[4 * i + 2] = s[3 * i + 2];
    d[4 * i + 3] = 255;
  }
}
#endif

void Bgr24ToBgrxPlain(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; i++) {
    d[4 * i] = s[3 * i];
    d[4 * i + 1] = s[3 * i + 1];
    d[4 * i + 2] = s[3 * i + 2];
    d[4 * i + 3] = 255;
  }
}

// B, G, R rows to 16-bit pixels, each channel cut to its field's bits as the engine packs 24-bit
// pictures (5-6-5: B >> 3, G >> 2, R >> 3; 5-5-5: all >> 3). swscale's own conversion to these
// goes through half-width chroma and greys the pixels at sharp colour edges.
void Bgr24To565(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; i++) {
    const unsigned v = (s[3 * i] >> 3) | (s[3 * i + 1] >> 2) << 5 | (s[3 * i + 2] >> 3) << 11;
    d[2 * i] = static_cast<uint8_t>(v);
    d[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void Bgr24To555(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; i++) {
    const unsigned v = (s[3 * i] >> 3) | (s[3 * i + 1] >> 3) << 5 | (s[3 * i + 2] >> 3) << 10;
    d[2 * i] = static_cast<uint8_t>(v);
    d[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

// An uncompressed B, G, R frame at its own size with its box at (left, top): the rows of its
// visible part, (x0, y0) to (x1, y1) on the target, converted directly.
bool DrawBgr24Unscaled(const AVFrame* f, const HostFilmTarget& t, int left, int top, int x0, int y0, int x1,
                       int y1) {
#ifdef QIRN_FILM_SHUFFLE
  static const bool shuffle = __builtin_cpu_supports("ssse3");
#else
  constexpr bool shuffle = false;
#endif
  const int bpp = t.format == HPF_XRGB8888 ? 4 : 2;
  const int n = x1 - x0;
  for (int y = y0; y < y1; y++) {
    const uint8_t* src = f->data[0] + static_cast<ptrdiff_t>(y - top) * f->linesize[0] + (x0 - left) * 3;
    uint8_t* dst = t.pixels + static_cast<size_t>(y) * t.pitch + static_cast<size_t>(x0) * bpp;
    if (t.format == HPF_RGB565) {
      Bgr24To565(src, dst, n);
      continue;
    }
    if (t.format == HPF_RGB555) {
      Bgr24To555(src, dst, n);
      continue;
    }
#ifdef QIRN_FILM_SHUFFLE
    if (shuffle) {
      Bgr24ToBgrxShuffled(src, dst, n);
      continue;
    }
#endif
    Bgr24ToBgrxPlain(src, dst, n);
  }
  return true;
}

}  // namespace

struct HostFilmFrame {
  AVFrame* frame;
  int32_t width, height;
  Converter* scaler;  // the film's conversion, kept from one drawing to the next
};

struct HostFilm {
  std::string path;
  AVFormatContext* format = nullptr;
  int audio[HOST_FILM_MAX_STREAMS] = {};  // indices into format->streams
  int video[HOST_FILM_MAX_STREAMS] = {};
  int audioCount = 0, videoCount = 0;
  FrameReader readers[HOST_FILM_MAX_STREAMS];
  HostFilmFrame shown[HOST_FILM_MAX_STREAMS] = {};
  Converter scaler;  // the last drawing's conversion, kept for the next
};

namespace {

void Quiet() {
  static bool done = false;
  if (!done) av_log_set_level(AV_LOG_QUIET);
  done = true;
}

// A film file mapped into memory: the demuxer's reads copy out of the mapping instead of going
// through the kernel's read, which costs a film frame more than its conversion does.
struct MappedFile {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t position = 0;
};

int ReadMapped(void* opaque, uint8_t* buffer, int size) {
  MappedFile* m = static_cast<MappedFile*>(opaque);
  if (size <= 0 || m->position >= m->size) return AVERROR_EOF;
  const int64_t n = std::min<int64_t>(size, m->size - m->position);
  std::memcpy(buffer, m->data + m->position, static_cast<size_t>(n));
  m->position += n;
  return static_cast<int>(n);
}

int64_t SeekMapped(void* opaque, int64_t offset, int whence) {
  MappedFile* m = static_cast<MappedFile*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return m->size;
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : -1;
  if (base < 0 || offset > m->size || offset < -m->size) return AVERROR(EINVAL);
  const int64_t to = base + offset;
  if (to < 0 || to > m->size) return AVERROR(EINVAL);
  m->position = to;
  return to;
}

void FreeMappedIo(AVIOContext** pb) {
  if (!*pb) return;
  MappedFile* m = static_cast<MappedFile*>((*pb)->opaque);
  av_freep(&(*pb)->buffer);
  avio_context_free(pb);
  if (m) {
    munmap(const_cast<uint8_t*>(m->data), static_cast<size_t>(m->size));
    delete m;
  }
}

void CloseAvi(AVFormatContext** fc) {
  if (!*fc) return;
  AVIOContext* pb = (*fc)->pb;
  avformat_close_input(fc);  // leaves our own reader to us
  FreeMappedIo(&pb);
}

AVIOContext* OpenMappedIo(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void* map = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return nullptr;
  MappedFile* m = new MappedFile{static_cast<const uint8_t*>(map), st.st_size, 0};
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  AVIOContext* pb = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, m, ReadMapped, nullptr, SeekMapped) : nullptr;
  if (!pb) {
    av_free(buffer);
    munmap(map, static_cast<size_t>(st.st_size));
    delete m;
  }
  return pb;
}

AVFormatContext* OpenAvi(const char* path) {
  const AVInputFormat* avi = av_find_input_format("avi");
  if (!avi) return nullptr;
  AVIOContext* pb = OpenMappedIo(path);
  if (!pb) return nullptr;
  AVFormatContext* fc = avformat_alloc_context();
  if (!fc) {
    FreeMappedIo(&pb);
    return nullptr;
  }
  fc->pb = pb;
  fc->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&fc, path, avi, nullptr) < 0) {  // frees fc, not our reader
    FreeMappedIo(&pb);
    return nullptr;
  }
  if (avformat_find_stream_info(fc, nullptr) < 0) {
    CloseAvi(&fc);
    return nullptr;
  }
  return fc;
}

const AVStream* StreamOf(const HostFilm* film, int kind, int stream) {
  if (!film || stream < 0) return nullptr;
  if (kind == HFS_AUDIO && stream < film->audioCount) return film->format->streams[film->audio[stream]];
  if (kind == HFS_VIDEO && stream < film->videoCount) return film->format->streams[film->video[stream]];
  return nullptr;
}

// rate / scale as the AVI header gives them: the inverse of the stream's time base.
void RateScale(const AVStream* s, int64_t* rate, int64_t* scale) {
  *rate = s->time_base.den > 0 ? s->time_base.den : 1;
  *scale = s->time_base.num > 0 ? s->time_base.num : 1;
}

int32_t ClampToI32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void CloseReader(FrameReader& r) {
  av_frame_free(&r.frame);
  av_packet_free(&r.packet);
  avcodec_free_context(&r.codec);
  CloseAvi(&r.format);
  r = FrameReader{};
}

// A decoder for the stream of `fc`; nullptr when FFmpeg has none.
AVCodecContext* OpenDecoder(AVFormatContext* fc, int index) {
  const AVCodecParameters* par = fc->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* cc = avcodec_alloc_context3(codec);
  if (!cc) return nullptr;
  cc->thread_count = 1;
  if (avcodec_parameters_to_context(cc, par) < 0 || avcodec_open2(cc, codec, nullptr) < 0) {
    avcodec_free_context(&cc);
    return nullptr;
  }
  return cc;
}

int32_t FrameNumber(const AVFrame* f, int32_t fallback) {
  int64_t ts = f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = f->pts;
  return ts == AV_NOPTS_VALUE ? fallback : ClampToI32(ts);
}

// Decodes the next frame of the reader's stream into r.frame; false at the end or on an error.
bool DecodeNext(FrameReader& r) {
  for (;;) {
    int got = avcodec_receive_frame(r.codec, r.frame);
    if (got == 0) return true;
    if (got != AVERROR(EAGAIN)) return false;  // the end, or data that cannot be decoded
    if (r.drained) return false;
    int read = av_read_frame(r.format, r.packet);
    if (read < 0) {
      r.drained = true;
      if (avcodec_send_packet(r.codec, nullptr) < 0) return false;
      continue;
    }
    if (r.packet->stream_index != r.streamIndex) {
      av_packet_unref(r.packet);
      continue;
    }
    int sent = avcodec_send_packet(r.codec, r.packet);
    av_packet_unref(r.packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
  }
}

void SeekReader(FrameReader& r, int64_t timestamp) {
  av_seek_frame(r.format, r.streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(r.codec);
  r.drained = false;
  r.current = -1;
}

}  // namespace

HostFilm* HostFilmOpen(const char* path) {
  if (!path) return nullptr;
  Quiet();
  AVFormatContext* fc = OpenAvi(path);
  if (!fc) return nullptr;
  HostFilm* film = new HostFilm;
  film->path = path;
  film->format = fc;
  for (unsigned i = 0; i < fc->nb_streams; i++) {
    AVMediaType type = fc->streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO && film->audioCount < HOST_FILM_MAX_STREAMS)
      film->audio[film->audioCount++] = static_cast<int>(i);
    else if (type == AVMEDIA_TYPE_VIDEO && film->videoCount < HOST_FILM_MAX_STREAMS)
      film->video[film->videoCount++] = static_cast<int>(i);
  }
  return film;
}

void HostFilmClose(HostFilm* film) {
  if (!film) return;
  for (FrameReader& r : film->readers) CloseReader(r);
  FreeConverter(film->scaler);
  CloseAvi(&film->format);
  delete film;
}

int HostFilmStreamCount(const HostFilm* film, int kind) {
  if (!film) return 0;
  return kind == HFS_AUDIO ? film->audioCount : kind == HFS_VIDEO ? film->videoCount : 0;
}

int HostFilmGetStreamInfo(const HostFilm* film, int kind, int stream, HostFilmStreamInfo* out) {
  const AVStream* s = StreamOf(film, kind, stream);
  if (!s) return 0;
  int64_t rate, scale;
  RateScale(s, &rate, &scale);
  out->rate = static_cast<uint32_t>(rate);
  out->scale = static_cast<uint32_t>(scale);
  out->start = s->start_time == AV_NOPTS_VALUE ? 0 : ClampToI32(s->start_time);
  int64_t length = s->nb_frames;
  if (length <= 0 && s->duration != AV_NOPTS_VALUE) length = s->duration;
  out->length = ClampToI32(std::max<int64_t>(length, 0));
  return 1;
}

int HostFilmGetVideoFormat(const HostFilm* film, int stream, HostFilmVideoFormat* out) {
  const AVStream* s = StreamOf(film, HFS_VIDEO, stream);
  if (!s || s->codecpar->width <= 0 || s->codecpar->height <= 0) return 0;
  out->width = s->codecpar->width;
  out->height = s->codecpar->height;
  return 1;
}

int HostFilmGetAudioFormat(const HostFilm* film, int stream, HostFilmAudioFormat* out) {
  const AVStream* s = StreamOf(film, HFS_AUDIO, stream);
  if (!s) return 0;
  const AVCodecParameters* p = s->codecpar;
  out->channels = p->ch_layout.nb_channels;
  out->samplesPerSecond = p->sample_rate;
  out->bitsPerSample = p->bits_per_coded_sample;
  out->blockAlign = p->block_align;
  return out->channels > 0 && out->samplesPerSecond > 0;
}

int32_t HostFilmSampleToTime(const HostFilm* film, int kind, int stream, int32_t sample) {
  const AVStream* s = StreamOf(film, kind, stream);
  if (!s) return 0;
  int64_t rate, scale;
  RateScale(s, &rate, &scale);
  return ClampToI32(static_cast<int64_t>(sample) * scale * 1000 / rate);
}

int32_t HostFilmTimeToSample(const HostFilm* film, int kind, int stream, int32_t ms) {
  const AVStream* s = StreamOf(film, kind, stream);
  if (!s) return 0;
  int64_t rate, scale;
  RateScale(s, &rate, &scale);
  return ClampToI32(static_cast<int64_t>(ms) * rate / (scale * 1000));
}

int HostFilmOpenFrames(HostFilm* film, int stream) {
  if (!StreamOf(film, HFS_VIDEO, stream)) return 0;
  FrameReader& r = film->readers[stream];
  CloseReader(r);
  r.format = OpenAvi(film->path.c_str());
  if (!r.format) return 0;
  r.streamIndex = film->video[stream];
  if (r.streamIndex >= static_cast<int>(r.format->nb_streams)) {
    CloseReader(r);
    return 0;
  }
  r.codec = OpenDecoder(r.format, r.streamIndex);
  r.packet = av_packet_alloc();
  r.frame = av_frame_alloc();
  if (!r.codec || !r.packet || !r.frame) {
    CloseReader(r);
    return 0;
  }
  r.open = true;
  return 1;
}

const HostFilmFrame* HostFilmGetFrame(HostFilm* film, int stream, int32_t n) {
  const AVStream* s = StreamOf(film, HFS_VIDEO, stream);
  if (!s || n < 0 || !film->readers[stream].open) return nullptr;
  FrameReader& r = film->readers[stream];
  HostFilmFrame& shown = film->shown[stream];
  if (r.current == n && shown.frame) return &shown;
  if (n < r.current) SeekReader(r, s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time);
  else if (n > r.current + kSeekAheadFrames) SeekReader(r, n);
  shown.frame = nullptr;
  int32_t count = r.current;
  while (r.current < n) {
    if (!DecodeNext(r)) {
      r.current = INT32_MAX;  // nothing further: the next earlier request starts again
      return nullptr;
    }
    r.current = FrameNumber(r.frame, count + 1);
    count = r.current;
  }
  // Every frame has the size of the stream's format, which the box was made for.
  if (r.frame->width != s->codecpar->width || r.frame->height != s->codecpar->height) return nullptr;
  shown.frame = r.frame;
  shown.scaler = &film->scaler;
  shown.width = r.frame->width;
  shown.height = r.frame->height;
  return &shown;
}

void HostFilmCloseFrames(HostFilm* film, int stream) {
  if (!film || stream < 0 || stream >= HOST_FILM_MAX_STREAMS) return;
  CloseReader(film->readers[stream]);
  film->shown[stream] = HostFilmFrame{};
}

void HostFilmFrameSize(const HostFilmFrame* frame, int32_t* width, int32_t* height) {
  *width = frame ? frame->width : 0;
  *height = frame ? frame->height : 0;
}

uint8_t* HostFilmReadAudio(HostFilm* film, int stream, int rate, int channels, uint32_t* bytes) {
  *bytes = 0;
  if (!StreamOf(film, HFS_AUDIO, stream) || rate <= 0 || channels < 1 || channels > 2) return nullptr;
  AVFormatContext* fc = OpenAvi(film->path.c_str());
  if (!fc) return nullptr;
  const int index = film->audio[stream];
  AVCodecContext* cc = index < static_cast<int>(fc->nb_streams) ? OpenDecoder(fc, index) : nullptr;
  SwrContext* swr = nullptr;
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, channels);
  bool ok = cc && cc->ch_layout.nb_channels > 0 && cc->sample_rate > 0 &&
            swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &cc->ch_layout, cc->sample_fmt,
                                cc->sample_rate, 0, nullptr) == 0 &&
            swr_init(swr) == 0;
  std::vector<uint8_t> out;
  if (ok) {
    // What the stream says it lasts, converted: refused at once when past the limit.
    const AVStream* st = fc->streams[index];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.den > 0) {
      const double seconds = static_cast<double>(st->duration) * st->time_base.num / st->time_base.den;
      const double expected = seconds * rate * 2 * channels;
      if (expected > static_cast<double>(kMaxAudioBytes)) ok = false;
      else out.reserve(static_cast<size_t>(expected) + 4096);
    }
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ok = ok && packet && frame;
  // Converts what the decoder gives (nullptr: what the converter still holds).
  auto convert = [&](const AVFrame* f) {
    const int inSamples = f ? f->nb_samples : 0;
    const int room = swr_get_out_samples(swr, inSamples);
    if (room < 0) return false;
    if (room == 0) return true;
    const size_t frameBytes = 2 * static_cast<size_t>(channels);
    const size_t at = out.size();
    if (at + room * frameBytes > kMaxAudioBytes) return false;
    out.resize(at + room * frameBytes);
    uint8_t* dst = out.data() + at;
    const int made = swr_convert(swr, &dst, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                 inSamples);
    if (made < 0) return false;
    out.resize(at + made * frameBytes);
    return true;
  };
  auto receiveAll = [&]() {
    for (;;) {
      int got = avcodec_receive_frame(cc, frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      bool converted = convert(frame);
      av_frame_unref(frame);
      if (!converted) return false;
    }
  };
  while (ok && av_read_frame(fc, packet) >= 0) {
    if (packet->stream_index == index) {
      // A packet the decoder refuses is damaged: the sound goes on without it.
      avcodec_send_packet(cc, packet);
      ok = receiveAll();
    }
    av_packet_unref(packet);
  }
  if (ok) {
    avcodec_send_packet(cc, nullptr);
    ok = receiveAll() && convert(nullptr);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  swr_free(&swr);
  av_channel_layout_uninit(&outLayout);
  avcodec_free_context(&cc);
  CloseAvi(&fc);
  if (!ok || out.empty()) return nullptr;
  uint8_t* data = static_cast<uint8_t*>(std::malloc(out.size()));
  if (!data) return nullptr;
  std::memcpy(data, out.data(), out.size());
  *bytes = static_cast<uint32_t>(out.size());
  return data;
}

int HostFilmDrawFrame(const HostFilmFrame* frame, const HostFilmTarget& t, int left, int top, int right,
                      int bottom) {
  if (!frame || !frame->frame || !t.pixels) return 0;
  AVPixelFormat dstFormat;
  int bpp;
  switch (t.format) {
    case HPF_RGB565: dstFormat = AV_PIX_FMT_RGB565LE, bpp = 2; break;
    case HPF_RGB555: dstFormat = AV_PIX_FMT_RGB555LE, bpp = 2; break;
    case HPF_XRGB8888: dstFormat = AV_PIX_FMT_BGR0, bpp = 4; break;
    default: return 0;
  }
  const int boxW = right - left, boxH = bottom - top;
  if (boxW <= 0 || boxH <= 0) return 0;
  // The visible part of the box.
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const int x1 = std::min(right, t.width), y1 = std::min(bottom, t.height);
  if (x0 >= x1 || y0 >= y1) return 1;
  const AVFrame* f = frame->frame;
  const bool inside = x0 == left && y0 == top && x1 == right && y1 == bottom;
  if (f->format == AV_PIX_FMT_BGR24 && boxW == f->width && boxH == f->height)
    return DrawBgr24Unscaled(f, t, left, top, x0, y0, x1, y1);
  SwsContext* scaler = GetConverter(*frame->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), boxW,
                                    boxH, dstFormat, SWS_BICUBIC);
  if (!scaler) return 0;
  if (inside) {
    uint8_t* dst[4] = {t.pixels + static_cast<size_t>(top) * t.pitch + static_cast<size_t>(left) * bpp};
    int dstStride[4] = {t.pitch};
    return sws_scale(scaler, f->data, f->linesize, 0, f->height, dst, dstStride) > 0;
  }
  // A box reaching past the target: scaled whole aside, then the visible part copied.
  std::vector<uint8_t> whole(static_cast<size_t>(boxW) * boxH * bpp);
  uint8_t* dst[4] = {whole.data()};
  int dstStride[4] = {boxW * bpp};
  if (sws_scale(scaler, f->data, f->linesize, 0, f->height, dst, dstStride) <= 0) return 0;
  for (int y = y0; y < y1; y++)
    std::memcpy(t.pixels + static_cast<size_t>(y) * t.pitch + static_cast<size_t>(x0) * bpp,
                whole.data() + (static_cast<size_t>(y - top) * boxW + (x0 - left)) * bpp,
                static_cast<size_t>(x1 - x0) * bpp);
  return 1;
}

int HostFilmConvertYuyv(const uint8_t* yuyv, int pitch, int width, int height, uint8_t* out, int outPitch,
                        int format) {
  AVPixelFormat dstFormat;
  switch (format) {
    case HPF_RGB565: dstFormat = AV_PIX_FMT_RGB565LE; break;
    case HPF_RGB555: dstFormat = AV_PIX_FMT_RGB555LE; break;
    case HPF_XRGB8888: dstFormat = AV_PIX_FMT_BGR0; break;
    default: return 0;
  }
  if (!yuyv || !out || width <= 0 || height <= 0 || (width & 1)) return 0;
  Quiet();
  // The film surface's conversion, kept from one frame to the next.
  static Converter yuyvConverter;
  SwsContext* converter =
      GetConverter(yuyvConverter, width, height, AV_PIX_FMT_YUYV422, width, height, dstFormat, SWS_POINT | SWS_ACCURATE_RND);
  if (!converter) return 0;
  const uint8_t* src[4] = {yuyv};
  int srcStride[4] = {pitch};
  uint8_t* dst[4] = {out};
  int dstStride[4] = {outPitch};
  return sws_scale(converter, src, srcStride, 0, height, dst, dstStride) > 0;
}
