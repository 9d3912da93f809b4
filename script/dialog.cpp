#include "script/dialog.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/file_names.h"
#include "builtins/sysvars.h"
#include "builtins/tell.h"
#include "core/diagnostics.h"
#include "core/keywords.h"

DialogState Dialog;

namespace {

constexpr int kDefinitionErrorSize = 128;
constexpr const char* kVoiceExtension = ".ogg";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Copies an item into a dialog buffer; refuses what has no zero within its bytes or does not
// fit, so that the runner never reads past the item.
int SetBuffer(char* buffer, const char* what, const char* name, const uint8_t* bytes, size_t size) {
  buffer[0] = 0;
  const void* zero = bytes ? std::memchr(bytes, 0, size) : nullptr;
  if (!zero) {
    ReportError("Dialog %s %s has no terminating zero.\n", what, name ? name : "");
    return 0;
  }
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
  if (length >= DIALOG_BUFFER_SIZE) {
    ReportError("Dialog %s %s is larger than %d bytes.\n", what, name ? name : "", DIALOG_BUFFER_SIZE - 1);
    return 0;
  }
  std::memcpy(buffer, bytes, length + 1);
  return 1;
}

// True when the line begins with the word (without regard to case).
bool BeginsWith(const char* line, const char* word) { return strncasecmp(line, word, std::strlen(word)) == 0; }

// Reads a word of at most DIALOG_NAME_SIZE - 1 characters up to one of the stop characters;
// false for an empty or longer word.
bool ReadWord(const char** at, char* out, const char* stops) {
  const char* p = *at;
  size_t n = 0;
  while (*p && !std::strchr(stops, *p)) {
    if (n >= DIALOG_NAME_SIZE - 1) return false;
    out[n++] = *p++;
  }
  out[n] = 0;
  *at = p;
  return n > 0;
}

void SkipBlanks(const char** p) {
  while (IsBlank(**p)) ++*p;
}

// The directive of a speaker: its constant into dialog_var, and the voice that speaks next.
void RunSpeakerLine(const char* line) {
  char word[KEYWORD_NAME_SIZE] = {};
  size_t n = 0;
  while (line[n] && !IsBlank(line[n]) && n < KEYWORD_NAME_SIZE - 1) {
    word[n] = line[n];
    ++n;
  }
  SysVar.dialog_var = LookupConstant(word);
  if (SysVar.dialog_var == 0) ReportError("Unknown dialog definition string: %s\n", line);
  if (BeginsWith(line, "vybervarianty") || BeginsWith(line, "varianta")) return;
  Dialog.currentVoice = -1;
  for (int i = 0; i < DIALOG_SOUND_DEFS; ++i) {
    const DialogSoundDef& d = Dialog.sounds[i];
    const size_t len = std::strlen(d.name);
    if (!d.used || len == 0 || strncasecmp(line, d.name, len) != 0) continue;
    const char after = line[len];
    if (after == ' ' || after == '_' || after == 0) Dialog.currentVoice = i;
  }
}

// The voice file of the next block of the current voice, or "" (reported) when it would be
// too long for its buffer.
void MakeVoiceName() {
  Dialog.voice[0] = 0;
  if (Dialog.currentVoice < 0) return;
  DialogSoundDef& d = Dialog.sounds[Dialog.currentVoice];
  char number[16];
  const int numberLength = std::snprintf(number, sizeof number, "%d", d.number);
  const size_t baseLength = std::strlen(d.base);
  const size_t shown = static_cast<size_t>(d.digits > numberLength ? d.digits : numberLength);
  const size_t numberBytes = static_cast<size_t>(numberLength);
  if (baseLength + numberLength + 3 >= 31 || baseLength + shown + std::strlen(kVoiceExtension) >= DIALOG_VOICE_NAME_SIZE) {
    ReportError("Run dialog: too long snd name for %s%d\n", d.base, d.number);
    return;
  }
  // base, the number padded with zeros to its digit count, ".ogg": checked above to fit.
  char* out = Dialog.voice;
  std::memcpy(out, d.base, baseLength);
  out += baseLength;
  for (size_t i = numberBytes; i < shown; ++i) *out++ = '0';
  std::memcpy(out, number, numberBytes);
  out += numberBytes;
  std::memcpy(out, kVoiceExtension, std::strlen(kVoiceExtension) + 1);
  const int64_t next = int64_t{d.number} + d.step;
  if (next >= 0 && next <= INT32_MAX) d.number = static_cast<int32_t>(next);
}

void RunDirective() {
  // The rest of the line after the at sign.
  const char* p = Dialog.script + Dialog.readPos + 1;
  size_t n = 0;
  while (p[n] && p[n] != '\n' && p[n] != '\r') ++n;
  std::memcpy(Dialog.text, p, n);
  Dialog.text[n] = 0;
  const char* after = p + n;
  if (*after == '\r') ++after;
  if (*after == '\n') ++after;
  Dialog.readPos = static_cast<int32_t>(after - Dialog.script);
  while (n > 0 && IsBlank(Dialog.text[n - 1])) Dialog.text[--n] = 0;
  const char* line = Dialog.text;
  if (!line[0] || line[0] == '@') return;
  if (std::strncmp(line, "sound(", 6) == 0) {
    if (!ParseDialogSound(line)) ReportError("Error in dialog sound definition: %s\n", line);
    return;
  }
  if (Dialog.hasOwner) RunSpeakerLine(line);
}

void RunTextBlock() {
  const char* p = Dialog.script + Dialog.readPos;
  while (IsBlank(*p)) ++p;
  size_t n = 0;
  char previous = 0;
  for (; *p && *p != '@'; ++p) {
    if (*p == ' ' && (previous == '\n' || previous == '\r')) {
      previous = *p;
      continue;
    }
    previous = *p;
    Dialog.text[n++] = *p;  // a block is never longer than the script
  }
  Dialog.text[n] = 0;
  if (n > 0 && Dialog.text[n - 1] == '\n') Dialog.text[--n] = 0;
  if (n > 0 && Dialog.text[n - 1] == '\r') Dialog.text[--n] = 0;
  Dialog.readPos = static_cast<int32_t>(p - Dialog.script);
  MakeVoiceName();
  if (Dialog.hasOwner) {
    SysVar.dialog_var = DIALOG_VAR_TEXT;
  } else if (Dialog.tellBlocks && CmdTell(nullptr, nullptr, nullptr, 0, 0, nullptr) == 1) {
    // The tell's end answers with 0; a tell that did not start leaves the runner going on.
    SysVar.dialog_var = DIALOG_VAR_TELLING;
  }
}

// A run over the script in the buffer: no voices yet, at its start.
void BeginRun(ProcessHandle owner, bool hasOwner, bool tellBlocks) {
  for (DialogSoundDef& d : Dialog.sounds) d = DialogSoundDef{};
  Dialog.currentVoice = -1;
  Dialog.owner = owner;
  Dialog.hasOwner = hasOwner ? 1 : 0;
  Dialog.tellBlocks = tellBlocks ? 1 : 0;
  Dialog.readPos = 0;
  Dialog.voice[0] = 0;
  Dialog.text[0] = 0;
  Dialog.running = 1;
  if (++Dialog.run == 0) Dialog.run = 1;
}

// The named constants of the previous dialog go; the rest of the vocabulary stays.
void FreeNamedConstants() {
  Keyword** link = &KeywordList;
  while (Keyword* k = *link) {
    if (k->handler) {
      link = &k->next;
      continue;
    }
    *link = k->next;
    delete k;
  }
}

}  // namespace

