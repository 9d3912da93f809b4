/*
 * Queues input events in a small ring, sends input through trees of handler nodes and edits one
 * line of text. Dispatch from a root takes the first child whose test succeeds, level by level,
 * until a node with an action runs. Tools swap the root lists and the two hooks in and out. Text
 * input switches the keyboard handler off, so that keys arrive as EV_RAW_KEY events for its own
 * event hook, and switches it on again at Enter or Escape. The state is shared through the global
 * Input.
 */
#include "core/input.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/diagnostics.h"
#include "core/keys.h"
#include "platform/os_services.h"
#include "scenes/input_gate.h"

InputState Input;

namespace {

std::atomic_flag g_eventQueueBusy = ATOMIC_FLAG_INIT;
// The sound thread holds it for a whole refill, OGG decoding included: a mutex, not a spin.
std::mutex g_mixerChannels;

// Not recursive: a thread that holds the flag and asks for it again spins forever, so nothing that
// calls PostEvent may run under it.
void TakeFlag(std::atomic_flag& flag) {
  while (flag.test_and_set(std::memory_order_acquire)) {
  }
}

// A slot of 0 is unbound: it matches no key, not even one that arrives without a scan code.
int32_t IsBoundKey(int slot) {
  return KeyBindings[slot] != 0 && Input.LastScanCode == static_cast<uint32_t>(KeyBindings[slot]);
}

int32_t QuitKeyTest() { return IsBoundKey(KB_QUIT); }
int32_t QuitKeyAction() {
  if (IsUserEnabled() > 0) RaiseQuitRequest();
  return 0;
}
int32_t GrabKeyTest() { return IsBoundKey(KB_GRAB); }
int32_t GrabKeyAction() {
  PostEvent(EV_GRAB, 0, 0, 0);
  return 0;
}

HandlerNode g_quitKeyNode = {QuitKeyTest, QuitKeyAction, nullptr, nullptr};
HandlerNode g_grabKeyNode = {GrabKeyTest, GrabKeyAction, nullptr, nullptr};

// Adds no terminator, so the byte after the cursor must already be zero or be cleared next.
void WriteTextMark() { Input.TextInputBuffer[Input.TextInputCursor] = TEXT_CURSOR_MARK; }

void RemoveTextMark() {
  // The mark sits at the cursor; the text after it is already cleared.
  Input.TextInputBuffer[Input.TextInputCursor] = 0;
}

}  // namespace

void ResetInputState() {
  Input = InputState{};
  Input.PendingScanCode = -1;
  // The nodes live outside Input, so their old links would survive the assignment above and lead
  // into a stale list.
  g_quitKeyNode.firstChild = g_quitKeyNode.next = nullptr;
  g_grabKeyNode.firstChild = g_grabKeyNode.next = nullptr;
  g_eventQueueBusy.clear();
}

void LockEventQueue() { TakeFlag(g_eventQueueBusy); }
void UnlockEventQueue() { g_eventQueueBusy.clear(std::memory_order_release); }
void LockMixerChannels() { g_mixerChannels.lock(); }
void UnlockMixerChannels() { g_mixerChannels.unlock(); }

void PostEvent(uint32_t type, int32_t x, int32_t y, uint32_t key) {
  LockEventQueue();
  int next = (Input.writeIndex + 1) % EVENT_RING_SIZE;
  // One slot stays empty so that a full ring differs from an empty one. With readIndex 0 and
  // writeIndex 3, next is 0 and the new event is dropped; the three queued ones stay.
  if (next != Input.readIndex) {
    Input.ring[Input.writeIndex] = InputEvent{type, x, y, key};
    Input.writeIndex = next;
  }
  UnlockEventQueue();
}

int PopEvent(InputEvent* out) {
  if (Input.readIndex == Input.writeIndex) return 0;
  *out = Input.ring[Input.readIndex];
  LockEventQueue();
  Input.readIndex = (Input.readIndex + 1) % EVENT_RING_SIZE;
  UnlockEventQueue();
  return 1;
}

void ClearEventQueue() {
  LockEventQueue();
  Input.readIndex = Input.writeIndex = 0;
  UnlockEventQueue();
}

HandlerNode* GetInputRoot(int which) {
  if (which < 0 || which >= INPUT_ROOT_COUNT) return nullptr;
  return &Input.roots[which];
}

