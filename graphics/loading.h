// The one door through which pictures, palettes and animations are read: a picture of the
// resource list first, then by content a FLIC's first frame, a BMP, a PCX and a JPEG; an
// animation is a FLIC, else an uncompressed AVI. Every decoder writes into the LoadArea.
#pragma once
#include <cstdint>
#include <cstdio>

#include "graphics/pixels.h"

enum AnimationKind : uint8_t {
  ANIM_FLIC = 0,
  ANIM_AVI = 1,
};

// One open animation, held in memory or read as a stream. A holder clears the record
// ({}) before loading into it. A stream keeps its frame count in frameCount, its timing in
// ticksPerFrame and its open file in streamFile (each in a field of its own type).
struct Animation {
  uint8_t kind = ANIM_FLIC;
  Picture frame;               // the current frame: FLIC 8-bit indices, AVI the display's depth
  int32_t framesRead = 0;      // stream: frames read so far (the number of the next one)
  int32_t ticksPerFrame = 0;   // engine frames between two animation frames (AVI: 0)
  int32_t currentFrame = 0;    // in memory: the frame now held, from 0
  int32_t frameCount = 0;
  uint8_t* data = nullptr;     // in memory, owned: FLIC the file from its first frame on; AVI all frames
  int32_t dataLength = 0;      // bytes held in data
  int32_t readOffset = 0;      // FLIC in memory: the header of the next frame to decode, inside data
  int32_t loopOffset = 0;      // FLIC in memory: the frame after the first, where a new round starts
  int32_t dataSize = 0;        // AVI: bytes of one frame's pixel data (the image size)
  int32_t boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
  uint8_t* convertedBox = nullptr;  // FLIC in memory in 16/32 bits, owned: the box in the display's depth
  int32_t sourceBytesPerPixel = 0;  // AVI: 3
  uint8_t palette[768] = {};        // FLIC in memory in 16/32 bits: the file's first palette, R, G, B
  FILE* streamFile = nullptr;       // stream: the open data file
  // FLIC stream: the file's length when it opened, or the bytes from its first frame on when
  // they are held (owned), and the next frame's place in them.
  int64_t streamLength = 0;
  uint8_t* streamBytes = nullptr;
  int64_t streamAt = 0;
  // AVI stream: where frame 0's pixel data starts in the file (-1: its frames cannot be read),
  // and the frames mapped into memory where the system allows it (else each is read).
  int64_t streamFrames = -1;
  const uint8_t* streamMap = nullptr;
  size_t streamMapLength = 0;
};

// Loaders return 0 for success and 1 for failure; ConvertPictureDepth 1 for success.
int LoadPictureFile(Picture* picture, const char* name);
int ConvertPictureDepth(Picture* picture, const char* name, uint8_t* destination);
int GetPictureFileSize(const char* name, int32_t* width, int32_t* height);
int ReadPaletteFile(uint8_t* rgb, const char* name);

int LoadAnimationFile(Animation* animation, const char* name);
int GetAnimationFrameCount(const char* name);
int LoadAnimationFrame(Picture* picture, const char* name, int frame);
int OpenAnimationStream(Animation* animation, const char* name);
// The number of the frame just read, or -1 at the end or on failure.
int ReadNextAnimationFrame(Animation* animation);
// Closes a stream's data file (an AVI stream's mapping too); a closed stream is left alone.
void CloseFlicStream(Animation* animation);
// Frees the frame pixels, data and converted box of an in-memory animation of either kind.
void FreeFlicInMemory(Animation* animation);

// Steps of an in-memory animation: the new current frame, or -1.
int NextFlicFrame(Animation* animation);
int ConvertAviFrame(Animation* animation);

// Bytes of the LoadArea for the current video mode.
int64_t GetLoadAreaSize();
