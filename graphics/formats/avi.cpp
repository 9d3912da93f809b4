// Uncompressed 24-bit AVI animations: a RIFF walker of our own that checks the main header
// and the first stream, takes the "movi" list whole when the file has an index, counts the
// video frames in "idx1", and converts bottom-up B, G, R frames to the display's depth.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/diagnostics.h"
#include "data/groupfile.h"
#include "graphics/formats/formats.h"

namespace {

constexpr uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

constexpr uint32_t ID_RIFF = FourCC("RIFF"), ID_LIST = FourCC("LIST"), ID_MOVI = FourCC("movi"),
                   ID_AVIH = FourCC("avih"), ID_STRH = FourCC("strh"), ID_STRF = FourCC("strf"),
                   ID_IDX1 = FourCC("idx1"), ID_VIDS = FourCC("vids"), ID_AUDS = FourCC("auds"),
                   ID_TXTS = FourCC("txts"), ID_PADS = FourCC("pads"), ID_RGB = FourCC("RGB ");
constexpr uint32_t SKIPPED[] = {FourCC("JUNK"), FourCC("ISBJ"), FourCC("MA00"), FourCC("DISP"), FourCC("hdrl"),
                                FourCC("strl"), FourCC("strn"), FourCC("vedt"), FourCC("vids"), FourCC("strd"),
                                FourCC("00pc"), FourCC("01pc")};
constexpr int AVI_MAIN_HEADER_SIZE = 56;
constexpr int AVI_STREAM_HEADER_MIN = 36;
constexpr int AVI_STREAM_HEADER_READ = 48;
constexpr int AVI_VIDEO_FORMAT_SIZE = 40;
constexpr int AVI_NAME_SIZE = 260;
// An animation held in memory has frame buffers of its own, so it is not bound to the screen's
// size (a world wider than the view may be animated); this bounds the memory one may take.
constexpr int32_t AVI_MAX_FRAME_SIDE = 4096;
// The walk of an open stream: everything the frame mode checks, without reading pixels.
constexpr int AVI_STREAM = 3;

// The walk's state, engine-wide and reset at the start of every walk.
struct AviWalk {
  bool hasIndex;
  int streamsSeen;
  int declaredStreams;
  uint32_t firstStreamType;
  bool firstStreamUsable;
  bool formatRead;
  int64_t moviPosition;
  int64_t moviSize;  // bytes of the "movi" list after its type
  int32_t videoFrames;
  int32_t width, height;
  uint32_t imageSize;
  int64_t heldFrames;  // frame chunks in the "movi" list taken, -1 before it
};
AviWalk Walk;
char AviStreamName[AVI_NAME_SIZE];

bool IsSkipped(uint32_t id) {
  for (uint32_t s : SKIPPED)
    if (s == id) return true;
  return false;
}

uint32_t ReadU32(FILE* file) {
  uint8_t b[4] = {0, 0, 0, 0};
  ReadDataFile(b, 1, 4, file);
  return GetU32(b);
}

// By position, so a plain file and a group member agree (end-of-file flags are only set by a
// read that fails).
bool HasBytesLeft(FILE* file) { return TellDataFile(file) < GetDataFileLength(file); }

int64_t Stride() { return static_cast<int64_t>(Walk.imageSize) + 8; }

// Frames of the "movi" list: each is a chunk header and the image size of pixels.
int64_t FramesHeld(int64_t listSize) { return Walk.imageSize ? (listSize - 4) / Stride() : 0; }

bool ReadVideoFormat(FILE* file, uint32_t size, Animation* a, int mode) {
  if (size < AVI_VIDEO_FORMAT_SIZE) return false;
  uint8_t f[AVI_VIDEO_FORMAT_SIZE];
  if (ReadDataFile(f, 1, sizeof f, file) != sizeof f) return false;
  int32_t width = static_cast<int32_t>(GetU32(f + 4));
  int32_t height = static_cast<int32_t>(GetU32(f + 8));
  int bits = GetU16(f + 14);
  uint32_t compression = GetU32(f + 16);
  uint32_t imageSize = GetU32(f + 20);
  if ((compression != 0 && compression != ID_RGB) || bits != 24) return false;
  // Frames go to the display's depth: in memory into buffers of their own, else into the
  // LoadArea, which holds one screen. The stored rows must hold a whole row of pixels.
  const bool fits = mode == AVI_LOAD ? width >= 1 && height >= 1 && width <= AVI_MAX_FRAME_SIDE && height <= AVI_MAX_FRAME_SIDE
                                     : FitsLoadArea(width, height);
  if (!fits || GetScreenBits() == 8) return false;
  if (imageSize / static_cast<uint32_t>(height) < static_cast<uint32_t>(width) * 3 || imageSize > (1u << 30)) return false;
  Walk.width = width;
  Walk.height = height;
  Walk.imageSize = imageSize;
  Walk.formatRead = true;
  Walk.firstStreamUsable = true;
  if (a) {
    a->kind = ANIM_AVI;
    a->frame.width = width;
    a->frame.height = height;
    a->frame.x = a->frame.y = 0;
    a->frame.bits = GetScreenBits();
    a->frame.kind = PK_NORMAL;
    a->frame.palette = nullptr;
    a->framesRead = 0;
    a->currentFrame = 0;
    a->frameCount = 0;
    a->dataSize = static_cast<int32_t>(imageSize);
    a->boxX = a->boxY = 0;
    a->boxWidth = width;
    a->boxHeight = height;
    a->sourceBytesPerPixel = bits / 8;
    if (mode == AVI_LOAD) {
      a->frame.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * GetBytesPerPixel()));
      if (!a->frame.pixels) return false;
    }
  }
  return SeekDataFile(file, size - AVI_VIDEO_FORMAT_SIZE, SEEK_CUR) == 0;
}