void ResetDialogState() {
  Dialog.running = 0;
  Dialog.hasOwner = 0;
  Dialog.tellBlocks = 0;
  Dialog.owner = ProcessHandle{};
  Dialog.run = 0;
  Dialog.script[0] = Dialog.definition[0] = Dialog.text[0] = Dialog.voice[0] = 0;
  Dialog.readPos = 0;
  Dialog.currentVoice = -1;
  for (DialogSoundDef& d : Dialog.sounds) d = DialogSoundDef{};
}

int SetDialogScript(const char* name, const uint8_t* bytes, size_t size) {
  return SetBuffer(Dialog.script, "text", name, bytes, size);
}

int SetDialogDefinition(const char* name, const uint8_t* bytes, size_t size) {
  return SetBuffer(Dialog.definition, "definition", name, bytes, size);
}

int StartDialog(ProcessHandle owner) {
  if (Dialog.running) return 0;
  FreeNamedConstants();
  char error[kDefinitionErrorSize] = {};
  const int line = ParseConstantDefinitions(Dialog.definition, error, sizeof error);
  if (line != 0) {
    ReportError("Error on line no.%d of dialog def (%s).", line, error);
    return 0;
  }
  SysVar.dialog_var = DIALOG_VAR_STARTED;
  BeginRun(owner, true, false);
  return 1;
}

