// Entry points of this subsystem that are not built yet: each does nothing.
// Building one moves its declaration into its module's header and its stub out of pending.cpp.
#pragma once
#include <cstdint>

// Film playback. The film player's playing flag and skip request live here until it exists.
struct PendingFilmFlags {
  int32_t playing = 0;
  int32_t skip = 0;
};
extern PendingFilmFlags PendingFilm;
int IsFilmPlayerPlaying();
void RequestFilmSkip();
void PlayFilmFrame();
void EndFilm(int aborted);
