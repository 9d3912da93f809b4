/*
 * Opens a film as an AVI through the host or, when that gives no file, as a run of length-prefixed
 * JPEG frames, and delivers the frame due at a given time. The order of calls is OpenFilm,
 * StartVideo, then GetFrameForTime again and again: it picks a frame number, and ReadFrame sets
 * the subtitle and fetches the picture. An AVI frame comes back as the host's frame, while a JPEG
 * frame is decoded into a surface and only its size is returned. Both kinds share one object and
 * are told apart by mjpg; CloseFilm frees what either holds.
 */
#include "media/film_player.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/jpeg.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/film_surface.h"
#include "platform/os_services.h"

namespace {

// Each JPEG in the file follows its length, stored in this many bytes; the length does not count
// those bytes themselves.
constexpr int32_t kMjpgLengthBytes = 4;
constexpr int32_t kMjpgRate = MJPG_DEFAULT_FPS, kMjpgScale = 1;
// A subtitle frame number longer than this many digits cannot be a frame of a film.
constexpr int kMaxFrameDigits = 9;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Low byte first: 10 27 00 00 (hex) gives 10000. The top byte is cast before its shift because as
// an int a value from 128 up would run into the sign bit.
uint32_t ReadU32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Sound claimed at a lower rate is damage: converting it to the mixer's rate would multiply its
// size by thousands.
constexpr int32_t kMinFilmSoundRate = 8000;

// The sound formats the mixer plays exactly: 22050 or 44100 samples a second, one or two
// channels. Other sound is converted to 44100 with its channels (at most two).
void ChooseAudioTarget(const HostFilmAudioFormat& f, int* rate, int* channels) {
  *channels = f.channels >= 2 ? 2 : 1;
  *rate = f.samplesPerSecond == 22050 || f.samplesPerSecond == 44100 ? f.samplesPerSecond : 44100;
}

bool ReportFrameTooLarge() {
  ReportError("JPEG ERROR: %s\n", "frame larger than the work surface");
  return false;
}

// B, G, R, x rows of w x h into the locked work surface in its own pixels from row `top` down,
// cut to the display's size; `whole` refuses a frame that does not fit instead of cutting it.
bool WriteRgbToWorkSurface(const uint8_t* rgb, int w, int h, int top, const uint8_t* map, bool whole) {
  int width = 0, height = 0, bits = 0;
  GetDisplaySize(&width, &height, &bits);
  int pitch = 0;
  uint8_t* surface = LockWorkSurface(&pitch);
  if (!surface) return false;
  const int bpp = bits / 8;
  // The byte width is compared in 64 bits so that a huge frame width cannot wrap and pass. The
  // surface is already locked here, so the refusal has to unlock it too.
  if (whole && (int64_t{w} * bpp > pitch || h > height || top != 0)) {
    UnlockWorkSurface();
    return ReportFrameTooLarge();
  }
  // Bounding the columns by the pitch keeps a row from running into the next one: a pitch of 1280
  // at 16 bits holds 640 pixels. The max keeps the division defined for a depth under 8 bits.
  const int columns = std::min(w, pitch / std::max(bpp, 1));
  const bool layout565 = DisplayUses565();
  for (int r = 0; r < h && top + r < height; r++) {
    const uint8_t* src = rgb + static_cast<size_t>(r) * w * 4;
    uint8_t* dst = surface + static_cast<size_t>(top + r) * pitch;
    if (bits == 8) {
      if (map) MapRowToPalette(src, dst, columns, map);
    } else if (bits == 16) {
      for (int x = 0; x < columns; x++) {
        const uint16_t v = PackRgb16(src[4 * x + 2], src[4 * x + 1], src[4 * x], layout565);
        std::memcpy(dst + 2 * x, &v, 2);
      }
    } else {
      std::memcpy(dst, src, static_cast<size_t>(columns) * 4);
    }
  }
  UnlockWorkSurface();
  return true;
}

}  // namespace

