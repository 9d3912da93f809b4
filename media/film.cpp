#include "media/film.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/options.h"
#include "graphics/fonts.h"
#include "media/film_player.h"
#include "media/mixer.h"
#include "media/screen_sounds.h"
#include "platform/display.h"
#include "platform/film_surface.h"
#include "platform/host/host.h"
#include "platform/os_services.h"
#include "scenes/dirty_rects.h"
#include "scenes/screen.h"
#include "script/curtain.h"

namespace {

constexpr const char* FILM_SOUND_NAME = "film sound";

// The film sound item: in the current screen's "Snd list", which owns it; the film only keeps
// where it is, so that a screen freed meanwhile leaves no stale reference.
struct FilmSoundRef {
  SoundItem* item = nullptr;
  Screen* screen = nullptr;
  uint32_t generation = 0;
};

// A film has up to two sounds: the sound file it was given and its own sound stream. Both play
// with it and both end with it.
enum FilmSoundKind { FILM_SOUND_FILE = 0, FILM_SOUND_OWN = 1, FILM_SOUND_KINDS = 2 };

// The film subsystem's state: the one player object and what the playback keeps besides it.
struct FilmState {
  FilmPlayer player;
  FilmSoundRef sounds[FILM_SOUND_KINDS];
  bool speedSaved = false;
  int savedNormalizeSpeed = 0;
  bool subtitleShown = false;
  int32_t subtitleRect[4] = {};  // x, y, width, height of the subtitle last drawn
  // An AVI frame on an 8-bit display: drawn in B, G, R, x here first, then mapped to the palette.
  std::vector<uint8_t> rgbScreen;
};
FilmState g_film;

int32_t ElapsedMs() { return static_cast<int32_t>(static_cast<uint32_t>(GetPerfMs()) - g_film.player.startTime); }

SoundItem* FilmSoundItem(int kind) {
  FilmSoundRef& s = g_film.sounds[kind];
  if (!s.item) return nullptr;
  Screen* screen = CurrentScreen();
  if (screen && screen == s.screen && screen->generation == s.generation && screen->sounds.area)
    for (SoundItem* i : ListItems<SoundItem>(&screen->sounds))
      if (i == s.item) return i;
  s = FilmSoundRef{};
  return nullptr;
}

void RemoveFilmSoundOfKind(int kind) {
  if (SoundItem* item = FilmSoundItem(kind)) RemoveSoundItem(g_film.sounds[kind].screen, item);
  g_film.sounds[kind] = FilmSoundRef{};
}

// Makes the sample a film sound item of the current screen and starts it; the item owns the
// sample from here on (freed with it when it is removed).
void AddFilmSound(Sample& sample, int32_t volume, int kind) {
  RemoveFilmSoundOfKind(kind);
  Screen* screen = CurrentScreen();
  if (!screen || !screen->sounds.area) {
    FreeSample(&sample);
    return;
  }
  SoundItem* item = static_cast<SoundItem*>(ListAlloc(&screen->sounds));
  ListLink link = item->link;
  std::memset(static_cast<void*>(item), 0, sizeof *item);
  item->link = link;
  item->owner = ProcessHandle{};
  item->channel = -1;
  item->variable = -1;
  item->priority = SAMPLE_DEFAULT_PRIORITY;
  std::snprintf(item->name, sizeof item->name, "%s", FILM_SOUND_NAME);
  sample.type = SAMPLE_FIXED;
  sample.priority = SAMPLE_DEFAULT_PRIORITY;
  sample.loop = 0;
  sample.leftVolume = sample.rightVolume = std::clamp(volume, 0, 100);
  item->sample = sample;
  g_film.sounds[kind] = FilmSoundRef{item, screen, screen->generation};
  StartSample(&item->sample, &item->channel);
}

void RestoreGameDisplay() {
  CloseDirectDraw(1);
  if (!InitDirectDraw(GetScreenWidth(), GetScreenHeight(), GetScreenBits(), 1))
    ReportError("Cannot set the display %dx%dx%d again after the film.\n", GetScreenWidth(), GetScreenHeight(),
                GetScreenBits());
  ReapplyGamma();
}

// The rectangles a film frame changed on the primary image (left, top, right, bottom): its box,
// the subtitle cleared and the subtitle drawn.
struct FrameRects {
  int32_t rects[3][4];
  int count = 0;
  void Add(int x, int y, int w, int h) {
    int32_t* r = rects[count++];
    r[0] = x, r[1] = y, r[2] = x + w, r[3] = y + h;
  }
};

void DrawSubtitle(FrameRects& changed) {
  FilmPlayer& p = g_film.player;
  if (!p.subtitleText) return;
  if (g_film.subtitleShown) {
    const int32_t* r = g_film.subtitleRect;
    FillPrimarySurface(r[0], r[1], r[2], r[3]);
    changed.Add(r[0], r[1], r[2], r[3]);
    g_film.subtitleShown = false;
  }
  if (!p.currentSubtitle || !p.currentSubtitle[0]) return;
  int w = 0, h = 0;
  SurfaceHandle s = RenderTextSurface(&w, &h, SUBTITLE_ALIGN, p.currentSubtitle, SUBTITLE_FONT, SysVar.subtitle_width);
  if (!s) return;
  const int x = (p.box[0] + p.box[2]) / 2 - w / 2, y = p.box[3] + SUBTITLE_GAP;
  BltSurfaceToPrimary(s, x, y);
  ReleaseSurface(s);
  changed.Add(x, y, w, h);
  g_film.subtitleRect[0] = x;
  g_film.subtitleRect[1] = y;
  g_film.subtitleRect[2] = w;
  g_film.subtitleRect[3] = h;
  g_film.subtitleShown = true;
}

// An AVI frame into the box of an 8-bit primary image: converted to B, G, R, x, then each pixel
// of the visible part through the palette map.
void DrawAviFrameMapped(const HostFilmFrame* frame, uint8_t* primary, int pitch, int width, int height) {
  const FilmPlayer& p = g_film.player;
  if (!p.paletteMap) return;
  const int x0 = std::max(p.box[0], 0), y0 = std::max(p.box[1], 0);
  const int x1 = std::min(p.box[2], width), y1 = std::min(p.box[3], height);
  if (x0 >= x1 || y0 >= y1) return;
  g_film.rgbScreen.resize(static_cast<size_t>(width) * height * 4);
  uint8_t* rgb = g_film.rgbScreen.data();
  if (!HostFilmDrawFrame(frame, HostFilmTarget{rgb, width * 4, width, height, HPF_XRGB8888}, p.box[0], p.box[1],
                         p.box[2], p.box[3]))
    return;
  for (int y = y0; y < y1; y++)
    MapRowToPalette(rgb + (static_cast<size_t>(y) * width + x0) * 4, primary + static_cast<size_t>(y) * pitch + x0,
                    x1 - x0, p.paletteMap);
}

void ShowFilmFrame(const FilmFrame& f) {
  FilmPlayer& p = g_film.player;
  if (f.avi) {
    int pitch = 0, format = 0, width, height, bits;
    GetDisplaySize(&width, &height, &bits);
    if (uint8_t* primary = LockPrimarySurface(&pitch, &format)) {
      if (format == HPF_INDEXED8)
        DrawAviFrameMapped(f.avi, primary, pitch, width, height);
      else
        HostFilmDrawFrame(f.avi, HostFilmTarget{primary, pitch, width, height, format}, p.box[0], p.box[1], p.box[2],
                          p.box[3]);
    }
  } else if (p.yuy2) {
    if (uint32_t r = BltFilmSurfaceToPrimary(0, 0, f.width, f.height, p.box[0], p.box[1], p.box[2], p.box[3],
                                             p.paletteMap);
        r != DD_OK)
      ReportDirectDrawError("YUY2 Blt", r, 0);
    // The comparison layout: the same frame through the RGB path, below the box.
    if (Options.film_test) p.DecodeLastFrameRgbToWorkSurface(FILM_TEST_ROW);
  } else if (!f.onScreen) {
    BltWorkSurfaceToPrimary(0, 0, f.width, f.height, p.box[0], p.box[1], p.box[2], p.box[3]);
  }
  // Only what the frame changed is presented: its box and its subtitle.
  FrameRects changed;
  changed.Add(p.box[0], p.box[1], p.box[2] - p.box[0], p.box[3] - p.box[1]);
  DrawSubtitle(changed);
  ShowPrimarySurfaceRects(changed.rects, changed.count);
  p.framesShown++;
  // A rate over no time at all is not measured.
  if (int32_t elapsed = ElapsedMs(); elapsed > 0) p.measuredRate = static_cast<float>(p.framesShown * 1000.0 / elapsed);
}

void EndAndRedraw() {
  EndFilm(0);
  DirtyRects.forceAll = 1;
}

}  // namespace

