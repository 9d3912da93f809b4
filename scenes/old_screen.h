// Screens built from the old text format: keyword lines naming objects, regions, label texts,
// a walk region and the character's start, without any code. Only the old start mode uses it.
#pragma once

struct Screen;

// A new screen named as the file, with no previous screen; a file that cannot be opened gives
// the empty screen. A missing "regions.adb" or region named by the file is fatal.
Screen* LoadOldScreen(const char* fileName);