// Tries the 256 palette entries (3 bytes each, red first) for every cell and keeps the one at the
// smallest squared distance. Only a smaller distance replaces the best, so of equal entries the
// lowest index wins, and an exact match stops the search. Cell 0x7C00 has red bits 31 and stands
// for the colour 252, 4, 4.
void BuildPaletteMap(const uint8_t* palette, uint8_t* map) {
  for (uint32_t cell = 0; cell < PALETTE_MAP_SIZE; cell++) {
    // The middle of the cell: its 5 bits a channel, then half a step.
    const int r = static_cast<int>(cell >> 10 & 31) << 3 | 4;
    const int g = static_cast<int>(cell >> 5 & 31) << 3 | 4;
    const int b = static_cast<int>(cell & 31) << 3 | 4;
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < 256 && bestDistance > 0; i++) {
      const int dr = r - palette[3 * i], dg = g - palette[3 * i + 1], db = b - palette[3 * i + 2];
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    map[cell] = static_cast<uint8_t>(best);
  }
}

// Reads 4 bytes and writes 1 for each pixel, so bgrx must hold 4 * count bytes. The map must come
// from BuildPaletteMap for the palette now shown, or the colours are wrong.
void MapRowToPalette(const uint8_t* bgrx, uint8_t* out, int count, const uint8_t* map) {
  for (int i = 0; i < count; i++) out[i] = map[PaletteMapIndex(bgrx + 4 * i)];
}

// Cuts the file name at its first dot, not its last, and adds the new extension:
// "a.b/intro.part.avi" becomes "a.b/intro.mjpg". A null name gives an empty result, which
// OpenMjpgFilm takes as a failure.
void MakeMjpgFileName(const char* name, char* out, int size) {
  out[0] = 0;
  if (!name || size < 1) return;
  const size_t length = strnlen(name, FILM_NAME_SIZE);
  // The extension is that of the file name: a dot in a folder's name is not one.
  size_t base = 0;
  for (size_t i = 0; i < length; i++)
    if (name[i] == '/' || name[i] == '\\') base = i + 1;
  size_t cut = length;
  for (size_t i = base; i < length && cut == length; i++)
    if (name[i] == '.') cut = i;
  int n = std::snprintf(out, static_cast<size_t>(size), "%.*s.mjpg", static_cast<int>(cut), name);
  if (n < 0 || n >= size) out[0] = 0;  // a name that does not fit opens nothing
}

// The one player object lives for the whole run: its construction and destruction read no
// clock (the host may not be there yet, or any more).
FilmPlayer::FilmPlayer() { Clear(); }

FilmPlayer::~FilmPlayer() { FreeAll(); }

// Differs from Clear only in reading the clock into startTime. It frees nothing, so CloseFilm
// calls FreeAll before it.
void FilmPlayer::ResetFilm() {
  Clear();
  startTime = static_cast<uint32_t>(GetPerfMs());
}

// Ends in Clear, so a second call finds null pointers and frees nothing twice, as when the
// destructor runs after CloseFilm. The sound data, the palette map and the subtitle text go to
// std::free and so must come from malloc or its kin.
void FilmPlayer::FreeAll() {
  for (int i = 0; i < FILM_MAX_STREAMS; i++) std::free(audio[i].data);
  std::free(paletteMap);
  std::free(rgbFrame);
  HostFilmClose(aviFile);
  DestroyJpegDecoder(jpeg);
  if (mjpgFile) CloseDataFile(mjpgFile);
  std::free(subtitleText);
  Clear();
}

// Overwrites the pointers without releasing them: called while the object still owns something, it
// would leak it.
void FilmPlayer::Clear() {
  endAction = ProcessHandle{};
  loop = framesSinceStart = 0;
  for (int32_t& b : box) b = 0;
  currentFrame = skip = playing = mjpg = decodeResult = delays = outputDepth = framesShown = 0;
  measuredRate = 0;
  yuy2 = waitingForSound = 0;
  subtitleText = nullptr;
  ResetSubtitles();
  aviFile = nullptr;
  for (FilmAudio& a : audio) a = FilmAudio{};
  for (int32_t& t : videoEndTimes) t = 0;
  jpeg = nullptr;
  filmName[0] = 0;
  mjpgFile = nullptr;
  framesPerSecond = 0;
  reader = MjpgReader{};
  frame = FilmFrame{};
  paletteMap = nullptr;
  rgbFrame = nullptr;
  rgbFrameBytes = 0;
  startTime = 0;
}