bool ReadAviIndex(FILE* file, uint32_t size) {
  if (static_cast<int64_t>(size) > GetDataFileLength(file) - TellDataFile(file)) return false;  // past the file
  uint32_t n = size / 16;
  uint8_t* entries = static_cast<uint8_t*>(std::malloc(n ? static_cast<size_t>(n) * 16 : 1));
  if (!entries) return false;
  bool ok = ReadDataFile(entries, 16, n, file) == n;
  if (ok) {
    // The offsets are only read; frames are not located through the index.
    uint32_t smallest = UINT32_MAX;
    for (uint32_t i = 0; i < n; i++) smallest = std::min(smallest, GetU32(entries + 16 * i + 8));
    (void)smallest;
    for (uint32_t i = 0; i < n; i++) {
      const uint8_t* e = entries + 16 * i;
      if (e[0] == '0' && e[1] == '0' && Walk.firstStreamUsable) Walk.videoFrames++;
    }
    ok = SeekDataFile(file, size - n * 16, SEEK_CUR) == 0;
  }
  std::free(entries);
  return ok;
}

void LogIgnoredStream(const char* text, uint32_t type) {
  if (type == ID_AUDS)
    Log(LOG_ALWAYS, "AVI Audio Type Unsupported\n");
  else
    Log(LOG_ALWAYS, text, type);
  Log(LOG_ALWAYS, "- ignoring this stream.\n");
}

// One stored frame (bottom-up rows of srcRow bytes, B, G, R) into w x h pixels of the display's
// depth, top row first.
void ConvertAviPixels(uint8_t* pixels, const uint8_t* src, int w, int h, size_t srcRow) {
  const int bpp = GetBytesPerPixel();
  const bool layout565 = DisplayUses565();
  for (int y = 0; y < h; y++) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcRow;
    uint8_t* d = pixels + static_cast<size_t>(h - 1 - y) * w * bpp;
    if (bpp == 2)
      ConvertBgr24RowTo16(reinterpret_cast<uint16_t*>(d), s, w, layout565);
    else if (bpp == 4)
      ConvertBgr24RowTo32(d, s, w, 0x64);
  }
}

