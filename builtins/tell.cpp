/*
 * Tells one text or voice line at a time, either as a plain text or as a list of options to choose
 * from. CmdTell shows the text, starts the voice, makes the calling process passive or notes the
 * dialog, and sets Tell active. UpdateShownText then counts a plain text down or follows the mouse
 * over the options. EndTell wakes the teller and clears up; EndShownText first hands over the
 * chosen option. All of them share the global Tell.
 */
#include "builtins/tell.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/file_names.h"
#include "builtins/inventory_builtins.h"
#include "builtins/sysvars.h"
#include "characters/character.h"
#include "characters/jokes.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/options.h"
#include "core/script_numbers.h"
#include "graphics/effects.h"
#include "graphics/fonts.h"
#include "graphics/overlay.h"
#include "graphics/pixels.h"
#include "media/mixer.h"
#include "media/sample.h"
#include "scenes/cursor.h"
#include "scenes/input_gate.h"
#include "scenes/region.h"
#include "scenes/text_object.h"
#include "script/globals.h"

// Scene items point at Tell.lines and the sound thread writes Tell.speechChannel, so this object
// must not move or go away during a tell.
TellState Tell;

// Indexed by text speed / 10. The negative first factor gives a negative frame count, which
// UpdateShownText never brings to 0, so below speed 10 time does not end a text.
const int32_t TellDurationFactors[11] = {-332, 631, 398, 251, 158, 100, 63, 40, 25, 16, 10};

