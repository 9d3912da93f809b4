/*
 * Starts and stops films for scripts. The names are resolved to files, an optional subtitle text
 * is read, and the attributes of the calling process supply place, size, loop, volume and speed.
 * Whether that process then sleeps depends on its phase variable.
 */
#include "builtins/film_builtins.h"

#include <cstdlib>

#include "builtins/file_names.h"
#include "builtins/sysvars.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "data/database.h"
#include "data/scrambler.h"
#include "media/film.h"
#include "script/process.h"

namespace {

constexpr int32_t TELL_MODE_SUBTITLES = 1;

// The text item whole, unscrambled when the database is, ended by a zero; nullptr when missing.
char* ReadSubtitleText(const char* name) {
  int found = 0;
  int row = TextsDb ? FindDbItem(TextsDb, name, &found) : -1;
  if (!found || row < 0) {
    ReportError("Cannot find text name '%s'.\n", name);
    return nullptr;
  }
  const uint32_t size = TextsDb->index[row].size;
  // An empty text is only warned about; the caller still gets an empty string.
  if (size == 0) Log(LOG_WARNING, "Text '%s' has zero size\n", name);
  char* text = static_cast<char*>(std::malloc(size_t{size} + 1));
  if (!text) Fatal("Out of memory allocating text area.\n");
  if (size && ReadDbItem(TextsDb, name, text, size) < 0) {
    std::free(text);
    ReportError("Cannot find text name '%s'.\n", name);
    return nullptr;
  }
  if (TextsDb->flag == 0) ScrambleBuffer(text, text, size);
  text[size] = 0;  // the parser stops within the item, whatever it holds
  return text;
}

}  // namespace

void CmdPlayFilm(Process* p, const char* film, const char* sound, const char* textName) {
  if (!p || !film) return;
  char filmFile[FILE_NAME_VALUE_SIZE];
  if (!LookUpFileName(film, filmFile)) {
    ReportError("Cannot find film name %s.\n", film);
    return;
  }
  char soundFile[FILE_NAME_VALUE_SIZE] = {};
  const bool withSound = sound && *sound;
  if (withSound && !LookUpFileName(sound, soundFile)) {
    ReportError("Cannot find film sound %s.\n", sound);
    // A sound missing from the table is reported, but its script name is then tried as the file
    // name.
    std::snprintf(soundFile, sizeof soundFile, "%s", sound);
  }
  const ProcessAttributes& a = p->attr;
  // With a phase variable the handle stays empty, as the process runs on and needs no waking.
  const ProcessHandle endAction = a.phaseVar >= 0 ? ProcessHandle{} : GetProcessHandle(p);
  char* text = nullptr;
  if (textName && *textName && (SysVar.tell_mode & TELL_MODE_SUBTITLES)) text = ReadSubtitleText(textName);
  // A zero music volume is replaced by 80 percent of the sound volume: 50 gives 40.
  if (SysVar.old_music_volume == 0) SysVar.old_music_volume = SysVar.old_sound_volume * 8 / 10;
  if (StartFilm(filmFile, withSound ? soundFile : nullptr, a.x, a.y, a.loop, endAction, a.w, a.h, a.volume, a.speed,
                text) < 0) {
    ReportError("Cannot start film %s.\n", film);
    return;
  }
  // Only reached once the film has started, so a failed start never puts the process to sleep.
  if (a.phaseVar < 0) SetProcessPassive(GetProcessHandle(p));
}

void CmdStopFilm() { EndFilm(0); }