int StartFilm(const char* film, const char* sound, int x, int y, int loop, ProcessHandle endAction, int width,
              int height, int volume, int fps, char* subtitleText) {
  FilmPlayer& p = g_film.player;
  if (p.playing) EndFilm(0);
  if (!p.OpenFilm(film, subtitleText) || p.VideoStreamCount() == 0) {
    p.CloseFilm();
    return -1;
  }
  p.loop = loop;
  p.endAction = endAction;
  int displayWidth, displayHeight, bits;
  GetDisplaySize(&displayWidth, &displayHeight, &bits);
  // JPEG frames have no 8-bit form: an 8-bit display gets them in 24 bits, mapped to its palette.
  p.outputDepth = bits == 32 || bits == 8 ? 24 : bits;
  if (Options.film_yuy2) {
    p.yuy2 = 1;
    p.outputDepth = 16;
  }
  if (fps == FILM_DEFAULT_SPEED) fps = 0;
  p.StartVideo(0, fps);

  if (!Options.film_switch) {
    ClearPrimarySurface();
    SetGamma(0);
  } else {
    CloseDirectDraw(1);
    if (!InitDirectDraw(FILM_DISPLAY_WIDTH, FILM_DISPLAY_HEIGHT, bits, 1)) {
      // The game goes on in its own mode, without the film.
      RestoreGameDisplay();
      p.StopVideo(0);
      p.CloseFilm();
      return -1;
    }
    GetDisplaySize(&displayWidth, &displayHeight, &bits);
  }

  if (bits == 8) {
    // The palette the display shows as the film starts (the film's own display has the game's).
    p.paletteMap = static_cast<uint8_t*>(std::malloc(PALETTE_MAP_SIZE));
    if (p.paletteMap) BuildPaletteMap(GetDisplayPalette(), p.paletteMap);
  }

  FilmVideoFormat f{};
  p.GetVideoFormat(0, &f);
  if (p.yuy2) {
    // A surface that cannot be made leaves the frames undrawn ("YUY2 Blt" for each).
    CreateFilmSurface(f.width, f.height, 0);
    if (Options.film_test) {
      x = FILM_TEST_CENTRE_X;
      y = FILM_TEST_CENTRE_Y;
      width = FILM_TEST_WIDTH;
      height = FILM_TEST_HEIGHT;
    }
  }
  if (x == 0) x = displayWidth / 2;
  if (y == 0) y = displayHeight / 2;
  if (width == 0 && height == 0 && GetFilmStretch() && (!p.mjpg || p.yuy2) && f.width > 0 && f.height > 0) {
    const int percent = std::min(displayWidth * 100 / f.width, displayHeight * 100 / f.height);
    width = percent * f.width / 100;
    height = percent * f.height / 100;
  } else {
    if (width == 0) width = f.width;
    if (height == 0) height = f.height;
  }
  p.box[0] = x - width / 2;
  p.box[1] = y - height / 2;
  p.box[2] = p.box[0] + width;
  p.box[3] = p.box[1] + height;

  HostFilmStreamInfo info{};
  int rate = 0;
  if (!p.mjpg) {
    if (p.GetVideoStreamInfo(0, &info) && info.scale) rate = static_cast<int>(info.rate / info.scale);
    p.ReadFrame(0, 0, &p.frame);  // the first frame is ready before the clock starts
  }
  if (sound && *sound) PlayFilmSoundFile(sound, volume);
  if (p.VideoStreamCount() == 1 && p.AudioStreamCount() > 0) {
    if (const FilmAudio* a = p.ReadAudio(0))
      PlayFilmAudio(a->data, a->bytes, a->channels, a->rate, a->blockAlign, volume);
    else
      ReportError("Cannot convert the sound of film %s: it plays silent.\n", film);
  }
  p.framesSinceStart = 0;
  p.startTime = static_cast<uint32_t>(GetPerfMs());
  g_film.savedNormalizeSpeed = Options.normalize_speed;
  g_film.speedSaved = true;
  Options.normalize_speed = 0;
  g_film.subtitleShown = false;
  Log(LOG_ALWAYS, "Film start (jpeg=%d, wanted fps=%d)\n", p.mjpg, rate);
  return 1;
}

