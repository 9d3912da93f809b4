// Laying out and drawing a wrapped text of 40 lines in a bitmap font, in each display depth,
// beside a memcpy of the picture's pixels in the same run (counter vs_memcpy: memcpy's time over
// the text's; the text writes every pixel of its picture once with the key, then its glyphs).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "data/files.h"
#include "graphics/fonts.h"
#include "graphics/pixels.h"
#include "platform/display.h"
#include "platform/entry.h"

namespace {

constexpr int kCellW = 10, kCellH = 16, kLines = 40, kWrap = 400;

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An 8-bit BMP of 16 x 16 cells: glyph c is a box 4 + c % 6 wide and 8 + c % 8 high, in
// colour 1, with a row of the key colour (colour 2) through it; colour 0 is the background.
std::string WriteFontPicture(const std::string& folder) {
  const int w = 16 * kCellW, h = 16 * kCellH;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h, 0);
  for (int c = 1; c < 256; ++c) {
    const int gx = (c % 16) * kCellW, gy = (c / 16) * kCellH, gw = 4 + c % 6, gh = 8 + c % 8;
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) px[static_cast<size_t>(gy + y) * w + gx + x] = y == gh / 2 ? 2 : 1;
  }
  std::vector<uint8_t> f = {'B', 'M'};
  const uint32_t offset = 14 + 40 + 1024;
  Put32(f, offset + w * h);
  Put32(f, 0);
  Put32(f, offset);
  Put32(f, 40);
  Put32(f, w);
  Put32(f, h);
  Put16(f, 1);
  Put16(f, 8);
  Put32(f, 0);
  Put32(f, w * h);
  Put32(f, 2835);
  Put32(f, 2835);
  Put32(f, 256);
  Put32(f, 0);
  for (int i = 0; i < 256; ++i) {
    const uint8_t bgr[4] = {static_cast<uint8_t>(i == 1 ? 240 : i == 2 ? 255 : 0), static_cast<uint8_t>(i == 1 ? 220 : 0),
                            static_cast<uint8_t>(i == 1 ? 200 : i == 2 ? 255 : 0), 0};
    f.insert(f.end(), bgr, bgr + 4);
  }
  for (int y = h - 1; y >= 0; --y) f.insert(f.end(), px.begin() + static_cast<size_t>(y) * w, px.begin() + (y + 1) * w);
  const std::string path = folder + "/font.bmp";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return "";
  std::fwrite(f.data(), 1, f.size(), out);
  std::fclose(out);
  return "font.bmp";
}

// Words of three to eight letters until the text wraps into kLines lines at kWrap pixels.
std::string MakeText() {
  std::string text;
  uint32_t seed = 12345;
  int32_t widths[FONT_MAX_LINES], width = 0;
  while (MeasureTextLines(text.c_str(), 0, kWrap, widths, &width) < kLines) {
    seed = seed * 214013 + 2531011;
    const int n = 3 + (seed >> 16) % 6;
    for (int i = 0; i < n; ++i) text += static_cast<char>('a' + (seed >> (i + 8)) % 26);
    text += ' ';
  }
  while (!text.empty() && MeasureTextLines(text.c_str(), 0, kWrap, widths, &width) > kLines) text.pop_back();
  return text;
}

void UseDepth(int bits) {
  ResetOptions();
  ResetPixels();
  Entry.FullScreen = 1;
  Display.GreenMask = 0x7E0;
  VideoMode = FindVideoMode(640, 480, bits);
  BuildDisplayColourTables(true);
  AllocPixelAreas();
  for (int i = 0; i < 3; ++i) CurrentPalette[3 + i] = static_cast<uint8_t>(200 + 10 * i);
  CurrentPalette[6] = 255, CurrentPalette[7] = 0, CurrentPalette[8] = 255;
}

void BM_WrappedText(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  char saved[PATH_MAX];
  char folder[] = "/tmp/qirn-textbench-XXXXXX";
  if (!getcwd(saved, sizeof saved) || !mkdtemp(folder) || chdir(folder) != 0) {
    state.SkipWithError("no scratch folder");
    return;
  }
  UseDepth(bits);
  ResetGameFolderCache();
  const std::string name = WriteFontPicture(folder);
  ResetFontState();
  LoadFont(0, name.c_str(), 0, 0, kCellW, kCellH, 0xFF00FF);
  const std::string text = MakeText();
  Picture probe = RenderText(0, 0, TEXT_ALIGN_CENTRE, text.c_str(), 0, kWrap);
  if (!probe.pixels) {
    state.SkipWithError("the text did not render");
    return;
  }
  const size_t bytes = static_cast<size_t>(probe.width) * probe.height * (bits / 8);
  std::vector<uint8_t> copy(bytes);
  std::free(probe.pixels);
  std::chrono::steady_clock::duration textTime{};
  volatile uint8_t sink = 0;  // reads one byte of each result, so that the work is kept
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    Picture p = RenderText(0, 0, TEXT_ALIGN_CENTRE, text.c_str(), 0, kWrap);
    sink = sink + p.pixels[bytes / 2];
    textTime += std::chrono::steady_clock::now() - t0;
    std::free(p.pixels);
  }
  // The baseline: the picture's pixels copied once into a buffer of their own each round.
  std::vector<uint8_t> source(bytes, 0x5A);
  auto t1 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < state.iterations(); ++i) {
    uint8_t* d = static_cast<uint8_t*>(std::malloc(bytes));
    std::memcpy(d, source.data(), bytes);
    sink = sink + d[bytes / 2];
    std::free(d);
  }
  const double copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  const double textSeconds = std::chrono::duration<double>(textTime).count();
  state.counters["us_per_text"] = textSeconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["vs_memcpy"] = textSeconds > 0 ? copySeconds / textSeconds : 0;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["chars"] = static_cast<double>(text.size());
  ResetFontState();
  FreePixelAreas();
  std::remove((std::string(folder) + "/font.bmp").c_str());
  if (chdir(saved) != 0) state.SkipWithError("cannot go back");
  rmdir(folder);
}
BENCHMARK(BM_WrappedText)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
