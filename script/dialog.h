// The dialog runner: walks a dialog script one step per tick while `dialog_var` is 0, handing
// each text block (with its voice file) and each directive to the scripts through `dialog_var`.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/process.h"

constexpr int DIALOG_BUFFER_SIZE = 16000;
constexpr int DIALOG_VOICE_NAME_SIZE = 36;
constexpr int DIALOG_SOUND_DEFS = 20;
constexpr int DIALOG_NAME_SIZE = 32;

// The values the runner puts into `dialog_var`; a directive puts its named constant.
enum DialogVar : int32_t {
  DIALOG_VAR_GO_ON = 0,
  DIALOG_VAR_STARTED = -1,
  DIALOG_VAR_ENDED = -2,
  DIALOG_VAR_TEXT = -3,
  DIALOG_VAR_TELLING = 1,  // a dialog without an owner tells its block: until the tell ends
};

struct DialogSoundDef {
  int32_t used;
  char name[DIALOG_NAME_SIZE];
  char base[DIALOG_NAME_SIZE];
  int32_t digits;
  int32_t number;
  int32_t step;
};

// A dialog runner as its waiting owner and the tell state know it: the run's number, so that
// a reference taken in one dialog names nothing in the next.
struct DialogHandle {
  uint32_t run = 0;
};

struct DialogState {
  int32_t running;
  int32_t hasOwner;     // 0: started without an owner (no definition; blocks told at once or not at all)
  int32_t tellBlocks;   // a dialog without an owner tells each block itself
  ProcessHandle owner;  // waits PS_PASSIVE until the dialog ends
  uint32_t run;         // raised at every start
  char script[DIALOG_BUFFER_SIZE];
  char definition[DIALOG_BUFFER_SIZE];
  int32_t readPos;
  char text[DIALOG_BUFFER_SIZE];
  char voice[DIALOG_VOICE_NAME_SIZE];
  int32_t currentVoice;
  DialogSoundDef sounds[DIALOG_SOUND_DEFS];
};
extern DialogState Dialog;

// Everything back to idle, as at program start.
void ResetDialogState();

// Copies an item's bytes into the script or the definition buffer: 1, or 0 (reported, the
// buffer emptied) when it does not end with a zero within its bytes or does not fit.
int SetDialogScript(const char* name, const uint8_t* bytes, size_t size);
int SetDialogDefinition(const char* name, const uint8_t* bytes, size_t size);

// 1 when the runner started on the buffers, 0 when a dialog runs or the definition is bad.
int StartDialog(ProcessHandle owner);
// A dialog without an owner, for tools (the engine starts none): its script is the text item of
// that name, no definition is read and it starts stepping at once (`dialog_var` 0); with
// `tell` each text block is told as it comes (`dialog_var` 1 until the tell ends). 1, or 0 when
// a dialog runs or the script cannot be read ("Cannot find text name %s.\n").
int StartDialogWithoutOwner(const char* scriptName, int tell);
void StepDialog();
void EndDialog();
int ParseDialogSound(const char* line);

int IsDialogRunning();
DialogHandle GetDialogHandle();
// 1 while the dialog the handle names still runs.
int IsDialogHandleLive(DialogHandle handle);
// The current text block and its voice file ("" when none).
const char* GetDialogText();
const char* GetDialogVoice();
