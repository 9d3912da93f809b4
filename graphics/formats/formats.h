// The picture and animation decoders behind graphics/loading.h. Each reads through the
// data-file layer, checks every size it reads against the file and its buffers, and fails
// (0 success, 1 failure) without touching memory outside them.
#pragma once
#include <vector>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/bytes.h"
#include "graphics/loading.h"

// A decoded picture's description before its pixels: width x height of `bits`, at (0, 0),
// drawn normally, no palette of its own.
inline void DescribeLoadedPicture(Picture* picture, int width, int height, int bits) {
  picture->width = width;
  picture->height = height;
  picture->x = picture->y = 0;
  picture->kind = PK_NORMAL;
  picture->palette = nullptr;
  picture->bits = bits;
}

// --- FLIC (magics 0xAF11, 0xAF12) ---
constexpr int FLIC_HEADER_SIZE = 128;
constexpr int FLIC_FRAME_HEADER_SIZE = 16;
constexpr int FLIC_CHUNK_HEADER_SIZE = 6;
constexpr uint16_t FLIC_MAGIC_FLI = 0xAF11;
constexpr uint16_t FLIC_MAGIC_FLC = 0xAF12;
constexpr uint16_t FLIC_FRAME_TYPE = 0xF1FA;
enum FlicChunkType : uint16_t {
  FLIC_COLOUR_256 = 4,
  FLIC_WORD_DELTA = 7,
  FLIC_COLOUR_64 = 11,
  FLIC_BYTE_DELTA = 12,
  FLIC_CLEAR = 13,
  FLIC_BYTE_RUN = 15,
  FLIC_COPY = 16,
};

int OpenFlicFirstFrame(Picture* picture, FILE* file, int headerOnly);
int ReadFlicPalette(uint8_t* rgb, FILE* file);
int ReadFlicPaletteFile(uint8_t* rgb, const char* name);
int GetFlicFrameCount(const char* name);
int LoadFlicFrame(Picture* picture, const char* name, int frame);
int LoadFlicAnimation(Animation* animation, const char* name);
int OpenFlicStream(Animation* animation, const char* name);
int ReadFlicStreamFrame(Animation* animation);
// Closes a FLIC stream's file and frees the frames it holds.
void CloseFlicStreamFile(Animation* animation);
// The first palette of a FLIC stream's file (as ReadFlicPaletteFile gives it), read without
// opening the file again; the stream then reads on where it was. 1 when it is no FLIC stream
// or has no palette.
int ReadFlicStreamPalette(Animation* animation, uint8_t* rgb);
// Applies one frame chunk to the picture's w x h bytes; false when the chunk is damaged
// (what was decoded before the damage stays).
bool DecodeFlicChunk(Picture* frame, const uint8_t* data, uint16_t type, size_t length);
// Applies a whole frame (its 16-byte header and chunks) from memory; false when damaged.
// *frameBytes gets the frame's size from its header.
bool DecodeFlicFrameFromMemory(Picture* frame, const uint8_t* data, size_t length, size_t* frameBytes);

// --- BMP ---
constexpr int BMP_FILE_HEADER_SIZE = 14;
constexpr int BMP_INFO_HEADER_SIZE = 40;
constexpr int BMP_PALETTE_OFFSET = 54;
constexpr int BMP_8BIT_PIXEL_OFFSET = 1078;
int LoadBmp(Picture* picture, FILE* file, int headerOnly);
int ReadBmpPalette(uint8_t* rgb, const char* name);
// Writes w x h display pixels (16 or 32 bits, rows `pitch` bytes apart; 8-bit pixels go
// through CurrentPalette) as a 24-bit BMP, bottom row first, no row padding. 1 when written.
int SavePixelsBmp(const char* path, const uint8_t* pixels, int pitch, int width, int height, int bits);
// The same file's bytes in memory; 1 when made.
int EncodePixelsBmp(const uint8_t* pixels, int pitch, int width, int height, int bits, std::vector<uint8_t>* file);
// A picture as a 24-bit BMP, written beside and renamed over an existing file; nothing when
// the picture or its pixels are missing. 1 when written.
int SavePictureBmp(const Picture* picture, const char* path);

// --- PCX ---
constexpr int PCX_HEADER_SIZE = 128;
int LoadPcx(Picture* picture, FILE* file, int headerOnly);

// --- JPEG ---
int LoadJpeg(Picture* picture, FILE* file, int headerOnly);

// --- AVI (uncompressed 24-bit, with an index) ---
enum AviMode { AVI_LOAD = 0, AVI_FRAME = 1, AVI_COUNT = 2 };
int ParseAvi(Animation* animation, const char* name, int mode, int frame);
int LoadAviAnimation(Animation* animation, const char* name);
int GetAviFrameCount(const char* name);
int LoadAviFrame(Picture* picture, const char* name, int frame);
int OpenAviStream(Animation* animation, const char* name);
int ReadAviStreamFrame(Animation* animation);
// Closes the stream's file and mapping.
void CloseAviStream(Animation* animation);

// Packs B, G, R bytes into the display's 16-bit layout.
inline uint16_t PackBgr16(uint8_t b, uint8_t g, uint8_t r, bool layout565) {
  return layout565 ? static_cast<uint16_t>((b >> 3) | ((g >> 2) << 5) | ((r >> 3) << 11))
                   : static_cast<uint16_t>((b >> 3) | ((g >> 3) << 5) | ((r >> 3) << 10));
}
// Row converters of stored B, G, R (or B, G, R, x) pixels.
void ConvertBgr24RowTo16(uint16_t* destination, const uint8_t* source, int count, bool layout565);
void ConvertBgr24RowTo32(uint8_t* destination, const uint8_t* source, int count, uint8_t fourth);
void ConvertBgrxRowTo16(uint16_t* destination, const uint8_t* source, int count, bool layout565);
// Whether the 24-bit row converters may use AVX-512 on processors that have it (true at start);
// tests turn it off to run the other paths.
void AllowRowConvertAvx512(bool allow);
// A buffer the decoders share for staging file data (grown, never shrunk; main thread only);
// nullptr when it cannot grow.
uint8_t* GetDecoderScratch(size_t bytes);
// True when a picture of w x h fits the LoadArea (and both are above 0).
bool FitsLoadArea(int64_t width, int64_t height);
