// qirntool pic: loads a picture (or every frame of an animation) exactly as the engine does,
// through the data-file layer, in a chosen display depth and layout, and writes what the
// engine holds expanded to R, G, B as binary PPM files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/options.h"
#include "data/groupfile.h"
#include "graphics/loading.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "tools/qirntool/commands.h"

namespace {

constexpr const char* kUsage =
    "pic FILE --depth 8|16|32 [--layout 565|555] [--size 640x480|800x600|1024x768]\n"
    "       [--path GROUPFILE]... [--palette FILE] [--frames] --out OUT.ppm";

// R, G, B of w x h pixels: 8-bit through the palette (R, G, B), 16-bit by the layout in
// force, 32-bit from bytes B, G, R.
std::vector<uint8_t> Expand(const uint8_t* px, int w, int h, int bits, const uint8_t* palette) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(w) * h * 3);
  for (int64_t i = 0; i < static_cast<int64_t>(w) * h; i++) {
    if (bits == 8) {
      const uint8_t* c = palette + px[i] * 3;
      rgb.insert(rgb.end(), c, c + 3);
    } else if (bits == 16) {
      uint32_t c = Get16To32(static_cast<uint16_t>(px[2 * i] | (px[2 * i + 1] << 8)));
      rgb.push_back(static_cast<uint8_t>(c)), rgb.push_back(static_cast<uint8_t>(c >> 8)), rgb.push_back(static_cast<uint8_t>(c >> 16));
    } else {
      rgb.push_back(px[4 * i + 2]), rgb.push_back(px[4 * i + 1]), rgb.push_back(px[4 * i]);
    }
  }
  return rgb;
}

bool WritePpm(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
  std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), rgb.begin(), rgb.end());
  return WriteToolFile(path.c_str(), out);
}

std::string FramePath(const std::string& out, int n) {
  std::string base = out;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".ppm") == 0) base.resize(base.size() - 4);
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%03d.ppm", n);
  return base + suffix;
}

}  // namespace

int RunPicCommand(int argc, char** argv) {
  const char* file = nullptr;
  const char* out = nullptr;
  const char* paletteFile = nullptr;
  int depth = 0, layout = 565, size = 2;
  bool frames = false;
  ResetOptions();
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--depth" && hasValue) {
      depth = std::atoi(argv[++i]);
    } else if (a == "--layout" && hasValue) {
      layout = std::atoi(argv[++i]);
    } else if (a == "--size" && hasValue) {
      std::string s = argv[++i];
      size = s == "640x480" ? 0 : s == "800x600" ? 1 : s == "1024x768" ? 2 : -1;
    } else if (a == "--path" && hasValue) {
      if (Options.groupPathCount >= MAX_GROUP_PATHS) return ToolFail("too many --path options");
      std::snprintf(Options.groupPaths[Options.groupPathCount++], GROUP_PATH_SIZE, "%s", argv[++i]);
    } else if (a == "--palette" && hasValue) {
      paletteFile = argv[++i];
    } else if (a == "--out" && hasValue) {
      out = argv[++i];
    } else if (a == "--frames") {
      frames = true;
    } else if (!file && a[0] != '-') {
      file = argv[i];
    } else {
      return ToolUsage(kUsage);
    }
  }
  if (!file || !out || (depth != 8 && depth != 16 && depth != 32) || (layout != 565 && layout != 555) || size < 0)
    return ToolUsage(kUsage);

  // The display as its set-up leaves it: 5-6-5 only full screen with a green mask of 0x7E0.
  bool layout565 = depth == 16 && layout == 565;
  Entry.FullScreen = layout565 ? 1 : 0;
  Display.GreenMask = layout565 ? 0x7E0 : 0x3E0;
  VideoMode = size * 3 + (depth == 8 ? 0 : depth == 16 ? 1 : 2);
  BuildDisplayColourTables(layout565);
  if (!AllocPixelAreas()) return ToolFail("out of memory");
  InitGroupFiles();
  // The palette a screen would have loaded: the given file's, else the picture's own, else grey.
  for (int i = 0; i < 256; i++) std::memset(CurrentPalette + 3 * i, i, 3);
  const char* paletteFrom = paletteFile ? paletteFile : file;
  if (ReadPaletteFile(CurrentPalette, paletteFrom) != 0 && paletteFile)
    return ToolFail("no palette in %s", paletteFile);

  // A missing file and one that is no picture the engine reads are told apart.
  if (FILE* f = OpenDataFile(file, "rb")) {
    CloseDataFile(f);
  } else if (file[0] == '/' || file[0] == '\\' || std::strstr(file, "..")) {
    return ToolFail("%s: a name inside the current folder is needed (pic opens files as the game does: "
                    "no absolute path, no ..)", file);
  } else {
    return ToolFail("%s: no such file (nor a member of a --path group file)", file);
  }
  if (!frames) {
    Picture p;
    if (LoadPictureFile(&p, file) != 0)
      return ToolFail("%s: not a picture the engine can read (FLIC, BMP, PCX or JPEG)", file);
    // What the engine keeps: the picture moved out of the LoadArea in the display's depth.
    if (ConvertPictureDepth(&p, file, nullptr) != 1) return ToolFail("cannot convert picture %s", file);
    bool ok = WritePpm(out, p.width, p.height, Expand(p.pixels, p.width, p.height, p.bits, CurrentPalette));
    FreePicturePixels(&p);
    return ok ? 0 : ToolFail("cannot write %s", out);
  }
  Animation a{};
  if (LoadAnimationFile(&a, file) != 0)
    return ToolFail("%s: not an animation the engine can read (FLIC or uncompressed AVI)", file);
  const uint8_t* palette = a.kind == ANIM_FLIC && depth != 8 ? a.palette : CurrentPalette;
  int status = 0;
  for (int n = 0; n < a.frameCount && status == 0; n++) {
    if (n > 0) {
      if (a.kind == ANIM_FLIC) NextFlicFrame(&a);
      else ConvertAviFrame(&a);
    }
    std::string path = FramePath(out, n);
    if (!WritePpm(path, a.frame.width, a.frame.height, Expand(a.frame.pixels, a.frame.width, a.frame.height, a.frame.bits, palette)))
      status = ToolFail("cannot write %s", path.c_str());
  }
  FreeFlicInMemory(&a);
  return status;
}
