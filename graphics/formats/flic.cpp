// FLIC animations: header, frames and their chunks decoded into an 8-bit frame buffer, the
// first 256-colour palette, and the FLIC side of pictures, in-memory animations and streams.
#include <cstdlib>
#include <cstring>

#include "data/groupfile.h"
#include "graphics/crop.h"
#include "graphics/formats/formats.h"

namespace {

struct FlicHeader {
  uint16_t magic = 0;
  uint16_t frames = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t speed = 0;
  uint32_t firstFrame = 0;
};

// A bounded reader over one chunk's data: every read past the end fails.
struct Cursor {
  const uint8_t* p;
  size_t left;
  bool Byte(uint8_t* v) {
    if (left < 1) return false;
    *v = *p++;
    left--;
    return true;
  }
  bool Word(uint16_t* v) {
    if (left < 2) return false;
    *v = GetU16(p);
    p += 2;
    left -= 2;
    return true;
  }
  bool Take(size_t n, const uint8_t** out) {
    if (left < n) return false;
    *out = p;
    p += n;
    left -= n;
    return true;
  }
};

// Reads the header and moves to the first frame; false when it is no FLIC.
bool OpenFlic(FILE* file, FlicHeader* h) {
  uint8_t b[FLIC_HEADER_SIZE];
  if (ReadDataFile(b, 1, sizeof b, file) != sizeof b) return false;
  h->magic = GetU16(b + 4);
  if (h->magic != FLIC_MAGIC_FLI && h->magic != FLIC_MAGIC_FLC) return false;
  h->frames = GetU16(b + 6);
  h->width = GetU16(b + 8);
  h->height = GetU16(b + 10);
  h->speed = GetU32(b + 16);
  h->firstFrame = GetU32(b + 80);
  // A FLI's frames always follow the header; so do a FLC's without an offset.
  if (h->magic == FLIC_MAGIC_FLC && h->firstFrame != 0) {
    if (h->firstFrame > static_cast<uint64_t>(GetDataFileLength(file))) return false;
    if (SeekDataFile(file, h->firstFrame, SEEK_SET) != 0) return false;
  }
  return true;
}

// The frame readers need a frame that fits the LoadArea and at least one frame.
bool FlicFrameFits(const FlicHeader& h) { return h.frames > 0 && FitsLoadArea(h.width, h.height); }

int32_t TicksPerFrame(uint32_t speed) { return static_cast<int32_t>(static_cast<uint32_t>(speed * 35u) / 1000u); }

void SetFramePicture(Picture* picture, const FlicHeader& h) {
  DescribeLoadedPicture(picture, h.width, h.height, 8);
}

// Reads one frame from the file (of fileLength bytes) and applies it; false on a short read, a
// wrong frame type, a frame larger than the file or a damaged chunk. The frame is staged in the
// decoders' scratch buffer.
bool DecodeFlicFrameFromFile(Picture* frame, FILE* file, int64_t fileLength) {
  uint8_t header[FLIC_FRAME_HEADER_SIZE];
  if (ReadDataFile(header, 1, sizeof header, file) != sizeof header) return false;
  uint32_t size = GetU32(header);
  if (GetU16(header + 4) != FLIC_FRAME_TYPE || size < FLIC_FRAME_HEADER_SIZE) return false;
  int64_t left = fileLength - TellDataFile(file);
  uint32_t body = size - FLIC_FRAME_HEADER_SIZE;
  if (left < 0 || body > left) return false;
  uint8_t* bytes = GetDecoderScratch(size);
  if (!bytes) return false;
  std::memcpy(bytes, header, sizeof header);
  if (ReadDataFile(bytes + FLIC_FRAME_HEADER_SIZE, 1, body, file) != body) return false;
  size_t used = 0;
  return DecodeFlicFrameFromMemory(frame, bytes, size, &used);
}
bool DecodeFlicFrameFromFile(Picture* frame, FILE* file) {
  return DecodeFlicFrameFromFile(frame, file, GetDataFileLength(file));
}

bool DecodeWordDelta(uint8_t* px, int w, int h, Cursor c) {
  uint16_t lines;
  if (!c.Word(&lines)) return false;
  int y = 0;
  for (int line = 0; line < lines; line++) {
    uint16_t word;
    int lastPixel = -1;
    for (;;) {
      if (!c.Word(&word)) return false;
      if ((word & 0xC000) == 0xC000) {
        y += -static_cast<int16_t>(word);  // minus the lines to skip
        if (y > h) return false;
        continue;
      }
      if (word & 0x8000) {
        lastPixel = word & 0xFF;
        if (!c.Word(&word)) return false;
      }
      break;
    }
    if (y >= h) return false;
    uint8_t* row = px + static_cast<size_t>(y) * w;
    int x = 0;
    for (int p = 0; p < word; p++) {
      uint8_t skip, nb;
      if (!c.Byte(&skip) || !c.Byte(&nb)) return false;
      x += skip;
      int n = static_cast<int8_t>(nb);
      if (n > 0) {
        const uint8_t* src;
        if (x + 2 * n > w || !c.Take(2 * static_cast<size_t>(n), &src)) return false;
        std::memcpy(row + x, src, 2 * static_cast<size_t>(n));
        x += 2 * n;
      } else if (n < 0) {
        const uint8_t* src;
        if (x + 2 * -n > w || !c.Take(2, &src)) return false;
        for (int i = 0; i < -n; i++) {
          row[x++] = src[0];
          row[x++] = src[1];
        }
      } else if (x > w) {
        return false;
      }
    }
    if (lastPixel >= 0) row[w - 1] = static_cast<uint8_t>(lastPixel);
    y++;
  }
  return true;
}

bool DecodeByteDelta(uint8_t* px, int w, int h, Cursor c) {
  int y = 0;
  // A further skip-and-count group follows while two bytes or more remain after a group.
  while (c.left >= 2) {
    uint16_t skip, lines;
    if (!c.Word(&skip) || !c.Word(&lines)) return false;
    y += skip;
    if (y > h) return false;  // a skip past the frame
    for (int line = 0; line < lines; line++, y++) {
      if (y >= h) return false;
      uint8_t* row = px + static_cast<size_t>(y) * w;
      uint8_t packets;
      if (!c.Byte(&packets)) return false;
      int x = 0;
      for (int p = 0; p < packets; p++) {
        uint8_t sk, nb;
        if (!c.Byte(&sk) || !c.Byte(&nb)) return false;
        x += sk;
        int n = static_cast<int8_t>(nb);
        const uint8_t* src;
        if (n > 0) {
          if (x + n > w || !c.Take(n, &src)) return false;
          std::memcpy(row + x, src, n);
          x += n;
        } else if (n < 0) {
          if (x - n > w || !c.Take(1, &src)) return false;
          std::memset(row + x, src[0], -n);
          x -= n;
        } else if (x > w) {
          return false;
        }
        if (c.left <= 1) return true;
      }
    }
  }
  return true;
}

bool DecodeByteRun(uint8_t* px, int w, int h, Cursor c) {
  for (int y = 0; y < h; y++) {
    uint8_t* row = px + static_cast<size_t>(y) * w;
    uint8_t packets;
    if (!c.Byte(&packets)) return false;
    int x = 0;
    for (int p = 0; p < packets; p++) {
      uint8_t nb;
      if (!c.Byte(&nb)) return false;
      int n = static_cast<int8_t>(nb);
      const uint8_t* src;
      if (n >= 0) {
        if (x + n > w || !c.Take(1, &src)) return false;
        std::memset(row + x, src[0], n);
        x += n;
      } else {
        if (x - n > w || !c.Take(-n, &src)) return false;
        std::memcpy(row + x, src, -n);
        x -= n;
      }
    }
  }
  return true;
}

}  // namespace

