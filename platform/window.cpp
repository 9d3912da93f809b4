#include "platform/window.h"

#include "core/codepage.h"
#include "core/input.h"
#include "media/film.h"
#include "platform/entry.h"
#include "platform/os_services.h"
#include "platform/display.h"
#include "script/interpreter.h"

WindowProcState WindowProc;

void ResetWindowProcState() { WindowProc = WindowProcState{}; }

namespace {

constexpr uint32_t SCAN_F12 = 88;

struct DeadKeyLetter {
  uint8_t letter, composed;  // Windows-1250
};

// Czech writes O with a circumflex and U with a ring where the caron would go.
const DeadKeyLetter CARON_LETTERS[] = {
    {'C', 200}, {'D', 207}, {'E', 204}, {'N', 210}, {'O', 212}, {'R', 216}, {'S', 138},
    {'T', 141}, {'U', 217}, {'Z', 142}, {'c', 232}, {'d', 239}, {'e', 236}, {'n', 242},
    {'o', 244}, {'r', 248}, {'s', 154}, {'t', 157}, {'u', 249}, {'z', 158}};
const DeadKeyLetter ACUTE_LETTERS[] = {
    {'A', 193}, {'E', 201}, {'I', 205}, {'L', 197}, {'O', 211}, {'U', 218}, {'Y', 221},
    {'a', 225}, {'e', 233}, {'i', 237}, {'l', 229}, {'o', 243}, {'u', 250}, {'y', 253}};

template <int N>
int ComposeWith(const DeadKeyLetter (&table)[N], int c) {
  for (const DeadKeyLetter& d : table)
    if (d.letter == c) return d.composed;
  return c;
}

void HandlePointer(const HostMessage& m) {
  int x = static_cast<int16_t>(m.x);
  int y = static_cast<int16_t>(m.y);
  if (!Entry.FullScreen) {
    HostRect client;
    HostGetClientRect(&client);
    if (x >= client.left && x <= client.right && y >= client.top && y <= client.bottom) {
      // In a window the game runs while the pointer is over it, whichever window has the focus.
      if (!HostHasCapture()) HostSetCapture();
      Entry.WindowActive = 1;
    } else {
      // Over the frame or the title the capture is let go; outside the window altogether the
      // game stops. Either way the pointer is not the game's.
      if (IsPointInWindow(Entry.MainWindow, x, y)) {
        if (HostHasCapture()) HostReleaseCapture();
      } else {
        Entry.WindowActive = 0;
      }
      return;
    }
  }
  if (Entry.WindowActive != 1) return;
  Input.RawMouseX = x;
  Input.RawMouseY = y;
  switch (m.type) {
    case HM_LBUTTONUP:
      DispatchInput(GetInputRoot(WindowProc.LastButtonMessage == HM_LBUTTONDBLCLK ? ROOT_LEFT_DOUBLE
                                                                                  : ROOT_LEFT));
      break;
    case HM_RBUTTONUP:
      DispatchInput(GetInputRoot(WindowProc.LastButtonMessage == HM_RBUTTONDBLCLK ? ROOT_RIGHT_DOUBLE
                                                                                  : ROOT_RIGHT));
      break;
    case HM_MBUTTONUP:
      DispatchInput(GetInputRoot(
          WindowProc.LastButtonMessage == HM_MBUTTONDBLCLK ? ROOT_MIDDLE_DOUBLE : ROOT_MIDDLE));
      break;
    default:
      break;
  }
}

}  // namespace

