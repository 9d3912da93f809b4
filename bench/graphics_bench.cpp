// The row copiers, the scaled and packed blits, the effects and the overlay on a full 1024x768
// rectangle and on 50 small ones, each beside a memcpy of the same bytes in the same run
// (counter vs_memcpy: the operation's bytes per second over memcpy's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/options.h"
#include "graphics/blit.h"
#include "graphics/effects.h"
#include "graphics/overlay.h"
#include "graphics/pixels.h"
#include "graphics/rll.h"
#include "graphics/scaled.h"
#include "platform/display.h"
#include "platform/entry.h"

namespace {

constexpr int W = 1024, H = 768;

struct Rect {
  int x, y, w, h;
};

std::vector<Rect> FullRect() { return {{0, 0, W, H}}; }
std::vector<Rect> SmallRects() {
  std::vector<Rect> rects;
  for (int i = 0; i < 50; i++) rects.push_back({(i * 197) % (W - 64), (i * 131) % (H - 48), 64, 48});
  return rects;
}

void UseDepth(int bits) {
  ResetOptions();
  ResetPixels();
  Entry.FullScreen = 1;
  Display.GreenMask = 0x7E0;
  VideoMode = FindVideoMode(W, H, bits);
  Options.transparency[2] = 255;
  ColourKey32 = 0xFF0000;
  ColourKey8 = 0;
  BuildDisplayColourTables(true);
  Shadow.percent = 50;
}

// Buffers of one depth: a destination, a source of the same size whose pixels are a quarter
// key, and an 8-bit source for the palette copiers. With shadows, each row of the source also
// holds a run of 96 shadow pixels (9.4 percent of the pixels, as a sprite's shadow would be).
struct Buffers {
  int bpp;
  std::vector<uint8_t> dest, source, source8, scratch, pristine;
  uint8_t palette[1024];
  explicit Buffers(int bits, bool shadows = false) : bpp(bits / 8) {
    dest.assign(static_cast<size_t>(W) * H * bpp, 0x40);
    source.resize(dest.size());
    scratch.resize(dest.size());
    source8.resize(static_cast<size_t>(W) * H);
    uint32_t key = bits == 32 ? 0x0000FF : (bits == 16 ? 0x001F : 0);
    for (size_t i = 0; i < static_cast<size_t>(W) * H; i++) {
      uint32_t v = (i % 4 == 0) ? key : static_cast<uint32_t>(0x203040 + (i * 2654435761u >> 8) % 0x8000);
      std::memcpy(source.data() + i * bpp, &v, bpp);
      source8[i] = static_cast<uint8_t>(i % 4 == 0 ? 9 : 10 + i % 200);
    }
    for (int i = 0; i < 256; i++) {
      palette[i * 4 + 0] = static_cast<uint8_t>(i);
      palette[i * 4 + 1] = static_cast<uint8_t>(255 - i);
      palette[i * 4 + 2] = 100;
      palette[i * 4 + 3] = 0;
    }
    palette[9 * 4 + 0] = 255;
    palette[9 * 4 + 1] = 0;
    palette[9 * 4 + 2] = 0;
    if (shadows) AddShadowRuns(bits);
  }
  // Shadow pixels are the colours 0..24 of each channel; the other pixels lie outside that box.
  void AddShadowRuns(int bits) {
    for (int k = 0; k < 3; k++) {
      Options.shadow_min[k] = 0;
      Options.shadow_max[k] = 24;
    }
    BuildDisplayColourTables(true);
    const uint32_t shadow = bits == 32 ? 0x080808 : (bits == 16 ? ((8 >> 3) << 11) | ((8 >> 2) << 5) | (8 >> 3) : 8);
    for (int y = 0; y < H; y++) {
      int start = (y * 37) % (W - 96);
      for (int x = start; x < start + 96; x++)
        std::memcpy(source.data() + (static_cast<size_t>(y) * W + x) * bpp, &shadow, bpp);
    }
    pristine = source;
  }
  // A shadow pixel marks itself in the source as it darkens; each round starts from the same
  // source. Only the rectangles' rows are restored: copying the whole source back would push the
  // destination's rectangles out of the caches before every round, which the memcpy it is
  // measured against never pays.
  void RestoreSource(const std::vector<Rect>& rects) {
    if (pristine.empty()) return;
    const size_t pitch = static_cast<size_t>(W) * bpp;
    for (const Rect& r : rects)
      for (int y = r.y; y < r.y + r.h; y++) {
        const size_t at = y * pitch + static_cast<size_t>(r.x) * bpp;
        std::memcpy(source.data() + at, pristine.data() + at, static_cast<size_t>(r.w) * bpp);
      }
  }
};

using Op = std::function<void(const Rect&)>;

// Runs op over the rectangles, then a memcpy of the same rows of the same buffers for as many
// rounds, and reports the ratio.
// A source with shadow pixels has its rectangles restored before each round, outside the
// measured time.
void Measure(benchmark::State& state, const std::vector<Rect>& rects, int bpp, Buffers& b, const Op& op) {
  size_t bytes = 0;
  for (const Rect& r : rects) bytes += static_cast<size_t>(r.w) * r.h * bpp;
  const bool restore = !b.pristine.empty();
  std::chrono::steady_clock::duration opTime{};
  for (auto _ : state) {
    if (restore) {
      state.PauseTiming();
      b.RestoreSource(rects);
      state.ResumeTiming();
    }
    auto t0 = std::chrono::steady_clock::now();
    for (const Rect& r : rects) op(r);
    benchmark::ClobberMemory();
    opTime += std::chrono::steady_clock::now() - t0;
  }
  const int64_t rounds = state.iterations();
  const size_t pitch = static_cast<size_t>(W) * bpp;
  auto t2 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < rounds; i++) {
    for (const Rect& r : rects)
      for (int y = r.y; y < r.y + r.h; y++)
        std::memcpy(b.dest.data() + y * pitch + r.x * bpp, b.scratch.data() + y * pitch + r.x * bpp,
                    static_cast<size_t>(r.w) * bpp);
    benchmark::ClobberMemory();
  }
  auto t3 = std::chrono::steady_clock::now();
  double opSeconds = std::chrono::duration<double>(opTime).count();
  double copySeconds = std::chrono::duration<double>(t3 - t2).count();
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * rounds);
  state.counters["vs_memcpy"] = opSeconds > 0 ? copySeconds / opSeconds : 0;
}