bool DecodeFlicChunk(Picture* frame, const uint8_t* data, uint16_t type, size_t length) {
  uint8_t* px = frame->pixels;
  int w = frame->width, h = frame->height;
  size_t area = static_cast<size_t>(w) * h;
  Cursor c{data, length};
  switch (type) {
    case FLIC_WORD_DELTA: return DecodeWordDelta(px, w, h, c);
    case FLIC_BYTE_DELTA: return DecodeByteDelta(px, w, h, c);
    case FLIC_CLEAR: std::memset(px, 0, area); return true;
    case FLIC_BYTE_RUN: return DecodeByteRun(px, w, h, c);
    case FLIC_COPY:
      if (length < area) return false;
      std::memcpy(px, data, area);
      return true;
    default: return true;  // palettes and every other chunk leave the frame alone
  }
}

bool DecodeFlicFrameFromMemory(Picture* frame, const uint8_t* data, size_t length, size_t* frameBytes) {
  if (length < FLIC_FRAME_HEADER_SIZE) return false;
  uint32_t size = GetU32(data);
  if (GetU16(data + 4) != FLIC_FRAME_TYPE || size < FLIC_FRAME_HEADER_SIZE || size > length) return false;
  *frameBytes = size;
  size_t at = FLIC_FRAME_HEADER_SIZE;
  while (at < size) {
    if (size - at < FLIC_CHUNK_HEADER_SIZE) return false;
    uint32_t chunk = GetU32(data + at);
    uint16_t type = GetU16(data + at + 4);
    if (chunk < FLIC_CHUNK_HEADER_SIZE || chunk > size - at) return false;
    if (!DecodeFlicChunk(frame, data + at + FLIC_CHUNK_HEADER_SIZE, type, chunk - FLIC_CHUNK_HEADER_SIZE)) return false;
    at += chunk;
  }
  return true;
}

