// The whole engine back to its state at program start, for a new run in the same process
// (the tests run many). Each subsystem has one reset that frees what it holds; they are called
// from the top of the engine down, so that nothing freed later still points at something
// freed earlier (processes before their screens, screens before the pixels and the lists).
#include "builtins/game_builtins.h"
#include "builtins/sysvars.h"
#include "builtins/tell.h"
#include "characters/character.h"
#include "core/codepage.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/keys.h"
#include "core/keywords.h"
#include "core/options.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/blit.h"
#include "graphics/colour_adjust.h"
#include "graphics/effects.h"
#include "graphics/fonts.h"
#include "graphics/grab.h"
#include "graphics/pixels.h"
#include "graphics/rain.h"
#include "graphics/resources.h"
#include "media/sound_state.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "platform/window.h"
#include "scenes/savegame.h"
#include "scenes/bindings.h"
#include "scenes/cursor.h"
#include "scenes/dirty_rects.h"
#include "scenes/draw_state.h"
#include "scenes/input_gate.h"
#include "scenes/inventory.h"
#include "scenes/mouse_areas.h"
#include "scenes/object_label.h"
#include "scenes/patch.h"
#include "scenes/screen.h"
#include "script/curtain.h"
#include "script/dialog.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "script/lifetime.h"
#include "script/process.h"

void ResetEngineState() {
  // Scripts: no process runs, no request or variable is left.
  ResetProcessTable();
  ResetInterpreter();
  ResetScreenSwitch();
  ClearGlobalVars();
  ResetSysVars();
  // Characters, sound, texts and dialogs, savegames: each subsystem's reset comes here,
  // before the screens it refers to are freed.
  ResetCharacterState();
  ResetTellState();
  ResetDialogState();
  ResetCurtainState();
  ResetSoundState();
  ResetSetupState();  // the step sample, once the mixer plays nothing
  ResetSavegameState();
  ResetGameBuiltins();
  // Screens and what hangs on them.
  ResetInventoryState();
  ResetScenes();
  ResetCursor();
  ResetPatches();
  ResetMouseAreas();
  ResetUserBindings();
  ResetInputGate();
  ResetObjectLabel();
  ResetDrawState();
  ResetDirtyRectState();
  // Pictures and pixels.
  FreeResourceList();
  ResetFontState();
  ResetEffects();
  ResetRain();
  ResetDarkenTable();
  ResetGrabCounter();
  ResetColourAdjust();
  ResetPixels();
  // The display and the program's entry (the host keeps its own reset).
  ResetDisplay();
  ResetWindowProcState();
  ResetEntryState();
  // Data files.
  CloseDatabases();
  FreeGroupFiles();
  ResetGameFolderCache();
  SetFileWriteFault(FileWriteFault{});
  // The core last: options and diagnostics are read by every reset above.
  ResetInputState();
  ResetKeyBindings();
  ResetKeywords();
  ResetFrameLoop();
  ResetCodePage();
  ResetOptions();
  ResetDiagnostics();
}
