// The character tool: a development aid for tuning a character's animations.
#pragma once

struct Region;
struct Screen;

// Start-up: the start key's node and the tool's key slots 11 to 24.
void EnableCharacterTool();
void StartCharacterTool();
void EndCharacterTool();
void HandleCharacterToolKey(int slot);
// The per-frame update while the tool runs (the screen drawing calls it with `debug`).
void RunCharacterTool();
constexpr int TOOL_STATUS_LINES = 10;
constexpr int TOOL_STATUS_LINE_SIZE = 96;
// The lines of the tool's status overlay (or of its help) as they are drawn; their number.
int FormatCharacterToolStatus(char (*lines)[TOOL_STATUS_LINE_SIZE]);
// A screen that is freed while the tool's rectangle lies on it gets its own walk region back
// first, so that it frees that one and the tool keeps (and frees) its rectangle.
void ForgetCharacterToolScreen(Screen* screen);
// A new walk region for the screen the tool's rectangle lies on: kept for the tool's end in
// place of the region the tool took (which is freed). 1 when the tool took it.
int KeepWalkRegionForTool(Screen* screen, Region* region);