int OpenFlicFirstFrame(Picture* picture, FILE* file, int headerOnly) {
  picture->pixels = LoadArea;
  FlicHeader h;
  if (!OpenFlic(file, &h)) return 1;
  if (headerOnly) {
    if (h.width == 0 || h.height == 0) return 1;
  } else if (!FlicFrameFits(h)) {
    return 1;
  }
  SetFramePicture(picture, h);
  if (headerOnly) return 0;
  if (!DecodeFlicFrameFromFile(picture, file)) return 1;
  if (GetScreenBits() != 8 && SeekDataFile(file, 0, SEEK_SET) == 0) ReadFlicPalette(CurrentPalette, file);
  return 0;
}

int ReadFlicPalette(uint8_t* rgb, FILE* file) {
  FlicHeader h;
  if (!OpenFlic(file, &h)) return 1;
  int64_t length = GetDataFileLength(file);
  for (;;) {
    uint8_t fh[FLIC_FRAME_HEADER_SIZE];
    int64_t frameStart = TellDataFile(file);
    if (ReadDataFile(fh, 1, sizeof fh, file) != sizeof fh) return 1;
    uint32_t size = GetU32(fh);
    if (GetU16(fh + 4) != FLIC_FRAME_TYPE || size < FLIC_FRAME_HEADER_SIZE) return 1;
    int64_t frameEnd = frameStart + size;
    if (frameEnd > length) return 1;
    while (TellDataFile(file) < frameEnd) {
      uint8_t ch[FLIC_CHUNK_HEADER_SIZE];
      if (frameEnd - TellDataFile(file) < FLIC_CHUNK_HEADER_SIZE) return 1;
      if (ReadDataFile(ch, 1, sizeof ch, file) != sizeof ch) return 1;
      uint32_t chunk = GetU32(ch);
      uint16_t type = GetU16(ch + 4);
      if (chunk < FLIC_CHUNK_HEADER_SIZE || TellDataFile(file) - FLIC_CHUNK_HEADER_SIZE + chunk > frameEnd) return 1;
      if (type == FLIC_COLOUR_256 || type == FLIC_COLOUR_64) {
        // One packet: skip 0, count 0 meaning all 256 entries; 64-level values are kept as they are.
        uint8_t packet[4];
        if (chunk < FLIC_CHUNK_HEADER_SIZE + 4 + 768) return 1;
        if (ReadDataFile(packet, 1, 4, file) != 4) return 1;
        if (packet[0] != 1 || packet[1] != 0 || packet[2] != 0 || packet[3] != 0) return 1;
        return ReadDataFile(rgb, 1, 768, file) == 768 ? 0 : 1;
      }
      if (SeekDataFile(file, chunk - FLIC_CHUNK_HEADER_SIZE, SEEK_CUR) != 0) return 1;
    }
    if (SeekDataFile(file, frameEnd, SEEK_SET) != 0) return 1;
  }
}

