// A clean engine-side state for the platform tests: headless host with a window, empty input.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/codepage.h"
#include "core/diagnostics.h"
#include "core/input.h"
#include "media/film.h"
#include "platform/entry.h"
#include "platform/host/host.h"
#include "platform/window.h"

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QIRN_VIDEO", "headless", 1);
    unsetenv("QIRN_EVENTS");
    unsetenv("QIRN_CDROM");
    for (const char* name : {"QIRN_FRAMES", "QIRN_SHOTS", "QIRN_SHOT_FRAMES", "QIRN_DEPTH", "QIRN_LAYOUT", "QIRN_LOG"})
      unsetenv(name);
    ResetHost();
    ResetEntryState();
    ResetWindowProcState();
    ResetInputState();
    ResetCodePage();
    ClearErrorRing();
    ResetFilmState();
  }
  void TearDown() override { ResetHost(); }

  // A main window as the program makes it: the game runs in it from the start.
  void OpenWindow(int fullScreen) {
    Entry.FullScreen = fullScreen;
    Entry.MainWindow = HostCreateWindow("Ashen Lighthouse", fullScreen, 640, 480);
    ASSERT_EQ(Entry.MainWindow, 1);
    Entry.WindowActive = 1;
  }

  // Takes every waiting event of the ring.
  int TakeEvents(InputEvent* out, int max) {
    int n = 0;
    InputEvent e;
    while (PopEvent(&e))
      if (n < max) out[n++] = e;
    return n;
  }
};
