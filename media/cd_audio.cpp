/*
 * Gathers the numbered track files into a list, hands it to the host as one disc and forwards
 * track control to the host. g_cdDevice gates the rest: OpenCdAudio sets it once the host accepts
 * the list, and while it is 0 the play, stop, pause, resume and close calls return without
 * reaching the host.
 */
#include "media/cd_audio.h"

#include <cstdio>

#include "core/diagnostics.h"
#include "data/files.h"
#include "platform/host/audio.h"

namespace {

// The device's error numbers in the messages.
constexpr int CD_ERROR_NO_DEVICE = 275;

int g_cdDevice = 0;

}  // namespace

int OpenCdAudio() {
  g_cdDevice = 0;
  static char paths[CD_MAX_TRACKS][GAME_PATH_SIZE];
  const char* list[CD_MAX_TRACKS];
  int count = 0;
  for (int n = 1; n <= CD_MAX_TRACKS; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "cdaudio/track%02d.ogg", n);
    if (!ResolveGameFileName(name, paths[count], GAME_PATH_SIZE)) {
      std::snprintf(name, sizeof name, "cdaudio/track%02d.wav", n);
      // The first number with neither file ends the list: with tracks 01, 02 and 04 present, count
      // stays 2 and 04 is left out, so list[i] is track i + 1.
      if (!ResolveGameFileName(name, paths[count], GAME_PATH_SIZE)) break;
    }
    list[count] = paths[count];
    ++count;
  }
  if (!HostCdOpen(list, count)) {
    Log(LOG_ALWAYS, "CDROM Device error %d.\n", CD_ERROR_NO_DEVICE);
    return 0;
  }
  if (HostCdGetTrackCount() == 0) Log(LOG_ALWAYS, "CDROM Media not present.\n");
  g_cdDevice = 1;
  return 1;
}

void PlayCdTrack(int track) {
  if (!g_cdDevice) return;
  int status = HostCdPlayTrack(track);
  if (status == HOST_CD_OUT_OF_RANGE)
    Log(LOG_ALWAYS, "CDROM track %d out of range.\n", track);
  else if (status != HOST_CD_OK)
    Log(LOG_ALWAYS, "Unknown error starting audio music track:%d.\n", track);
}

void StopCdAudio() {
  if (g_cdDevice) HostCdStop();
}
void PauseCdAudio() {
  if (g_cdDevice) HostCdPause();
}
void ResumeCdAudio() {
  if (g_cdDevice) HostCdResume();
}

void CloseCdAudio() {
  if (!g_cdDevice) return;
  HostCdClose();
  g_cdDevice = 0;
}

int GetCdDevice() { return g_cdDevice; }

void ResetCdState() { CloseCdAudio(); }