struct CopierCase {
  const char* name;
  bool keyed;
  int shadow;
  int percent;
  bool palette;
};
const CopierCase kCopiers[] = {
    {"opaque", false, 0, 0, false}, {"keyed", true, 0, 0, false},  {"shadow", true, 1, 0, false},
    {"darken", true, 0, 40, false}, {"palette", true, 0, 0, true},
};

void RegisterCopiers() {
  for (int bits : {8, 16, 32}) {
    for (const CopierCase& c : kCopiers) {
      for (bool full : {true, false}) {
        std::string name = std::string("Copy/") + c.name + "/" + std::to_string(bits) + (full ? "/full" : "/small50");
        benchmark::RegisterBenchmark(name.c_str(), [bits, c, full](benchmark::State& state) {
          UseDepth(bits);
          Buffers b(bits, c.shadow != 0);
          const int bpp = bits / 8;
          const uint8_t* pal = c.palette ? b.palette : nullptr;
          uint8_t* src = c.palette && bits != 8 ? b.source8.data() : b.source.data();
          Op op = [&](const Rect& r) {
            if (c.keyed)
              BlitKeyed(b.dest.data(), r.x, r.y, W, H, src, r.x, r.y, W, H, r.w, r.h, W * bpp, pal, c.shadow, c.percent);
            else
              BlitOpaque(b.dest.data(), r.x, r.y, W, H, src, r.x, r.y, W, H, r.w, r.h, W * bpp, pal, c.percent);
          };
          Measure(state, full ? FullRect() : SmallRects(), bpp, b, op);
        });
      }
    }
  }
}