namespace {

constexpr int kTextSpeedClickOnly = -1;
constexpr int kHighlightDarken = 50;
// A negative darkening brightens: 50 turns a channel of 200 into 100, and -100 doubles it back to
// 200.
constexpr int kHighlightRestore = -100;
constexpr int kVoiceFileSize = 32;  // a dialog's voice file is cut to 31 characters

bool HasDirectionWithoutTalk(int d) { return d <= 3 || d >= 13; }

void SetVar(int32_t var, int32_t value) {
  if (var >= 0) SetGlobalVarValue(var, value);
}
int32_t GetVar(int32_t var) { return var >= 0 ? GetGlobalVarValue(var) : 0; }

// The channel the speech plays on, -1 when it has ended (the sound thread writes it).
int32_t SpeechChannel() { return ReadHandleSlot(&Tell.speechChannel); }

// The channels are stopped before the sample they play is destroyed. Without a loaded speech this
// does nothing, so it may be called repeatedly.
void StopSpeech() {
  if (!Tell.speech) return;
  if (SpeechChannel() >= 0) StopChannel(SpeechChannel());
  StopSampleChannels(Tell.speech);
  Tell.speechChannel = -1;
  DestroySample(Tell.speech);
  Tell.speech = nullptr;
}

// Takes the text items off the screen and frees what the tell owns of them.
void RemoveTextItems(Screen* screen) {
  // Font pixels must be freed while the item can still be reached. The picture of a built-in text
  // points at Tell.lines, which is not heap memory.
  if (SceneItem* it = ResolveSceneItem(screen, Tell.textItem)) {
    if (Tell.fontText) FreePicturePixels(&it->picture);
    RemoveSceneItem(screen, &it);
  }
  if (SceneItem* it = ResolveSceneItem(screen, Tell.shadowItem)) RemoveSceneItem(screen, &it);
  Tell.textItem = SceneItemRef{};
  Tell.shadowItem = SceneItemRef{};
  Tell.fontPicture = Picture{};
  std::free(Tell.bitmap);
  Tell.bitmap = nullptr;
  Tell.lines.bitmap = nullptr;
}

bool HasTextItem(Screen* screen) { return ResolveSceneItem(screen, Tell.textItem) != nullptr; }

// A speech-only tell keeps no text to remove.
bool IsSpeechOnly(Screen* screen) {
  return !(SysVar.tell_mode & TELL_MODE_TEXT) && !Tell.selecting && IsMixerReady() && Tell.speechLoaded &&
         !HasTextItem(screen);
}

// Works through handles, as the dialog or process may have ended while its text was still shown.
void WakeTeller() {
  if (Tell.teller.kind == TELLER_DIALOG) {
    if (IsDialogHandleLive(Tell.teller.dialog)) SysVar.dialog_var = DIALOG_VAR_GO_ON;
  } else if (Tell.teller.kind == TELLER_PROCESS) {
    WakeProcessHandle(Tell.teller.process);
  }
}

void StopTalking() {
  if (Tell.mainTalks) {
    if (Tell.charTalkVar >= 0)
      SetVar(Tell.charTalkVar, 0);
    else if (Character* c = GetPlayerCharacter())
      EndJokeAnimation(c);
  } else if (Tell.npcTalkVar >= 0) {
    SetVar(Tell.npcTalkVar, 0);
  }
}

void ReopenInventory() {
  if (!Tell.disabledInventory) return;
  Tell.disabledInventory = 0;
  CmdEnableInventory();
}

// The end of a text by time, speech, click or quit request.
void EndTell() {
  Screen* screen = CurrentScreen();
  WakeTeller();
  if (!IsSpeechOnly(screen)) RemoveTextItems(screen);
  StopSpeech();
  StopTalking();
  Tell.active = 0;
  // Set after the wake-up, so that the woken process still sleeps for the delay, and before the
  // teller is cleared below.
  if (Tell.teller.kind == TELLER_PROCESS && SysVar.delay_after_tell >= 1)
    if (Process* p = ResolveProcessHandle(Tell.teller.process)) p->sleep = SysVar.delay_after_tell;
  Tell.teller = Teller{};
  ReopenInventory();
}

// The text to tell, in a new buffer: the item, the dialog's line or a message the player sees.
char* FetchText(const char* name) {
  // A missing or empty text becomes a message that is told in its place. The result is a heap
  // buffer that the caller frees.
  char message[160];
  if (name && name[0]) {
    uint32_t size = 0;
    char* text = ReadTextItem(name, &size);
    if (!text) {
      ReportError("Cannot find text name '%s'.\n", name);
      std::snprintf(message, sizeof message, "QIRN_INTERNAL: Cannot find text name '%s'.\n", name);
    } else if (size == 0 || !text[0]) {
      std::free(text);
      Log(LOG_WARNING, "Text '%s' has zero size\n", name);
      std::snprintf(message, sizeof message, "QIRN_INTERNAL: Text '%s' has zero size\n", name);
    } else {
      return text;
    }
  } else if (GetDialogText()[0]) {
    char* text = strdup(GetDialogText());
    if (!text) Fatal("Out of memory allocating text area.\n");
    return text;
  } else {
    Log(LOG_WARNING, "Default text has zero size\n");
    std::snprintf(message, sizeof message, "QIRN_INTERNAL: Default text has zero size\n");
  }
  char* text = strdup(message);
  if (!text) Fatal("Out of memory allocating text area.\n");
  return text;
}

// The text part of a tell: -1 when nothing can be shown.
int ShowText(const char* regionName, const char* textName, int32_t mask) {
  Screen* screen = CurrentScreen();
  const int sx = screen ? screen->scrollX : 0, sy = screen ? screen->scrollY : 0;
  // The default place moves with the scrolled view, while a region's point is used as it stands.
  // An unknown region is reported and the default kept.
  int x = sx + TELL_DEFAULT_X, y = sy + TELL_DEFAULT_Y;
  if (regionName && regionName[0]) {
    char name[REGION_NAME_SIZE];
    Region* r = RegionsDb ? ReadRegionFromDb(RegionsDb, regionName, name) : nullptr;
    if (!r) {
      ReportError("Cannot find region name %s.\n", regionName);
    } else {
      if (r->data && r->dataWords >= 3 && r->data[0] > 0) {
        x = r->data[1];
        y = r->data[2];
      }
      FreeRegion(r);
    }
  }
  char* text = FetchText(textName);
  // Splitting may end a last line without LF with one: room for that byte.
  if (char* roomier = static_cast<char*>(std::realloc(text, std::strlen(text) + 2)))
    text = roomier;
  else
    Fatal("Out of memory allocating text area.\n");
  if (Options.force_soft_indent) CollapseLineBreaks(text);
  std::memset(Tell.lineParts, TELL_NO_PART, sizeof Tell.lineParts);
  if (!Tell.selecting) {
    // Counted before any splitting, so line feeds and options dropped by the mask lengthen the
    // time too.
    Tell.framesLeft = TellDuration(static_cast<int64_t>(std::strlen(text)), SysVar.text_speed);
    std::memset(Tell.lines.lineColours, TELL_MARK_NORMAL, sizeof Tell.lines.lineColours);
  }
  if (SysVar.subtitles) {
    const int font = Tell.npcMark ? SysVar.npc_tell_font : SysVar.tell_font;
    SceneItem* item;
    if (!Tell.selecting) {
      // The subtitles' place is the scripts' number: a sum that wraps, as a text's anchor does.
      item = CreateTextObject(nullptr, WrappedSum(sx, SysVar.subtitle_x), WrappedSum(sy, SysVar.subtitle_y),
                              SysVar.subtitle_type, text, font, SysVar.subtitle_width);
    } else {
      int w = 0, h = 0;
      SplitOptionLines(text, &w, &h, 1, 1, Tell.lineParts, mask);
      // The marks tell which lines of this picture are darkened: none yet (an earlier list's
      // marks would brighten lines that were never darkened).
      std::memset(Tell.lines.lineColours, TELL_MARK_NORMAL, sizeof Tell.lines.lineColours);
      item = CreateTextObject(nullptr, x, y, TEXT_ALIGN_LEFT, text, font, -1);
      Tell.lineHeight = GetFontHeight(font);
    }
    Tell.fontText = 1;
    Tell.textItem = MakeSceneItemRef(item);
    if (item) Tell.fontPicture = item->picture;
    std::free(text);
    return 0;
  }
  int w = 0, h = 0;
  SplitOptionLines(text, &w, &h, TELL_BUILTIN_CHAR_WIDTH, TELL_BUILTIN_LINE_HEIGHT, Tell.lineParts, mask);
  if (w <= 0 || h <= 0) {
    Log(LOG_WARNING, "Text %s area has zero size\n", textName ? textName : "");
    std::free(text);
    return -1;
  }
  // One bit per pixel, rounded up to whole bytes: 51 by 10 is 510 bits, so 64 bytes.
  const size_t bytes = (static_cast<size_t>(w) * h + 7) / 8;
  Tell.bitmap = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!Tell.bitmap) Fatal("Out of memory allocating bitmap area.\n");
  DrawTellLines(Tell.bitmap, text, w, h);
  std::free(text);
  Tell.lines.bitmap = Tell.bitmap;
  Tell.fontText = 0;
  if (screen) {
    Picture p{};
    p.width = w;
    p.height = h;
    p.bits = 1;
    p.x = x;
    p.y = y;
    // The picture refers to the line table, not to the bitmap itself. UpdateShownText can
    // therefore change line colours and only mark the area dirty, without a new item.
    p.pixels = reinterpret_cast<uint8_t*>(&Tell.lines);
    p.kind = PK_TEXT_LINES;
    Tell.textItem = MakeSceneItemRef(AddSceneItem(screen, &p, TELL_TEXT_DEPTH, nullptr, "Tell text"));
    Picture box{};
    box.width = w + 2 * TELL_SHADOW_BORDER;
    box.height = h + 2 * TELL_SHADOW_BORDER;
    box.bits = GetScreenBits();
    box.x = x - TELL_SHADOW_BORDER;
    box.y = y - TELL_SHADOW_BORDER;
    box.kind = GetScreenBits() == 8 ? PK_GREY : PK_DITHER;
    Tell.shadowItem = MakeSceneItemRef(AddSceneItem(screen, &box, TELL_SHADOW_DEPTH, nullptr, "Tell shbox"));
  }
  return 0;
}