int StartDialogWithoutOwner(const char* scriptName, int tell) {
  if (Dialog.running) return 0;
  uint32_t size = 0;
  char* text = ReadTextItem(scriptName, &size);
  if (!text) {
    ReportError("Cannot find text name %s.\n", scriptName ? scriptName : "");
    return 0;
  }
  const int ok = SetDialogScript(scriptName, reinterpret_cast<const uint8_t*>(text), size);
  std::free(text);
  if (!ok) return 0;
  Dialog.definition[0] = 0;
  SysVar.dialog_var = DIALOG_VAR_GO_ON;
  BeginRun(ProcessHandle{}, false, tell != 0);
  return 1;
}

void EndDialog() {
  // Only the process that still waits for this dialog is woken.
  WakeProcessHandle(Dialog.owner);
  SysVar.dialog_var = DIALOG_VAR_ENDED;
  Dialog.owner = ProcessHandle{};
  Dialog.voice[0] = 0;
  Dialog.running = 0;
}

void StepDialog() {
  if (!Dialog.running) return;
  if (Dialog.hasOwner && !ResolveProcessHandle(Dialog.owner)) {
    // Its owner was freed (a screen change, a kill): nobody waits for the rest.
    EndDialog();
    return;
  }
  if (SysVar.dialog_var != DIALOG_VAR_GO_ON) return;
  while (Dialog.script[Dialog.readPos] == '\n' || Dialog.script[Dialog.readPos] == '\r') ++Dialog.readPos;
  if (!Dialog.script[Dialog.readPos]) {
    EndDialog();
    return;
  }
  if (Dialog.script[Dialog.readPos] == '@')
    RunDirective();
  else
    RunTextBlock();
}

int ParseDialogSound(const char* line) {
  const char* p = line;
  if (std::strncmp(p, "sound(", 6) != 0) return 0;
  p += 6;
  SkipBlanks(&p);
  char name[DIALOG_NAME_SIZE], file[DIALOG_NAME_SIZE];
  if (!ReadWord(&p, name, " \t,")) return 0;
  SkipBlanks(&p);
  if (*p++ != ',') return 0;
  SkipBlanks(&p);
  if (!ReadWord(&p, file, " \t,)")) return 0;
  SkipBlanks(&p);
  int32_t step = 0;
  if (*p == ',') {
    ++p;
    const char* close = std::strchr(p, ')');
    if (!close) return 0;
    char stepText[DIALOG_NAME_SIZE] = {};
    const size_t n = static_cast<size_t>(close - p);
    if (n >= sizeof stepText) return 0;
    std::memcpy(stepText, p, n);
    if (!ScanIntValue(stepText, &step)) return 0;
  } else if (*p != ')') {
    return 0;
  }
  // The trailing digits give the first number and how many digits it is written with.
  const size_t fileLength = std::strlen(file);
  size_t digits = 0;
  while (digits < fileLength && file[fileLength - 1 - digits] >= '0' && file[fileLength - 1 - digits] <= '9') ++digits;
  int64_t number = 0;
  for (size_t i = fileLength - digits; i < fileLength; ++i) {
    number = number * 10 + (file[i] - '0');
    if (number > INT32_MAX) number = INT32_MAX;  // numbers stay within 32 bits
  }
  int slot = -1;
  for (int i = 0; i < DIALOG_SOUND_DEFS; ++i) {
    if (Dialog.sounds[i].used && strcasecmp(Dialog.sounds[i].name, name) == 0) {
      slot = i;
      break;
    }
    if (!Dialog.sounds[i].used) slot = i;
  }
  if (slot < 0) return 0;
  DialogSoundDef& d = Dialog.sounds[slot];
  d = DialogSoundDef{};
  std::snprintf(d.name, sizeof d.name, "%s", name);
  std::memcpy(d.base, file, fileLength - digits);
  d.digits = static_cast<int32_t>(digits);
  d.number = static_cast<int32_t>(number);
  d.step = step;
  d.used = 1;
  return 1;
}

int IsDialogRunning() { return Dialog.running; }

DialogHandle GetDialogHandle() { return DialogHandle{Dialog.running ? Dialog.run : 0}; }

int IsDialogHandleLive(DialogHandle h) { return Dialog.running && h.run != 0 && h.run == Dialog.run; }

const char* GetDialogText() { return Dialog.text; }

const char* GetDialogVoice() { return Dialog.voice; }
