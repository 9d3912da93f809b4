// The film player: reads films frame by frame for the playback (media/film.h). AVI films come
// through the host's film services (platform/host/film.h); a name that does not open as AVI is
// tried as an MJPG film ("%s.mjpg": records of a u32 length and one JPEG image, read through the
// data-file layer and decoded straight into the work surface, the YUY2 film surface, or the
// frame's box on the screen when it is shown there at its own size; on an 8-bit display through
// 24-bit RGB and the palette map). It maps elapsed time to frames,
// skips frames when late, and keeps the subtitle of the current frame, parsed lazily from lines
// "{first}{last}text" ('|' a line break on screen).
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/host/film.h"
#include "script/process.h"

struct JpegDecoder;

constexpr int FILM_MAX_STREAMS = HOST_FILM_MAX_STREAMS;
constexpr int FILM_NAME_SIZE = 250;
constexpr int SUBTITLE_LINE_SIZE = 64000;
constexpr int MJPG_DEFAULT_FPS = 24;
constexpr int MJPG_HEADER_SIZE = 40;  // the bitmap header that describes MJPG frames
constexpr const char* SUBTITLE_ERROR_FORMAT = "Subtitle error on line %d";
// On an 8-bit display film pixels are mapped to the display's palette through a table of 5 bits
// a channel (R, G, B from the high bits down), built when the film starts.
constexpr int PALETTE_MAP_SIZE = 1 << 15;
// The comparison layout of the option film_test: the shown frame decoded again in 24-bit RGB
// into the work surface this many rows down.
constexpr int FILM_TEST_ROW = 300;

// A video stream's frames: size and the bits per pixel they are decoded to.
struct FilmVideoFormat {
  int32_t size;  // of the bitmap header: 40
  int32_t width, height;
  int32_t planes;
  int32_t bits;
};

// A frame read for showing: the AVI frame to draw, or (MJPG) none, the frame being decoded in
// the work surface (or the YUY2 film surface) already.
struct FilmFrame {
  const HostFilmFrame* avi;
  int32_t width, height;
  bool onScreen;  // MJPG: decoded straight into the box of the primary image
};

// Where the MJPG reader stands: one film at a time, cleared for each film.
struct MjpgReader {
  int32_t nextFrame = 0;     // the frame that the next record holds
  int64_t position = 0;      // byte offset of the next record
  int32_t lastLength = -1;   // length of the last record read, -1 before the first
  FilmVideoFormat header = {};
};

// The sound of a film read whole, as 16-bit PCM the mixer plays as it stands.
struct FilmAudio {
  uint8_t* data = nullptr;  // owned by the player
  uint32_t bytes = 0;
  int32_t channels = 0;
  int32_t rate = 0;
  int32_t blockAlign = 0;
  bool read = false;  // a read was tried (it is made once)
};

class FilmPlayer {
 public:
  FilmPlayer();
  virtual ~FilmPlayer();

  // Takes ownership of the subtitle text (std::malloc'd, may be nullptr) in every case.
  bool OpenFilm(const char* name, char* subtitleText);
  bool OpenMjpgFilm(const char* name);
  void CloseFilm();
  // Clears the player; the start time becomes now.
  void ResetFilm();

  int AudioStreamCount() const;
  int VideoStreamCount() const;
  bool GetAudioFormat(int stream, HostFilmAudioFormat* out) const;
  bool GetVideoFormat(int stream, FilmVideoFormat* out) const;
  bool GetVideoStreamInfo(int stream, HostFilmStreamInfo* out) const;
  // The whole audio stream as 16-bit PCM, read once and kept; nullptr for MJPG, a bad stream or
  // sound that cannot be converted.
  const FilmAudio* ReadAudio(int stream);