// Keeps the text but forgets the place in it. With the range at -1, the next frame number from 0
// up lies past it and makes UpdateSubtitle parse, and the null position sends the parser back to
// the first line. A looping film needs this at each restart.
void FilmPlayer::ResetSubtitles() {
  subtitleFirst = subtitleLast = -1;
  subtitlePosition = nullptr;
  currentSubtitle = nullptr;
  subtitleLine[0] = 0;
  subtitleLineNumber = 0;
  subtitlesDone = 0;
}

// The old film is closed before the new text is stored, since closing frees subtitleText. From
// then on the player owns the text, and each failure path frees it through CloseFilm. An AVI that
// opens but has a stream without a readable format is refused, not tried again as JPEG frames.
bool FilmPlayer::OpenFilm(const char* name, char* text) {
  CloseFilm();
  subtitleText = text;
  char path[GAME_PATH_SIZE];
  if (name && ResolveGameFileName(name, path, sizeof path)) aviFile = HostFilmOpen(path);
  if (aviFile) {
    for (int i = 0; i < VideoStreamCount(); i++) {
      FilmVideoFormat f;
      if (!GetVideoFormat(i, &f)) {
        CloseFilm();
        return false;
      }
    }
    for (int i = 0; i < AudioStreamCount(); i++) {
      HostFilmAudioFormat f;
      if (!GetAudioFormat(i, &f)) {
        CloseFilm();
        return false;
      }
    }
    return true;
  }
  if (!OpenMjpgFilm(name)) {
    CloseFilm();
    return false;
  }
  return true;
}

// Takes the film's size from the first JPEG's header, then returns to the start of the file, so
// that ReadMjpgFrame begins at frame 0. After a failure mjpg stays set and a file may stay open;
// OpenFilm clears both with CloseFilm.
bool FilmPlayer::OpenMjpgFilm(const char* name) {
  mjpg = 1;
  if (mjpgFile) CloseDataFile(mjpgFile);
  mjpgFile = nullptr;
  reader = MjpgReader{};
  char file[FILM_NAME_SIZE];
  MakeMjpgFileName(name, file, sizeof file);
  std::snprintf(filmName, sizeof filmName, "%s", file);
  if (!file[0] || !(mjpgFile = OpenDataFile(file, "rb"))) return false;
  if (!jpeg) jpeg = CreateJpegDecoder();
  if (!jpeg || SeekDataFile(mjpgFile, kMjpgLengthBytes, SEEK_SET) != 0) return false;
  SetJpegSource(jpeg, mjpgFile);
  if (ReadJpegHeader(jpeg, 0) != 0) return false;
  reader.header.size = MJPG_HEADER_SIZE;
  reader.header.width = GetJpegWidth(jpeg);
  reader.header.height = GetJpegHeight(jpeg);
  reader.header.planes = 1;
  // Still 0 when OpenFilm gets here, as CloseFilm has just cleared it; StartVideo writes the depth
  // chosen for the display.
  reader.header.bits = outputDepth;
  // Only the size was wanted: the JPEG begun by reading the header is dropped before the file is
  // moved under it.
  AbortJpeg(jpeg);
  return SeekDataFile(mjpgFile, 0, SEEK_SET) == 0;
}

void FilmPlayer::RewindMjpg() {
  if (!mjpg || !mjpgFile) return;
  reader.nextFrame = 0;
  reader.position = 0;
  // Marks that no frame has been read, so there is nothing to step back over or decode a second
  // time. The caller resets currentFrame and the start time itself.
  reader.lastLength = -1;
  SeekDataFile(mjpgFile, 0, SEEK_SET);
}