enum SpeechResult { SPEECH_DONE, SPEECH_SHOW_TEXT, SPEECH_ABORT };

// SPEECH_DONE also covers having nothing to play; speechLoaded tells whether a voice was started.
// A named sound goes before the dialog's voice.
SpeechResult StartSpeech(const char* sound, bool dialogLine) {
  StopSpeech();
  Tell.speechLoaded = 0;
  const bool wanted = (SysVar.tell_mode & TELL_MODE_SPEECH) &&
                      ((sound && sound[0]) || (!(sound && sound[0]) && IsDialogRunning() && GetDialogVoice()[0]));
  if (!wanted || !IsMixerReady()) return SPEECH_DONE;
  char file[FILE_NAME_VALUE_SIZE];
  if (sound && sound[0]) {
    if (!LookUpFileName(sound, file)) {
      Log(LOG_ERROR, "Cannot find sample name '%s'.\n", sound);
      // An unknown name cancels the tell only in pure speech mode. A known file that fails to load
      // brings up the text in each mode.
      return SysVar.tell_mode == TELL_MODE_SPEECH ? SPEECH_ABORT : SPEECH_SHOW_TEXT;
    }
  } else {
    std::snprintf(file, kVoiceFileSize, "%s", GetDialogVoice());
  }
  Tell.speech = AllocSample();
  const int r = Tell.speech ? LoadWavSample(Tell.speech, file, SAMPLE_TELL) : 1;
  Log(r ? LOG_ERROR : LOG_INFO, "sample %s load: %d\n", file, r);
  if (r != 0) {
    if (Tell.speech) DestroySample(Tell.speech);
    Tell.speech = nullptr;
    return SPEECH_SHOW_TEXT;
  }
  StartSample(Tell.speech, &Tell.speechChannel);
  Tell.speechLoaded = 1;
  // With no sound named, CmdTell has already put the text up; in a mode without text it is removed
  // once the voice has loaded.
  if (dialogLine && !(SysVar.tell_mode & TELL_MODE_TEXT)) RemoveTextItems(CurrentScreen());
  return SPEECH_DONE;
}