int ReadFlicPaletteFile(uint8_t* rgb, const char* name) {
  FILE* file = OpenDataFile(name, "rb");
  if (!file) return 1;
  int r = ReadFlicPalette(rgb, file);
  CloseDataFile(file);
  return r;
}

int GetFlicFrameCount(const char* name) {
  FILE* file = OpenDataFile(name, "rb");
  if (!file) return -1;
  FlicHeader h;
  int r = OpenFlic(file, &h) ? h.frames : -1;
  CloseDataFile(file);
  return r;
}

int LoadFlicFrame(Picture* picture, const char* name, int frame) {
  picture->pixels = LoadArea;
  FILE* file = OpenDataFile(name, "rb");
  if (!file) return 1;
  FlicHeader h;
  int r = 1;
  if (frame >= 0 && OpenFlic(file, &h) && FlicFrameFits(h)) {
    SetFramePicture(picture, h);
    r = 0;
    for (int i = 0; i <= frame && r == 0; i++)
      if (!DecodeFlicFrameFromFile(picture, file)) r = 1;
  }
  CloseDataFile(file);
  return r;
}

namespace {

// One step of an in-memory FLIC without the conversion; false when the frame is damaged or
// missing (the animation is left as it was).
bool StepFlicFrame(Animation* a) {
  int32_t next = a->currentFrame + 1;
  bool wraps = next >= a->frameCount;
  size_t used = 0;
  if (a->readOffset >= a->dataLength && wraps) {
    // No ring frame after the last frame: a new round starts from the first frame itself.
    if (!DecodeFlicFrameFromMemory(&a->frame, a->data, a->dataLength, &used)) return false;
  } else {
    if (a->readOffset >= a->dataLength) return false;
    if (!DecodeFlicFrameFromMemory(&a->frame, a->data + a->readOffset, a->dataLength - a->readOffset, &used)) return false;
    a->readOffset += static_cast<int32_t>(used);
  }
  a->currentFrame = next;
  if (wraps) {
    a->currentFrame = 0;
    a->readOffset = a->loopOffset;
  }
  return true;
}

// The box in the display's depth through the animation's palette, packed once per step (the
// rule of ConvertPaletteRowTo16/32).
void ConvertFlicBox(Animation* a) {
  int bpp = GetBytesPerPixel();
  uint32_t packed[256];
  for (int i = 0; i < 256; i++) {
    const uint8_t* c = a->palette + 3 * i;
    packed[i] = bpp == 2 ? RgbTo16(c) : (c[2] | (c[1] << 8) | (c[0] << 16) | (0x64u << 24));
  }
  for (int row = 0; row < a->boxHeight; row++) {
    const uint8_t* src = a->frame.pixels + static_cast<size_t>(a->boxY + row) * a->frame.width + a->boxX;
    uint8_t* dst = a->convertedBox + static_cast<size_t>(row) * a->boxWidth * bpp;
    if (bpp == 2) {
      uint16_t* d = reinterpret_cast<uint16_t*>(dst);
      for (int x = 0; x < a->boxWidth; x++) d[x] = static_cast<uint16_t>(packed[src[x]]);
    } else {
      uint32_t* d = reinterpret_cast<uint32_t*>(dst);
      for (int x = 0; x < a->boxWidth; x++) d[x] = packed[src[x]];
    }
  }
}

}  // namespace

int NextFlicFrame(Animation* a) {
  if (!a->frame.pixels || !a->data || a->frameCount == 1) return -1;
  if (!StepFlicFrame(a)) return -1;
  if (GetScreenBits() != 8) {
    if (!a->convertedBox) return -1;
    ConvertFlicBox(a);
  }
  return a->currentFrame;
}

