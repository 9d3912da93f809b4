#include "media/sample.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <vorbis/vorbisfile.h>

#include "core/diagnostics.h"
#include "core/options.h"
#include "data/groupfile.h"
#include "media/mixer.h"

struct OggStream {
  OggVorbis_File decoder;
  uint8_t* image;
  uint32_t imageSize;
  uint32_t readPosition;
  uint32_t decoded;
  int32_t bitstream;
  int32_t ended;
};

namespace {

constexpr int RIFF_HEADER_SIZE = 12;
constexpr int CHUNK_HEADER_SIZE = 8;
constexpr int FMT_READ_SIZE = 14;
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr int OGG_BLOCK = 4096;
// The mixer addresses samples with 32-bit offsets and signed 32-bit byte counts.
constexpr int64_t MAX_SAMPLE_BYTES = 0x7FFFFFF0;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads the next chunk header; 0 at the end of the file.
int ReadChunkHeader(FILE* f, char id[5], uint32_t* size) {
  uint8_t h[CHUNK_HEADER_SIZE];
  if (ReadDataFile(h, CHUNK_HEADER_SIZE, 1, f) != 1) return 0;
  std::memcpy(id, h, 4);
  id[4] = 0;
  *size = U32(h + 4);
  return 1;
}

// Chunks are padded to an even size; the pad byte is not counted in the size.
int SkipChunk(FILE* f, uint64_t size) {
  uint64_t padded = size + (size & 1);
  return SeekDataFile(f, static_cast<int64_t>(padded), SEEK_CUR) == 0;
}

// The bytes that one kernel step reads at the sample's stored rate and channel count: a length
// that is not whole units would leave the mixer between two values.
uint32_t SourceUnitBytes(const Sample* s) {
  if (s->storedRate == 44100 || (s->storedRate == 22050 && s->channels == 2)) return 4;
  return 2;
}

void TrimToWholeUnits(Sample* s) { s->bytes -= s->bytes % SourceUnitBytes(s); }

// Widens unsigned 8-bit values to signed 16 bits in place (the buffer holds room for both).
void Widen8To16(uint8_t* data, uint32_t count) {
  for (uint32_t i = count; i-- > 0;) {
    int16_t v = static_cast<int16_t>((static_cast<int>(data[i]) - 128) * 256);
    data[2 * i] = static_cast<uint8_t>(v & 0xFF);
    data[2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
  }
}

size_t OggReadCallback(void* buffer, size_t size, size_t count, void* source) {
  OggStream* s = static_cast<OggStream*>(source);
  if (size == 0 || s->readPosition >= s->imageSize) return 0;
  size_t left = s->imageSize - s->readPosition;
  size_t n = count > left / size ? left / size * size : size * count;
  std::memcpy(buffer, s->image + s->readPosition, n);
  s->readPosition += static_cast<uint32_t>(n);
  return n / size;
}

// A seek outside the image is refused and leaves the position where it was.
int OggSeekCallback(void* source, ogg_int64_t offset, int whence) {
  OggStream* s = static_cast<OggStream*>(source);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->readPosition : whence == SEEK_END ? s->imageSize : -1;
  if (base < 0) return -1;
  int64_t target = base + offset;
  if (target < 0 || target > s->imageSize) return -1;
  s->readPosition = static_cast<uint32_t>(target);
  return 0;
}

int OggCloseCallback(void*) { return 0; }

long OggTellCallback(void* source) { return static_cast<long>(static_cast<OggStream*>(source)->readPosition); }

// The decoder makes its codebooks at its first read. When one of them cannot be made (damaged
// code lengths in the setup header), the read fails but leaves the codebooks behind half made,
// and the next read trusts them and divides by zero (libvorbis, at least to 1.3.7): a sample
// whose decoder would fail so must never reach the mixer, which reads again and again. A
// second decoder over the same image makes its codebooks by one read; the sample's own decoder
// then reads the same bytes and succeeds as it did.
bool DecoderStarts(const OggStream* st) {
  OggStream probe{};
  probe.image = st->image;
  probe.imageSize = st->imageSize;
  ov_callbacks callbacks = {OggReadCallback, OggSeekCallback, OggCloseCallback, OggTellCallback};
  if (ov_open_callbacks(&probe, &probe.decoder, nullptr, 0, callbacks) != 0) return false;
  char scratch[OGG_BLOCK];
  int bitstream = 0;
  // A hole in the data comes only after a good start; the end of the data is no failure.
  long got = ov_read(&probe.decoder, scratch, sizeof scratch, 0, 2, 1, &bitstream);
  ov_clear(&probe.decoder);
  return got >= 0 || got == OV_HOLE;
}

}  // namespace

void NormaliseSampleValues(int16_t* values, size_t count) {
  int32_t lo = 0, hi = 0;
  for (size_t i = 0; i < count; ++i) {
    int32_t v = values[i];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  int32_t peak = hi > -lo ? hi : -lo;
  if (peak == 0) return;  // silence has nothing to scale by
  // A long sample divides each of the 65536 values once and looks the rest up.
  constexpr size_t TABLE_FROM = 1 << 17;
  if (count < TABLE_FROM) {
    for (size_t i = 0; i < count; ++i) values[i] = static_cast<int16_t>(values[i] * SAMPLE_NORMALISED_PEAK / peak);
    return;
  }
  static int16_t table[1 << 16];
  for (int32_t v = -32768; v < 32768; ++v)
    table[static_cast<uint16_t>(v)] = static_cast<int16_t>(v * SAMPLE_NORMALISED_PEAK / peak);
  for (size_t i = 0; i < count; ++i) values[i] = table[static_cast<uint16_t>(values[i])];
}

int LoadWavSample(Sample* s, const char* name, int type) {
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->priority = SAMPLE_DEFAULT_PRIORITY;
  s->leftVolume = s->rightVolume = SAMPLE_FULL_VOLUME;
  s->type = type;
  FILE* f = OpenDataFile(name, "rb");
  if (!f) return 1;
  uint8_t riff[RIFF_HEADER_SIZE];
  if (ReadDataFile(riff, RIFF_HEADER_SIZE, 1, f) != 1 || strncasecmp(reinterpret_cast<char*>(riff), "RIFF", 4) != 0 ||
      strncasecmp(reinterpret_cast<char*>(riff) + 8, "WAVE", 4) != 0) {
    CloseDataFile(f);
    return LoadOggSample(s, name);
  }
  char id[5];
  uint32_t size = 0;
  for (;;) {
    if (!ReadChunkHeader(f, id, &size)) {
      CloseDataFile(f);
      return 1;
    }
    if (strcasecmp(id, "fmt ") == 0 && size >= FMT_READ_SIZE) break;
    if (!SkipChunk(f, size)) {
      CloseDataFile(f);
      return 1;
    }
  }
  uint8_t fmt[FMT_READ_SIZE];
  if (ReadDataFile(fmt, FMT_READ_SIZE, 1, f) != 1 || U16(fmt) != WAVE_FORMAT_PCM) {
    CloseDataFile(f);
    return 1;
  }
  uint16_t channels = U16(fmt + 2);
  uint32_t rate = U32(fmt + 4);
  uint16_t blockAlign = U16(fmt + 12);
  // The kernels mix one or two channels of 8- or 16-bit values and nothing else.
  uint32_t perChannel = channels ? blockAlign / channels : 0;
  if ((channels != 1 && channels != 2) || (perChannel != 1 && perChannel != 2) || blockAlign % channels != 0 ||
      !SkipChunk(f, static_cast<uint64_t>(size) - FMT_READ_SIZE)) {
    CloseDataFile(f);
    return 1;
  }
  s->channels = channels;
  s->storedRate = channels == 1 ? rate / 2 : rate;
  s->bytesPerChannelSample = perChannel;
  s->playCount = 0;
  for (;;) {
    if (!ReadChunkHeader(f, id, &size)) {
      CloseDataFile(f);
      return 1;
    }
    if (strcasecmp(id, "data") == 0) break;
    if (!SkipChunk(f, size)) {
      CloseDataFile(f);
      return 1;
    }
  }
  // A data size past the end of the file is a cut file: the load fails, as a short read of the
  // data would. Checked against the file before the size is trusted, also when sound is off
  // and the data is not read (its length would still set how long a waiter sleeps).
  int64_t left = GetDataFileLength(f) - TellDataFile(f);
  int64_t bytes = size;
  if (left < bytes || bytes > MAX_SAMPLE_BYTES / 2) {
    CloseDataFile(f);
    return 1;
  }
  uint32_t fileBytes = static_cast<uint32_t>(bytes);
  uint32_t pcmBytes = perChannel == 1 ? fileBytes * 2 : fileBytes;
  s->data = static_cast<uint8_t*>(std::calloc(pcmBytes ? pcmBytes : 1, 1));
  if (!s->data) {
    CloseDataFile(f);
    return 1;
  }
  s->bytesPerChannelSample = 2;
  s->bytes = pcmBytes;
  TrimToWholeUnits(s);
  if (!IsMixerReady()) {
    CloseDataFile(f);
    return 0;
  }
  if (fileBytes && ReadDataFile(s->data, fileBytes, 1, f) != 1) {
    CloseDataFile(f);
    std::free(s->data);
    s->data = nullptr;
    s->bytes = 0;
    return 1;
  }
  CloseDataFile(f);
  if (perChannel == 1) Widen8To16(s->data, fileBytes);
  if (Options.normalize_sample) NormaliseSampleValues(reinterpret_cast<int16_t*>(s->data), s->bytes / 2);
  return 0;
}

int LoadOggSample(Sample* s, const char* name) {
  FILE* f = OpenDataFile(name, "rb");
  if (!f) return 1;
  uint8_t magic[4];
  if (ReadDataFile(magic, 4, 1, f) != 1 || std::memcmp(magic, "OggS", 4) != 0) {
    CloseDataFile(f);
    return 1;
  }
  int64_t length = GetDataFileLength(f);
  if (length < 4 || length > MAX_SAMPLE_BYTES) {
    CloseDataFile(f);
    return 1;
  }
  OggStream* st = static_cast<OggStream*>(std::calloc(1, sizeof(OggStream)));
  if (!st) Fatal("Out of memory\n");
  st->imageSize = static_cast<uint32_t>(length);
  st->image = static_cast<uint8_t*>(std::malloc(st->imageSize));
  if (!st->image) {
    CloseDataFile(f);
    std::free(st);
    Fatal("Out of memory\n");
  }
  std::memcpy(st->image, magic, 4);
  uint32_t at = 4;
  while (at < st->imageSize) {
    uint32_t want = st->imageSize - at < OGG_BLOCK ? st->imageSize - at : OGG_BLOCK;
    size_t got = ReadDataFile(st->image + at, 1, want, f);
    at += static_cast<uint32_t>(got);
    if (got < want) break;
  }
  st->imageSize = at;
  CloseDataFile(f);
  s->stream = st;
  ov_callbacks callbacks = {OggReadCallback, OggSeekCallback, OggCloseCallback, OggTellCallback};
  if (ov_open_callbacks(st, &st->decoder, nullptr, 0, callbacks) != 0) {
    FreeOggStream(s, 0);
    return 1;
  }
  if (vorbis_comment* vc = ov_comment(&st->decoder, -1))
    for (int i = 0; i < vc->comments; ++i) Log(LOG_DEBUG, "%s\n", vc->user_comments[i]);
  vorbis_info* vi = ov_info(&st->decoder, -1);
  ogg_int64_t total = ov_pcm_total(&st->decoder, -1);
  // One logical stream of one or two channels with a known length: anything else the mixer
  // could not play from one buffer.
  // The length comes from the last page's granule position: checked before it is multiplied.
  if (!vi || (vi->channels != 1 && vi->channels != 2) || ov_streams(&st->decoder) != 1 || total < 0 ||
      total > MAX_SAMPLE_BYTES / (2 * vi->channels)) {
    FreeOggStream(s, 1);
    return 1;
  }
  if (!DecoderStarts(st)) {
    FreeOggStream(s, 1);
    return 1;
  }
  s->channels = static_cast<uint32_t>(vi->channels);
  s->storedRate = static_cast<uint32_t>(vi->channels == 1 ? vi->rate / 2 : vi->rate);
  s->bytesPerChannelSample = 2;
  s->bytes = static_cast<uint32_t>(total * 2 * vi->channels);
  if (s->bytes == 0) {
    ReportError("Error in ogg file:%s\n", name);
    FreeOggStream(s, 1);
    return 1;
  }
  s->playCount = 0;
  s->data = static_cast<uint8_t*>(std::calloc(s->bytes, 1));
  if (!s->data) Fatal("Out of memory\n");
  Log(LOG_DEBUG, "\nBitstream is %d channel, %ldHz\n", vi->channels, vi->rate);
  Log(LOG_DEBUG, "\nDecoded length: %ld samples\n", static_cast<long>(s->bytes));
  Log(LOG_DEBUG, "Encoded by: %s\n", ov_comment(&st->decoder, -1) ? ov_comment(&st->decoder, -1)->vendor : "");
  return 0;
}

void FreeOggStream(Sample* s, int closeDecoder) {
  if (!s || !s->stream) return;
  if (closeDecoder) ov_clear(&s->stream->decoder);
  std::free(s->stream->image);
  std::free(s->stream);
  s->stream = nullptr;
}

void FreeSample(Sample* s) {
  if (!s) return;
  FreeOggStream(s, 1);
  std::free(s->data);
  s->data = nullptr;
}

uint32_t DecodeOggSample(Sample* s, uint32_t wanted) {
  OggStream* st = s->stream;
  if (!st || st->ended || st->decoded >= s->bytes) return wanted;
  uint32_t want = s->bytes - st->decoded;  // never past the buffer
  if (wanted < want) want = wanted;
  uint32_t total = 0;
  while (total < want) {
    int bitstream = st->bitstream;
    long got = ov_read(&st->decoder, reinterpret_cast<char*>(s->data + st->decoded), static_cast<int>(want - total), 0,
                       2, 1, &bitstream);
    st->bitstream = bitstream;
    if (got <= 0) break;
    st->decoded += static_cast<uint32_t>(got);
    total += static_cast<uint32_t>(got);
  }
  if (st->decoded == s->bytes) st->ended = 1;
  return total;
}

Sample* AllocSample() { return static_cast<Sample*>(std::calloc(1, sizeof(Sample))); }

void DestroySample(Sample* s) {
  FreeSample(s);
  std::free(s);
}

void DescribeSample(const Sample* s, int* rate, int* length, int* bits, int* channels) {
  *rate = s ? static_cast<int>(s->storedRate) : 0;
  *length = s ? static_cast<int>(s->bytes) : 0;
  *bits = s ? static_cast<int>(s->bytesPerChannelSample * 8) : 0;
  *channels = s ? static_cast<int>(s->channels) : 0;
}