void StartTalking() {
  // The mark counts for one spoken tell. ShowText picks the font by it, so it may be cleared only
  // after that.
  if (Tell.npcMark) {
    Tell.npcMark = 0;
    Tell.mainTalks = 0;
    if (Tell.npcTalkVar >= 0 && GetVar(Tell.npcTalkVar) == 0) SetVar(Tell.npcTalkVar, 1);
    return;
  }
  Character* c = GetPlayerCharacter();
  int direction = GetCharacterDirection();
  if (c && c->state == MS_JOKE) direction = c->finalDirection;
  if (Tell.charTalkVar >= 0) {
    if (GetVar(Tell.charTalkVar) == 0) SetVar(Tell.charTalkVar, 1);
    SetVar(Tell.charDirectionVar, direction);
    Tell.mainTalks = 1;
    return;
  }
  if (HasDirectionWithoutTalk(direction)) return;
  if (c) StartJokeAnimation(c, JOKES_FILE, direction, 1, 100, 0, 0);
  Tell.mainTalks = 1;
}

// The highlight of a font choice list in every depth. 16 and 32 bits darken the channels in
// place; 8 bits darken them the same way on the palette colour of each index and take the
// palette's nearest colour (never the key's index, which would make the pixel transparent).
struct LineHighlight {
  int percent;
  bool built = false;
  uint8_t map[256] = {};
};

// Finds the smallest squared distance to the scaled colour; of equal ones the lowest index wins.
// This takes 256 * 256 comparisons, so the map is built once per LineHighlight.
void BuildIndexMap(LineHighlight* h) {
  const int factor = 100 - h->percent;
  for (int v = 0; v < 256; ++v) {
    int want[3];
    for (int c = 0; c < 3; ++c) {
      const int channel = CurrentPalette[v * 3 + c] * factor / 100;
      want[c] = channel > 255 ? 255 : channel;
    }
    int best = v;
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < 256; ++i) {
      if (i == ColourKey8) continue;
      int64_t d = 0;
      for (int c = 0; c < 3; ++c) {
        const int64_t e = CurrentPalette[i * 3 + c] - want[c];
        d += e * e;
      }
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    h->map[v] = static_cast<uint8_t>(best);
  }
  h->built = true;
}

// The rows must lie inside the picture, as nothing is clipped here. Key pixels are skipped and
// stay transparent.
void HighlightRows(Picture* pic, int top, int rows, LineHighlight* h) {
  const int bpp = pic->bits / 8;
  if (bpp >= 2) {
    DarkenRect(pic->pixels, 0, top, pic->width, rows, pic->width, bpp, h->percent);
    return;
  }
  if (bpp != 1) return;
  if (!h->built) BuildIndexMap(h);
  for (int r = top; r < top + rows; ++r) {
    uint8_t* row = pic->pixels + static_cast<size_t>(r) * pic->width;
    for (int x = 0; x < pic->width; ++x)
      if (row[x] != ColourKey8) row[x] = h->map[row[x]];
  }
}

}  // namespace

