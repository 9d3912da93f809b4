// Input events, the handler tree, tools, keyboard and mouse state, the one-line text input.
#pragma once
#include <cstdint>

enum EventCode : uint32_t {
  EV_TESTMOVE = 2,
  EV_INFO = 3,
  EV_USE = 4,
  EV_LOAD_SCREEN = 5,
  EV_SAVE_SCREEN = 6,
  EV_INVENTORY = 7,
  EV_OPTIONS = 8,
  EV_INVENTORY_CLICK = 9,
  // Carries the latched pointer position in x and y and the scan code in key.
  EV_KEY_AT_MOUSE = 10,
  EV_DOUBLE_INFO = 11,
  EV_DOUBLE_USE = 12,
  EV_DOUBLE_MOVE = 13,
  EV_CHARTOOL_START = 15,
  EV_CHARTOOL_END = 16,
  EV_MOVE = 17,
  EV_CHARTOOL_SAVE = 18,
  EV_TEXT_DONE = 19,
  EV_TEXT_START = 20,
  EV_SLOT57_KEY = 49,
  EV_GRAB = 75,
  EV_RAW_KEY = 76,
  EV_CHARTOOL_BACK = 79,
  EV_CHARTOOL_GOTO = 80,
  EV_SLOT80_KEY = 86,
};

struct InputEvent {
  uint32_t type;
  int32_t x;
  int32_t y;
  uint32_t key;
};

// One node of a handler tree. A node without a test is never chosen as a child; one without an
// action passes the input on to its own children. Nodes are only linked here, not owned.
struct HandlerNode {
  int32_t (*test)();
  int32_t (*action)();
  HandlerNode* firstChild;
  HandlerNode* next;
};

// Indexes both InputState::roots and Tool::lists; INPUT_ROOT_COUNT must stay last because it sizes
// them.
enum InputRootIndex {
  ROOT_LEFT = 0,
  ROOT_RIGHT,
  ROOT_MIDDLE,
  ROOT_LEFT_DOUBLE,
  ROOT_RIGHT_DOUBLE,
  ROOT_MIDDLE_DOUBLE,
  ROOT_KEYBOARD,
  INPUT_ROOT_COUNT
};

// Holds a tool's handler lists and hooks while it is not installed. InstallTool copies every
// field, so each must be set or null before the first install.
struct Tool {
  HandlerNode* lists[INPUT_ROOT_COUNT];
  void (*frameHook)();
  void (*eventHook)(InputEvent*);
};

constexpr int EVENT_RING_SIZE = 4;
// Room for 998 characters, the cursor mark and the terminating zero.
constexpr int TEXT_INPUT_SIZE = 1000;
constexpr char TEXT_CURSOR_MARK = 17;

struct InputState {
  InputEvent ring[EVENT_RING_SIZE];
  int readIndex;
  int writeIndex;
  HandlerNode roots[INPUT_ROOT_COUNT];
  void (*frameHook)();
  void (*eventHook)(InputEvent*);
  uint32_t LastScanCode;
  // Character in the low byte, scan code in the high byte; 0 means no key.
  uint16_t LastKey;
  int32_t PendingScanCode = -1;  // -1: none (a zero would hand out a key code 0 first)
  int32_t KeyboardHandlerInstalled;
  int32_t RawMouseX, RawMouseY;
  // A change of the raw position does not show here until LatchMousePosition copies it.
  int32_t MouseX, MouseY;
  char TextInputBuffer[TEXT_INPUT_SIZE];
  // Index of the mark while typing, 0 to 998; the text length once the input is done.
  int32_t TextInputCursor;
  // While this is 1, the first character typed replaces the text instead of extending it.
  int32_t TextInputPreset;
  void (*savedEventHook)(InputEvent*);
  void (*TextInputDoneCallback)();
};
extern InputState Input;
void ResetInputState();

// Event ring.
void PostEvent(uint32_t type, int32_t x, int32_t y, uint32_t key);
int PopEvent(InputEvent* out);
void ClearEventQueue();
void LockEventQueue();
void UnlockEventQueue();
void LockMixerChannels();
void UnlockMixerChannels();

// Handler tree.
HandlerNode* GetInputRoot(int which);
void AddInputHandler(HandlerNode* node, HandlerNode* parent);
int32_t DispatchInput(HandlerNode* node);
int32_t DispatchToChildren(HandlerNode* node);

// Tools.
void SaveHandlerLists(Tool* tool);
void LoadHandlerLists(Tool* tool);
void RemoveTool(Tool* tool);
void InstallTool(Tool* tool);
void SetToolHooks(void (*frameHook)(), void (*eventHook)(InputEvent*));
int IsNoToolActive();
void RunToolFrameHook();
void PassEventToTool(InputEvent* event);

// Keyboard and mouse.
uint16_t GetLastKey(int take);
int GetKeyChar();
int IsKeyAvailable();
void InstallKeyboardHandler();
void RemoveKeyboardHandler();
void LatchMousePosition();
void SetMousePosition(int x, int y, int offsetX, int offsetY);
void ShowMouseCursor();
void HideMouseCursor();
void InstallInputHandlers();
void RemoveInputHandlers();
void InstallHotKeys();

// Text input.
int StartTextInput();
void TextInputEventHook(InputEvent* event);
char* GetTextInputBuffer();
void ClearPresetText();
void DeleteLastTextChar();

// Moves the frame's latched pointer position (scene coordinates) by dx, dy.
void MoveLatchedMousePosition(int dx, int dy);
