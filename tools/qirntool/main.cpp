// qirntool: data tooling for game makers and tests.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "data/files.h"
#include "tools/qirntool/commands.h"

namespace {

// Dispatches the command line and supplies the file and message helpers that commands call. main
// matches the first argument against kCommands and returns what that row's function returns as the
// exit status. PrintUsage reads the same rows, so a command added to the table can be run and is
// listed at once.
struct ToolCommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

// One row per command; add new commands here.
const ToolCommand kCommands[] = {
    {"adb", RunAdbCommand, "adb create|list|get|put|delete|scramble ...  database files"},
    {"group", RunGroupCommand, "group pack|list|extract ...                 group files"},
    {"asm", RunAsmCommand, "asm SRC... --db FILE [--listing]            script objects from text"},
    {"disasm", RunDisasmCommand, "disasm --db FILE [NAME...]                  script objects as text"},
    {"opcodes", RunOpcodesCommand, "opcodes                                     the opcode reference as Markdown"},
    {"pic", RunPicCommand, "pic FILE --depth 8|16|32 [--layout 565|555] --out OUT.ppm  pictures as the engine loads them"},
    {"region", RunRegionCommand, "region FILE NAME TEXT                       region records from text"},
    {"chr", RunChrCommand, "chr build DEF OUT.chr | chr list FILE        character files"},
    {"patch", RunPatchCommand, "patch FILE add|remove|region|text|objregion|depth|clear|leave ...  patch records"},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: qirntool COMMAND ...\n");
  for (const ToolCommand& c : kCommands) std::fprintf(out, "  %s\n", c.summary);
  std::fprintf(out, "  help                                        this text\n");
}

}  // namespace

// A failed open leaves bytes untouched; a read error also returns false, but with bytes holding
// what was read so far. An empty file succeeds with an empty vector.
bool ReadToolFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteToolFile(const char* path, const std::vector<uint8_t>& bytes) {
  return ReplaceFileWithBytes(path, bytes.data(), bytes.size()) == 1;
}

// The result is always 1, so a command can return it as its status or add it to an error count, as
// RunOpcodesCommand does. Formats come without a newline.
int ToolFail(const char* format, ...) {
  std::fputs("qirntool: ", stderr);
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  return 1;
}

// Returns 2, the status main also gives for a missing or unknown command.
int ToolUsage(const char* usage) {
  std::fprintf(stderr, "usage: qirntool %s\n", usage);
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  // Asked for, the usage is the answer: standard output, status 0.
  if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    PrintUsage(stdout);
    return 0;
  }
  // The arguments are shifted by one, so a command finds its own name in argv[0] and counted in
  // argc: `qirntool opcodes` arrives with argc 1.
  for (const ToolCommand& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "qirntool: unknown command %s\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