void PlayFilmFrame() {
  FilmPlayer& p = g_film.player;
  if (!p.playing) return;
  if (p.skip) {
    EndAndRedraw();
    return;
  }
  FilmFrame* frame = nullptr;
  if (!p.waitingForSound) {
    const int32_t d = p.GetFrameForTime(0, ElapsedMs(), &frame);
    if (!frame && d > 0) return;
    if (d < 0) p.delays -= d;
  }
  if (frame) {
    ShowFilmFrame(*frame);
    return;
  }
  if (IsFilmSoundPlaying()) {
    p.waitingForSound = 1;
    return;
  }
  p.waitingForSound = 0;
  if (p.loop) {
    RestartFilmSound();
    p.framesSinceStart = 0;
    p.startTime = static_cast<uint32_t>(GetPerfMs());
    p.currentFrame = 0;
    p.ResetSubtitles();
    p.RewindMjpg();
    return;
  }
  EndAndRedraw();
}

void EndFilm(int aborted) {
  FilmPlayer& p = g_film.player;
  if (!p.playing && !p.aviFile && !p.mjpgFile) return;  // no film: nothing to end
  if (g_film.speedSaved) Options.normalize_speed = g_film.savedNormalizeSpeed;
  g_film.speedSaved = false;
  if (!aborted && !IsNoProcess(p.endAction)) WakeProcess(p.endAction);
  p.StopVideo(0);
  RemoveFilmSound();
  Log(LOG_ALWAYS, "Film end (frames=%d, fps=%f, delays=%d).\n", p.framesShown, static_cast<double>(p.measuredRate),
      p.delays);
  p.CloseFilm();
  g_film.subtitleShown = false;
  if (aborted) return;
  if (!Options.film_switch) {
    ReleaseFilmSurface();
    SetGamma(100);
  } else {
    RestoreGameDisplay();
  }
}

