// The file-name table: the names scripts give pictures, animations, samples, palettes,
// character files and films, mapped to file names by items of the game database.
#pragma once

constexpr int FILE_NAME_VALUE_SIZE = 72;  // 71 characters and a zero

// Copies the file name of a script name into out (FILE_NAME_VALUE_SIZE bytes): 1, or 0 when
// the table has no such name or its value does not fit (the caller reports "Cannot find ...").
int LookUpFileName(const char* scriptName, char* out);

#include <cstdint>
// The item of that name in the texts database, unscrambled when the database is scrambled,
// in a new buffer of its size plus a zero (the caller frees it); nullptr when there is none.
// *size receives the item's size.
char* ReadTextItem(const char* name, uint32_t* size);
