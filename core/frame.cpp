// One frame of the engine: the order in which the subsystems act.
#include <cstdio>
#include <cstring>

#include "builtins/sysvars.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/options.h"
#include "graphics/colour_adjust.h"
#include "graphics/crop.h"
#include "graphics/fonts.h"
#include "graphics/grab.h"
#include "graphics/loading.h"
#include "graphics/pixels.h"
#include "graphics/resources.h"
#include "media/screen_sounds.h"
#include "platform/os_services.h"
#include "scenes/input_gate.h"
#include "scenes/dirty_rects.h"
#include "scenes/draw.h"
#include "scenes/bindings.h"
#include "scenes/hit_test.h"
#include "scenes/mouse_areas.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/user_actions.h"
#include "scenes/screen.h"
#include "script/lifetime.h"
#include "script/curtain.h"
#include "script/dialog.h"

FrameLoopState FrameLoop;

void ResetFrameLoop() { FrameLoop = FrameLoopState{}; }

int RandomBelow(int n) {
  if (n < 1) return 0;
  FrameLoop.RandomState = FrameLoop.RandomState * 214013u + 2531011u;
  int r = static_cast<int>((FrameLoop.RandomState >> 16) & 0x7FFF);
  return r % n;
}

void ResetRandom() { FrameLoop.RandomState = 1; }

void SetPendingScreenName(const char* name) {
  if (!name) {
    ClearPendingScreenName();
    return;
  }
  std::snprintf(FrameLoop.PendingScreenName, sizeof FrameLoop.PendingScreenName, "%s", name);
  FrameLoop.HasPendingScreen = true;
}

void ClearPendingScreenName() {
  FrameLoop.HasPendingScreen = false;
  FrameLoop.PendingScreenName[0] = 0;
}

bool HasPendingScreen() { return FrameLoop.HasPendingScreen; }

const char* GetPendingScreenName() {
  return FrameLoop.HasPendingScreen ? FrameLoop.PendingScreenName : nullptr;
}