  void StartVideo(int stream, int32_t framesPerSecond);
  void StopVideo(int stream);
  // The frame to show now (*frame nullptr when none): above 0, the frames still to wait; 0 or
  // below, the frame was read (or the film ended, with no frame), its magnitude the frames skipped.
  int32_t GetFrameForTime(int stream, int32_t elapsedMs, FilmFrame** frame);
  // Updates the subtitle for frame n, then reads it; false at the end or on an error.
  bool ReadFrame(int stream, int32_t n, FilmFrame* out);
  // Milliseconds from the start at which the next frame is due (the playback waits for it);
  // -1 when every call shows a frame.
  int32_t NextFrameDueMs(int stream) const;
  void ResetSubtitles();
  void UpdateSubtitle(int32_t frame);
  // A looping MJPG film reads again from its first record.
  void RewindMjpg();
  // The MJPG record read last decoded once more in 24-bit RGB into the work surface from row
  // `top` down, cut to the surface (the comparison layout of film_test); false when it failed.
  bool DecodeLastFrameRgbToWorkSurface(int top);

  ProcessHandle endAction;
  int32_t loop = 0;
  int32_t framesSinceStart = 0;
  uint32_t startTime = 0;
  int32_t box[4] = {};  // left, top, right, bottom
  int32_t currentFrame = 0;
  int32_t skip = 0;
  int32_t playing = 0;
  int32_t mjpg = 0;
  int32_t decodeResult = 0;
  int32_t delays = 0;
  int32_t outputDepth = 0;
  int32_t framesShown = 0;
  float measuredRate = 0;
  int32_t yuy2 = 0;
  int32_t waitingForSound = 0;
  char* subtitleText = nullptr;
  const char* subtitlePosition = nullptr;
  int32_t subtitleFirst = -1, subtitleLast = -1;
  const char* currentSubtitle = nullptr;
  char subtitleLine[SUBTITLE_LINE_SIZE] = {};
  int32_t subtitleLineNumber = 0;
  int32_t subtitlesDone = 0;
  HostFilm* aviFile = nullptr;
  FilmAudio audio[FILM_MAX_STREAMS];
  int32_t videoEndTimes[FILM_MAX_STREAMS] = {};
  JpegDecoder* jpeg = nullptr;
  char filmName[FILM_NAME_SIZE] = {};  // the MJPG file opened
  FILE* mjpgFile = nullptr;
  int32_t framesPerSecond = 0;
  MjpgReader reader;
  FilmFrame frame = {};
  // The display's palette as a table of PALETTE_MAP_SIZE entries while a film plays on an 8-bit
  // display (std::malloc'd, owned), else nullptr.
  uint8_t* paletteMap = nullptr;
  // A decoded frame in B, G, R, x on its way to 8-bit pixels or to the comparison layout.
  uint8_t* rgbFrame = nullptr;
  size_t rgbFrameBytes = 0;

 private:
  void Clear();
  void FreeAll();
  bool ReadMjpgFrame(int32_t n);
  int DecodeMjpgFrame();
  // Where the frame's box starts in the primary image when the frame is shown there at its own
  // size, whole and in the display's pixels; nullptr otherwise.
  uint8_t* FrameBoxOnScreen() const;
  bool decodedOnScreen = false;  // the frame being read went straight into its box
  int DecodeToRgbFrame();
  void SubtitleError();
  bool ParseSubtitleLine();
};

// The MJPG file name of a film name: the name up to the first dot of its file name (a dot in a
// folder's name is not one), then ".mjpg"; a name that does not fit `size` bytes gives "".
void MakeMjpgFileName(const char* name, char* out, int size);

// The index of a B, G, R, x pixel in a palette map.
inline uint32_t PaletteMapIndex(const uint8_t* bgrx) {
  return static_cast<uint32_t>(bgrx[2] >> 3 << 10 | bgrx[1] >> 3 << 5 | bgrx[0] >> 3);
}
// Fills `map` (PALETTE_MAP_SIZE entries) with the index of the palette colour (768 bytes R, G,
// B) nearest to the middle of each cell, by the sum of squared differences (the lower index on
// a tie).
void BuildPaletteMap(const uint8_t* palette, uint8_t* map);
// `count` B, G, R, x pixels as palette indices.
void MapRowToPalette(const uint8_t* bgrx, uint8_t* out, int count, const uint8_t* map);
