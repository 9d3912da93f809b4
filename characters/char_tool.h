// The character tool: a development aid for tuning a character's animations.
#pragma once

// Start-up: the start key's node and the tool's key slots 11 to 24.
void EnableCharacterTool();
void StartCharacterTool();
void EndCharacterTool();
void HandleCharacterToolKey(int slot);
// The per-frame update while the tool runs (the screen drawing calls it with `debug`).
void RunCharacterTool();
