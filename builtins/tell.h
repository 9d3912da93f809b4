// Telling texts and choices: one text told (with speech and a talking speaker) or one choice
// list shown at a time, while the teller waits.
#pragma once
#include <cstdint>

#include "scenes/draw.h"
#include "scenes/screen.h"
#include "script/dialog.h"
#include "script/process.h"

constexpr int TELL_LINES = TEXT_LINES_MAX;  // 40 lines in the tables of parts and marks
constexpr uint8_t TELL_NO_PART = 255;
constexpr uint8_t TELL_MARK_NORMAL = 1;
constexpr uint8_t TELL_MARK_HIGHLIGHT = 157;
constexpr int TELL_BUILTIN_CHAR_WIDTH = 8;
constexpr int TELL_BUILTIN_LINE_HEIGHT = 16;
constexpr int TELL_TEXT_DEPTH = -8;
constexpr int TELL_SHADOW_DEPTH = -7;
constexpr int TELL_FONT_DEPTH = -9;
constexpr int TELL_SHADOW_BORDER = 4;
constexpr int TELL_DEFAULT_X = 150;
constexpr int TELL_DEFAULT_Y = 100;
constexpr int TELL_MIN_LENGTH = 20;

// Bits of `tell_mode`.
enum TellModeBits : int32_t {
  TELL_MODE_TEXT = 1,
  TELL_MODE_SPEECH = 2,
};

enum TellerKind : int32_t {
  TELLER_NONE = 0,
  TELLER_PROCESS = 1,
  TELLER_DIALOG = 2,
};
struct Teller {
  int32_t kind = TELLER_NONE;
  ProcessHandle process;
  DialogHandle dialog;
};

struct Sample;

struct TellState {
  int32_t active = 0;
  int32_t selecting = 0;
  Teller teller;
  uint8_t lineParts[TELL_LINES] = {};
  TextLines lines = {};  // the bitmap and the line marks the "Tell text" item draws
  uint8_t* bitmap = nullptr;  // owned: the 1-bit text of the built-in font
  SceneItemRef textItem;
  SceneItemRef shadowItem;
  Picture fontPicture;  // the font text's picture (its pixels belong to its scene item)
  int32_t fontText = 0;  // the text was rendered in a font
  int32_t currentPart = 0;
  int32_t framesLeft = 0;
  Sample* speech = nullptr;
  int32_t speechChannel = -1;
  int32_t speechLoaded = 0;
  int32_t mainTalks = 0;
  int32_t lineHeight = 0;
  int32_t disabledInventory = 0;  // the tell lowered the inventory counter: raise it at the end
  int32_t npcMark = 0;
  int32_t npcTalkVar = -1;
  int32_t charTalkVar = -1;
  int32_t charDirectionVar = -1;
};
extern TellState Tell;

// Duration factors by `text_speed` / 10.
extern const int32_t TellDurationFactors[11];

// Everything as at program start, all it holds freed.
void ResetTellState();
// Forgets the text being told (a new screen starts with none); what it held is freed and an
// inventory it closed is opened again.
void ClearTellState();
int IsTextBeingTold();
// A click or key: ends the text being told (1), 0 when none is told. A choice list first
// pushes the chosen part onto the teller's stack.
int EndShownText();
// Once a frame, from the pointer's hit test: 1 while a text stays shown.
int UpdateShownText(int x, int y, Screen* screen);
// The process runner closed the inventory for the tell.
void NoteTellDisabledInventory();

// The frames a text of that length is told at the given `text_speed`.
int32_t TellDuration(int64_t length, int32_t textSpeed);
// Splits the text in place into kept lines ending with LF (its buffer holds one byte more
// than the text, for the LF of a last line); the line parts receive each line's part.
// Returns the number of lines, sizes in pixels.
int SplitOptionLines(char* text, int* width, int* height, int charWidth, int lineHeight, uint8_t* lineParts,
                     int32_t mask);
void CollapseLineBreaks(char* text);
void DrawTellLines(uint8_t* bitmap, const char* text, int width, int height);

int32_t CmdTell(Process* process, const char* region, const char* text, int32_t mask, int32_t select, const char* sound);
void CmdMarkNpcTell();
void CmdSetNpcTalkVar(int32_t var);
void CmdSetCharTalkVars(int32_t talkVar, int32_t directionVar);