void FilmPlayer::CloseFilm() {
  FreeAll();
  ResetFilm();
}

int FilmPlayer::AudioStreamCount() const { return mjpg ? 0 : HostFilmStreamCount(aviFile, HFS_AUDIO); }

int FilmPlayer::VideoStreamCount() const {
  if (mjpg) return mjpgFile ? 1 : 0;
  return HostFilmStreamCount(aviFile, HFS_VIDEO);
}

bool FilmPlayer::GetAudioFormat(int stream, HostFilmAudioFormat* out) const {
  return !mjpg && HostFilmGetAudioFormat(aviFile, stream, out);
}

bool FilmPlayer::GetVideoFormat(int stream, FilmVideoFormat* out) const {
  if (mjpg) {
    if (stream != 0 || !mjpgFile) return false;
    *out = reader.header;
    return true;
  }
  HostFilmVideoFormat f;
  if (!HostFilmGetVideoFormat(aviFile, stream, &f)) return false;
  *out = FilmVideoFormat{MJPG_HEADER_SIZE, f.width, f.height, 1, 32};
  return true;
}

bool FilmPlayer::GetVideoStreamInfo(int stream, HostFilmStreamInfo* out) const {
  if (mjpg) {
    if (stream != 0) return false;
    *out = HostFilmStreamInfo{kMjpgRate, kMjpgScale, 0, 0};
    return true;
  }
  return HostFilmGetStreamInfo(aviFile, HFS_VIDEO, stream, out);
}

// Converts a stream on the first request and returns the same buffer afterwards. The data stays
// the player's and is valid until the film is closed; a null result means no usable sound.
const FilmAudio* FilmPlayer::ReadAudio(int stream) {
  if (mjpg || stream < 0 || stream >= AudioStreamCount()) return nullptr;
  FilmAudio& a = audio[stream];
  if (!a.read) {
    // Set before the attempt, so that a stream that failed to convert is not tried again.
    a.read = true;
    HostFilmAudioFormat f;
    if (GetAudioFormat(stream, &f) && f.samplesPerSecond >= kMinFilmSoundRate) {
      int rate, channels;
      ChooseAudioTarget(f, &rate, &channels);
      a.data = HostFilmReadAudio(aviFile, stream, rate, channels, &a.bytes);
      a.rate = rate;
      a.channels = channels;
      // Two bytes a sample: 2 for one channel, 4 for two. PlayFilmAudio refuses sound with another
      // alignment.
      a.blockAlign = 2 * channels;
    }
  }
  return a.data ? &a : nullptr;
}

// An fps of 0 keeps the default rate and a negative one asks for the next frame on each call. A
// positive one changes the timing of JPEG films only, as GetFrameForTime times an AVI by its own
// stream.
void FilmPlayer::StartVideo(int stream, int32_t fps) {
  if (!mjpg) {
    HostFilmOpenFrames(aviFile, stream);
    HostFilmStreamInfo info;
    if (stream >= 0 && stream < FILM_MAX_STREAMS && HostFilmGetStreamInfo(aviFile, HFS_VIDEO, stream, &info))
      // A stream that does not tell its length ends where its frames do.
      videoEndTimes[stream] = info.length > 0 ? HostFilmSampleToTime(aviFile, HFS_VIDEO, stream, info.start + info.length)
                                              : INT32_MAX;
  } else {
    reader.header.bits = outputDepth;
  }
  framesPerSecond = fps;
  playing = 1;
}

// Leaves playing set; it is the CloseFilm that StartFilm and EndFilm call next that clears it.
void FilmPlayer::StopVideo(int stream) {
  if (!mjpg) HostFilmCloseFrames(aviFile, stream);
}

