// Shared set-up for the picture and animation loading tests: a scratch game folder as the
// current folder, a display mode with its LoadArea, outside tools run through the shell, and
// the expected pixels packed from the tools' own R, G, B decoding.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "graphics/loading.h"
#include "graphics/resources.h"
#include "graphics_fixture.h"
#include "tests/fixtures/temp_folder.h"

namespace fmt {

using Bytes = std::vector<uint8_t>;

// Runs a shell command; its standard output, or "" (and a failed expectation) on failure.
inline Bytes RunTool(const std::string& command) {
  Bytes out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  int status = pclose(p);
  EXPECT_EQ(status, 0) << command;
  return out;
}

// R, G, B bytes of a picture file as ImageMagick decodes it.
inline Bytes MagickRgb(const std::string& path) { return RunTool("convert '" + path + "' -depth 8 rgb:- 2>/dev/null"); }
// R, G, B bytes of every frame as ffmpeg decodes them.
inline Bytes FfmpegRgb(const std::string& path) {
  return RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
}

// A P6 file of w x h R, G, B bytes.
inline void WritePpm(const std::string& path, int w, int h, const Bytes& rgb) {
  std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes all(head.begin(), head.end());
  all.insert(all.end(), rgb.begin(), rgb.end());
  WriteWholeFile(path, all);
}

// A deterministic picture with smooth areas and edges.
inline Bytes Pattern(int w, int h, int seed = 0) {
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = static_cast<uint8_t>(((x / 8 + y / 8 + seed) & 1) ? 200 : 40);
    }
  return rgb;
}

// The bytes a display of mode m holds for R, G, B pixels.
inline Bytes Pack(const gfxtest::Mode& m, const Bytes& rgb, int fourth = 0) {
  Bytes out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    if (m.bits == 32) {
      out.push_back(b), out.push_back(g), out.push_back(r), out.push_back(static_cast<uint8_t>(fourth));
    } else {
      uint16_t v = m.layout565 ? gfxtest::Pack565(r, g, b) : gfxtest::Pack555(r, g, b);
      out.push_back(static_cast<uint8_t>(v)), out.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return out;
}

inline Bytes PictureBytes(const Picture& p) {
  if (!p.pixels) return {};
  return Bytes(p.pixels, p.pixels + static_cast<size_t>(p.width) * p.height * (p.bits / 8));
}

// The first index at which two byte strings differ, for messages.
inline std::string FirstDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i]) return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
  return "equal";
}

struct FormatsTest : ::testing::Test {
  TempFolder folder;
  char saved[PATH_MAX] = {};
  std::string logPath;
  void SetUp() override {
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    FreeGroupFiles();
    ResetGameFolderCache();
    Use({16, true});
    InitResourceList();
    logPath = StartLogCapture(folder, 5);
    ClearErrorRing();
  }
  void TearDown() override {
    FreeResourceList();
    FreeGroupFiles();
    ResetDiagnostics();
    FreePixelAreas();
    ResetGameFolderCache();
    ASSERT_EQ(chdir(saved), 0);
  }
  // Switches the display to a mode and allocates its LoadArea.
  void Use(const gfxtest::Mode& m) {
    int loglevel = Options.loglevel;
    gfxtest::UseMode(m);
    Options.loglevel = loglevel;
    ASSERT_EQ(AllocPixelAreas(), 1);
  }
  void UseSize(const gfxtest::Mode& m, int sizeIndex) {
    Use(m);
    VideoMode = sizeIndex * 3 + (m.bits == 8 ? 0 : m.bits == 16 ? 1 : 2);
    ASSERT_EQ(AllocPixelAreas(), 1);
  }
  std::string Log() { return ReadLog(logPath); }
  bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
  void Write(const std::string& name, const Bytes& bytes) {
    WriteWholeFile(name, bytes);
    ResetGameFolderCache();
  }
};

}  // namespace fmt
