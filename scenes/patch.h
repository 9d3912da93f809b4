// Screen and object patches: what the player changed, kept in "patch.adb" so that a screen
// is rebuilt as it was left and objects keep their changed labels, hit regions and depth.
#pragma once
#include <cstddef>
#include <cstdint>

struct Screen;
struct ScreenObject;

// Screen patch record: header, then one entry per object.
constexpr int SCREEN_PATCH_HEADER_SIZE = 889;
constexpr int SCREEN_PATCH_ENTRY_SIZE = 34;
constexpr int PATCH_NAME_SIZE = 32;
// Offsets of the header fields.
constexpr int SP_VALID = 0;
constexpr int SP_REGION = 1;
constexpr int SP_PREVIOUS = 33;
constexpr int SP_SUBSCREEN = 65;
constexpr int SP_CHARACTER_X = 69;
constexpr int SP_CHARACTER_Y = 73;
constexpr int SP_CHARACTER_DIRECTION = 77;
constexpr int SP_CHARACTER_REFERENCES = 81;
constexpr int SP_COUNT = 85;
constexpr int SP_PALETTE = 89;
constexpr int SP_CURSOR = 857;
// Object patch record.
constexpr int OBJECT_PATCH_SIZE = 66;
constexpr int OP_TEXT = 0;
constexpr int OP_REGION = 32;
constexpr int OP_DEPTH = 64;

// Back to the state at program start (for tests).
void ResetPatches();

// Whether a screen's record can be applied whole: its size agrees with its count and every
// name ends within its field.
bool IsSoundScreenPatch(const uint8_t* bytes, size_t size);

// Writes the patch of a screen that is being left.
void WriteScreenPatch(Screen* screen);
// The row of the screen's record in the patch database, or -1. *partial is 0 when the record
// was written by leaving the screen, else 1 (also without a record).
int FindScreenPatch(const char* screenName, int* partial);
// Applies the screen's record (looked up again by the screen's name: the code that ran since
// FindScreenPatch may have added records and moved the rows) to a screen being built.
void ApplyScreenPatch(Screen* screen);
// 1 while the screen of that name (any case) is applying its patch.
int IsScreenBeingPatched(const char* name);

// Operations on the patch of a screen that is not shown.
void PatchScreenRegion(const char* screenName, const char* regionName);
void PatchAddObject(const char* objectName, const char* screenName);
void PatchRemoveObject(const char* objectName, const char* screenName);
int IsObjectInScreenPatch(const char* objectName, const char* screenName);

// Regions and texts from the game database: 1, or -1 (reported) when the item is missing.
int SetScreenRegion(Screen* screen, const char* regionName);
int SetObjectRegion(ScreenObject* object, const char* regionName);
int LoadObjectText(ScreenObject* object, const char* textName);

// Object patches.
void ApplyObjectPatch(ScreenObject* object);
void PatchObjectText(const char* objectName, const char* textName);
void PatchObjectRegion(const char* objectName, const char* regionName);
void PatchObjectDepth(const char* objectName, int depth);

void ClearPatchRecord(const char* name);