// At speed 70 the factor is 40, so 410 characters last 410 * 40 / 41 + 1 = 401 frames, unless the
// minimum length is greater. The 64-bit product is clamped to the 32-bit result.
int32_t TellDuration(int64_t length, int32_t textSpeed) {
  const int i = textSpeed < 0 ? 0 : textSpeed > 100 ? 10 : textSpeed / 10;
  if (length < TELL_MIN_LENGTH) length = TELL_MIN_LENGTH;
  const int64_t frames = length * TellDurationFactors[i] / 41 + 1;
  return static_cast<int32_t>(frames < INT32_MIN ? INT32_MIN : frames > INT32_MAX ? INT32_MAX : frames);
}

// Rewrites the text in place as lines ending in LF and notes the option each belongs to; ';'
// separates options. "Yes;No" with mask 0 gives two lines of parts 0 and 1, three characters wide.
// With mask 2 only "No" remains, still as part 1, so a choice keeps its number. The buffer needs
// one spare byte beyond the final zero.
int SplitOptionLines(char* text, int* width, int* height, int charWidth, int lineHeight, uint8_t* lineParts,
                     int32_t mask) {
  char* out = text;
  int part = 0, lines = 0;
  int64_t longest = 0, length = 0;
  bool pending = false;  // the current line has characters
  bool cut = false;
  auto kept = [&](int p) {
    // Mask bits repeat every 32 options: option 33 uses bit 1. Bit 31 keeps nothing; only a mask
    // of 0 shows such an option.
    const int bit = p % 32;
    return mask == 0 || (bit != 31 && ((static_cast<uint32_t>(mask) >> bit) & 1));
  };
  auto endLine = [&]() {
    if (kept(part) && !cut) {
      if (lines >= TELL_LINES) {
        ReportError("Text of more than %d lines is cut.\n", TELL_LINES);
        cut = true;
      } else {
        *out++ = '\n';
        if (lineParts) lineParts[lines] = static_cast<uint8_t>(part > 254 ? 254 : part);
        ++lines;
        if (length > longest) longest = length;
      }
    }
    length = 0;
    pending = false;
  };
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == '\r') continue;
    if (c == '\n' || c == ';') {
      // The output never runs ahead of the input: each byte written replaces one read.
      endLine();
      // Raised after endLine, so that the finished line still belongs to the old option. A ';'
      // straight after a line feed adds an empty line.
      if (c == ';') ++part;
      continue;
    }
    if (kept(part) && !cut) {
      *out++ = c;
      ++length;
    }
    pending = true;
  }
  if (pending) endLine();
  *out = 0;
  if (lineParts)
    for (int i = lines; i < TELL_LINES; ++i) lineParts[i] = TELL_NO_PART;
  *width = static_cast<int>(longest * charWidth);
  *height = lines * lineHeight;
  return lines;
}

// "a\r\n\r\nb" becomes "a b". The output is never longer than the input, so one buffer is enough.
void CollapseLineBreaks(char* text) {
  char* out = text;
  bool inRun = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      if (!inRun) *out++ = ' ';
      inRun = true;
      continue;
    }
    inRun = false;
    *out++ = *p;
  }
  *out = 0;
}

void DrawTellLines(uint8_t* bitmap, const char* text, int width, int height) {
  char line[512];
  int row = 0;
  const char* p = text;
  while (*p && row < TELL_LINES) {
    const char* end = std::strchr(p, '\n');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n >= sizeof line) n = sizeof line - 1;  // wider than any screen
    std::memcpy(line, p, n);
    line[n] = 0;
    DrawBWText(bitmap, 0, TELL_BUILTIN_LINE_HEIGHT * row, line, width, height);
    ++row;
    if (!end) break;
    p = end + 1;
  }
}

