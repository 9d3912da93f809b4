/*
 * Keeps the film flags; drawing and ending a film change nothing.
 */
#include "media/pending.h"

PendingFilmFlags PendingFilm;
int IsFilmPlayerPlaying() { return PendingFilm.playing; }
void RequestFilmSkip() { PendingFilm.skip = 1; }
void PlayFilmFrame() {}
void EndFilm(int) {}