// Opens a FLIC for an animation and takes its kind and frame size from the header; nullptr
// (and nothing open) when the file cannot be read or its frame does not fit.
static FILE* OpenFlicAnimationFile(Animation* a, const char* name, FlicHeader* h) {
  FILE* file = OpenDataFile(name, "rb");
  if (!file) return nullptr;
  if (!OpenFlic(file, h) || !FlicFrameFits(*h)) {
    CloseDataFile(file);
    return nullptr;
  }
  a->kind = ANIM_FLIC;
  SetFramePicture(&a->frame, *h);
  return file;
}

int LoadFlicAnimation(Animation* a, const char* name) {
  FlicHeader h;
  FILE* file = OpenFlicAnimationFile(a, name, &h);
  if (!file) return 1;
  a->ticksPerFrame = TicksPerFrame(h.speed);
  a->frameCount = h.frames;
  a->currentFrame = 0;
  a->framesRead = 0;
  a->convertedBox = nullptr;
  // The data hold the file from its first frame on, so that a file without a ring frame can
  // start a new round from the first frame.
  int64_t start = TellDataFile(file);
  int64_t rest = GetDataFileLength(file) - start;
  bool ok = rest > 0 && rest <= INT32_MAX;
  a->frame.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(h.width) * h.height));
  a->data = ok ? static_cast<uint8_t*>(std::malloc(rest)) : nullptr;
  ok = ok && a->frame.pixels && a->data && ReadDataFile(a->data, 1, rest, file) == static_cast<size_t>(rest);
  size_t used = 0;
  if (ok) {
    std::memset(a->frame.pixels, 0, static_cast<size_t>(h.width) * h.height);
    a->dataLength = a->dataSize = static_cast<int32_t>(rest);
    ok = DecodeFlicFrameFromMemory(&a->frame, a->data, a->dataLength, &used);
    a->loopOffset = a->readOffset = static_cast<int32_t>(used);
  }
  if (ok && GetScreenBits() != 8 && SeekDataFile(file, 0, SEEK_SET) == 0) ReadFlicPalette(CurrentPalette, file);
  CloseDataFile(file);
  // Box pass: every frame is looked at once, bounded by the frame count; the ring frame brings
  // the first frame back.
  int minX = h.width, minY = h.height, maxX = 0, maxY = 0;
  for (int i = 0; ok && i < a->frameCount; i++) {
    Picture box;
    SetPictureBoxFrom(&box, &a->frame);
    if (box.width != 0 && box.height != 0) {
      if (box.x < minX) minX = box.x;
      if (box.y < minY) minY = box.y;
      if (box.x + box.width > maxX) maxX = box.x + box.width;
      if (box.y + box.height > maxY) maxY = box.y + box.height;
    }
    if (a->frameCount > 1 && !StepFlicFrame(a)) ok = false;
  }
  if (ok && a->currentFrame != 0) ok = false;
  if (!ok) {
    FreeFlicInMemory(a);
    return 1;
  }
  if (maxX > minX && maxY > minY) {
    a->boxX = minX;
    a->boxY = minY;
    a->boxWidth = maxX - minX;
    a->boxHeight = maxY - minY;
  } else {
    a->boxX = a->boxY = a->boxWidth = a->boxHeight = 0;
  }
  if (GetScreenBits() == 8) return 0;
  std::memcpy(a->palette, CurrentPalette, 768);
  size_t boxBytes = static_cast<size_t>(a->boxWidth) * a->boxHeight * GetBytesPerPixel();
  a->convertedBox = static_cast<uint8_t*>(std::malloc(boxBytes ? boxBytes : 1));
  if (!a->convertedBox) {
    FreeFlicInMemory(a);
    return 1;
  }
  ConvertFlicBox(a);
  return 0;
}

