// JPEG decoding through the library's 6b interface, with the engine's output colour spaces
// (5-6-5, 5-5-5, 32-bit B, G, R, x and YUY2) and a source of its own over the data-file layer.
#pragma once
#include <cstdint>
#include <cstdio>

// Output colour spaces: the library's 1 and 2 (as 4-byte B, G, R, x), and the engine's 6 to 9.
enum JpegOutputSpace : int {
  JOS_GRAYSCALE = 1,
  JOS_RGB = 2,
  JCS_RGB565_OUT = 6,
  JCS_RGB555_OUT = 7,
  JCS_BGRX32_OUT = 8,
  JCS_YUY2_OUT = 9,
};

struct JpegDecoder;

// Every call that can meet a library error returns 1 after the error exit has reported
// "JPEG ERROR: %s\n" and abandoned the decompression; 0 otherwise.
JpegDecoder* CreateJpegDecoder();
void SetJpegSource(JpegDecoder* decoder, FILE* file);
int ReadJpegHeader(JpegDecoder* decoder, int yuy2);
void SetJpegOutputDepth(JpegDecoder* decoder, int bits);
int StartJpeg(JpegDecoder* decoder);
// Reads every scanline into rows `pitch` bytes apart (the film player passes the locked work surface).
int DecodeJpegToBuffer(JpegDecoder* decoder, uint8_t* destination, int pitch);
// The film player's way: the scanlines straight into the locked work surface; nothing is read
// when it cannot be locked (1).
int DecodeJpegToWorkSurface(JpegDecoder* decoder);
int FinishJpeg(JpegDecoder* decoder);
void AbortJpeg(JpegDecoder* decoder);
void DestroyJpegDecoder(JpegDecoder* decoder);
int GetJpegWidth(const JpegDecoder* decoder);
int GetJpegHeight(const JpegDecoder* decoder);
int GetJpegOutputSpace(const JpegDecoder* decoder);
int GetJpegBytesPerPixel(const JpegDecoder* decoder);

// The YUY2 tables: Y' 16..235 and Cb', Cr' 16..240.
uint8_t YuyLuma(uint8_t v);
uint8_t YuyChroma(uint8_t v);
