// The sound, music and film subsystem's one reset: every module back to its state at program start, with all it
// holds freed (the sound thread stopped and the devices closed).
#pragma once

void ResetSoundState();