// The walker on an open file (see ParseAvi); the file is left open. AVI_STREAM walks as the
// frame mode does without reading pixels and notes where the frames lie.
int WalkAvi(Animation* a, FILE* file, int mode, int frame) {
  const int failure = mode == AVI_COUNT ? -1 : 1;
  auto fail = [&]() {
    if (a && mode == AVI_LOAD) FreeFlicInMemory(a);
    if (a && mode == AVI_FRAME) a->data = nullptr;  // the shared scratch buffer
    return failure;
  };
  Walk = AviWalk{};
  Walk.heldFrames = -1;
  if (ReadU32(file) != ID_RIFF || SeekDataFile(file, 0, SEEK_SET) != 0) return fail();
  int64_t fileLength = GetDataFileLength(file);
  int64_t remaining = 1;
  bool moviTaken = false;
  while (HasBytesLeft(file) && remaining >= 1) {
    uint8_t head[8];
    if (ReadDataFile(head, 1, 8, file) != 8) break;
    uint32_t id = GetU32(head), size = GetU32(head + 4);
    int64_t even = static_cast<int64_t>(size) + (size & 1);
    remaining -= 8;
    if (id == ID_RIFF) {
      ReadU32(file);
      remaining = static_cast<int64_t>(size) - 4 - (size & 1);
      continue;
    }
    if (id == ID_LIST) {
      uint32_t type = ReadU32(file);
      if (size < 4) return fail();
      int64_t typeEnd = TellDataFile(file);
      if (type == ID_MOVI && Walk.hasIndex) {
        Walk.moviPosition = typeEnd - 4;
        if (typeEnd + (static_cast<int64_t>(size) - 4) > fileLength) {
          Walk.hasIndex = false;
          remaining -= 4;
          continue;
        }
        if (!Walk.formatRead) return fail();  // frames before any usable video format
        remaining -= even;
        int64_t listEnd = typeEnd + even - 4;
        if (moviTaken) {  // a second "movi" list is passed over
          if (SeekDataFile(file, listEnd, SEEK_SET) != 0) return fail();
          continue;
        }
        int64_t held = FramesHeld(size);
        Walk.heldFrames = held;
        if (mode == AVI_COUNT) return static_cast<int>(std::min<int64_t>(held, INT32_MAX));
        if (mode == AVI_STREAM) {
          if (held <= 0) return fail();
        } else if (held <= 0 || !a) {
          return fail();
        } else if (mode == AVI_LOAD) {
          int64_t bytes = static_cast<int64_t>(size) - 12;
          if (bytes <= 0 || bytes > INT32_MAX) return fail();
          a->data = static_cast<uint8_t*>(std::malloc(bytes));
          if (!a->data || SeekDataFile(file, 8, SEEK_CUR) != 0 ||
              ReadDataFile(a->data, 1, bytes, file) != static_cast<size_t>(bytes))
            return fail();
          a->dataLength = static_cast<int32_t>(bytes);
          Walk.moviSize = size;
        } else {
          if (frame < 0 || frame >= held) return fail();
          // One frame goes through the decoders' shared scratch buffer (no allocation per frame).
          a->data = GetDecoderScratch(Walk.imageSize);
          if (!a->data || SeekDataFile(file, 8 + frame * Stride(), SEEK_CUR) != 0 ||
              ReadDataFile(a->data, 1, Walk.imageSize, file) != Walk.imageSize)
            return fail();
          a->dataLength = static_cast<int32_t>(Walk.imageSize);
          Walk.moviSize = size;
        }
        moviTaken = true;
        if (SeekDataFile(file, listEnd, SEEK_SET) != 0) return fail();
        continue;
      }
      remaining -= 4 + (size & 1);
      continue;
    }
    if (id == ID_AVIH) {
      if (size != AVI_MAIN_HEADER_SIZE) {
        Log(LOG_ALWAYS, "avih: size not 56 size=%d\n", static_cast<int>(size));
        return fail();
      }
      uint8_t b[AVI_MAIN_HEADER_SIZE];
      if (ReadDataFile(b, 1, sizeof b, file) != sizeof b) return fail();
      Walk.hasIndex = (GetU32(b + 12) & 0x30) != 0;
      Walk.declaredStreams = static_cast<int>(GetU32(b + 24));
    } else if (id == ID_STRH) {
      if (size < AVI_STREAM_HEADER_MIN) {
        Log(LOG_ALWAYS, " AVI strh: size < 36 size = %d\n", static_cast<int>(size));
        return fail();
      }
      uint8_t b[AVI_STREAM_HEADER_READ];
      uint32_t n = std::min<uint32_t>(size, AVI_STREAM_HEADER_READ);
      if (ReadDataFile(b, 1, n, file) != n) return fail();
      if (Walk.streamsSeen == 0) Walk.firstStreamType = GetU32(b);
      if (SeekDataFile(file, even - n, SEEK_CUR) != 0) return fail();
    } else if (id == ID_STRF) {
      int64_t start = TellDataFile(file);
      if (Walk.streamsSeen == 0 && Walk.declaredStreams >= 1) {
        uint32_t type = Walk.firstStreamType;
        if (type == ID_VIDS) {
          if (!ReadVideoFormat(file, size, a, mode)) return fail();
        } else if (type == ID_TXTS || type == ID_PADS) {
          LogIgnoredStream("AVI fcc_type at strf %08x ", type);
        } else if (type == ID_AUDS) {
          LogIgnoredStream("", type);
        } else {
          LogIgnoredStream("AVI unknown fcc_type at strf %08x ", type);
        }
      }
      Walk.streamsSeen++;
      if (SeekDataFile(file, start + even, SEEK_SET) != 0) return fail();
    } else if (id == ID_IDX1) {
      if (Walk.hasIndex) {
        if (!ReadAviIndex(file, size)) return fail();
        if (size & 1) SeekDataFile(file, 1, SEEK_CUR);
      } else if (SeekDataFile(file, even, SEEK_CUR) != 0) {
        return fail();
      }
    } else if (IsSkipped(id)) {
      if (SeekDataFile(file, even, SEEK_CUR) != 0) return fail();
    } else {
      if (HasBytesLeft(file) && remaining > 0) return fail();
      Log(LOG_ALWAYS, "  Past End of AVI File\n");
      SeekDataFile(file, 0, SEEK_END);
    }
    remaining -= even;
  }
  if (mode == AVI_COUNT) return -1;
  // A file without video frames (its first stream not usable video, or none in its index) is
  // refused; so is an index that lists more frames than the "movi" list holds.
  if (mode == AVI_STREAM) return moviTaken && Walk.videoFrames > 0 ? 0 : 1;
  if (!moviTaken || Walk.videoFrames <= 0 || !a) {
    if (a && mode == AVI_LOAD) FreeFlicInMemory(a);
    if (a && mode == AVI_FRAME) a->data = nullptr;
    return 1;
  }
  if (mode == AVI_LOAD && Walk.videoFrames > FramesHeld(Walk.moviSize)) {
    Log(LOG_ERROR, "AVI index lists %d frames, the file holds %d\n", Walk.videoFrames,
        static_cast<int>(FramesHeld(Walk.moviSize)));
    FreeFlicInMemory(a);
    return 1;
  }
  a->frameCount = mode == AVI_LOAD ? Walk.videoFrames : 1;
  a->currentFrame = -1;
  ConvertAviFrame(a);
  return 0;
}

}  // namespace

