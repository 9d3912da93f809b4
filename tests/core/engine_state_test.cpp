// One reset of the whole engine: what a run left is freed (LeakSanitizer sees any record that
// a reset drops) and every subsystem is back to its state at start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/engine.h"
#include "core/input.h"
#include "core/keys.h"
#include "core/keywords.h"
#include "core/options.h"
#include "graphics/pixels.h"
#include "scenes/inventory.h"
#include "scenes/savegame.h"
#include "scenes/screen.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "script/process.h"

namespace {

TEST(EngineState, ResetFreesWhatARunLeftAndStartsAfresh) {
  ResetEngineState();
  RegisterOptions();
  RegisterKeyBindingKeywords();
  Options.slowcomp = 1;
  VideoMode = 1;
  ASSERT_EQ(AllocPixelAreas(), 1);
  Screen* screen = CreateScreen("hall", nullptr);
  SetCurrentScreen(screen);
  Screen* inventory = CreateScreen("inventory", nullptr);
  Inventory.screen = inventory;  // kept while closed
  ScreenObject* lamp = AddScreenObject(screen, "lamp", OT_OBJECT);
  ASSERT_GE(CreateProcess(lamp, 0, 0), 0);
  SetGlobalVarByName("visits", 3);
  PostEvent(EV_INFO, 1, 2, 0);
  SetPendingScreenName("yard");
  KeyBindings[KB_QUIT] = 0;
  Picture thumbnail{};
  thumbnail.width = thumbnail.height = 2;
  thumbnail.bits = 16;
  thumbnail.pixels = static_cast<uint8_t*>(std::calloc(8, 1));
  SetSaveThumbnail(thumbnail);
  ReadSaveSlotNames();

  ResetEngineState();

  EXPECT_EQ(CurrentScreen(), nullptr);
  EXPECT_EQ(Inventory.screen, nullptr);
  EXPECT_EQ(KeywordList, nullptr);
  EXPECT_EQ(FindGlobalVar("visits"), -1);
  for (const Process& p : Processes.slots) EXPECT_EQ(p.state, PS_FREE);
  InputEvent ev;
  EXPECT_EQ(PopEvent(&ev), 0);
  EXPECT_FALSE(HasPendingScreen());
  EXPECT_EQ(KeyBindings[KB_QUIT], SCAN_ESCAPE);
  EXPECT_EQ(Options.slowcomp, 0);
  EXPECT_EQ(VideoMode, 0);
  EXPECT_EQ(WorkArea, nullptr);
  EXPECT_EQ(Savegames.thumbnail.pixels, nullptr);
  EXPECT_EQ(Savegames.namesRead, 0);
  ResetEngineState();  // a second reset finds nothing to free
}

}  // namespace
