#include "core/text_export.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/codepage.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "core/keywords.h"
#include "data/database.h"
#include "data/scrambler.h"

namespace {

// An empty item still gets a buffer of its own, zero-filled.
constexpr size_t EMPTY_TEXT_BUFFER = 10;
constexpr int TEXTS_GROW_STEP = 100;
constexpr int WHOLE_FILE_CACHE = -1;

}  // namespace

int ExportTexts(int argc, char** argv) {
  if (argc < 2) {
    std::printf("Usage: qirn /t filename.ext\n");
    return 1;
  }
  RegisterOptions();
  ReadConfiguration();  // the code page option
  // Bytes as they are: the records end in "\r\n" themselves.
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::printf("cannot create output file '%s'\n", argv[1]);
    return 1;
  }
  DbFile* texts = TextsDb;
  DbFile* opened = nullptr;
  if (!texts) {
    opened = OpenDbFile("texts.adb", TEXTS_GROW_STEP, WHOLE_FILE_CACHE, DB_OPEN_READ_ONLY);
    if (!opened) {
      std::fclose(out);
      Fatal("cannot open DB texts.adb.\n");
    }
    texts = opened;
  }
  int status = 0;
  for (uint32_t row = 0; row < texts->count; row++) {
    char name[DB_NAME_WIDTH + 1];
    std::memcpy(name, texts->index[row].name, DB_NAME_WIDTH);
    name[DB_NAME_WIDTH] = 0;
    const uint32_t size = texts->index[row].size;
    // One byte more than the item, so that a text without a terminating zero ends there.
    const size_t bytes = size == 0 ? EMPTY_TEXT_BUFFER : size_t{size} + 1;
    char* text = static_cast<char*>(std::calloc(bytes, 1));
    if (!text) Fatal("Out of memory allocating text area.\n");
    if (size > 0 && ReadDbItem(texts, name, text, size) < 0) {
      ReportError("cannot read text %s\n", name);
      std::free(text);
      status = 1;
      continue;
    }
    // Text values of a scrambled database are stored scrambled, as every reader of them knows.
    if (texts->flag == 0) ScrambleBuffer(text, text, size);
    TextToWindows1250(text);
    std::fprintf(out, "-------- %s --------\r\n%s\r\n", name, text);
    std::free(text);
  }
  if (std::fclose(out) != 0) {
    std::printf("cannot write output file '%s'\n", argv[1]);
    status = 1;
  }
  if (opened) CloseDbFile(&opened);
  return status;
}