int IsFilmPlayerPlaying() { return g_film.player.playing; }

void RequestFilmSkip() { g_film.player.skip = 1; }

int32_t GetFilmWaitMs() {
  const FilmPlayer& p = g_film.player;
  if (!p.playing || p.waitingForSound) return -1;
  const int32_t due = p.NextFrameDueMs(0);
  if (due < 0) return -1;
  return std::max(0, due - ElapsedMs());
}

void PlayFilmAudio(const uint8_t* data, uint32_t bytes, int channels, int rate, int blockAlign, int volume) {
  if (!data || bytes == 0 || channels < 1 || channels > 2 || blockAlign != 2 * channels) return;
  // The sample holds a copy of its own: the player keeps the data it read.
  Sample s{};
  s.data = static_cast<uint8_t*>(std::malloc(bytes));
  if (!s.data) return;
  std::memcpy(s.data, data, bytes);
  s.bytes = bytes - bytes % static_cast<uint32_t>(blockAlign);
  s.channels = static_cast<uint32_t>(channels);
  s.storedRate = static_cast<uint32_t>(channels == 1 ? rate / 2 : rate);
  s.bytesPerChannelSample = static_cast<uint32_t>(blockAlign / channels);
  AddFilmSound(s, volume, FILM_SOUND_OWN);
}

void PlayFilmSoundFile(const char* file, int volume) {
  Sample s{};
  int result = LoadWavSample(&s, file, SAMPLE_FIXED);
  Log(result ? LOG_ERROR : LOG_INFO, "Loading sample %s :%i\n", file, result);
  if (result != 0) {
    FreeSample(&s);
    return;
  }
  const int base = SysVar.music_volume == 0 || IsCurtainRunning() ? SysVar.old_music_volume : SysVar.music_volume;
  AddFilmSound(s, base * volume / 100, FILM_SOUND_FILE);
}

void RestartFilmSound() {
  for (int kind = 0; kind < FILM_SOUND_KINDS; kind++) {
    SoundItem* item = FilmSoundItem(kind);
    if (!item) continue;
    StopSampleChannels(&item->sample);
    StartSample(&item->sample, &item->channel);
  }
}

void RemoveFilmSound() {
  for (int kind = 0; kind < FILM_SOUND_KINDS; kind++) RemoveFilmSoundOfKind(kind);
}

// The film waits while either of its sounds plays.
int IsFilmSoundPlaying() {
  int count = 0;
  for (int kind = 0; kind < FILM_SOUND_KINDS; kind++)
    if (SoundItem* item = FilmSoundItem(kind)) count += ReadPlayCount(&item->sample);
  return count;
}

void GetFilmBox(int32_t box[4]) { std::memcpy(box, g_film.player.box, sizeof g_film.player.box); }
int GetFilmFramesShown() { return g_film.player.framesShown; }
int GetFilmDelays() { return g_film.player.delays; }
const char* GetFilmSubtitle() { return g_film.player.currentSubtitle; }
int GetFilmSkipRequest() { return g_film.player.skip; }
void SetFilmPlayingForTest(int playing) { g_film.player.playing = playing; }
void ClearFilmSkipRequestForTest() { g_film.player.skip = 0; }

void ResetFilmState() {
  if (g_film.speedSaved) Options.normalize_speed = g_film.savedNormalizeSpeed;
  g_film.player.CloseFilm();
  for (FilmSoundRef& s : g_film.sounds) s = FilmSoundRef{};
  g_film.speedSaved = false;
  g_film.savedNormalizeSpeed = 0;
  g_film.subtitleShown = false;
  g_film.rgbScreen.clear();
  g_film.rgbScreen.shrink_to_fit();
}