void RegisterOthers() {
  struct Other {
    const char* name;
    int bits;
    std::function<void(Buffers&, const Rect&)> op;
  };
  static std::vector<uint8_t> packed;
  static std::vector<uint8_t> bitmap;
  const std::vector<Other> others = {
      {"BlitZoomed", 32,
       [](Buffers& b, const Rect& r) {
         BlitZoomed(b.dest.data(), r.x, r.y, 0, 0, r.w * 10 / 13, r.h * 10 / 13, b.source.data(), W, 13000, W * 4, 1,
                    nullptr, 0, 0);
       }},
      {"BlitShrunk", 32,
       [](Buffers& b, const Rect& r) {
         BlitShrunk(b.dest.data(), r.x, r.y, 0, 0, std::min(r.w * 2, W), std::min(r.h * 2, H), b.source.data(), r.x + r.w,
                    r.y + r.h, 5000, W * 4, 1);
       }},
      {"BlitRll", 8,
       [](Buffers& b, const Rect& r) {
         BlitRll(b.dest.data(), r.x, r.y, W, H, packed.data(), 0, 0, r.w, r.h, r.w, r.h, W);
       }},
      {"BlendArea", 32,
       [](Buffers& b, const Rect& r) { BlendArea(b.dest.data(), W, r.x, r.y, r.w, r.h, b.source.data(), r.x, r.y, W, H, 6000); }},
      {"TintArea32", 32,
       [](Buffers& b, const Rect& r) { TintArea32(b.dest.data(), W, r.x, r.y, r.w, r.h, 0x00806040, 30); }},
      {"DarkenRect32", 32,
       [](Buffers& b, const Rect& r) { DarkenRect(b.dest.data(), r.x, r.y, r.w, r.h, W, 4, 1); }},
      {"DarkenRect16", 16,
       [](Buffers& b, const Rect& r) { DarkenRect(b.dest.data(), r.x, r.y, r.w, r.h, W, 2, 1); }},
      {"BlitBWArea", 32,
       [](Buffers& b, const Rect& r) {
         BlitBWArea(b.dest.data(), r.x, r.y, W, H, bitmap.data(), r.x, r.y, W, H, r.w, r.h, 1, W * 4);
       }},
  };
  for (const Other& o : others) {
    for (bool full : {true, false}) {
      std::string name = std::string(o.name) + (full ? "/full" : "/small50");
      benchmark::RegisterBenchmark(name.c_str(), [o, full](benchmark::State& state) {
        UseDepth(o.bits);
        Buffers b(o.bits);
        std::vector<Rect> rects = full ? FullRect() : SmallRects();
        // A packed sprite of the rectangle's size: a quarter transparent, in runs.
        std::vector<uint8_t> sprite(static_cast<size_t>(rects[0].w) * rects[0].h);
        for (size_t i = 0; i < sprite.size(); i++) sprite[i] = (i / 16) % 4 == 0 ? 0 : static_cast<uint8_t>(1 + i % 250);
        packed.assign(sprite.size() * 3 / 2 + 6, 0);
        packed.resize(std::max(sprite.size(), EncodeZeroRuns(sprite.data(), sprite.size(), packed.data())));
        bitmap.assign(static_cast<size_t>(W) * H / 8, 0);
        for (size_t i = 0; i < bitmap.size(); i += 3) bitmap[i] = 0x5A;
        Measure(state, rects, o.bits / 8, b, [&](const Rect& r) { o.op(b, r); });
      });
    }
  }
}

// A whole 1024x768x32 frame: the background and 30 keyed sprites of 128 x 128.
void BM_FullRedraw(benchmark::State& state) {
  UseDepth(32);
  Buffers b(32);
  std::vector<Rect> sprites;
  for (int i = 0; i < 30; i++) sprites.push_back({(i * 223) % (W - 128), (i * 97) % (H - 128), 128, 128});
  size_t bytes = static_cast<size_t>(W) * H * 4 + sprites.size() * 128 * 128 * 4;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    BlitOpaque(b.dest.data(), 0, 0, W, H, b.scratch.data(), 0, 0, W, H, W, H, W * 4, nullptr, 0);
    for (const Rect& s : sprites)
      BlitKeyed(b.dest.data(), s.x, s.y, W, H, b.source.data(), 0, 0, W, H, s.w, s.h, W * 4, nullptr, 0, 0);
    benchmark::ClobberMemory();
  }
  auto t1 = std::chrono::steady_clock::now();
  auto t2 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < state.iterations(); i++) {
    std::memcpy(b.dest.data(), b.scratch.data(), static_cast<size_t>(W) * H * 4);
    for (const Rect& s : sprites)
      for (int y = 0; y < s.h; y++)
        std::memcpy(b.dest.data() + (static_cast<size_t>(s.y + y) * W + s.x) * 4, b.source.data() + static_cast<size_t>(y) * W * 4,
                    static_cast<size_t>(s.w) * 4);
    benchmark::ClobberMemory();
  }
  auto t3 = std::chrono::steady_clock::now();
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  double op = std::chrono::duration<double>(t1 - t0).count();
  double copy = std::chrono::duration<double>(t3 - t2).count();
  // Goal: within 3 times the memcpy of the bytes it writes, so vs_memcpy >= 0.33.
  state.counters["vs_memcpy"] = op > 0 ? copy / op : 0;
}
BENCHMARK(BM_FullRedraw);

const bool kRegistered = (RegisterCopiers(), RegisterOthers(), true);

}  // namespace