// Returns how far the next frame is ahead of the clock: positive means not due yet, negative how
// many frames were skipped. At 25 fps and 480 ms the target is 480 * 25 / 1000 = 12; with
// currentFrame 10 the result is -2, frame 12 is read and currentFrame becomes 13. A null out with
// a result of 0 or less means that no frame could be had, which PlayFilmFrame takes as the end of
// the pictures.
int32_t FilmPlayer::GetFrameForTime(int stream, int32_t elapsed, FilmFrame** out) {
  *out = nullptr;
  if (stream < 0 || stream >= VideoStreamCount()) return 0;
  int32_t target;
  // The clock is ignored here, so d is 0 and no frame is skipped; the film ends when a read fails.
  if (framesPerSecond < 0) {
    target = currentFrame;
  } else if (mjpg) {
    const int64_t f = framesPerSecond > 0 ? framesPerSecond : MJPG_DEFAULT_FPS;
    target = static_cast<int32_t>(int64_t{elapsed} * f / 1000);
  } else {
    if (elapsed > videoEndTimes[stream]) return 0;  // the film has ended
    target = HostFilmTimeToSample(aviFile, HFS_VIDEO, stream, elapsed);
  }
  const int32_t d = currentFrame - target;
  if (d > 0) return d;
  if (d < 0) currentFrame = target;
  currentFrame++;
  if (ReadFrame(stream, target, &frame)) *out = &frame;
  return d;
}

// The inverse of the timing in GetFrameForTime, rounded up so that the frame is really due at the
// time returned. At 30 fps frame 1 gives (1000 + 29) / 30 = 34 ms; at 33 ms the target would still
// be 0. A result of -1 means that there is no time to wait for.
int32_t FilmPlayer::NextFrameDueMs(int stream) const {
  if (framesPerSecond < 0) return -1;
  if (mjpg) {
    const int64_t f = framesPerSecond > 0 ? framesPerSecond : MJPG_DEFAULT_FPS;
    return static_cast<int32_t>((int64_t{currentFrame} * 1000 + f - 1) / f);
  }
  HostFilmStreamInfo info;
  if (!HostFilmGetStreamInfo(aviFile, HFS_VIDEO, stream, &info) || info.rate == 0) return -1;
  const int64_t scaled = int64_t{currentFrame} * info.scale * 1000;
  return static_cast<int32_t>((scaled + info.rate - 1) / info.rate);
}

bool FilmPlayer::ReadFrame(int stream, int32_t n, FilmFrame* out) {
  UpdateSubtitle(n);
  *out = FilmFrame{};
  // Cleared for each frame because only the direct decode sets it. Left over from the previous
  // frame, it would make ShowFilmFrame skip the copy from the work surface.
  decodedOnScreen = false;
  if (mjpg) {
    if (stream != 0 || !ReadMjpgFrame(n)) return false;
    out->width = reader.header.width;
    out->height = reader.header.height;
    out->onScreen = decodedOnScreen;
    return true;
  }
  const HostFilmFrame* f = HostFilmGetFrame(aviFile, stream, n);
  if (!f) return false;
  out->avi = f;
  HostFilmFrameSize(f, &out->width, &out->height);
  return true;
}

