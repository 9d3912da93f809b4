// Changing screens: the three requests and the load that the frame carries out.
#include <cstring>

#include "builtins/game_builtins.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/names.h"
#include "core/options.h"
#include "graphics/pixels.h"
#include "media/screen_sounds.h"
#include "scenes/draw.h"
#include "scenes/input_gate.h"
#include "scenes/patch.h"
#include "scenes/mouse_areas.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/screen.h"
#include "script/lifetime.h"
#include "script/curtain.h"
#include "script/dialog.h"

// Holds the mode of the next load. Requests set it, and LoadScreen reads it once and puts it back
// to SCREEN_LOAD_NORMAL.
ScreenSwitchState ScreenSwitch;

void ResetScreenSwitch() { ScreenSwitch = ScreenSwitchState{}; }


void RequestScreen(const char* name) {
  // A normal change after a sub-screen request of the same tick wins with its own mode.
  ScreenSwitch.PendingLoadMode = SCREEN_LOAD_NORMAL;
  SetPendingScreenName(name);
}

// Only records the name and mode; the running screen stays until LoadScreen is called.
void RequestSubScreen(const char* name) {
  SetPendingScreenName(name);
  ScreenSwitch.PendingLoadMode = SCREEN_LOAD_SUBSCREEN;
}

// Does nothing on a screen loaded normally. The stored name is copied out and then wiped, so a
// second request from the same screen finds it empty, logs an error and leaves the pending mode
// alone.
void RequestPreviousScreen() {
  Screen* screen = CurrentScreen();
  if (!screen || screen->loadMode == SCREEN_LOAD_NORMAL) return;
  char name[SCREEN_NAME_LEN];
  CopyName(name, screen->previous, SCREEN_NAME_LEN);
  std::memset(screen->previous, 0, sizeof screen->previous);
  if (!name[0]) {
    Log(LOG_ERROR, "Cannot load previous screen of %s.\n", screen->name);
    return;
  }
  SetPendingScreenName(name);
  ScreenSwitch.PendingLoadMode = SCREEN_LOAD_PREVIOUS;
}

// Carries the return out at once instead of leaving it to the frame. The pending name is copied
// and cleared first, so the same load is not done twice; the mode stays set for LoadScreen to
// read.
void ReturnToPreviousScreen() {
  RequestPreviousScreen();
  const char* pending = GetPendingScreenName();
  if (!pending) return;
  char name[SCREEN_NAME_LEN];
  CopyName(name, pending, SCREEN_NAME_LEN);
  ClearPendingScreenName();
  LoadScreen(name, 1);
}

// Tears down the old screen, builds the new one and runs its code. Returns -1 when that code
// cannot be loaded, otherwise 1, even if the new screen was left again meanwhile.
int LoadScreen(const char* requested, int writePatch) {
  char name[SCREEN_NAME_LEN];
  CopyName(name, requested, SCREEN_NAME_LEN);  // the request may point into the screen that goes
  // Read before any code runs, because a nested LoadScreen resets the pending mode.
  const int mode = ScreenSwitch.PendingLoadMode;
  char held[OBJECT_NAME_LEN] = {};
  char previous[SCREEN_NAME_LEN] = {};
  bool hadHeld = false;
  if (Screen* old = CurrentScreen()) {
    int32_t sysuser = InputGate.sysuser_enabled;
    InputGate.sysuser_enabled = 0;
    CloseAllMouseAreas();
    CloseInventoryHover();
    InputGate.sysuser_enabled = sysuser;
    // The name is saved because the item goes back into the inventory here. Only a normal load
    // puts it on the mouse again; in the other modes it stays in the inventory.
    if (ScreenObject* h = GetHeldObject()) {
      std::memcpy(held, h->name, OBJECT_NAME_LEN);
      held[OBJECT_NAME_LEN - 1] = 0;
      hadHeld = true;
      PutHeldObjectIntoInventory(nullptr);
    }
    std::memcpy(previous, old->name, SCREEN_NAME_LEN);
    if (writePatch) WriteScreenPatch(old);
    if (GetCharacterReferenceCount() == 1) {
      StopMoving(1);
      if (mode == SCREEN_LOAD_NORMAL) RemoveCharacterFromScreen();
      else ReleaseCharacter();
    }
    // Takes the old scroll out of the mouse position while the old screen still exists: x 500 with
    // scrollX 320 becomes 180.
    Input.MouseX -= old->scrollX;
    Input.MouseY -= old->scrollY;
    FreeScreen(old);  // with its processes
  }
  Screen* screen = CreateScreen(name, previous[0] ? previous : nullptr);
  SetCurrentScreen(screen);
  // The pointer alone cannot show whether the screen survived its own code, as a later screen may
  // get the same address. The generation settles it.
  const uint32_t generation = screen->generation;
  ReverseCurtain();
  CheckAmbientSound(screen);
  // With no patch the body runs and nothing is applied. A partial patch lets the body run and is
  // then applied over its result; a full one skips the body. Sub-screens are not looked up, so
  // their body runs on every load.
  int32_t runBody = 1;
  int found = -1;
  if (mode != SCREEN_LOAD_SUBSCREEN) {
    int partial = 1;
    found = FindScreenPatch(name, &partial);
    if (found >= 0 && !partial) runBody = 0;  // its body ran on an earlier visit
  }
  // Kept for the comparison at the end: the display is cleared only if the load really changed the
  // palette.
  uint8_t palette[sizeof CurrentPalette];
  std::memcpy(palette, CurrentPalette, sizeof palette);
  if (Options.loguseractions) Log(LOG_ALWAYS, "\nLoading screen object %s\n", name);
  else Log(LOG_DEBUG, "Loading screen object\n");
  if (LoadObjectCode(&screen->own, name, runBody) < 0) {
    // Without its code the screen has nothing to run; the frames go on without a screen.
    if (FindScreenByGeneration(generation) == screen) FreeScreen(screen);
    ScreenSwitch.PendingLoadMode = SCREEN_LOAD_NORMAL;
    return -1;
  }
  // The body may have left this screen already (saving from a sub-screen goes back first).
  if (FindScreenByGeneration(generation) != screen) return 1;
  if (found >= 0) ApplyScreenPatch(screen);
  if (GetCharacterReferenceCount() == 1 && !CharacterHasSceneItem()) AddCharacterToScreen(screen);
  if (mode == SCREEN_LOAD_PREVIOUS) {
    // Position and direction come back only if this screen itself held the character.
    if (screen->characterReferenceCount == 1) {
      AcquireCharacter();
      SetCharacterPosition(screen->characterX, screen->characterY, screen->characterDirection);
    }
    SetDefaultCursor(screen, screen->cursorFile);
    std::memcpy(CurrentPalette, screen->palette, sizeof CurrentPalette);
  } else {
    // RequestPreviousScreen checks this later: a screen marked normal has no way back.
    screen->loadMode = mode;
  }
  if (IsDefaultCursor() && !IsGameCursorHidden()) ShowDefaultCursor(screen);
  if (mode == SCREEN_LOAD_NORMAL && !IsGameCursorHidden() && hadHeld) TakeItemFromInventoryToMouse(screen, held);
  ScreenSwitch.PendingLoadMode = SCREEN_LOAD_NORMAL;
  ClearEventQueue();
  RepostSaveNameEditStart();  // an edit its code began must still start
  if (std::memcmp(palette, CurrentPalette, sizeof palette) != 0) ClearScreenAndPalette();
  return 1;
}
