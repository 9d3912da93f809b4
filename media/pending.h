// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once

struct List;
struct Screen;
// Sets up a screen's "Snd list" (100 sound items).
void InitScreenSoundList(List* list);
// Stops and frees every sound item of a freed screen (the background music is only taken out).
void FreeScreenSounds(Screen* screen);
