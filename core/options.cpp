/*
 * Connects option names from the configuration to the places that hold their values.
 * RegisterOptions gives the keyword table one handler for each name, so it has to run before
 * ReadConfiguration, as EngineInit and ExportTexts do. A handler gets the text of the value and
 * writes it to Options, while the video mode, the colour keys and the code page are set outside
 * that struct. Handlers return 1 even for a value they ignore; only a refused group path returns
 * 0.
 */
#include "core/options.h"

#include <strings.h>

#include <cstring>

#include "core/codepage.h"
#include "core/diagnostics.h"
#include "core/keywords.h"
#include "graphics/pixels.h"

EngineOptions Options;

// Assigning a fresh struct brings back the defaults written in the header and empties the group
// path list. VideoMode and the colour keys are not part of the struct and keep their values.
void ResetOptions() { Options = EngineOptions{}; }

namespace {

// A "%i" option: a value that is not a number leaves it unchanged; every value is accepted.
template <int EngineOptions::*Field>
int32_t SetIntOption(const char* value) {
  // The field is a template argument, so each option has a plain function of its own and needs no
  // context pointer.
  int32_t v;
  if (ScanIntValue(value, &v)) Options.*Field = v;
  return 1;
}

// For names that are accepted but store nothing.
int32_t AcceptAnything(const char*) { return 1; }

// "%i,%i,%i": the values are taken in order up to the first that is missing, each cut to a byte.
void ScanThreeBytes(const char* value, uint8_t rgb[3]) {
  const char* p = value;
  for (int i = 0; i < 3; ++i) {
    int32_t v;
    if (i > 0) {
      // The comma must stand exactly where the previous number ended. "300,10" gives 44 and 10 and
      // leaves the third byte as it was.
      if (*p != ',') return;
      ++p;
    }
    if (!ScanIntValue(p, &v, &p)) return;
    rgb[i] = static_cast<uint8_t>(v);
  }
}

// The first word of a value (a normalised line keeps single blanks between words), cut to fit.
void FirstWord(const char* value, char* word, size_t size) {
  size_t n = 0;
  // Stops one short of the size to keep room for the closing zero.
  while (value[n] && value[n] != ' ' && n + 1 < size) {
    word[n] = value[n];
    ++n;
  }
  word[n] = 0;
}

int32_t SetGroupPath(const char* value) {
  if (Options.groupPathCount >= MAX_GROUP_PATHS) {
    Log(LOG_FATAL, "Too many group file paths.\n");
    return 0;
  }
  size_t len = std::strlen(value);
  // The closing zero must fit too, so 255 characters is the longest path taken.
  if (len >= GROUP_PATH_SIZE) {
    Log(LOG_FATAL, "Too long group file pathname.\n");
    return 0;
  }
  std::memcpy(Options.groupPaths[Options.groupPathCount++], value, len + 1);
  return 1;
}

int32_t SetVideoModeOption(const char* value) {
  static const char* const kModes[] = {"640x480x8",  "640x480x16",  "640x480x32",
                                       "800x600x8",  "800x600x16",  "800x600x32",
                                       "1024x768x8", "1024x768x16", "1024x768x32"};
  char word[OPTION_WORD_SIZE];
  FirstWord(value, word, sizeof word);
  // The index is size * 3 + depth, the numbering SetVideoModeAndAllocAreas also uses: "800x600x16"
  // is 4. An unknown word leaves VideoMode alone.
  for (int i = 0; i < 9; ++i) {
    if (strcasecmp(word, kModes[i]) == 0) {
      VideoMode = i;
      break;
    }
  }
  return 1;
}

int32_t SetTransparency(const char* value) {
  uint8_t* t = Options.transparency;
  ScanThreeBytes(value, t);
  ColourKey8 = t[0];
  // Red is the lowest byte: 255,128,0 gives 0x0080FF.
  ColourKey32 = t[0] + t[1] * 256u + t[2] * 65536u;
  // 5-5-5 until the display exists; the display set-up packs it again for its own layout.
  ColourKey16 = static_cast<uint16_t>((t[2] >> 3) + ((t[1] >> 3) << 5) + ((t[0] >> 3) << 10));
  return 1;
}

int32_t SetShadowMin(const char* value) {
  ScanThreeBytes(value, Options.shadow_min);
  return 1;
}

int32_t SetShadowMax(const char* value) {
  ScanThreeBytes(value, Options.shadow_max);
  return 1;
}

int32_t SetCharset(const char* value) {
  int32_t v;
  if (ScanIntValue(value, &v)) {
    Options.charset = v;
    if (v != CODE_PAGE_WINDOWS_1250) SetCodePageIdentity();
  }
  return 1;
}

int32_t SetEmptySlot(const char* value) {
  char word[OPTION_WORD_SIZE];
  FirstWord(value, word, sizeof word);
  // An empty value keeps the current text.
  if (!word[0]) return 1;
  // A word cannot hold blanks; "_" stands for one.
  for (char* p = word; *p; ++p)
    if (*p == '_') *p = ' ';
  std::memcpy(Options.empty_slot, word, sizeof word);
  return 1;
}

}  // namespace

void RegisterOptions() {
  // Comes first, so other keywords are added after this call, as EngineInit does with the key
  // bindings.
  ResetKeywords();
  AddKeyword("optimizeway", SetIntOption<&EngineOptions::optimizeway>);
  AddKeyword("optimizedraw", SetIntOption<&EngineOptions::optimizedraw>);
  AddKeyword("slowcomp", SetIntOption<&EngineOptions::slowcomp>);
  AddKeyword("debug", SetIntOption<&EngineOptions::debug>);
  AddKeyword("sound", SetIntOption<&EngineOptions::sound>);
  AddKeyword("normalize_sample", SetIntOption<&EngineOptions::normalize_sample>);
  AddKeyword("normalize_speed", SetIntOption<&EngineOptions::normalize_speed>);
  AddKeyword("oldscr", SetIntOption<&EngineOptions::oldscr>);
  AddKeyword("extedit", AcceptAnything);
  AddKeyword("path", SetGroupPath);
  AddKeyword("help", AcceptAnything);
  AddKeyword("loglevel", SetIntOption<&EngineOptions::loglevel>);
  AddKeyword("freemem", SetIntOption<&EngineOptions::freemem>);
  AddKeyword("videomode", SetVideoModeOption);
  AddKeyword("transparency", SetTransparency);
  AddKeyword("precisemove", SetIntOption<&EngineOptions::precisemove>);
  AddKeyword("debug_grab", AcceptAnything);
  AddKeyword("shadow_min", SetShadowMin);
  AddKeyword("shadow_max", SetShadowMax);
  AddKeyword("fade_type", SetIntOption<&EngineOptions::fade_type>);
  AddKeyword("videomem", SetIntOption<&EngineOptions::videomem>);
  AddKeyword("loguseractions", SetIntOption<&EngineOptions::loguseractions>);
  AddKeyword("widevideo", SetIntOption<&EngineOptions::widevideo>);
  AddKeyword("film_test", SetIntOption<&EngineOptions::film_test>);
  AddKeyword("film_yuy2", SetIntOption<&EngineOptions::film_yuy2>);
  AddKeyword("film_switch", SetIntOption<&EngineOptions::film_switch>);
  AddKeyword("charset", SetCharset);
  AddKeyword("empty_slot", SetEmptySlot);
  AddKeyword("force_soft_indent", SetIntOption<&EngineOptions::force_soft_indent>);
}