int ConvertAviFrame(Animation* a) {
  if (!a->frame.pixels || !a->data || a->frameCount <= 0 || a->frame.height <= 0) return -1;
  a->currentFrame++;
  if (a->currentFrame >= a->frameCount) a->currentFrame = 0;
  int64_t stride = static_cast<int64_t>(a->dataSize) + 8;
  int64_t at = a->currentFrame * stride;
  if (at + a->dataSize > a->dataLength) return -1;
  ConvertAviPixels(a->frame.pixels, a->data + at, a->frame.width, a->frame.height,
                   static_cast<size_t>(a->dataSize) / a->frame.height);
  return a->currentFrame;
}

int ParseAvi(Animation* a, const char* name, int mode, int frame) {
  FILE* file = OpenDataFile(name, "rb");
  if (!file) return mode == AVI_COUNT ? -1 : 1;
  int r = WalkAvi(a, file, mode, frame);
  CloseDataFile(file);
  return r;
}

int LoadAviAnimation(Animation* a, const char* name) { return ParseAvi(a, name, AVI_LOAD, 0); }

int GetAviFrameCount(const char* name) {
  Animation scratch{};
  return ParseAvi(&scratch, name, AVI_COUNT, 0);
}

int LoadAviFrame(Picture* picture, const char* name, int frame) {
  Animation scratch{};
  scratch.frame.pixels = picture->pixels ? picture->pixels : LoadArea;
  int r = ParseAvi(&scratch, name, AVI_FRAME, frame);
  if (r == 0) *picture = scratch.frame;
  return r;
}

