// Engine set-up before and after the display exists, and the orderly shut-down.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "builtins/media_builtins.h"
#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "characters/player.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/keys.h"
#include "core/keywords.h"
#include "core/options.h"
#include "data/database.h"
#include "data/groupfile.h"
#include "graphics/colour_adjust.h"
#include "graphics/crop.h"
#include "graphics/fonts.h"
#include "graphics/grab.h"
#include "graphics/loading.h"
#include "graphics/resources.h"
#include "graphics/pixels.h"
#include "media/cd_audio.h"
#include "media/mixer.h"
#include "media/screen_sounds.h"
#include "media/sound_groups.h"
#include "media/sample.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "platform/os_services.h"
#include "scenes/bindings.h"
#include "scenes/mouse_areas.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/old_screen.h"
#include "scenes/savegame.h"
#include "scenes/screen.h"
#include "script/curtain.h"
#include "script/dialog.h"

DbFile* ObjectsDb = nullptr;
DbFile* TextsDb = nullptr;
DbFile* FileNamesDb = nullptr;
DbFile* RegionsDb = nullptr;
DbFile* PatchDb = nullptr;

namespace {

Sample* g_stepSample = nullptr;
int g_stepSampleLoaded = 0;

void LogLocalTime(const char* format) {
  std::time_t now = std::time(nullptr);
  char buf[64];
  ctime_r(&now, buf);
  Log(LOG_ALWAYS, format, buf);
}

}  // namespace

void BuildDefaultPalette() {
  CurrentPalette[0] = CurrentPalette[1] = CurrentPalette[2] = 0;
  CurrentPalette[3] = CurrentPalette[4] = CurrentPalette[5] = 200;
  for (int i = 2; i < 256; ++i) {
    CurrentPalette[i * 3 + 0] = static_cast<uint8_t>((i >> 5) * 255 / 7);
    CurrentPalette[i * 3 + 1] = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
    CurrentPalette[i * 3 + 2] = static_cast<uint8_t>((i & 3) * 255 / 3);
  }
}

int SetVideoModeAndAllocAreas(int w, int h, int bits) {
  static const int kSizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
  static const int kBits[3] = {8, 16, 32};
  for (int s = 0; s < 3; ++s)
    for (int d = 0; d < 3; ++d)
      if (kSizes[s][0] == w && kSizes[s][1] == h && kBits[d] == bits) VideoMode = s * 3 + d;
  const int allocated = AllocPixelAreas();
  // A screen built before draws its overlay from the new area, never from the freed one.
  ReattachOverlayAreas();
  return allocated;
}

void OpenDatabases(const char* programPath) {
  ObjectsDb = OpenDbFile("data.adb", 100, -1);
  if (!ObjectsDb) Fatal("Cannot open file data.adb.\n");
  Log(LOG_FATAL, "Starting with final database.\n");
  TextsDb = FileNamesDb = RegionsDb = ObjectsDb;
  char path[300] = "";
  if (IsCdromPath(programPath)) GetTempDirectory(path, 299);
  std::strncat(path, "patch.adb", sizeof path - std::strlen(path) - 1);
  PatchDb = CreateDbFile(path, 100, 100, 0);
  if (!PatchDb) Fatal("cannot create DB patch.adb.\n");
}

void CloseDatabases() {
  if (PatchDb) DiscardDbFile(&PatchDb);
  // "data.adb" is only read; its handle is released with the process state.
  if (ObjectsDb) DiscardDbFile(&ObjectsDb);
  TextsDb = FileNamesDb = RegionsDb = nullptr;
}

void LoadOrPlayStepSample() {
  if (!IsMixerReady()) return;
  if (!g_stepSampleLoaded) {
    if (!g_stepSample) g_stepSample = AllocSample();
    if (!g_stepSample) return;
    int saved = Options.normalize_sample;
    Options.normalize_sample = 0;
    int result = LoadWavSample(g_stepSample, "f001.wav", 2);
    Options.normalize_sample = saved;
    Log(LOG_INFO, "sample load: %d\n", result);
    if (result == 0) {
      int rate, length, bits, channels;
      DescribeSample(g_stepSample, &rate, &length, &bits, &channels);
      Log(LOG_INFO, "sample rate: %d length: %d bits: %d channels: %d\n", rate, length, bits, channels);
      g_stepSampleLoaded = 1;
    }
    return;
  }
  StartSample(g_stepSample, nullptr);
}