// Between successful calls reader.position is the offset of the length field of frame
// reader.nextFrame. With frames of 1000 and 500 bytes, frame 0 starts at 0 and frame 1 at 1004;
// asking for frame 1 first skips 1004 bytes, decodes from 1008 and leaves position at 1508. The
// result is true even when the picture did not decode, and false at the end of the film or on a
// file error.
bool FilmPlayer::ReadMjpgFrame(int32_t n) {
  Log(LOG_INFO, "Frame %d requested.\n", n);
  if (!mjpgFile || !jpeg) return false;
  if (reader.nextFrame > n) {
    // Only the last length is remembered, so one step back is possible: in the example 1508 - 504
    // = 1004, the start of frame 1. The loop below then reads that frame's length again.
    if (n != reader.nextFrame - 1 || reader.lastLength < 0) {
      Log(LOG_ERROR, "Backward film playing unsupported.\n");
      return false;
    }
    const int64_t back = int64_t{reader.lastLength} + kMjpgLengthBytes;
    reader.position -= back;
    Log(LOG_INFO, "Skipping back %08x bytes\n", static_cast<unsigned>(back));
    if (SeekDataFile(mjpgFile, reader.position, SEEK_SET) != 0) {
      Log(LOG_ERROR, "Film file seek error.\n");
      return false;
    }
    reader.nextFrame = n;
  }
  for (;;) {
    uint8_t bytes[kMjpgLengthBytes];
    if (ReadDataFile(bytes, 1, sizeof bytes, mjpgFile) != sizeof bytes) return false;
    const uint32_t length = ReadU32(bytes);
    // The upper limit keeps length plus its 4 bytes within int32_t, as lastLength is stored in
    // that type.
    if (length == 0 || length > INT32_MAX - kMjpgLengthBytes) return false;  // the film has ended
    reader.lastLength = static_cast<int32_t>(length);
    reader.position += int64_t{length} + kMjpgLengthBytes;
    if (reader.nextFrame >= n) break;
    Log(LOG_INFO, "Skipping %08x bytes\n", length);
    if (SeekDataFile(mjpgFile, reader.position, SEEK_SET) != 0) {
      Log(LOG_ERROR, "Film file seek error.\n");
      return false;
    }
    reader.nextFrame++;
  }
  Log(LOG_ALWAYS, "jpeg veci\n");
  SetJpegSource(jpeg, mjpgFile);
  decodeResult = ReadJpegHeader(jpeg, yuy2);
  if (decodeResult == 0 && (GetJpegWidth(jpeg) != reader.header.width || GetJpegHeight(jpeg) != reader.header.height)) {
    // The box and the surface were made for the first frame's size.
    ReportError("Film frame %d is %dx%d, not %dx%d.\n", n, GetJpegWidth(jpeg), GetJpegHeight(jpeg),
                reader.header.width, reader.header.height);
    AbortJpeg(jpeg);
    decodeResult = 1;
  }
  if (decodeResult == 0) decodeResult = DecodeMjpgFrame();
  reader.nextFrame++;
  Log(LOG_INFO, "Seek to: %08x\n", static_cast<unsigned>(reader.position));
  // The place comes from the stored length, not from where the decoder stopped reading, so a
  // damaged picture does not throw the following frames off.
  if (SeekDataFile(mjpgFile, reader.position, SEEK_SET) != 0) {
    Log(LOG_ERROR, "Film file seek error.\n");
    return false;
  }
  // A frame that does not decode leaves the surface as it stands: the film goes on with the next.
  return true;
}

// Decodes the frame whose header was read into B, G, R, x in rgbFrame; 0 when it did.
int FilmPlayer::DecodeToRgbFrame() {
  // Each pixel takes 4 bytes although the depth asked for below is 24: a 640x480 frame needs
  // 1228800. The buffer only grows and is kept between frames.
  const size_t bytes = static_cast<size_t>(reader.header.width) * static_cast<size_t>(reader.header.height) * 4;
  if (bytes > rgbFrameBytes) {
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated, and FreeAll still has to free it.
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(rgbFrame, bytes));
    if (!grown) {
      AbortJpeg(jpeg);
      ReportError("JPEG ERROR: %s\n", "out of memory for the film frame");
      return 1;
    }
    rgbFrame = grown;
    rgbFrameBytes = bytes;
  }
  SetJpegOutputDepth(jpeg, 24);
  int r = StartJpeg(jpeg);
  if (r == 0) r = DecodeJpegToBuffer(jpeg, rgbFrame, reader.header.width * 4);
  if (r == 0) r = FinishJpeg(jpeg);
  return r;
}