int MainWindowProc(const HostMessage& m) {
  switch (m.type) {
    case HM_DESTROY:
      if (m.window == Entry.MainWindow && Entry.MainWindow != 0) {
        HostPostQuit(0);
        Entry.MainWindow = 0;
      }
      break;
    case HM_SIZE:
      if (m.sizeType == HS_MINIMISED || m.sizeType == HS_MAXHIDE) Entry.WindowActive = 0;
      else Entry.WindowActive = 1;
      break;
    case HM_ACTIVATE:
      // Full screen the game runs unless minimised. A window's focus alone changes nothing
      // (the pointer decides); only the main window named as the other one stops the game.
      if (Entry.FullScreen) Entry.WindowActive = m.minimised == 0;
      else if (m.minimised) Entry.WindowActive = 1;
      else if (m.otherWindow != 0 && m.otherWindow == Entry.MainWindow) Entry.WindowActive = 0;
      return 0;
    case HM_PAINT:
      if (!Entry.FullScreen) CopyWorkBitmapToSurface();
      break;
    case HM_SETCURSOR:
      if (Entry.CursorHidden && Entry.WindowActive) HostSetCursorShape(HC_NONE);
      else HostSetCursorShape(Entry.WindowActive ? HC_WAIT : HC_ARROW);
      return 1;
    case HM_KEYDOWN:
      if (IsFilmPlaying()) {
        RequestFilmSkip();
        break;
      }
      // Ctrl+F12 counts only while Ctrl is held down (not its toggle state).
      if (((m.keyData >> 16) & 0xFF) == SCAN_F12 && (m.modifiers & HOST_MOD_CTRL)) {
        ToggleInterpreterStop();
        SetGamma(0);
      }
      KeyTranslate(m.keyData, m.character);
      break;
    case HM_SYSCOMMAND:
      if (m.command == HOST_SC_KEYMENU) return 0;  // Alt alone opens no menu
      break;
    case HM_LBUTTONDOWN:
    case HM_RBUTTONDOWN:
    case HM_MBUTTONDOWN:
    case HM_LBUTTONDBLCLK:
    case HM_RBUTTONDBLCLK:
    case HM_MBUTTONDBLCLK:
      WindowProc.LastButtonMessage = m.type;
      if (IsFilmPlaying()) RequestFilmSkip();
      break;
    case HM_MOUSEMOVE:
    case HM_LBUTTONUP:
    case HM_RBUTTONUP:
    case HM_MBUTTONUP:
      if (!IsFilmPlaying()) HandlePointer(m);
      break;
    default:
      break;
  }
  HostDefaultWindowProc(m);
  return 0;
}

void KeyTranslate(uint32_t keyData, int character) {
  Input.LastScanCode = (keyData >> 16) & 0xFF;
  uint32_t scan = Input.LastScanCode;
  int c = character == 1 || character < 0 ? 0 : character & 0xFF;
  if (scan == 13 && c == 0xA1) {
    WindowProc.PendingCaron = 1;
    return;
  }
  if (scan == 13 && c == 0xB4) {
    WindowProc.PendingAcute = 1;
    return;
  }
  switch (scan) {
    case 29: case 42: case 54: case 58: case 69:  // Ctrl, the Shifts, Caps Lock, Num Lock
      Input.LastKey = 0;
      break;
    case 59: case 60: case 61: case 62: case 63: case 64: case 65: case 66: case 67: case 68:
    case 87: case 88:  // the function keys carry no character
      Input.LastKey = static_cast<uint16_t>(scan << 8);
      break;
    default:
      Input.LastKey = static_cast<uint16_t>(scan << 8 | (ComposeDeadKey(c) & 0xFF));
      break;
  }
  if ((scan & 0x80) == 0) DispatchInput(GetInputRoot(ROOT_KEYBOARD));
}

int ComposeDeadKey(int c) {
  if (WindowProc.PendingCaron) c = ComposeWith(CARON_LETTERS, c);
  else if (WindowProc.PendingAcute) c = ComposeWith(ACUTE_LETTERS, c);
  if (c > 127 && c < 256) c = MapWindows1250ToInternal(static_cast<uint8_t>(c));
  WindowProc.PendingCaron = 0;
  WindowProc.PendingAcute = 0;
  return c;
}

int IsPointInWindow(int window, int x, int y) {
  if (!window) return 0;
  int sx = x, sy = y;
  HostClientToScreen(&sx, &sy);
  HostRect r;
  HostGetWindowRect(window, &r);
  return sx >= r.left && sx <= r.right && sy >= r.top && sy <= r.bottom;
}
