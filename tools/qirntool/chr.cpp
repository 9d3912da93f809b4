// qirntool chr: builds a character file (".chr") from a definition (".def") as the engine's
// offline builder does, and lists what a character file holds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "characters/character.h"
#include "core/diagnostics.h"
#include "core/options.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "tools/qirntool/commands.h"

namespace {

constexpr const char* kUsage = "chr build DEF OUT.chr | chr list FILE";

// The builder's messages are log lines: they go to standard error while it runs.
struct LogToStderr {
  LogToStderr() {
    ResetDiagnostics();
    Options.loglevel = LOG_WARNING;
    OpenLogFile("/dev/stderr");
  }
  ~LogToStderr() { ClearLogHandle(); }
};

std::string Absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

int Build(const char* def, const char* out) {
  ResetOptions();
  LogToStderr log;
  // A 16-bit display: 8-bit FLIC frames stay in 8 bits and their shadow colours are known.
  Entry.FullScreen = 1;
  Display.GreenMask = 0x7E0;
  VideoMode = 1;
  BuildDisplayColourTables(true);
  if (!AllocPixelAreas()) return ToolFail("out of memory");
  const std::string defPath = Absolute(def), outPath = Absolute(out);
  // The FLIC names of the definition are names in its own folder.
  std::string folder = defPath.substr(0, defPath.rfind('/'));
  if (folder.empty()) folder = "/";
  if (chdir(folder.c_str()) != 0) return ToolFail("cannot enter %s", folder.c_str());
  static Character c;
  std::memset(static_cast<void*>(&c), 0, sizeof c);
  std::snprintf(c.loadedPath, sizeof c.loadedPath, "%s", outPath.c_str());  // where the save writes
  std::remove(outPath.c_str());
  const char* base = std::strrchr(out, '/');
  const int r = CreateCharacterFromDef(&c, base ? base + 1 : out, defPath.c_str());
  const bool written = access(outPath.c_str(), F_OK) == 0;
  for (int i = 0; c.sets && i < c.setCapacity; i++) FreeAnimSet(&c.sets[i]);
  std::free(c.sets);
  FreePixelAreas();
  if (!written) return ToolFail("%s was not built", out);
  if (r != 0) return ToolFail("%s was built, but some frames could not be read", out);
  return 0;
}

int ListChr(const char* file) {
  std::vector<uint8_t> b;
  if (!ReadToolFile(file, &b)) return ToolFail("cannot read %s", file);
  size_t offset = 0;
  int apd = 1, dirs = 8;
  ReadChrLayout(b.data(), b.size(), &offset, &apd, &dirs);
  std::printf("layout %d animation%s per direction, %d directions\n", apd, apd == 1 ? "" : "s", dirs);
  const int recordSize = apd == 5 ? CHR_SET_RECORD_LARGE : CHR_SET_RECORD_SMALL;
  for (;;) {
    ChrSetView v;
    const int r = ReadChrSetChunk(b.data(), b.size(), &offset, recordSize, &v);
    if (r == 0) break;
    if (r < 0) return ToolFail("damaged set chunk %d at offset %zu", v.slot, offset);
    std::printf("set %d %s frames %d speed %d\n", v.slot, v.name, v.frameCount, v.speed);
    for (int i = 0; i < v.frameCount; i++) {
      ChrFrameRecord f;
      ReadChrFrameRecord(b.data() + v.framesOffset + static_cast<size_t>(i) * CHR_FRAME_RECORD_SIZE, &f);
      std::printf("  frame %d anchor %d,%d box %d,%d %dx%d body %d,%d %dx%d\n", i, f.anchorDx, f.anchorDy, f.frame.x,
                  f.frame.y, f.frame.width, f.frame.height, f.crop.x, f.crop.y, f.crop.width, f.crop.height);
    }
  }
  return 0;
}

}  // namespace

int RunChrCommand(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "build") == 0) return Build(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return ListChr(argv[2]);
  return ToolUsage(kUsage);
}
