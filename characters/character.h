// The player character: its record, animation sets and frames, the ".def" and ".chr" files,
// and the one place that holds the subsystem's state.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "data/files.h"
#include "core/input.h"
#include "graphics/pixels.h"
#include "scenes/screen.h"
#include "script/process.h"

constexpr int CHAR_NAME_SIZE = 32;
constexpr int CHAR_SET_SLOTS = 81;          // 5 animations x 16 directions + the joke slot
constexpr int JOKE_BUILD_SLOTS = 1000;      // the set array while "jokes.def" is built
constexpr int MAX_WAY_POINTS = 99;          // a list of 100 items lends 99
constexpr int STEP_SCALE_COUNT = 1000;
constexpr int DEF_LINE_SIZE = 1000;         // 999 characters a line
constexpr int DEF_NAME_LIMIT_PLAIN = 16;    // file names before a directive line
constexpr int DEF_NAME_LIMIT_LONG = 32;     // and after one
constexpr int DEFAULT_SET_SPEED = 5;
constexpr int DEFAULT_FRAME_COUNT = 8;      // a FLIC whose frame count cannot be read
constexpr int DIRECTION_JOKE = 16;

// ".chr" chunk layout.
constexpr int CHR_CHUNK_HEAD_SIZE = 6;
constexpr int CHR_SET_RECORD_SMALL = 20;    // one animation per direction: 16-byte name
constexpr int CHR_SET_RECORD_LARGE = 36;    // five animations: 32-byte name
constexpr int CHR_FRAME_RECORD_SIZE = 62;
constexpr uint16_t CHR_MARKER_5x16 = 0xDEAD;
constexpr uint16_t CHR_MARKER_5x8 = 0x8888;

enum MoveState : int32_t {
  MS_STAND = 0,
  MS_WALK = 1,
  MS_LEAVE = 2,
  MS_TURN = 3,
  MS_JOKE = 4,
  MS_TOMOVE = 5,
  MS_TOLEAVE = 6,
  MS_SHORTLEAVE = 7,
  MS_TOSHORTLEAVE = 8,
  MS_TOSTOP = 9,
};

// Five-animation walks: the animation index a.
enum StepAnimation : int32_t {
  ANIM_NONE = -1,
  ANIM_START = 0,
  ANIM_STEP_A = 1,
  ANIM_STEP_B = 2,
  ANIM_CLOSE_A = 3,  // taken where a step A would follow
  ANIM_CLOSE_B = 4,  // taken where a step B would follow
};

struct CharFrame {
  Picture frame;  // cut to the box of its opaque pixels; x, y 0 once loaded
  Picture crop;   // no pixels: the body box relative to the frame box
  int16_t anchorDx, anchorDy;
  int32_t footstepGroup;
  int32_t boxX, boxY;  // the frame box's place in the FLIC frame, which a save writes back
};

struct AnimSet {
  char name[CHAR_NAME_SIZE];
  CharFrame* frames;  // owned
  uint8_t palette[256][4];  // B, G, R, 0
  int32_t frameCount;
  int32_t speed;
};

struct WayPoint {
  int32_t x, y;
};
// A way: the start first, at most 99 points.
struct Way {
  int32_t count;
  WayPoint points[MAX_WAY_POINTS];
};

struct LineStepper {
  uint32_t minor, major;
  int32_t accumulator;
  uint32_t diagonal, straight;
};

struct Character {
  char name[CHAR_NAME_SIZE];
  char scriptName[CHAR_NAME_SIZE];
  int32_t footX, footY;
  int8_t direction;
  int8_t targetDirection;
  int32_t phase;
  int32_t loaded;
  int32_t state;
  int32_t userMove;
  int32_t jokeLoop;
  int32_t jokeFrameDelay;
  int32_t jokeDelayCounter;
  int32_t jokePaused;
  int32_t jokeOffsetX, jokeOffsetY;
  int32_t animation;
  int32_t stepsA, stepsB;
  int32_t closingWanted;
  int32_t referenceCount;
  int32_t enabled;
  int32_t redraw;
  int32_t animsPerDirection;
  int32_t directions;
  AnimSet* sets;  // owned
  int32_t setCapacity;
  ScreenObject object;
  Screen* screen;        // cleared when that screen is freed
  SceneItem* sceneItem;  // in that screen's scene list
  Way way;
  int32_t currentWayPoint;  // index into the way, -1 none
  int32_t segmentEndX, segmentEndY;
  int32_t updateDelay;
  int32_t framesPerCycle;
  double pixelsPerFrame;
  double carry;
  int32_t segmentLength;
  int32_t remainder;
  int32_t walked;
  int32_t segmentStartX, segmentStartY;
  int32_t targetX, targetY;
  double angle;
  int8_t finalDirection;
  LineStepper stepper;
  int32_t planMode;
  ProcessHandle waiter;
  int32_t correctionLeftX, correctionLeftY;
  int32_t correctionPerFrameX, correctionPerFrameY;
  int32_t correctionIntervalX, correctionIntervalY;
  int32_t correctionStartX, correctionStartY;
  int32_t correctionFrames;
  int32_t bankedX, bankedY;
  int32_t appliedX, appliedY;
  int32_t stepScales[STEP_SCALE_COUNT];
  int32_t stepIndex;
  int32_t size;
  int32_t lastMoveX, lastMoveY;
  ScreenObject* trapObject;  // compared only; forgotten when the character leaves its screen
  Region* exitRegion;        // owned
  char lastScreen[SCREEN_NAME_LEN];
  char loadedPath[GAME_PATH_SIZE];  // the file the sets were read from; a save replaces it
};