// Decodes the frame whose header was read to where the film shows it from: the work surface in
// the output depth, or through 24-bit RGB and the palette map on an 8-bit display.
int FilmPlayer::DecodeMjpgFrame() {
  if (paletteMap && !yuy2) {
    int width = 0, height = 0, bits = 0, pitch = 0;
    GetDisplaySize(&width, &height, &bits);
    // The frame must fit the surface before its buffer is made for it.
    if (!LockWorkSurface(&pitch, 0)) {
      AbortJpeg(jpeg);
      return 1;
    }
    // The lock served only to learn the pitch. WriteRgbToWorkSurface takes its own lock later, and
    // with one byte a pixel the pitch can be compared with the width directly.
    UnlockWorkSurface();
    if (reader.header.width > pitch || reader.header.height > height) {
      AbortJpeg(jpeg);
      return ReportFrameTooLarge(), 1;
    }
    if (DecodeToRgbFrame() != 0) return 1;
    return WriteRgbToWorkSurface(rgbFrame, reader.header.width, reader.header.height, 0, paletteMap, true) ? 0 : 1;
  }
  if (yuy2) {
    int pitch = 0, width = 0, height = 0;
    uint8_t* surface = LockFilmSurface(&pitch, &width, &height);
    // A frame larger than the film surface is refused before decoding, which would write past it.
    // The header has already been read, so the decoder must be aborted.
    if (!surface || reader.header.width > width || reader.header.height > height) {
      AbortJpeg(jpeg);
      return 1;
    }
    int r = StartJpeg(jpeg);
    if (r == 0) r = DecodeJpegToBuffer(jpeg, surface, pitch);
    if (r == 0) r = FinishJpeg(jpeg);
    return r;
  }
  SetJpegOutputDepth(jpeg, outputDepth);
  int r = StartJpeg(jpeg);
  if (r == 0) {
    uint8_t* box = FrameBoxOnScreen();
    int pitch = 0, format = 0;
    LockPrimarySurface(&pitch, &format);
    // A frame shown at its own size inside the screen is decoded straight into its box: the
    // copy from the work surface would give the same pixels.
    r = box ? DecodeJpegToBuffer(jpeg, box, pitch) : DecodeJpegToWorkSurface(jpeg);
    if (r != 0) AbortJpeg(jpeg);
    // Tells ShowFilmFrame, through the frame's onScreen, that the picture already stands on the
    // primary image and needs no copy.
    decodedOnScreen = box != nullptr;
  }
  if (r == 0) r = FinishJpeg(jpeg);
  return r;
}

// Returns the address of the box's first pixel, or null when the frame would need scaling,
// clipping or conversion. At 16 bits with a pitch of 1280, a box at left 100 and top 50 starts at
// 50 * 1280 + 100 * 2 = 64200 bytes.
uint8_t* FilmPlayer::FrameBoxOnScreen() const {
  int width = 0, height = 0, bits = 0, pitch = 0, format = 0;
  GetDisplaySize(&width, &height, &bits);
  if (paletteMap || yuy2 || (bits != 16 && bits != 32) || box[2] - box[0] != reader.header.width ||
      box[3] - box[1] != reader.header.height || box[0] < 0 || box[1] < 0 || box[2] > width || box[3] > height)
    return nullptr;
  uint8_t* primary = LockPrimarySurface(&pitch, &format);
  if (!primary) return nullptr;
  return primary + static_cast<size_t>(box[1]) * pitch + static_cast<size_t>(box[0]) * (bits / 8);
}

// Works on the frame ReadMjpgFrame read last, so it must run before the next read.
bool FilmPlayer::DecodeLastFrameRgbToWorkSurface(int top) {
  int pitch = 0, width = 0, height = 0;
  // Only a frame that fits a film surface is decoded again (its buffer is made for it).
  if (!mjpg || !mjpgFile || !jpeg || reader.lastLength < 0 || !LockFilmSurface(&pitch, &width, &height) ||
      reader.header.width > width || reader.header.height > height)
    return false;
  // The position is already past that frame, so going back by its length lands on its JPEG data,
  // just after the length field.
  if (SeekDataFile(mjpgFile, reader.position - reader.lastLength, SEEK_SET) != 0) return false;
  SetJpegSource(jpeg, mjpgFile);
  bool ok = ReadJpegHeader(jpeg, 0) == 0;
  if (ok && (GetJpegWidth(jpeg) != reader.header.width || GetJpegHeight(jpeg) != reader.header.height)) {
    AbortJpeg(jpeg);
    ok = false;
  }
  ok = ok && DecodeToRgbFrame() == 0;
  // Cut to the surface: a frame below row `top` may reach past its last row.
  ok = ok && WriteRgbToWorkSurface(rgbFrame, reader.header.width, reader.header.height, top, paletteMap, false);
  // Done whether or not the decode worked: ReadMjpgFrame expects the file to stand at the next
  // length field.
  if (SeekDataFile(mjpgFile, reader.position, SEEK_SET) != 0) {
    Log(LOG_ERROR, "Film file seek error.\n");
    return false;
  }
  return ok;
}

