// CD music: the operating system's CD device plays whole tracks; the engine only starts, stops,
// pauses and resumes them and never mixes them. The host's device plays the game folder's track
// files "cdaudio/trackNN.ogg" or "cdaudio/trackNN.wav" (NN from 01) as the tracks of a disc;
// without them there is no disc. Without an open device every operation does nothing.
#pragma once

constexpr int CD_MAX_TRACKS = 99;

int OpenCdAudio();  // 1 when a device is kept (also without a disc)
void PlayCdTrack(int track);
void StopCdAudio();
void PauseCdAudio();
void ResumeCdAudio();
void CloseCdAudio();
int GetCdDevice();  // 0: no device
// Back to the state at program start (the device closed).
void ResetCdState();
