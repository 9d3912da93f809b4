// File helpers that every subsystem shares: names from game data resolved in the game folder,
// and the one way a file is replaced by a new version of itself.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr int GAME_PATH_SIZE = 4096;

// Finds the plain file that a name from game data means in the game (current) folder: each
// component is matched without regard to case, "\" is read as "/", an exact match is preferred.
// An absolute name or one with a ".." component is refused. Returns 1 and the path in `out`
// (relative to the current folder), or 0 when there is no such file or the name is refused.
int ResolveGameFileName(const char* name, char* out, int outSize);

// Opens a name from game data through ResolveGameFileName; nullptr when it does not resolve.
FILE* OpenGameFile(const char* name, const char* mode);

// Forgets the cached folder listings (they are also refreshed when a folder changes).
void ResetGameFolderCache();

// Replaces `path` by new content: `writeContent` fills a scratch file in the same folder (it
// returns 1 on success); the scratch file is flushed, synced and renamed over `path` in one step,
// so `path` is either the old file, whole, or the new one. On any failure the scratch file is
// removed, `path` is left as it was and the result is 0; 1 on success.
int ReplaceFileAtomically(const char* path, int (*writeContent)(FILE* out, void* context), void* context);

// ReplaceFileAtomically with the whole new content in memory.
int ReplaceFileWithBytes(const char* path, const void* data, size_t size);