void AddInputHandler(HandlerNode* node, HandlerNode* parent) {
  // The newest node goes in front and is tested first. A node has a single next link, so it must
  // not be in a list already: adding the first child again would link it to itself.
  node->next = parent->firstChild;
  parent->firstChild = node;
}

int32_t DispatchInput(HandlerNode* node) {
  if (node->action) return node->action();
  return DispatchToChildren(node);
}

int32_t DispatchToChildren(HandlerNode* node) {
  if (node == &Input.roots[ROOT_KEYBOARD]) {
    // Without the keyboard handler the tree is skipped and the scan code goes out as a raw key;
    // text input depends on this.
    if (!Input.KeyboardHandlerInstalled) {
      PostEvent(EV_RAW_KEY, 0, 0, Input.LastScanCode);
      return 1;
    }
    if (IsNoToolActive()) PostEvent(EV_KEY_AT_MOUSE, Input.MouseX, Input.MouseY, Input.LastScanCode);
  }
  for (HandlerNode* child = node->firstChild; child; child = child->next) {
    // There is no way back from a chosen child: if nothing below it matches, its later siblings
    // are still not tried.
    if (child->test && child->test() != 0) return DispatchInput(child);
  }
  return 1;
}

void SaveHandlerLists(Tool* tool) {
  for (int i = 0; i < INPUT_ROOT_COUNT; ++i) {
    tool->lists[i] = Input.roots[i].firstChild;
    Input.roots[i].firstChild = nullptr;
  }
}

void LoadHandlerLists(Tool* tool) {
  for (int i = 0; i < INPUT_ROOT_COUNT; ++i) Input.roots[i].firstChild = tool->lists[i];
}

void RemoveTool(Tool* tool) {
  if (!tool) Fatal("Cannot remove NULL tool");
  SaveHandlerLists(tool);
  tool->frameHook = Input.frameHook;
  tool->eventHook = Input.eventHook;
  Input.frameHook = nullptr;
  Input.eventHook = nullptr;
}

// Overwrites the root lists and hooks, so RemoveTool must first save those of the tool in use or
// they are lost.
void InstallTool(Tool* tool) {
  if (!tool) Fatal("Cannot install NULL tool");
  LoadHandlerLists(tool);
  Input.frameHook = tool->frameHook;
  Input.eventHook = tool->eventHook;
}

void SetToolHooks(void (*frameHook)(), void (*eventHook)(InputEvent*)) {
  Input.frameHook = frameHook;
  Input.eventHook = eventHook;
}

int IsNoToolActive() { return Input.frameHook == nullptr && Input.eventHook == nullptr; }

void RunToolFrameHook() {
  if (Input.frameHook) Input.frameHook();
}

void PassEventToTool(InputEvent* event) {
  if (Input.eventHook) Input.eventHook(event);
}

uint16_t GetLastKey(int take) {
  uint16_t key = Input.LastKey;
  if (take) Input.LastKey = 0;
  return key;
}

// The low byte of a key is its character, the high byte its scan code. 0x1E61 gives 97 at once;
// 0x4800 gives 0 and then, on the next call, 72. Check IsKeyAvailable first: with no key this also
// gives 0 and leaves a pending 0.
int GetKeyChar() {
  if (Input.PendingScanCode == -1) {
    uint16_t key = GetLastKey(1);
    int ch = key & 0xFF;
    if (ch == 0) Input.PendingScanCode = key >> 8;
    return ch;
  }
  int scan = Input.PendingScanCode;
  Input.PendingScanCode = -1;
  return scan;
}

int IsKeyAvailable() { return Input.PendingScanCode != -1 || Input.LastKey != 0; }

void InstallKeyboardHandler() {
  Input.KeyboardHandlerInstalled = 1;
  Log(LOG_INFO, "keyboard handler installed\n");
}

void RemoveKeyboardHandler() {
  Input.KeyboardHandlerInstalled = 0;
  Input.LastKey = 0;
}

void LatchMousePosition() {
  Input.MouseX = Input.RawMouseX;
  Input.MouseY = Input.RawMouseY;
}

void SetMousePosition(int x, int y, int offsetX, int offsetY) {
  SetCursorClientPos(x, y);
  Log(LOG_DEBUG, "set mouse x=%d, y=%d\n", x, y);
  Input.MouseX = x;
  Input.MouseY = y;
  // The raw position leaves the offset out: x 400 with offset 320 stores 80, and after a latch a
  // move by 320 brings back 400.
  Input.RawMouseX = x - offsetX;
  Input.RawMouseY = y - offsetY;
}