void ResetTellState() {
  // As at program start: what the tell holds is freed, nothing it did is undone.
  Tell.disabledInventory = 0;
  Tell.active = 0;
  ClearTellState();
  Tell = TellState{};
}

// Unlike EndTell, this wakes no teller and leaves talk variables and animations alone.
// ResetTellState clears both flags beforehand to keep the inventory from being reopened here.
void ClearTellState() {
  StopSpeech();
  // The items go with the screen being left; only what the tell owns is freed.
  std::free(Tell.bitmap);
  Tell.bitmap = nullptr;
  Tell.lines.bitmap = nullptr;
  Tell.textItem = SceneItemRef{};
  Tell.shadowItem = SceneItemRef{};
  Tell.fontPicture = Picture{};
  if (Tell.active) ReopenInventory();
  Tell.active = 0;
  Tell.disabledInventory = 0;
  Tell.teller = Teller{};
}

int IsTextBeingTold() { return Tell.active; }

// Only an inventory disabled during a tell is noted, so that ending the tell does not reopen one
// closed at another time.
void NoteTellDisabledInventory() {
  if (Tell.active) Tell.disabledInventory = 1;
}

// Returns 1 when a tell has begun and -1 when none has; on -1 the process was not made passive. A
// tell_mode of 0 leaves even a running text as it is.
int32_t CmdTell(Process* process, const char* region, const char* text, int32_t mask, int32_t select, const char* sound) {
  if (SysVar.tell_mode == 0) return -1;
  // The tell state holds one text: one still shown ends first, so that its teller is woken.
  if (Tell.active) {
    if (Tell.selecting)
      EndShownText();
    else
      EndTell();
  }
  Tell.selecting = select ? 1 : 0;
  Tell.framesLeft = 0;
  Tell.speechLoaded = 0;
  Tell.fontText = 0;
  const bool dialogLine = !(text && text[0]);
  // The text is held back here and shown only if StartSpeech answers SPEECH_SHOW_TEXT.
  const bool speechFirst = sound && sound[0] && !(SysVar.tell_mode & TELL_MODE_TEXT) && IsMixerReady();
  bool shown = false;
  if (!speechFirst) {
    if (ShowText(region, text, mask) < 0) return -1;
    shown = true;
  }
  const SpeechResult speech = StartSpeech(sound, dialogLine);
  if (speech == SPEECH_ABORT) {
    if (shown) RemoveTextItems(CurrentScreen());
    return -1;
  }
  if (speech == SPEECH_SHOW_TEXT && !shown && ShowText(region, text, mask) < 0) return -1;
  // Done after the last failure exit: a process made passive without an active tell would not be
  // woken by EndTell.
  if (process) {
    Tell.teller = Teller{TELLER_PROCESS, GetProcessHandle(process), {}};
    process->state = PS_PASSIVE;
  } else {
    Tell.teller = Teller{TELLER_DIALOG, {}, GetDialogHandle()};
  }
  Tell.active = 1;
  Tell.disabledInventory = 0;
  Tell.currentPart = Tell.lineParts[0];
  if (!Tell.selecting)
    StartTalking();
  else
    ShowGameCursor(CurrentScreen(), 0);
  return 1;
}

void CmdMarkNpcTell() { Tell.npcMark = 1; }

void CmdSetNpcTalkVar(int32_t var) {
  Tell.npcTalkVar = var;
  SetVar(var, 0);
}

// A talk variable of 0 or more replaces the player's joke animation. StartTalking writes the
// direction again at each tell of the player.
void CmdSetCharTalkVars(int32_t talkVar, int32_t directionVar) {
  Tell.charTalkVar = talkVar;
  Tell.charDirectionVar = directionVar;
  SetVar(talkVar, 0);
  SetVar(directionVar, GetCharacterDirection());
}

// For a process, the current option goes on its stack as the result of the choice. This must
// precede EndTell, which wakes the process and forgets the teller.
int EndShownText() {
  if (!Tell.active) return 0;
  if (Tell.selecting && Tell.teller.kind == TELLER_PROCESS) {
    Process* p = ResolveProcessHandle(Tell.teller.process);
    if (p) {
      if (p->depth >= PROCESS_STACK_DEPTH) {
        ReportError("stack overflow\n");
        return 1;
      }
      p->stack[p->depth++] = Tell.currentPart;
    }
    HideGameCursor(CurrentScreen());
  }
  EndTell();
  return 1;
}