// Puts the message in place of the subtitle. As parsing is now done, UpdateSubtitle shows it for
// every later frame until ResetSubtitles.
void FilmPlayer::SubtitleError() {
  std::snprintf(subtitleLine, sizeof subtitleLine, SUBTITLE_ERROR_FORMAT, subtitleLineNumber);
  subtitlesDone = 1;
}

// Reads one line of the form {first}{last}text: "{10}{50}Hello|there" covers frames 10 to 50, both
// included, and shows two rows. It returns false at the end of the text or on a malformed line,
// and either one sets subtitlesDone.
bool FilmPlayer::ParseSubtitleLine() {
  const char* p = subtitlePosition;
  if (!p) {
    p = subtitleText;
    subtitleLineNumber = 1;
  }
  while (IsBlank(*p) || IsLineEnd(*p)) {
    // Only the line feed counts, so a line ended by both characters is counted once in the error
    // message.
    if (*p == '\n') subtitleLineNumber++;
    p++;
  }
  if (!*p) {
    // Emptied because UpdateSubtitle keeps returning subtitleLine once parsing is done; the last
    // subtitle would otherwise stay up.
    subtitleLine[0] = 0;
    subtitlesDone = 1;
    subtitlePosition = p;
    return false;
  }
  int32_t numbers[2];
  for (int32_t& number : numbers) {
    while (IsBlank(*p)) p++;
    if (*p++ != '{') return SubtitleError(), false;
    while (IsBlank(*p)) p++;
    int digits = 0;
    number = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
      any = true;
      // Leading zeros add nothing to the number's size.
      if ((digits > 0 || *p != '0') && ++digits > kMaxFrameDigits) return SubtitleError(), false;
      // At most 9 digits after leading zeros get here, so the value stays within int32_t:
      // 999999999 at the largest.
      number = number * 10 + (*p++ - '0');
    }
    if (!any) return SubtitleError(), false;
    while (IsBlank(*p)) p++;
    if (*p++ != '}') return SubtitleError(), false;
  }
  if (numbers[1] < numbers[0]) return SubtitleError(), false;
  while (IsBlank(*p)) p++;
  size_t n = 0;
  // Text beyond the buffer is dropped, but p still runs to the end of the line, so the next call
  // starts at the next subtitle.
  for (; *p && !IsLineEnd(*p); p++)
    if (n + 1 < sizeof subtitleLine) subtitleLine[n++] = *p == '|' ? '\n' : *p;
  subtitleLine[n] = 0;
  subtitleFirst = numbers[0];
  subtitleLast = numbers[1];
  subtitlePosition = p;
  return true;
}

// Parses on until a range ends at or after frame n, which lets skipped frames pass over whole
// subtitles but needs the lines in frame order. With {10}{50} and {60}{90}, frame 55 loads the
// second line and shows nothing until frame 60. Earlier lines are not read again without
// ResetSubtitles.
void FilmPlayer::UpdateSubtitle(int32_t n) {
  if (!subtitleText) {
    currentSubtitle = nullptr;
    return;
  }
  while (n > subtitleLast && !subtitlesDone) ParseSubtitleLine();
  currentSubtitle = (n >= subtitleFirst && n <= subtitleLast) || subtitlesDone ? subtitleLine : nullptr;
}