namespace {

// The old start mode's first command word (null without one), kept from EngineInit.
const char* g_oldStartWord = nullptr;

// The old start mode's character and first screen. The screen is built before the first frame,
// whose first step clears the dirty rectangles: the frame loop is told to draw it whole, or with
// optimizedraw only what changed later would ever be shown.
void BuildOldStartScreen(const char* first) {
  ShowStatusText(0, 10, "Loading main character ...");
  if (LoadCharacter("pelun.chr") != 0) Fatal("cannot load character\n");
  ShowStatusText(0, 20, "Loading scene from old fmt...");
  Screen* screen = LoadOldScreen(first ? first : "demo.scr");
  if (!screen && !first) screen = CreateScreen("prazdna", "");
  SetCurrentScreen(screen);
  FrameLoop.DrawWholeNextFrame = 1;
}

}  // namespace

void DrawStartBanner() {
  ShowStatusText(0, 0, "QIRN version 2.299");
  ShowStatusText(0, 10, "demo");
}

int EngineInit(int argc, char** argv) {
  RegisterOptions();
  ResetKeyBindings();
  RegisterKeyBindingKeywords();
  EnableCharacterTool();
  RegisterUserBindings();
  BuildDefaultPalette();
  ReadConfiguration();
  LogLocalTime("start time: %s");
  if (!AllocPixelAreas()) return 0;
  ClearCharacter();
  InitGroupFiles();
  InstallHotKeys();
  LoadOrPlayStepSample();
  OpenDatabases(argc > 0 ? argv[0] : "");
  ReadSaveSlotNames();
  InitCursorObject();
  // A command line that starts with a blank has an empty first word: it still names the screen.
  const char* first = argc > 1 ? argv[1] : nullptr;
  if (Options.oldscr) {
    // Built once the display is open (DisplayPostSetup): its pictures and the character's
    // frames are converted to the display's pixel layout as they load.
    g_oldStartWord = first;
  } else {
    ShowStatusText(0, 28, "Running main screen process ...");
    SetPendingScreenName(first ? first : "main");
  }
  ResetProcessTable();
  FrameLoop.WritePatchOnLeave = 0;
  FrameLoop.FrameClock = GetPerfCounter();
  return 1;
}

int DisplayPostSetup() {
  BuildDisplayColourTables(Entry.FullScreen && Display.GreenMask == 0x7E0);
  LogShadowBounds();
  ClearFontTable();
  InitResourceList();
  InitMouseAreas();
  ResetAmbientSound();
  InitSoundGroups();
  SetMousePosition(GetScreenWidth() / 2, GetScreenHeight() / 2, 0, 0);
  if (Options.oldscr) BuildOldStartScreen(g_oldStartWord);
  return 1;
}

void FinishShutdown(const char* message) {
  CloseDatabases();
  FreePixelAreas();
  FreeGroupFiles();
  LogLocalTime("stop time: %s");
  ResetInventory(0);
  LogMemoryStatus("before end");
  Log(LOG_ERROR, "%s", message);
  ClearLogHandle();
}

void ShutdownEngine(const char* message) {
  CmdStopCd();
  FreeSoundGroups();
  StopAmbientSound();
  FreeDefaultCursorPicture();
  FreeSaveThumbnail();
  WriteSaveSlotNames();
  FreeCharacterAnimations();
  if (Screen* inventory = GetInventoryScreen()) FreeScreen(inventory);
  if (Screen* current = CurrentScreen()) FreeScreen(current);
  SetCurrentScreen(nullptr);
  FreeKeywords();
  FreeMouseAreas();
  FreeResourceList();
  FreeFonts();
  ResetMixer();
  RemoveInputHandlers();
  ResetSetupState();
  FinishShutdown(message);
}

void ResetSetupState() {
  if (g_stepSample) {
    StopSampleChannels(g_stepSample);
    DestroySample(g_stepSample);
    g_stepSample = nullptr;
  }
  g_stepSampleLoaded = 0;
}
