// Joke animations and traps.
#include "characters/jokes.h"

#include "characters/display.h"
#include "characters/movement.h"
#include "core/diagnostics.h"
#include "core/options.h"
#include "graphics/formats/formats.h"
#include "scenes/hit_test.h"

namespace {

// The chunk of joke `number`, found by walking the chunk heads in order; the offset, or -1.
int64_t FindJokeChunk(const std::vector<uint8_t>& b, size_t start, int number) {
  size_t at = start;
  // A start offset past the end of the buffer gives -1 here, and so does running out of chunks
  // without meeting `number`. The room left is worked out by subtraction, so the test cannot wrap.
  while (at < b.size() && b.size() - at >= CHR_CHUNK_HEAD_SIZE) {
    const uint64_t body = GetU32(&b[at]);
    const int id = static_cast<int16_t>(GetU16(&b[at + 4]));
    if (id == number) return static_cast<int64_t>(at);
    if (id > number) return -1;  // the chunks are in ascending order
    // The length comes from the file, so it is checked against what is left before it moves `at`.
    // A body ending exactly at the end of the buffer passes, and the loop then stops.
    if (body > b.size() - at - CHR_CHUNK_HEAD_SIZE) return -1;
    at += CHR_CHUNK_HEAD_SIZE + body;
  }
  return -1;
}

void FailJoke(Character* c, int number) {
  ReportError("Cannot play joking animation file %d.\n", number);
  // EndJokeAnimation returns at once in any other state, so the state is set first. A failed joke
  // then gets the same clean-up as a finished one, and finalDirection keeps the facing unchanged.
  c->state = MS_JOKE;
  c->finalDirection = c->direction;
  EndJokeAnimation(c);
}

}  // namespace

void StartJokeAnimation(Character* c, const char* file, int number, int loop, int delayPercent, int offsetX,
                        int offsetY) {
  if (!c->enabled || c->referenceCount < 1) return;
  // Forced, so a walk loses its way and any waiting process is released. A joke still running is
  // ended here, which empties the joke slot before the new set is loaded into it.
  if (c->state != MS_STAND) StopMoving(c, 1);
  c->animation = 0;
  if (c->referenceCount == 1 && !c->sceneItem && CurrentScreen()) AddCharacterToScreen(c, CurrentScreen());
  std::vector<uint8_t> bytes;
  char resolved[GAME_PATH_SIZE];
  if (!ReadCharacterFileBytes(file, &bytes, resolved, sizeof resolved)) {
    Log(LOG_ERROR, "Cannot open file %s for joking. \n", file);
    return;
  }
  c->phase = 0;
  size_t start = 0;
  int apd = 1, dirs = 8;
  ReadChrLayout(bytes.data(), bytes.size(), &start, &apd, &dirs);
  // The set records are read with the size the player's animations per direction give (the
  // number of directions does not change it): a file made for the other size cannot be read.
  if (apd != c->animsPerDirection) {
    FailJoke(c, number);
    return;
  }
  const int64_t at = FindJokeChunk(bytes, start, number);
  size_t offset = at < 0 ? 0 : static_cast<size_t>(at);
  // The 0 put in `offset` for a missing chunk is not used as a position, because the first test
  // already fails then.
  if (at < 0 || LoadAnimSet(c, file, bytes.data(), bytes.size(), &offset, 1) != 0) {
    FreeAnimSet(GetSet(c, JokeSlot(c)));
    FailJoke(c, number);
    return;
  }
  c->state = MS_JOKE;
  c->jokeLoop = loop;
  // The facing is kept here while `direction` selects the joke set; EndJokeAnimation puts it back.
  c->finalDirection = c->direction;
  c->direction = DIRECTION_JOKE;
  const AnimSet* joke = GetSet(c, JokeSlot(c));
  c->framesPerCycle = joke->frameCount;
  // The product is taken in 64 bits and the division drops the fraction: a delay of 5 at 50
  // percent becomes 2.
  c->jokeFrameDelay = static_cast<int>(int64_t{c->jokeFrameDelay} * delayPercent / 100);
  c->jokePaused = 0;
  c->jokeOffsetX = offsetX;
  c->jokeOffsetY = offsetY;
  UpdateCharacterSprite(c);
}

void StepJokeAnimation(Character* c) {
  if (c->jokePaused) return;
  // A frame lasts jokeFrameDelay + 1 calls: with a delay of 2 the counter goes 0, 1, 2 and the
  // third call moves on. A delay of 0 changes the frame on each call.
  if (c->jokeDelayCounter >= c->jokeFrameDelay) {
    c->phase++;
    if (c->phase >= c->framesPerCycle) {
      c->phase = 0;
      if (!c->jokeLoop) EndJokeAnimation(c);
    }
    c->jokeDelayCounter = 0;
  } else {
    c->jokeDelayCounter++;
  }
}

void EndJokeAnimation(Character* c) {
  if (c->state != MS_JOKE) return;
  if (AnimSet* s = GetSet(c, JokeSlot(c))) {
    FreeAnimSet(s);
    s->frameCount = 0;
  }
  c->jokePaused = 0;
  c->direction = c->finalDirection >= 0 && c->finalDirection <= 15 ? c->finalDirection : c->direction;
  // If finalDirection was out of range, the joke direction is still set at this point; 8 replaces
  // it so that a standing character has a real facing.
  if (c->direction == DIRECTION_JOKE) c->direction = 8;
  c->state = MS_STAND;
  c->phase = 0;
  c->redraw = 1;
  UpdateCharacterSprite(c);
}

void CheckTrap(Character* c, Screen* screen) {
  if (!c) return;
  ScreenObject* previous = c->trapObject;
  // Cleared before the early returns, so stepping off a trap forgets it and stepping on again can
  // start it again. While the foot stays on one trap, `previous` matches and nothing new starts.
  c->trapObject = nullptr;
  if (!screen || c->screen != screen || !c->sceneItem) return;
  ScreenObject* o = FindObjectAt(c->footX, c->footY, screen, HIT_TRAP);
  if (!o || o->trapEntry <= 0) return;
  c->trapObject = o;
  if (o == previous) return;
  if (FindHandlerProcess(o, o->trapEntry)) {
    if (Options.loguseractions) Log(LOG_ALWAYS, "skiping trap process start (already running)\n");
    return;
  }
  CreateProcess(o, o->trapEntry, 0);
  if (Options.loguseractions) Log(LOG_ALWAYS, "starting trap process\n");
}