constexpr int MAX_CROSSINGS = 100;

struct Crossing {
  int32_t x, y;
  int64_t distance;  // squared, to the target
  int32_t polygon;
  int32_t edgeStart;  // vertex index within the polygon
  int32_t hits;
};

struct CrossingTable {
  int32_t count;
  Crossing records[MAX_CROSSINGS];
};
// The character tool's settings, which the character update reads.
struct CharacterToolState {
  int32_t active;
  int32_t directionMode;  // 0..15, 99 free movement
  int32_t planningMode;   // 0..4
  int32_t distanceX, distanceY;
  int32_t traceState;     // 0 run, 1 one update, 2 held
  int32_t speedDelay;
  int32_t replace;
  int32_t help;
  int32_t traceX, traceY, tracePhase, traceAnimation;
  Region* savedRegion;   // the screen's own walk region, owned by the tool while it runs
  Region* toolRegion;    // the rectangle laid over it, owned by the tool
  Screen* toolScreen;    // the screen it lies on; cleared when that screen is freed
  int32_t targetDistX, targetDistY;
  Tool savedHandlers;  // the input handlers the tool replaced
  int32_t savedHandlersValid;
  int32_t pressedSlot;
};

// Everything the character subsystem holds.
struct CharacterSubsystem {
  Character player;
  CharacterToolState tool;
  int32_t scrollingX, scrollingY;
  int32_t stepVolume = 100;
  int32_t zoomAnchorX, zoomAnchorY;
  CrossingTable crossings;  // rebuilt by every plan
  Way leftWay, rightWay;    // the two detours of a crossing pair
};
extern CharacterSubsystem Characters;

// Frees everything the subsystem holds and leaves it as at program start.
void ResetCharacterState();

Character* GetPlayerCharacter();
// The engine's set-up: the record cleared to zero.
void ClearCharacter();
// Resets the record for a new load or build (the loaded flag stays).
void InitCharacter(Character* character);
// Slot of direction d and animation a.
inline int SetSlot(const Character* c, int direction, int animation) {
  return direction * c->animsPerDirection + animation;
}
inline int JokeSlot(const Character* c) { return DIRECTION_JOKE * c->animsPerDirection; }
// The set shown now (direction, animation), or nullptr when it is outside the array.
AnimSet* GetShownSet(Character* c);
AnimSet* GetSet(Character* c, int slot);

// Builds a character from a ".def" and writes it as `name`; 0, or 1 (see the file).
int CreateCharacterFromDef(Character* character, const char* name, const char* defFile);
// Loads a ".chr" (the player character when the character is omitted): 0 loaded, 1 when the
// file cannot be opened or is damaged (then nothing stays loaded).
int LoadCharacter(const char* fileName);
int LoadCharacterInto(Character* character, const char* fileName);
// Reads one set chunk from the file at `*offset` of `bytes`: 0 read, 1 not read (the load stops,
// the sets read so far stay), -1 damaged, -2 the file ends inside it (damaged too).
int LoadAnimSet(Character* character, const char* path, const uint8_t* bytes, size_t size, size_t* offset,
                int jokeMode);
// Writes the character's sets to the file it was loaded from (else its name); 0 or 1. A
// character without any set writes nothing (1).
int SaveCharacterFile(Character* character);
// The chunks of a character file as bytes (what SaveCharacterFile writes).
void SerializeCharacter(const Character* character, uint8_t** bytes, size_t* size);
void FreeCharacterAnimations();
void FreeCharacterAnimationsOf(Character* character);
void FreeAnimSet(AnimSet* set);

// A ".chr" file's chunks checked against the file: the layout and each set's slot, name,
// frame count and frame records. 1 when the whole file is sound.
struct ChrFrameRecord {
  int16_t anchorDx, anchorDy;
  Picture frame, crop;
};
struct ChrSetView {
  int32_t slot;
  int32_t frameCount;
  int32_t speed;
  char name[CHAR_NAME_SIZE];
  size_t framesOffset;  // of the first frame record in the file
};
// Reads a frame record (62 bytes) at p.
void ReadChrFrameRecord(const uint8_t* p, ChrFrameRecord* out);
// Checks one set chunk at *offset; fills the view and moves the offset past it. Returns 1 for
// a sound chunk, 0 at a clean end of file, -1 for a damaged chunk, -2 for one the file ends in. `setRecordSize` follows
// the layout (20 or 36).
int ReadChrSetChunk(const uint8_t* bytes, size_t size, size_t* offset, int setRecordSize, ChrSetView* out);
// The layout marker at the start of the file: sets animations per direction and directions,
// moves the offset past it.
void ReadChrLayout(const uint8_t* bytes, size_t size, size_t* offset, int* animsPerDirection, int* directions);

// Reads a character file (a name from game data) whole; false when it cannot be opened.
// `resolved` receives the path it was found at.
bool ReadCharacterFileBytes(const char* name, std::vector<uint8_t>* bytes, char* resolved, size_t resolvedSize);
