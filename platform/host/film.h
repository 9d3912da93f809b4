// Films through FFmpeg: what the film player needs of a platform's AVI file and stream services
// (at most five audio and five video streams, their formats, start, length, sample and time
// conversion, frame open, get and close, the sound stream read whole) and of its scaled drawing
// (a frame converted to the display's pixels and scaled into a box). Decoding is the same for
// every backend: this module keeps no window state, and the engine presents what it draws
// through its own display device.
//
// Only the AVI container is opened (any codec FFmpeg reads inside it), read through a memory
// mapping of the file. A stream's rate and scale
// are those of its AVI header (the stream's time base is scale / rate seconds), so a video
// stream's samples are its frames and an audio stream's are its sample frames.
#pragma once
#include <cstdint>

constexpr int HOST_FILM_MAX_STREAMS = 5;

enum HostFilmStreamKind { HFS_AUDIO = 0, HFS_VIDEO = 1 };

struct HostFilm;
struct HostFilmFrame;

struct HostFilmStreamInfo {
  uint32_t rate, scale;  // samples a second = rate / scale
  int32_t start;         // first sample
  int32_t length;        // samples
};

struct HostFilmVideoFormat {
  int32_t width, height;
};

// The stream's own sound format as stored (bits 0 for a compressed one).
struct HostFilmAudioFormat {
  int32_t channels;
  int32_t samplesPerSecond;
  int32_t bitsPerSample;
  int32_t blockAlign;
};

// Where a frame is drawn: rows `pitch` bytes apart in a HostPixelFormat other than 8-bit.
struct HostFilmTarget {
  uint8_t* pixels;
  int32_t pitch;
  int32_t width, height;
  int32_t format;
};

// The file at `path` (a path the host can open) as an AVI film, or nullptr when it does not open
// as one. Streams beyond five of a kind are left out.
HostFilm* HostFilmOpen(const char* path);
// Closes the frame readers and the file; nullptr does nothing.
void HostFilmClose(HostFilm* film);

int HostFilmStreamCount(const HostFilm* film, int kind);
// 1 and the facts of the stream, 0 for a stream that does not exist.
int HostFilmGetStreamInfo(const HostFilm* film, int kind, int stream, HostFilmStreamInfo* out);
int HostFilmGetVideoFormat(const HostFilm* film, int stream, HostFilmVideoFormat* out);
int HostFilmGetAudioFormat(const HostFilm* film, int stream, HostFilmAudioFormat* out);
// Milliseconds from the film's start at which a sample begins, and the sample that plays at a
// time (both rounded down); 0 for a stream that does not exist.
int32_t HostFilmSampleToTime(const HostFilm* film, int kind, int stream, int32_t sample);
int32_t HostFilmTimeToSample(const HostFilm* film, int kind, int stream, int32_t ms);

// The frame reader of a video stream: 1 when it could be opened (its decoder exists).
int HostFilmOpenFrames(HostFilm* film, int stream);
// Frame n of the stream decoded, or nullptr at the end of the stream or when its data cannot be
// decoded. The frame stays valid until the next call for the stream or its close. Asking for an
// earlier frame goes back to the start; a frame whose size is not the stream's is refused.
const HostFilmFrame* HostFilmGetFrame(HostFilm* film, int stream, int32_t frame);
void HostFilmCloseFrames(HostFilm* film, int stream);
void HostFilmFrameSize(const HostFilmFrame* frame, int32_t* width, int32_t* height);

// The whole audio stream decoded and converted to signed 16-bit little-endian PCM of `channels`
// interleaved channels at `rate` samples a second, in memory from std::malloc (the caller frees
// it), with its length in *bytes; nullptr when the stream cannot be decoded or converted.
uint8_t* HostFilmReadAudio(HostFilm* film, int stream, int rate, int channels, uint32_t* bytes);

// Draws the frame converted and scaled into the box (left, top, right, bottom, right and bottom
// one past the last pixel) of the target, clipped to the target. 1 when drawn.
int HostFilmDrawFrame(const HostFilmFrame* frame, const HostFilmTarget& target, int left, int top, int right,
                      int bottom);

// Rows of YUYV 4:2:2 pixels (Y'0, Cb', Y'1, Cr' for each pair, studio range; width even)
// converted at their own size to HPF_RGB565, HPF_RGB555 or HPF_XRGB8888 rows. 1 when converted.
int HostFilmConvertYuyv(const uint8_t* yuyv, int pitch, int width, int height, uint8_t* out, int outPitch,
                        int format);