namespace {

// Waits until `periods` frame periods have passed since the end of the previous wait: a sleep
// to the absolute deadline, which the host ends by spinning only for the last fraction of a
// millisecond. The clock is set to the time the wait ended, so one slow frame never ends the
// pacing for good and lost time is not made up.
void WaitFramePeriods(int periods) {
  const int64_t wait = (GetPerfFrequency() / 25) * periods;
  for (;;) {
    const int64_t now = GetPerfCounter();
    if (now < FrameLoop.FrameClock) FrameLoop.FrameClock = now;  // the counter ran back
    const int64_t target = FrameLoop.FrameClock + wait;
    if (now >= target) {
      FrameLoop.FrameClock = now;
      return;
    }
    SleepUntilCounter(target);
  }
}

void ActOnEvent(const InputEvent& ev, ScreenObject* hovered) {
  Character* character = GetPlayerCharacter();
  switch (ev.type) {
    case EV_INFO:
      if (!DoInfoAction(hovered, ev.x, ev.y)) {
        if (GetMoveActionSetting() == EV_INFO) DoMoveAction(hovered, character, ev.x, ev.y);
        else DoThrowAction(ev.x, ev.y);
      }
      break;
    case EV_USE:
      if (!DoUseAction(hovered, ev.x, ev.y)) {
        if (GetMoveActionSetting() == EV_USE) DoMoveAction(hovered, character, ev.x, ev.y);
        else DoThrowAction(ev.x, ev.y);
      }
      break;
    case EV_LOAD_SCREEN:
    case EV_SAVE_SCREEN: {
      const char* name = ev.type == EV_LOAD_SCREEN ? SysVar.load_scr : SysVar.save_scr;
      if (name[0] && CanUserActNow()) RequestSubScreen(name);
      break;
    }
    case EV_INVENTORY: ToggleInventory(); break;
    case EV_INVENTORY_CLICK: ClickInventory(ev.x, ev.y); break;
    case EV_KEY_AT_MOUSE:
      if (IsNoToolActive()) DoKeyAction(ev.x, ev.y, static_cast<int>(ev.key));
      break;
    case EV_DOUBLE_INFO: DoDoubleInfoAction(hovered, ev.x, ev.y); break;
    case EV_DOUBLE_USE: DoDoubleUseAction(hovered, ev.x, ev.y); break;
    case EV_DOUBLE_MOVE: DoDoubleMoveAction(hovered, ev.x, ev.y); break;
    case EV_MOVE: DoMoveAction(hovered, character, ev.x, ev.y); break;
    case EV_TEXT_DONE:
      if (Input.TextInputDoneCallback) Input.TextInputDoneCallback();
      break;
    case EV_TEXT_START: StartTextInput(); break;
    case EV_GRAB: GrabShownScreen(); break;
    default: {
      InputEvent copy = ev;
      PassEventToTool(&copy);
      break;
    }
  }
}

// A screen's code may name the next screen: it starts in the same frame.
void StartPendingScreens() {
  while (FrameLoop.HasPendingScreen) {
    int writePatch = FrameLoop.WritePatchOnLeave;
    FrameLoop.WritePatchOnLeave = 1;
    char name[SCREEN_NAME_SIZE];
    std::memcpy(name, FrameLoop.PendingScreenName, sizeof name);
    name[SCREEN_NAME_SIZE - 1] = 0;
    ClearPendingScreenName();
    FreeScreenProcesses(CurrentScreen());
    LoadScreen(name, writePatch);
  }
}

// The mouse position, in scene coordinates for the rest of the frame.
void LatchSceneMouse(Screen* screen) {
  LatchMousePosition();
  if (screen) {
    Input.MouseX += screen->scrollX;
    Input.MouseY += screen->scrollY;
  }
}

// The mouse areas, the inventory's hover, the object under the pointer and the cursor it chooses.
ScreenObject* UpdateHover(Screen* screen, int x, int y) {
  UpdateMouseAreas(x, y, screen);
  UpdateInventoryHover(x, y, screen);
  ScreenObject* hovered = FindObjectAt(x, y, screen, 0);
  if (screen) screen->hoveredObject = hovered;
  if (!IsInventoryShown()) UpdateCursorForHover(screen, hovered);
  return hovered;
}

// At most one input event a frame: the others wait for the following frames.
void ActOnOneEvent(ScreenObject* hovered) {
  InputEvent ev;
  if (PopEvent(&ev)) ActOnEvent(ev, hovered);
}

void MovePlayerCharacter() {
  Character* character = GetPlayerCharacter();
  CharacterTick(character);
  CheckTrap(character, CurrentScreen());
  UpdateCursorPosition(0);
  AutoScrollView(character);
}

void LogMusicVolume() {
  int musicVolume = SysVar.music_volume;
  if (musicVolume != FrameLoop.LoggedMusicVolume && !IsCurtainRunning()) {
    Log(LOG_ALWAYS, "music_volume=%d\n", musicVolume);
    FrameLoop.LoggedMusicVolume = musicVolume;
  }
}

}  // namespace

int FrameTick() {
  // With slowcomp a drawing frame keeps the previous frame's rectangles to draw them too.
  if (!(Options.slowcomp && FrameLoop.SlowcompPhase == 0)) ClearDirtyRects(CurrentScreen());
  // A screen built before the first frame lost its whole-screen rectangle just now.
  if (FrameLoop.DrawWholeNextFrame) {
    DirtyRects.forceAll = 1;
    FrameLoop.DrawWholeNextFrame = 0;
  }
  if (CheckEndFlag() == 0) return FRAME_QUIT;
  if (Options.normalize_speed) {
    if (!Options.slowcomp) WaitFramePeriods(1);
    else if (FrameLoop.SlowcompPhase != 0) WaitFramePeriods(2);
  }
  StartPendingScreens();
  UpdateAnimations(CurrentScreen());
  UpdateScreenSounds(CurrentScreen());
  InterpreterTick();
  Screen* screen = CurrentScreen();
  LatchSceneMouse(screen);
  ScreenObject* hovered = UpdateHover(screen, Input.MouseX, Input.MouseY);
  ActOnOneEvent(hovered);
  MovePlayerCharacter();
  RunToolFrameHook();
  if (FrameLoop.HasPendingScreen) return FRAME_SCREEN_PENDING;  // a pending screen change draws nothing
  if (FrameLoop.SlowcompPhase == 0 && !IsFilmPlaying()) RenderFrame(CurrentScreen());
  if (Options.slowcomp) FrameLoop.SlowcompPhase = ~FrameLoop.SlowcompPhase;
  LogMusicVolume();
  return FRAME_DONE;
}
