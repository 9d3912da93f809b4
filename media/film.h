// Film playback: a film takes over the frame loop. From its start until its end the idle handler
// runs only the film frame, so scripts, animations and input wait. The playback prepares the
// display (a 640x480 display of its own with the option film_switch, else the current one
// cleared), places the film's box, draws each due frame with the subtitle under the box, plays
// the film's sound (a sound file, or the AVI's own sound stream) through the mixer, waits for
// that sound at the end, loops or ends, restores the display and wakes the process that started
// it. A key or a mouse button skips the film.
//
// The film subsystem's whole state (the one FilmPlayer object, its sound item and what the
// playback saved) lives in film.cpp; ResetFilmState frees it.
#pragma once
#include <cstdint>

#include "script/process.h"

constexpr int FILM_DISPLAY_WIDTH = 640;
constexpr int FILM_DISPLAY_HEIGHT = 480;
constexpr int FILM_DEFAULT_SPEED = 100;  // a speed of exactly 100 plays at the film's default rate
constexpr int SUBTITLE_GAP = 5;          // pixels between the box's bottom edge and the subtitle
constexpr int SUBTITLE_FONT = 1;
constexpr int SUBTITLE_ALIGN = 3;
// The box of the option film_test (a comparison layout of YUY2 films): its centre and size.
constexpr int FILM_TEST_CENTRE_X = 320;
constexpr int FILM_TEST_CENTRE_Y = 146;
constexpr int FILM_TEST_WIDTH = 640;
constexpr int FILM_TEST_HEIGHT = 291;

// 1 when the film plays, -1 when it cannot start (the subtitle text, std::malloc'd or nullptr,
// is taken in both cases). x 0 and y 0 centre it; width and height 0 fit it to the display.
int StartFilm(const char* film, const char* sound, int x, int y, int loop, ProcessHandle endAction, int width,
              int height, int volume, int framesPerSecond, char* subtitleText);
// One idle call while the film plays.
void PlayFilmFrame();
// Ends the film: with aborted 0 the waiting process is woken and the display restored (the
// normal end, the skip, the stop builtin); with 1 neither (the devices closing at shut-down).
void EndFilm(int aborted);
int IsFilmPlayerPlaying();
// The window procedure's request: a key or a button was pressed during the film.
void RequestFilmSkip();
// Milliseconds until the film's next frame is due (0 when it is due now), for the idle loop's
// wait; -1 when no film plays or each idle call shows a frame.
int32_t GetFilmWaitMs();

// The film's sounds (its sound file and its own sound stream, either or both): sound items of
// the current screen, fixed volume, priority 100, removed together when the film ends.
void PlayFilmAudio(const uint8_t* data, uint32_t bytes, int channels, int samplesPerSecond, int blockAlign,
                   int volume);
void PlayFilmSoundFile(const char* file, int volume);
void RestartFilmSound();
void RemoveFilmSound();
// The play counts of the film's sounds added up; 0 without one.
int IsFilmSoundPlaying();

// Test views: the box (left, top, right, bottom), the counters and the subtitle now shown.
void GetFilmBox(int32_t box[4]);
int GetFilmFramesShown();
int GetFilmDelays();
const char* GetFilmSubtitle();
int GetFilmSkipRequest();
// Window procedure tests: the playing flag without a film, and the skip request cleared.
void SetFilmPlayingForTest(int playing);
void ClearFilmSkipRequestForTest();

// The film subsystem back to its state at program start: an open film closed with everything it
// holds freed, the option normalize_speed given back, nothing woken and the display left as is.
void ResetFilmState();
