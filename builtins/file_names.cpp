/*
 * Turns script names into file names and text names into text, using two databases that may be
 * scrambled. Both lookups find the item's row, take its size from the index, read it into a buffer
 * one byte larger and unscramble it when the database flag is zero.
 */
#include "builtins/file_names.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics.h"
#include "core/engine.h"
#include "data/database.h"
#include "data/scrambler.h"

int LookUpFileName(const char* scriptName, char* out) {
  // Emptied first, so a failed lookup leaves an empty string.
  out[0] = 0;
  if (!FileNamesDb || !scriptName || !scriptName[0]) return 0;
  int found = 0;
  int row = FindDbItem(FileNamesDb, scriptName, &found);
  if (!found || row < 0) return 0;
  uint32_t size = FileNamesDb->index[row].size;
  // The extra zero byte bounds the strlen below.
  std::vector<uint8_t> value(size_t{size} + 1, 0);
  if (size && ReadDbItem(FileNamesDb, scriptName, value.data(), size) < 0) return 0;
  if (FileNamesDb->flag == 0) {
    // Scrambled values are unscrambled up to their first zero byte.
    const void* zero = std::memchr(value.data(), 0, size);
    size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - value.data()) : size;
    ScrambleBuffer(value.data(), value.data(), length);
    value[length] = 0;
  }
  size_t length = std::strlen(reinterpret_cast<const char*>(value.data()));
  // 71 characters fit; 72 would leave no room for the zero.
  if (length >= FILE_NAME_VALUE_SIZE) {
    // Rather no file than one whose name was cut.
    Log(LOG_ERROR, "File name of %s is longer than %d characters.\n", scriptName, FILE_NAME_VALUE_SIZE - 1);
    return 0;
  }
  std::memcpy(out, value.data(), length + 1);
  return 1;
}

char* ReadTextItem(const char* name, uint32_t* size) {
  if (size) *size = 0;
  if (!TextsDb || !name) return nullptr;
  int found = 0;
  int row = FindDbItem(TextsDb, name, &found);
  if (!found || row < 0) return nullptr;
  const uint32_t n = TextsDb->index[row].size;
  char* text = static_cast<char*>(std::malloc(size_t{n} + 1));
  if (!text) Fatal("Out of memory allocating text area.\n");
  if (n && ReadDbItem(TextsDb, name, text, n) < 0) {
    std::free(text);
    return nullptr;
  }
  // Unlike file names, texts are unscrambled over their whole size, zero bytes included.
  if (TextsDb->flag == 0) ScrambleBuffer(text, text, n);
  text[n] = 0;
  if (size) *size = n;
  return text;
}