int OpenAviStream(Animation* a, const char* name) {
  // The file stays open with the stream, and where its frames lie is found once: each frame read
  // is taken from there (from the file mapped into memory where the system allows).
  FILE* file = OpenDataFile(name, "rb");
  if (!file) return 1;
  const bool readable = WalkAvi(nullptr, file, AVI_STREAM, 0) == 0;
  if (Walk.heldFrames < 0 || std::strlen(name) >= sizeof AviStreamName) {
    CloseDataFile(file);
    return 1;
  }
  std::strcpy(AviStreamName, name);
  a->kind = ANIM_AVI;
  a->frame.width = Walk.width;
  a->frame.height = Walk.height;
  a->frame.x = a->frame.y = 0;
  a->frame.pixels = LoadArea;
  a->frame.bits = GetScreenBits();
  a->frame.kind = PK_NORMAL;
  a->framesRead = 0;
  a->currentFrame = 0;
  a->frameCount = static_cast<int32_t>(std::min<int64_t>(Walk.heldFrames, INT32_MAX));
  a->ticksPerFrame = 0;
  a->dataSize = static_cast<int32_t>(Walk.imageSize);
  a->streamFile = file;
  a->streamFrames = readable ? Walk.moviPosition + 12 : -1;  // after "movi" and a chunk head
  a->streamMap = nullptr;
  a->streamMapLength = 0;
#if defined(__unix__)
  // The frames' bytes lie inside the file (the walk took the "movi" list only when it does).
  const int64_t fileStart = ftello(file) - TellDataFile(file);  // a group member's first byte
  const int64_t page = sysconf(_SC_PAGESIZE);
  if (readable && fileStart >= 0 && page > 0) {
    const int64_t first = fileStart + a->streamFrames;
    const int64_t bytes = (Walk.heldFrames - 1) * Stride() + Walk.imageSize;
    const int64_t from = first / page * page;
    void* map = mmap(nullptr, static_cast<size_t>(first - from + bytes), PROT_READ, MAP_PRIVATE, fileno(file), from);
    if (map != MAP_FAILED) {
      a->streamMap = static_cast<const uint8_t*>(map) + (first - from);
      a->streamMapLength = static_cast<size_t>(first - from + bytes);
    }
  }
#endif
  return 0;
}

int ReadAviStreamFrame(Animation* a) {
  if (a->framesRead >= a->frameCount || !a->streamFile || a->streamFrames < 0) return -1;
  const int64_t at = a->framesRead * (static_cast<int64_t>(a->dataSize) + 8);
  const uint8_t* src = a->streamMap ? a->streamMap + at : nullptr;
  if (!src) {
    uint8_t* scratch = GetDecoderScratch(static_cast<size_t>(a->dataSize));
    if (!scratch || SeekDataFile(a->streamFile, a->streamFrames + at, SEEK_SET) != 0 ||
        ReadDataFile(scratch, 1, static_cast<size_t>(a->dataSize), a->streamFile) != static_cast<size_t>(a->dataSize))
      return -1;
    src = scratch;
  }
  ConvertAviPixels(a->frame.pixels, src, a->frame.width, a->frame.height,
                   static_cast<size_t>(a->dataSize) / a->frame.height);
  return a->framesRead++;
}

void CloseAviStream(Animation* a) {
#if defined(__unix__)
  if (a->streamMap) {
    const size_t skip = static_cast<size_t>(reinterpret_cast<uintptr_t>(a->streamMap) % sysconf(_SC_PAGESIZE));
    munmap(const_cast<uint8_t*>(a->streamMap - skip), a->streamMapLength);
  }
#endif
  a->streamMap = nullptr;
  a->streamMapLength = 0;
  if (a->streamFile) CloseDataFile(a->streamFile);
  a->streamFile = nullptr;
}
