/*
 * Resets the sound modules in turn, the mixer last, since clearing sound groups stops channels.
 */
#include "media/sound_state.h"

#include "media/cd_audio.h"
#include "media/film.h"
#include "media/mixer.h"
#include "media/screen_sounds.h"
#include "media/sound_groups.h"

void ResetSoundState() {
  ResetFilmState();
  ResetSoundGroupState();
  ResetScreenSoundState();
  ResetCdState();
  ResetMixerState();
}
