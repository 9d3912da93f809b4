// File helpers that every subsystem shares: names from game data resolved in the game folder,
// and the one way a file is replaced by a new version of itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int GAME_PATH_SIZE = 4096;

// Finds the plain file that a name from game data means in the game (current) folder: each
// component is matched without regard to case, "\" is read as "/", an exact match is preferred.
// An absolute name or one with a ".." component is refused. Returns 1 and the path in `out`
// (relative to the current folder), or 0 when there is no such file or the name is refused.
int ResolveGameFileName(const char* name, char* out, int outSize);

// Opens a name from game data through ResolveGameFileName; nullptr when it does not resolve.
// `length`, when given, receives the file's length at the open (-1 when it cannot be told).
FILE* OpenGameFile(const char* name, const char* mode, int64_t* length = nullptr);

// Forgets the cached folder listings (they are also refreshed when a folder changes).
void ResetGameFolderCache();

// Replaces `path` by new content: `writeContent` fills a scratch file in the same folder (it
// returns 1 on success); the scratch file is flushed, synced and renamed over `path` in one step,
// so `path` is either the old file, whole, or the new one. On any failure the scratch file is
// removed, `path` is left as it was and the result is 0; 1 on success.
int ReplaceFileAtomically(const char* path, int (*writeContent)(FILE* out, void* context), void* context);

// ReplaceFileAtomically with the whole new content in memory (errno tells the cause of a 0).
int ReplaceFileWithBytes(const char* path, const void* data, size_t size);

// The same in two steps, so that several files are either all replaced or all left alone:
// Begin writes the content in full into a scratch file beside `path`, checking every write,
// and flushes it to the disk (1 when ready; 0 with the scratch file removed and `error` set);
// Commit renames it over `path` (0 with the scratch file removed and `error` set); Cancel
// removes a scratch file that is ready.
struct FileReplacement {
  char target[GAME_PATH_SIZE];
  char scratch[GAME_PATH_SIZE];
  int ready;
  int error;  // errno of the step that failed
};
int BeginFileReplacement(FileReplacement* replacement, const char* path, const void* data, size_t size);
int CommitFileReplacement(FileReplacement* replacement);
void CancelFileReplacement(FileReplacement* replacement);
// Commits the ready ones of `count` replacements in order, syncing each folder once; at the
// first failed rename the rest are cancelled and *failed (when given) is its index. 1 when all
// were renamed.
int CommitFileReplacements(FileReplacement* list, int count, int* failed);

// Test seam: the content writes of the replacements above fail with `error` once `afterBytes`
// bytes of one file are written (a full disk part-way), for every file or only for the file
// of the name `onlyFile` (its last path component); `hook`, when set, runs at that point first
// (a test may end the process there). afterBytes -1 turns the fault off.
struct FileWriteFault {
  int64_t afterBytes = -1;
  int error = 0;  // 0: ENOSPC
  void (*hook)() = nullptr;
  const char* onlyFile = nullptr;
};
void SetFileWriteFault(const FileWriteFault& fault);