void ShowMouseCursor() { ShowCursorOn(); }
void HideMouseCursor() { ShowCursorOff(); }

void InstallInputHandlers() {
  ShowMouseCursor();
  InstallKeyboardHandler();
}

void RemoveInputHandlers() {
  HideMouseCursor();
  RemoveKeyboardHandler();
  Log(LOG_INFO, "mouse handler removed\n");
  Log(LOG_INFO, "keyboard handler removed\n");
}

void InstallHotKeys() {
  AddInputHandler(&g_quitKeyNode, &Input.roots[ROOT_KEYBOARD]);
  AddInputHandler(&g_grabKeyNode, &Input.roots[ROOT_KEYBOARD]);
  InstallInputHandlers();
}

int StartTextInput() {
  RemoveKeyboardHandler();
  // The terminating zero always stays inside the buffer: the mark is at most at index 998.
  int len = static_cast<int>(strnlen(Input.TextInputBuffer, TEXT_INPUT_SIZE - 1));
  if (len > TEXT_INPUT_SIZE - 2) len = TEXT_INPUT_SIZE - 2;
  // A mark byte left in the preset text would be taken for the cursor.
  for (int i = 0; i < len; ++i)
    if (Input.TextInputBuffer[i] == TEXT_CURSOR_MARK) Input.TextInputBuffer[i] = ' ';
  Input.TextInputCursor = len;
  WriteTextMark();
  std::memset(Input.TextInputBuffer + len + 1, 0, TEXT_INPUT_SIZE - len - 1);
  // A second start before the text is done would save TextInputEventHook itself here, and the
  // earlier hook would be lost.
  Input.savedEventHook = Input.eventHook;
  Input.eventHook = TextInputEventHook;
  Input.TextInputPreset = 1;
  return 1;
}

char* GetTextInputBuffer() { return Input.TextInputBuffer; }

void ClearPresetText() {
  if (!Input.TextInputPreset) return;
  std::memset(Input.TextInputBuffer, 0, static_cast<size_t>(Input.TextInputCursor) + 1);
  Input.TextInputCursor = 0;
}

// With abc and the cursor at 3, the mark moves to index 2 over the c and index 3 becomes zero. At
// cursor 0 nothing is deleted.
void DeleteLastTextChar() {
  RemoveTextMark();
  if (Input.TextInputCursor > 0) Input.TextInputCursor--;
  WriteTextMark();
  Input.TextInputBuffer[Input.TextInputCursor + 1] = 0;
}

void TextInputEventHook(InputEvent* event) {
  if (!IsKeyAvailable() || event->type != EV_RAW_KEY) return;
  int ch = GetKeyChar();
  if (ch == 0) {
    GetKeyChar();  // the scan code of a key without a character is dropped
    WriteTextMark();
  } else if (ch == 8) {
    // Backspace as the first key deletes the whole preset text, not just its last character.
    ClearPresetText();
    RemoveTextMark();
    if (Input.TextInputCursor > 0) Input.TextInputCursor--;
    WriteTextMark();
    Input.TextInputBuffer[Input.TextInputCursor + 1] = 0;
  } else if (ch == 13 || ch == 27) {
    if (ch == 27) std::memset(Input.TextInputBuffer, 0, TEXT_INPUT_SIZE);
    else RemoveTextMark();
    Input.TextInputCursor = static_cast<int32_t>(strnlen(Input.TextInputBuffer, TEXT_INPUT_SIZE - 1));
    InstallKeyboardHandler();
    Input.eventHook = Input.savedEventHook;
    PostEvent(EV_TEXT_DONE, 0, 0, 0);
    return;
  } else {
    ClearPresetText();
    // The mark is the cursor; typed as a character it would split the text.
    if (ch != TEXT_CURSOR_MARK && Input.TextInputCursor < TEXT_INPUT_SIZE - 2) {
      // The last character can go to index 997, the mark to 998 and the zero to 999; further
      // characters are ignored.
      Input.TextInputBuffer[Input.TextInputCursor] = static_cast<char>(ch);
      Input.TextInputCursor++;
    }
    WriteTextMark();
  }
  // A key without a character ends the preset state too, so after an arrow key the text is
  // extended, not replaced.
  Input.TextInputPreset = 0;
}

void MoveLatchedMousePosition(int dx, int dy) {
  Input.MouseX += dx;
  Input.MouseY += dy;
}