namespace {

// A stream of a file up to this size holds the file's frames in memory, read at once.
constexpr int64_t FLIC_STREAM_HELD_MAX = 16 << 20;

// ReadFlicPalette's walk over the frames held in memory (from the first frame to the file's end).
int FindFlicPalette(uint8_t* rgb, const uint8_t* bytes, size_t length) {
  size_t at = 0;
  for (;;) {
    if (length - at < FLIC_FRAME_HEADER_SIZE) return 1;
    const uint32_t size = GetU32(bytes + at);
    if (GetU16(bytes + at + 4) != FLIC_FRAME_TYPE || size < FLIC_FRAME_HEADER_SIZE || size > length - at) return 1;
    const size_t frameEnd = at + size;
    for (size_t p = at + FLIC_FRAME_HEADER_SIZE; p < frameEnd;) {
      if (frameEnd - p < FLIC_CHUNK_HEADER_SIZE) return 1;
      const uint32_t chunk = GetU32(bytes + p);
      const uint16_t type = GetU16(bytes + p + 4);
      if (chunk < FLIC_CHUNK_HEADER_SIZE || chunk > frameEnd - p) return 1;
      if (type == FLIC_COLOUR_256 || type == FLIC_COLOUR_64) {
        // One packet: skip 0, count 0 meaning all 256 entries; 64-level values are kept as they are.
        if (chunk < FLIC_CHUNK_HEADER_SIZE + 4 + 768) return 1;
        const uint8_t* packet = bytes + p + FLIC_CHUNK_HEADER_SIZE;
        if (packet[0] != 1 || packet[1] != 0 || packet[2] != 0 || packet[3] != 0) return 1;
        std::memcpy(rgb, packet + 4, 768);
        return 0;
      }
      p += chunk;
    }
    at = frameEnd;
  }
}

void EndFlicStream(Animation* a) {
  if (a->streamFile) CloseDataFile(a->streamFile);
  a->streamFile = nullptr;
  std::free(a->streamBytes);
  a->streamBytes = nullptr;
  a->streamLength = a->streamAt = 0;
}

}  // namespace

int OpenFlicStream(Animation* a, const char* name) {
  FlicHeader h;
  FILE* file = OpenFlicAnimationFile(a, name, &h);
  if (!file) return 1;
  a->frame.pixels = LoadArea;
  a->framesRead = 0;
  a->frameCount = h.frames;
  a->ticksPerFrame = TicksPerFrame(h.speed);
  a->streamFile = file;
  a->streamLength = GetDataFileLength(file);
  a->streamBytes = nullptr;
  a->streamAt = 0;
  // A small file's frames are read in one go (the frames of a character's animation sets are
  // read one set after another, and each read of a file costs more than its bytes).
  const int64_t rest = a->streamLength - TellDataFile(file);
  if (rest > 0 && rest <= FLIC_STREAM_HELD_MAX) {
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rest)));
    if (bytes && ReadDataFile(bytes, 1, static_cast<size_t>(rest), file) == static_cast<size_t>(rest)) {
      a->streamBytes = bytes;
      a->streamLength = rest;
    } else {
      std::free(bytes);
      EndFlicStream(a);
      return 1;
    }
  }
  return 0;
}

int ReadFlicStreamPalette(Animation* a, uint8_t* rgb) {
  if (a->kind != ANIM_FLIC || !a->streamFile) return 1;
  if (a->streamBytes) return FindFlicPalette(rgb, a->streamBytes, static_cast<size_t>(a->streamLength));
  const int64_t at = TellDataFile(a->streamFile);
  int r = SeekDataFile(a->streamFile, 0, SEEK_SET) == 0 ? ReadFlicPalette(rgb, a->streamFile) : 1;
  // The stream reads on from its next frame.
  if (SeekDataFile(a->streamFile, at, SEEK_SET) != 0) {
    CloseDataFile(a->streamFile);
    a->streamFile = nullptr;
  }
  return r;
}

int ReadFlicStreamFrame(Animation* a) {
  if (!a->streamFile) return -1;
  bool ok;
  if (a->streamBytes) {
    size_t used = 0;
    ok = DecodeFlicFrameFromMemory(&a->frame, a->streamBytes + a->streamAt,
                                   static_cast<size_t>(a->streamLength - a->streamAt), &used);
    a->streamAt += static_cast<int64_t>(used);
  } else {
    ok = DecodeFlicFrameFromFile(&a->frame, a->streamFile, a->streamLength);
  }
  if (!ok) {
    EndFlicStream(a);
    return -1;
  }
  return a->framesRead++;
}

void CloseFlicStreamFile(Animation* a) { EndFlicStream(a); }