// x and y are scene coordinates, scrolling included. The end is tested before counting down, so
// with framesLeft 41 a text without voice ends on the 42nd call.
int UpdateShownText(int x, int y, Screen* screen) {
  if (!Tell.active) return 0;
  if (!Tell.selecting) {
    const bool plays = SpeechChannel() >= 0;
    bool end = false;
    if (SysVar.text_speed != kTextSpeedClickOnly) {
      // With text switched on, both the voice and the countdown must have finished; without it the
      // voice alone decides.
      if (Tell.speechLoaded)
        end = !plays && (Tell.framesLeft == 0 || !(SysVar.tell_mode & TELL_MODE_TEXT));
      else
        end = Tell.framesLeft == 0;
    }
    if (end || InputGate.QuitRequested) {
      EndTell();
      return 0;
    }
    if (Tell.framesLeft > 0) --Tell.framesLeft;
    return 1;
  }
  SceneItem* item = ResolveSceneItem(screen, Tell.textItem);
  if (!item) return 1;
  const Picture& p = item->picture;
  const bool inside = p.x <= x && x < p.x + p.width && p.y <= y && y < p.y + p.height;
  int hovered = Tell.currentPart;
  if (!Tell.fontText) {
    std::memset(Tell.lines.lineColours, TELL_MARK_NORMAL, sizeof Tell.lines.lineColours);
    if (inside) {
      const int line = (y - p.y) / TELL_BUILTIN_LINE_HEIGHT;
      if (line < TELL_LINES) hovered = Tell.lineParts[line];
    }
    // Part numbers rise from line to line, so each option is one run. With parts 0, 0, 1, pointing
    // at the second line highlights the first two.
    int i = 0;
    while (i < TELL_LINES && Tell.lineParts[i] != TELL_NO_PART && Tell.lineParts[i] < hovered) ++i;
    for (; i < TELL_LINES && Tell.lineParts[i] == hovered; ++i) Tell.lines.lineColours[i] = TELL_MARK_HIGHLIGHT;
    if (hovered != Tell.currentPart && screen)
      AddDirtyRect(screen, p.x - screen->scrollX, p.y - screen->scrollY, p.width, p.height, "select text");
    Tell.currentPart = hovered;
    return 1;
  }
  if (inside && Tell.lineHeight > 0) {
    const int line = (y - p.y) / Tell.lineHeight;
    if (line < TELL_LINES) hovered = Tell.lineParts[line];
  }
  if (hovered != Tell.currentPart) {
    // Copied before the item is removed; the same pixels are then recoloured and handed to a new
    // item.
    Picture pic = item->picture;
    RemoveSceneItem(screen, &item);
    LineHighlight restore{kHighlightRestore}, darken{kHighlightDarken};
    for (int i = 0; i < TELL_LINES && Tell.lineParts[i] != TELL_NO_PART; ++i) {
      const int top = i * Tell.lineHeight;
      if (top >= pic.height) break;
      // The last strip may be shorter: top 40 and line height 20 in a picture 50 high leave 10
      // rows.
      const int h = top + Tell.lineHeight > pic.height ? pic.height - top : Tell.lineHeight;
      if (Tell.lineParts[i] == Tell.currentPart && Tell.lines.lineColours[i] == TELL_MARK_HIGHLIGHT)
        HighlightRows(&pic, top, h, &restore);
      Tell.lines.lineColours[i] = TELL_MARK_NORMAL;
      if (Tell.lineParts[i] == hovered) {
        HighlightRows(&pic, top, h, &darken);
        Tell.lines.lineColours[i] = TELL_MARK_HIGHLIGHT;
      }
    }
    Tell.textItem = MakeSceneItemRef(AddSceneItem(screen, &pic, TELL_FONT_DEPTH, nullptr, "select fontpic"));
    Tell.fontPicture = pic;
    // No item took over the pixels, so they are freed here.
    if (!ResolveSceneItem(screen, Tell.textItem)) FreePicturePixels(&pic);
  }
  Tell.currentPart = hovered;
  return 1;
}
