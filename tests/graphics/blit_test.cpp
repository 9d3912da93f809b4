#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "core/bytes.h"
#include "graphics_fixture.h"
#include "tests/fixtures/temp_folder.h"

using namespace gfxtest;

namespace {

// Which blitter and options a case runs.
struct Copier {
  const char* name;
  bool keyed;
  int shadow;
  int percent;
  bool palette;
};

const Copier kCopiers[] = {
    {"keyed", true, 0, 0, false},          {"keyed_darken", true, 0, 30, false},
    {"keyed_shadow", true, 1, 0, false},   {"keyed_darken_shadow", true, 1, 30, false},
    {"keyed_palette", true, 0, 0, true},   {"keyed_palette_shadow", true, 1, 0, true},
    {"keyed_brighten", true, 0, -50, false}, {"opaque_brighten", false, 0, -50, false},
    {"opaque", false, 0, 0, false},        {"opaque_darken", false, 0, 30, false},
    {"opaque_palette", false, 0, 0, true},
};

struct BlitCase {
  Mode mode;
  Copier copier;
};

std::string CaseName(const ::testing::TestParamInfo<BlitCase>& info) {
  return ModeName(info.param.mode) + "_" + info.param.copier.name;
}

std::vector<BlitCase> AllCases() {
  std::vector<BlitCase> cases;
  for (const Mode& m : kAllModes)
    for (const Copier& c : kCopiers) cases.push_back({m, c});
  return cases;
}

// One channel after darkening by a percent (brightening when negative, saturated, 255 kept).
int DarkBy(int v, int percent) {
  if (percent >= 0) return v * (100 - percent) / 100;
  return v == 255 ? 255 : std::min(255, v * (100 - percent) / 100);
}

struct BlitMatrix : ::testing::TestWithParam<BlitCase> {
  Mode m;
  Copier c;
  uint8_t palette[1024] = {};
  void SetUp() override {
    m = GetParam().mode;
    c = GetParam().copier;
    UseMode(m);
    SetKey(0, 0, 255);
    // Palette entry i: B = 0, G = i, R = 200 (i = 0..255); entry 9 is the key colour.
    for (int i = 0; i < 256; i++) {
      palette[i * 4 + 0] = 0;
      palette[i * 4 + 1] = static_cast<uint8_t>(i);
      palette[i * 4 + 2] = 200;
      palette[i * 4 + 3] = 0x55;
    }
    palette[9 * 4 + 0] = 255;
    palette[9 * 4 + 1] = 0;
    palette[9 * 4 + 2] = 0;
  }
  bool UsesPalette() const { return c.palette && m.bits != 8; }
  // Source column i of a 30-pixel row: colour R 200, G 8 * (i % 30), B 0; column 3 is the key.
  Buffer MakeSource(int w, int h) {
    Buffer s(w, h, UsesPalette() ? 1 : m.bits / 8);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        int g = 8 * (x % 30);
        if (UsesPalette()) s.set(x, y, x == 3 ? 9 : g);
        else if (m.bits == 8) s.set(x, y, x == 3 ? 0 : 10 + x);
        else s.set(x, y, x == 3 ? PixelOf(m, 0, 0, 255) : PixelOf(m, 200, g, 0));
      }
    return s;
  }
  uint32_t Expected(int sx) {
    if (m.bits == 8) return static_cast<uint32_t>(10 + sx);
    int g = 8 * (sx % 30);
    int r = 200;
    if (c.percent && !UsesPalette()) {
      if (m.bits == 16) {
        // Darkening works on the 16-bit pixel's channels.
        r = DarkBy(200 & 0xF8, c.percent);
        g = DarkBy(g & (m.layout565 ? 0xFC : 0xF8), c.percent);
      } else {
        r = DarkBy(r, c.percent);
        g = DarkBy(g, c.percent);
      }
    }
    if (m.bits == 32 && UsesPalette()) return Pixel32(r, g, 0, 0x55);
    return PixelOf(m, r, g, 0);
  }
  void Run(Buffer& d, Buffer& s, int x, int y, int w, int h) {
    const uint8_t* pal = c.palette ? palette : nullptr;
    if (c.keyed)
      BlitKeyed(d.data(), x, y, d.w, d.h, s.data(), 0, 0, s.w, s.h, w, h, d.pitch, pal, c.shadow, c.percent);
    else
      BlitOpaque(d.data(), x, y, d.w, d.h, s.data(), 0, 0, s.w, s.h, w, h, d.pitch, pal, c.percent);
  }
};

TEST_P(BlitMatrix, ClipsAtTheLeftRightAndOutside) {
  const uint32_t back = m.bits == 8 ? 0x77 : PixelOf(m, 16, 16, 16);
  struct Clip {
    int x;
    int firstSourceColumn;  // drawn at the clipped x
    int drawn;
  } clips[] = {{-10, 10, 20}, {40 - 5, 0, 5}, {40, 0, 0}, {4, 0, 30}};
  for (const Clip& k : clips) {
    Buffer d(40, 6, m.bits / 8, 12);
    d.fill(back);
    Buffer s = MakeSource(30, 4);
    Run(d, s, k.x, 1, 30, 4);
    int dx0 = std::max(k.x, 0);
    for (int y = 0; y < 6; y++)
      for (int x = 0; x < 40; x++) {
        int sx = x - k.x;
        bool inside = y >= 1 && y < 5 && x >= dx0 && x < dx0 + k.drawn;
        uint32_t want = back;
        if (inside && !(c.keyed && sx == 3)) want = Expected(sx);
        if (inside && sx == 3 && !c.keyed) {
          // An opaque copy draws the key colour too.
          if (m.bits == 8) want = 0;
          else if (UsesPalette()) want = m.bits == 32 ? Pixel32(0, 0, 255, 0x55) : PixelOf(m, 0, 0, 255);
          else if (c.percent) want = m.bits == 32 ? Pixel32(0, 0, DarkBy(255, c.percent)) : PixelOf(m, 0, 0, DarkBy(0xF8, c.percent));
          else want = PixelOf(m, 0, 0, 255);
        }
        ASSERT_EQ(d.get(x, y), want) << "x=" << k.x << " at " << x << "," << y;
      }
    EXPECT_TRUE(d.PaddingUntouched());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, BlitMatrix, ::testing::ValuesIn(AllCases()), CaseName);

struct BlitTest : ::testing::Test {
  void TearDown() override { ResetPixels(); }
};

TEST_F(BlitTest, KeyIgnoresTheFourthByteIn32Bits) {
  UseMode({32, false});
  SetKey(0, 0, 255);
  Buffer d(2, 1, 4), s(2, 1, 4);
  d.fill(0x01020304);
  s.set(0, 0, Pixel32(0, 0, 255, 0x99));
  s.set(1, 0, Pixel32(1, 2, 3, 0x99));
  BlitKeyed(d.data(), 0, 0, 2, 1, s.data(), 0, 0, 2, 1, 2, 1, d.pitch, nullptr, 0, 0);
  EXPECT_EQ(d.get(0, 0), 0x01020304u);
  EXPECT_EQ(d.get(1, 0), Pixel32(1, 2, 3, 0x99));  // the plain keyed copy keeps byte 3
  BlitKeyed(d.data(), 0, 0, 2, 1, s.data(), 0, 0, 2, 1, 2, 1, d.pitch, nullptr, 0, 50);
  EXPECT_EQ(d.get(1, 0), Pixel32(0, 1, 1, 0));  // the darkening copy writes 0 there
}

// A shadow pixel darkens once: it becomes the key in its source.
TEST_F(BlitTest, ShadowDarkensOnceThenTheSourceIsTheKey) {
  for (const Mode& m : kDeepModes) {
    UseMode(m);
    SetKey(0, 0, 255);
    Shadow.percent = 50;
    Buffer d(2, 1, m.bits / 8), s(2, 1, m.bits / 8);
    d.set(0, 0, PixelOf(m, 200, 100, 48));
    d.set(1, 0, PixelOf(m, 8, 8, 8));
    s.set(0, 0, 0);  // black: a shadow pixel with the default bounds
    s.set(1, 0, PixelOf(m, 40, 40, 40));
    BlitKeyed(d.data(), 0, 0, 2, 1, s.data(), 0, 0, 2, 1, 2, 1, d.pitch, nullptr, 1, 0);
    uint32_t halved = m.bits == 16 ? PixelOf(m, 100, m.layout565 ? 50 : 48, 24) : PixelOf(m, 100, 50, 24);
    EXPECT_EQ(d.get(0, 0), halved) << ModeName(m);
    EXPECT_EQ(s.get(0, 0), PixelOf(m, 0, 0, 255)) << ModeName(m);
    EXPECT_EQ(d.get(1, 0), PixelOf(m, 40, 40, 40));
    BlitKeyed(d.data(), 0, 0, 2, 1, s.data(), 0, 0, 2, 1, 2, 1, d.pitch, nullptr, 1, 0);
    EXPECT_EQ(d.get(0, 0), halved) << ModeName(m);
  }
}

TEST_F(BlitTest, ShadowWithoutShadowPercentStaysInItsSource) {
  UseMode({32, false});
  Shadow.percent = 0;
  Buffer d(1, 1, 4), s(1, 1, 4);
  d.set(0, 0, Pixel32(9, 9, 9));
  s.set(0, 0, 0);
  BlitKeyed(d.data(), 0, 0, 1, 1, s.data(), 0, 0, 1, 1, 1, 1, d.pitch, nullptr, 1, 0);
  EXPECT_EQ(d.get(0, 0), Pixel32(9, 9, 9));
  EXPECT_EQ(s.get(0, 0), 0u);
}

TEST_F(BlitTest, ShadowWithDarkeningIsSkippedAndOthersDarken) {
  for (const Mode& m : kDeepModes) {
    UseMode(m);
    SetKey(0, 0, 255);
    Shadow.percent = 50;
    Buffer d(2, 1, m.bits / 8), s(2, 1, m.bits / 8);
    d.fill(PixelOf(m, 8, 8, 8));
    s.set(0, 0, 0);
    s.set(1, 0, PixelOf(m, 200, 200, 200));
    BlitKeyed(d.data(), 0, 0, 2, 1, s.data(), 0, 0, 2, 1, 2, 1, d.pitch, nullptr, 1, 30);
    EXPECT_EQ(d.get(0, 0), PixelOf(m, 8, 8, 8));
    EXPECT_EQ(s.get(0, 0), 0u);
    if (m.bits == 32) EXPECT_EQ(d.get(1, 0), Pixel32(140, 140, 140));
    else EXPECT_EQ(d.get(1, 0), PixelOf(m, 140, m.layout565 ? 200 * 70 / 100 : 140, 140));
  }
}

// A shadow box whose minimum lies above its maximum holds no colour: with darkening asked,
// every pixel is drawn darkened, none is skipped as a shadow.
TEST_F(BlitTest, EmptyShadowBoxMakesNoShadowPixelsWhenDarkening) {
  for (const Mode& m : kDeepModes) {
    UseMode(m);
    Options.shadow_min[0] = 40;  // red 40..0: empty
    Options.shadow_max[0] = 0;
    SetKey(0, 0, 255);
    Shadow.percent = 50;
    Buffer d(2, 1, m.bits / 8), s(2, 1, m.bits / 8);
    d.fill(PixelOf(m, 8, 8, 8));
    s.set(0, 0, PixelOf(m, 200, 0, 0));
    s.set(1, 0, PixelOf(m, 0, 0, 0));
    BlitKeyed(d.data(), 0, 0, 2, 1, s.data(), 0, 0, 2, 1, 2, 1, d.pitch, nullptr, 1, 50);
    EXPECT_EQ(d.get(0, 0), PixelOf(m, 100, 0, 0)) << ModeName(m);
    EXPECT_EQ(d.get(1, 0), PixelOf(m, 0, 0, 0)) << ModeName(m);
  }
}

// An 8-bit palette source has no room for a 16- or 32-bit key: it is marked with a palette
// index of the key colour when there is one, so a second pass does not darken again.
TEST_F(BlitTest, PaletteShadowMarksTheSourceWithTheKeyIndex) {
  for (const Mode& m : kDeepModes) {
    UseMode(m);
    SetKey(0, 0, 255);
    Shadow.percent = 50;
    uint8_t palette[1024] = {};
    palette[5 * 4 + 0] = 255;  // entry 5 is the key colour (B 255)
    palette[6 * 4 + 2] = 80;   // entry 6 red 80
    Buffer d(3, 1, m.bits / 8), s(3, 1, 1);
    d.fill(PixelOf(m, 200, 200, 200));
    s.set(0, 0, 0);  // black: shadow
    s.set(1, 0, 5);
    s.set(2, 0, 6);
    for (int pass = 0; pass < 2; pass++)
      BlitKeyed(d.data(), 0, 0, 3, 1, s.data(), 0, 0, 3, 1, 3, 1, d.pitch, palette, 1, 0);
    EXPECT_EQ(d.get(0, 0), PixelOf(m, 100, 100, 100)) << ModeName(m);
    EXPECT_EQ(s.get(0, 0), 5u);
    EXPECT_EQ(d.get(1, 0), PixelOf(m, 200, 200, 200));
    EXPECT_EQ(d.get(2, 0), PixelOf(m, 80, 0, 0));
  }
}

TEST_F(BlitTest, DarkenTableBrightensAndKeepsItsLastPercent) {
  ResetDarkenTable();
  SetDarkenTable(-50);
  EXPECT_EQ(DarkenTable.table[100], 150);
  EXPECT_EQ(DarkenTable.table[200], 255);
  EXPECT_EQ(DarkenTable.table[255], 255);
  SetDarkenTable(0);
  EXPECT_EQ(DarkenTable.table[100], 150);
  SetDarkenTable(100);
  EXPECT_EQ(DarkenTable.table[255], 0);
  SetDarkenTable(-900);  // clamped to -500
  EXPECT_EQ(DarkenTable.percent, -500);
  EXPECT_EQ(DarkenTable.table[10], 60);
  SetDarkenTable(250);  // clamped to 100
  EXPECT_EQ(DarkenTable.table[200], 0);
}

TEST_F(BlitTest, EightBitIgnoresPaletteShadowAndPercent) {
  UseMode({8, false});
  ColourKey8 = 4;
  uint8_t palette[1024] = {};
  Buffer s(4, 1, 1);
  s.set(0, 0, 4);
  s.set(1, 0, 0);
  s.set(2, 0, 200);
  s.set(3, 0, 4);
  Buffer plain(4, 1, 1), full(4, 1, 1);
  plain.fill(1);
  full.fill(1);
  BlitKeyed(plain.data(), 0, 0, 4, 1, s.data(), 0, 0, 4, 1, 4, 1, 4, nullptr, 0, 0);
  BlitKeyed(full.data(), 0, 0, 4, 1, s.data(), 0, 0, 4, 1, 4, 1, 4, palette, 1, 60);
  EXPECT_EQ(plain.bytes, full.bytes);
  EXPECT_EQ(plain.get(1, 0), 0u);
  EXPECT_EQ(plain.get(0, 0), 1u);
}

TEST_F(BlitTest, ReadsNothingOutsideTheSource) {
  UseMode({16, true});
  Buffer d(10, 10, 2), s(4, 4, 2);
  d.fill(0x1111);
  s.fill(0x2222);
  // A rectangle larger than its source is cut to the source's 4 x 4 pixels.
  BlitOpaque(d.data(), 0, 0, 10, 10, s.data(), 2, 2, 4, 4, 8, 8, d.pitch, nullptr, 0);
  EXPECT_EQ(d.get(1, 1), 0x2222u);
  EXPECT_EQ(d.get(2, 0), 0x1111u);
  EXPECT_EQ(d.get(0, 2), 0x1111u);
}

}  // namespace

namespace {

// Runs a check with every vector width allowed, with AVX2 but not AVX-512, and on the SSE2
// loops alone, so that the fallbacks are checked on a machine that has the wider ones (on one
// without, the runs take what it has).
template <class F>
void ForEachInstructionSet(F check) {
  const char* const names[] = {"SSE2 only", "AVX2 allowed", "AVX-512 allowed"};
  for (int level : {2, 1, 0}) {
    SCOPED_TRACE(names[level]);
    AllowBlitAvx512(level >= 2);
    AllowBlitAvx2(level >= 1);
    check();
    AllowBlitAvx512(true);
    AllowBlitAvx2(true);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Long rows go through the copiers' several-pixels-at-a-time paths: every position of a key or
// a shadow pixel within a group must behave as in a short row.
TEST(BlitRows, ShadowAndKeyAtEveryPositionOfALongRow) {
  ForEachInstructionSet([] {
    struct Bounds {
      uint8_t lo, hi, shadow;
    } boundsCases[] = {{0, 0, 0}, {8, 15, 10}};
    for (const Mode& m : kDeepModes) {
      for (const Bounds& bc : boundsCases) {
        UseMode(m);
        for (int k = 0; k < 3; k++) {
          Options.shadow_min[k] = bc.lo;
          Options.shadow_max[k] = bc.hi;
        }
        SetKey(0, 0, 255);
        Shadow.percent = 50;
        const int n = 37;
        Buffer d(n, 1, m.bits / 8), s(n, 1, m.bits / 8);
        const uint32_t back = PixelOf(m, 200, 200, 200);
        const uint32_t key = PixelOf(m, 0, 0, 255);
        const uint32_t shadow = PixelOf(m, bc.shadow, bc.shadow, bc.shadow);
        for (int i = 0; i < n; i++) {
          d.set(i, 0, back);
          uint32_t colour = PixelOf(m, 100 + i, 50, 60);
          s.set(i, 0, i % 5 == 0 ? key : (i % 7 == 3 ? shadow : colour));
        }
        Buffer source = s;
        BlitKeyed(d.data(), 0, 0, n, 1, s.data(), 0, 0, n, 1, n, 1, d.pitch, nullptr, 1, 0);
        for (int i = 0; i < n; i++) {
          uint32_t want = source.get(i, 0);
          if (i % 5 == 0) want = back;
          else if (i % 7 == 3) want = PixelOf(m, 100, 100, 100);
          EXPECT_EQ(d.get(i, 0), want) << ModeName(m) << " bounds " << int(bc.lo) << " at " << i;
          EXPECT_EQ(s.get(i, 0), (i % 7 == 3 && i % 5 != 0) ? key : source.get(i, 0)) << i;
        }
      }
    }
  });
}

// Every percent darkens every channel value of the destination as the rule says: shadow pixels
// over a destination row that holds each value of each field (16 bits) or each byte value in
// each channel (32 bits), long enough for the vector loops and a tail. Percents above 100 act
// as 100, below 0 they brighten up to 255.
TEST(BlitRows, ShadowDarkensEveryChannelValueByEveryPercent) {
  ForEachInstructionSet([] {
    for (const Mode& m : kDeepModes) {
      for (int percent = -12; percent <= 104; percent++) {
        if (percent == 0) continue;
        UseMode(m);
        SetKey(0, 0, 255);  // the bounds stay 0..0: black is the shadow colour
        Shadow.percent = percent == -12 ? -500 : percent;
        const int clamped = std::clamp(Shadow.percent, -500, 100);
        const int n = m.bits == 16 ? 67 : 259;
        Buffer d(n, 1, m.bits / 8), s(n, 1, m.bits / 8);
        std::vector<uint32_t> want(n);
        for (int i = 0; i < n; i++) {
          s.set(i, 0, 0);
          int ch[3];
          if (m.bits == 16) {
            // Channels as the layout holds them: field value << (8 - field bits).
            const int v = i % 64;
            ch[0] = (v % 32) << 3;
            ch[1] = m.layout565 ? v << 2 : (v % 32) << 3;
            ch[2] = ((v * 3) % 32) << 3;
            d.set(i, 0, PixelOf(m, ch[0], ch[1], ch[2]));
            want[i] = PixelOf(m, DarkBy(ch[0], clamped), DarkBy(ch[1], clamped), DarkBy(ch[2], clamped));
          } else {
            const int v = i % 256, x = (v * 5) % 256;
            ch[0] = v;
            ch[1] = 255 - v;
            ch[2] = (v * 7) % 256;
            d.set(i, 0, Pixel32(ch[0], ch[1], ch[2], x));
            want[i] = Pixel32(DarkBy(ch[0], clamped), DarkBy(ch[1], clamped), DarkBy(ch[2], clamped), x);
          }
        }
        BlitKeyed(d.data(), 0, 0, n, 1, s.data(), 0, 0, n, 1, n, 1, d.pitch, nullptr, 1, 0);
        for (int i = 0; i < n; i++) {
          ASSERT_EQ(d.get(i, 0), want[i]) << ModeName(m) << " percent " << Shadow.percent << " at " << i;
          ASSERT_EQ(s.get(i, 0), PixelOf(m, 0, 0, 255)) << ModeName(m) << " at " << i;
        }
      }
    }
  });
}

}  // namespace

namespace {

// A keyed sprite over a background, clipped at the left and the bottom, matches ImageMagick's
// composition of the same sprite with its key colour made transparent.
TEST(BlitImageMagick, KeyedSpriteMatchesAComposition) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
  UseMode({32, false});
  SetKey(0, 0, 255);
  const int bw = 48, bh = 32, sw = 20, sh = 16, px = -6, py = 22;
  Buffer back(bw, bh, 4, 16), sprite(sw, sh, 4);
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) back.set(x, y, Pixel32(5 * x, 7 * y, 90));
  for (int y = 0; y < sh; y++)
    for (int x = 0; x < sw; x++)
      sprite.set(x, y, (x + 2 * y) % 5 == 0 ? Pixel32(0, 0, 255) : Pixel32(200 - 3 * x, 11 * y, 30 + x));
  TempFolder folder;
  const std::string base = folder.path;
  auto writePpm = [](Buffer& b, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << b.w << " " << b.h << "\n255\n";
    for (int y = 0; y < b.h; y++)
      for (int x = 0; x < b.w; x++) {
        uint32_t p = b.get(x, y);
        char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        f.write(rgb, 3);
      }
  };
  writePpm(back, base + "/back.ppm");
  writePpm(sprite, base + "/sprite.ppm");
  const std::string cmd = "convert " + base + "/back.ppm \\( " + base + "/sprite.ppm -transparent 'rgb(0,0,255)' \\) -geometry " +
                          std::to_string(px) + "+" + std::to_string(py) + " -composite " + base + "/out.ppm";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  BlitKeyed(back.data(), px, py, bw, bh, sprite.data(), 0, 0, sw, sh, sw, sh, back.pitch, nullptr, 0, 0);
  std::ifstream in(base + "/out.ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  in >> magic >> w >> h >> maxv;
  in.get();
  ASSERT_EQ(w, bw);
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) {
      unsigned char rgb[3];
      in.read(reinterpret_cast<char*>(rgb), 3);
      ASSERT_EQ(back.get(x, y) & 0xFFFFFF, static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2])) << x << "," << y;
    }
  EXPECT_TRUE(back.PaddingUntouched());
}

}  // namespace

namespace {

// The 16-bit shadow copy's rule for one pixel, written out from the layouts' bit positions:
// the key is left out; a pixel whose unpacked channels lie in the bounds cut to the layout
// darkens the destination by the shadow percent and becomes the key (with percent 0 it leaves
// both alone); any other pixel is copied.
struct ShadowRule16 {
  bool layout565;
  uint16_t key;
  int lo[3], hi[3];
  int percent;

  void Unpack(uint16_t p, int ch[3]) const {
    ch[0] = layout565 ? (p >> 11) << 3 : ((p >> 10) & 0x1F) << 3;
    ch[1] = layout565 ? ((p >> 5) & 0x3F) << 2 : ((p >> 5) & 0x1F) << 3;
    ch[2] = (p & 0x1F) << 3;
  }
  void Apply(uint16_t& d, uint16_t& s) const {
    if (s == key) return;
    int ch[3];
    Unpack(s, ch);
    bool shadow = true;
    for (int k = 0; k < 3; k++) shadow = shadow && ch[k] >= lo[k] && ch[k] <= hi[k];
    if (!shadow) {
      d = s;
      return;
    }
    if (percent == 0) return;
    int factor = 10000 - std::clamp(percent, -500, 100) * 100;
    Unpack(d, ch);
    for (int& v : ch) v = std::clamp(v * factor / 10000, 0, 255);
    d = layout565 ? Pack565(ch[0], ch[1], ch[2]) : Pack555(ch[0], ch[1], ch[2]);
    s = key;
  }
};

// Random rows, offsets, bounds, keys and shadow percents through the shadow copy, pixel by
// pixel against the rule; a second pass over the marked source changes nothing.
TEST(BlitRows, ShadowCopyMatchesTheRuleOnRandomPixels16) {
  ForEachInstructionSet([] {
    std::mt19937 rng(1234);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    const int percents[] = {0, 1, 37, 50, 99, 100, -50, -500, 150, -700};
    for (bool layout565 : {true, false}) {
      for (int round = 0; round < 60; round++) {
        UseMode({16, layout565});
        ShadowRule16 rule{};
        rule.layout565 = layout565;
        for (int k = 0; k < 3; k++) {
          int a = below(256), b = below(4) == 0 ? below(256) : std::min(255, a + below(40));
          Options.shadow_min[k] = static_cast<uint8_t>(a);
          Options.shadow_max[k] = static_cast<uint8_t>(b);
          int cut = k == 1 && layout565 ? 0xFC : 0xF8;
          rule.lo[k] = a & cut;
          rule.hi[k] = b & cut;
        }
        // A colour from inside the bounds (when they hold one).
        auto shadowColour = [&]() {
          int ch[3];
          for (int k = 0; k < 3; k++) ch[k] = rule.lo[k] + (rule.hi[k] >= rule.lo[k] ? below(rule.hi[k] - rule.lo[k] + 1) : 0);
          return layout565 ? Pack565(ch[0], ch[1], ch[2]) : Pack555(ch[0], ch[1], ch[2]);
        };
        // Now and then the key itself lies in the bounds: it stays transparent.
        uint16_t keyPixel = below(4) == 0 ? shadowColour() : static_cast<uint16_t>(rng());
        int kc[3];
        rule.Unpack(keyPixel, kc);
        SetKey(static_cast<uint8_t>(kc[0]), static_cast<uint8_t>(kc[1]), static_cast<uint8_t>(kc[2]));
        rule.key = ColourKey16;
        rule.percent = percents[below(10)];
        Shadow.percent = rule.percent;

        const int w = 1 + below(90), h = 1 + below(4), x = below(7), sx = below(5);
        Buffer d(x + w, h, 2, 6), s(sx + w + 3, h, 2);
        for (int yy = 0; yy < h; yy++) {
          for (int i = 0; i < d.w; i++) d.set(i, yy, static_cast<uint16_t>(rng()));
          // Runs of one kind, as in sprites, and single pixels between them.
          int kind = 0;
          for (int i = 0; i < s.w; i++) {
            if (below(6) == 0) kind = below(4);
            uint16_t p = kind == 0 ? static_cast<uint16_t>(rng()) : (kind == 1 ? rule.key : shadowColour());
            s.set(i, yy, p);
          }
        }
        Buffer wantD = d, wantS = s;
        for (int yy = 0; yy < h; yy++) {
          for (int i = 0; i < w; i++) {
            uint16_t dv = static_cast<uint16_t>(wantD.get(x + i, yy)), sv = static_cast<uint16_t>(wantS.get(sx + i, yy));
            rule.Apply(dv, sv);
            wantD.set(x + i, yy, dv);
            wantS.set(sx + i, yy, sv);
          }
        }
        for (int pass = 0; pass < 2; pass++) {
          BlitKeyed(d.data(), x, 0, d.w, h, s.data(), sx, 0, s.w, h, w, h, d.pitch, nullptr, 1, 0);
          ASSERT_EQ(d.bytes, wantD.bytes) << (layout565 ? "565" : "555") << " round " << round << " pass " << pass
                                          << " width " << w << " percent " << rule.percent;
          ASSERT_EQ(s.bytes, wantS.bytes) << (layout565 ? "565" : "555") << " round " << round;
        }
      }
    }
  });
}

// The 32-bit shadow copy's rule for one pixel, from the bytes B, G, R, x: the key (fourth byte
// ignored) is left out; a pixel whose R, G, B lie in the bounds darkens each colour byte of the
// destination by the shadow percent, keeps its fourth byte, and becomes the key B, G, R, 0 (with
// percent 0 it leaves both alone); any other pixel is copied whole.
struct ShadowRule32 {
  uint32_t key;  // the key as a pixel, fourth byte 0
  int lo[3], hi[3];
  int percent;

  void Apply(uint32_t& d, uint32_t& s) const {
    if ((s & 0xFFFFFF) == key) return;
    const int ch[3] = {static_cast<int>((s >> 16) & 0xFF), static_cast<int>((s >> 8) & 0xFF), static_cast<int>(s & 0xFF)};
    bool shadow = true;
    for (int k = 0; k < 3; k++) shadow = shadow && ch[k] >= lo[k] && ch[k] <= hi[k];
    if (!shadow) {
      d = s;
      return;
    }
    if (percent == 0) return;
    int factor = 10000 - std::clamp(percent, -500, 100) * 100;
    uint32_t out = d & 0xFF000000u;
    for (int b = 0; b < 3; b++) {
      int v = static_cast<int>((d >> (8 * b)) & 0xFF);
      out |= static_cast<uint32_t>(std::clamp(v * factor / 10000, 0, 255)) << (8 * b);
    }
    d = out;
    s = key;
  }
};

TEST(BlitRows, ShadowCopyMatchesTheRuleOnRandomPixels32) {
  ForEachInstructionSet([] {
    std::mt19937 rng(4321);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    const int percents[] = {0, 1, 37, 50, 99, 100, -50, -500, 150, -700};
    for (int round = 0; round < 150; round++) {
      UseMode({32, false});
      ShadowRule32 rule{};
      for (int k = 0; k < 3; k++) {
        int a = below(256), b = below(4) == 0 ? below(256) : std::min(255, a + below(40));
        Options.shadow_min[k] = static_cast<uint8_t>(a);
        Options.shadow_max[k] = static_cast<uint8_t>(b);
        rule.lo[k] = a;
        rule.hi[k] = b;
      }
      // A pixel from inside the bounds (when they hold one), with any fourth byte.
      auto shadowPixel = [&]() {
        int ch[3];
        for (int k = 0; k < 3; k++) ch[k] = rule.lo[k] + (rule.hi[k] >= rule.lo[k] ? below(rule.hi[k] - rule.lo[k] + 1) : 0);
        return Pixel32(ch[0], ch[1], ch[2], below(256));
      };
      // Now and then the key itself lies in the bounds: it stays transparent.
      uint32_t keyPixel = (below(4) == 0 ? shadowPixel() : static_cast<uint32_t>(rng())) & 0xFFFFFF;
      SetKey(static_cast<uint8_t>(keyPixel >> 16), static_cast<uint8_t>(keyPixel >> 8), static_cast<uint8_t>(keyPixel));
      rule.key = keyPixel;
      rule.percent = percents[below(10)];
      Shadow.percent = rule.percent;

      const int w = 1 + below(90), h = 1 + below(4), x = below(7), sx = below(5);
      Buffer d(x + w, h, 4, 12), s(sx + w + 3, h, 4);
      for (int yy = 0; yy < h; yy++) {
        for (int i = 0; i < d.w; i++) d.set(i, yy, static_cast<uint32_t>(rng()));
        // Runs of one kind, as in sprites, and single pixels between them; keys with any fourth byte.
        int kind = 0;
        for (int i = 0; i < s.w; i++) {
          if (below(6) == 0) kind = below(4);
          uint32_t p = kind == 0 ? static_cast<uint32_t>(rng())
                                 : (kind == 1 ? rule.key | (static_cast<uint32_t>(below(256)) << 24) : shadowPixel());
          s.set(i, yy, p);
        }
      }
      Buffer wantD = d, wantS = s;
      for (int yy = 0; yy < h; yy++) {
        for (int i = 0; i < w; i++) {
          uint32_t dv = wantD.get(x + i, yy), sv = wantS.get(sx + i, yy);
          rule.Apply(dv, sv);
          wantD.set(x + i, yy, dv);
          wantS.set(sx + i, yy, sv);
        }
      }
      for (int pass = 0; pass < 2; pass++) {
        BlitKeyed(d.data(), x, 0, d.w, h, s.data(), sx, 0, s.w, h, w, h, d.pitch, nullptr, 1, 0);
        ASSERT_EQ(d.bytes, wantD.bytes) << "round " << round << " pass " << pass << " width " << w << " percent "
                                        << rule.percent;
        ASSERT_EQ(s.bytes, wantS.bytes) << "round " << round << " pass " << pass;
      }
    }
  });
}

}  // namespace

namespace {

// The darkened copies' rule for one pixel, written from the rule's steps: the channels as 8-bit
// values, each replaced by i * (100 - percent) / 100 (brightening up to 255 below 0, 255 kept),
// packed back with their low bits cut; in 32 bits the fourth byte becomes 0.
struct DarkenRule {
  Mode m;
  int percent;
  uint32_t key;  // the key in the mode's pixel form (32 bits: colour only)
  int lo[3], hi[3];  // shadow bounds R, G, B as the depth compares them
  void Channels(uint32_t p, int ch[3]) const {
    if (m.bits == 32) {
      ch[0] = (p >> 16) & 0xFF, ch[1] = (p >> 8) & 0xFF, ch[2] = p & 0xFF;
    } else if (m.layout565) {
      ch[0] = (p & 0xF800) >> 8, ch[1] = (p & 0x7E0) >> 3, ch[2] = (p & 0x1F) << 3;
    } else {
      ch[0] = (p & 0x7C00) >> 7, ch[1] = (p & 0x3E0) >> 2, ch[2] = (p & 0x1F) << 3;
    }
  }
  bool IsKey(uint32_t p) const { return (m.bits == 32 ? p & 0xFFFFFF : p) == key; }
  bool IsShadow(uint32_t p) const {
    int ch[3];
    Channels(p, ch);
    for (int k = 0; k < 3; k++)
      if (ch[k] < lo[k] || ch[k] > hi[k]) return false;
    return true;
  }
  uint32_t Dark(uint32_t p) const {
    int ch[3];
    Channels(p, ch);
    for (int& v : ch) v = DarkBy(v, percent);
    if (m.bits == 32) return Pixel32(ch[0], ch[1], ch[2], 0);
    if (m.layout565) return static_cast<uint32_t>((ch[2] >> 3) | ((ch[1] << 3) & 0x7E0) | ((ch[0] << 8) & 0xF800));
    return static_cast<uint32_t>((ch[2] >> 3) | ((ch[1] << 2) & 0x3E0) | ((ch[0] << 7) & 0x7C00));
  }
};

// Random rows through the darkened copies (keyed, keyed with shadow, opaque) at every percent
// from -100 to 100, pixel by pixel against the rule; nothing beside the rectangle changes.
TEST(BlitRows, DarkenedCopiesMatchTheRuleOnRandomPixels) {
  ForEachInstructionSet([] {
    std::mt19937 rng(777);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    for (const Mode& m : kDeepModes) {
      for (int percent = -100; percent <= 100; percent++) {
        if (percent == 0) continue;
        UseMode(m);
        DarkenRule rule{m, percent, 0, {}, {}};
        for (int k = 0; k < 3; k++) {
          int a = below(256), b = std::min(255, a + below(60));
          Options.shadow_min[k] = static_cast<uint8_t>(a);
          Options.shadow_max[k] = static_cast<uint8_t>(b);
          int cut = m.bits == 32 ? 0xFF : (k == 1 && m.layout565 ? 0xFC : 0xF8);
          rule.lo[k] = a & cut;
          rule.hi[k] = b & cut;
        }
        SetKey(static_cast<uint8_t>(below(256)), static_cast<uint8_t>(below(256)), static_cast<uint8_t>(below(256)));
        rule.key = m.bits == 32 ? ColourKey32 & 0xFFFFFF : ColourKey16;
        // Swap R and B: ColourKey32 is a colour value, the rule compares pixels B, G, R.
        if (m.bits == 32) rule.key = ((rule.key & 0xFF) << 16) | (rule.key & 0xFF00) | ((rule.key >> 16) & 0xFF);
        const int bpp = m.bits / 8;
        for (int variant = 0; variant < 3; variant++) {
          const bool keyed = variant < 2, shadow = variant == 1;
          const int w = 1 + below(150), h = 1 + below(3), x = below(5), sx = below(5);
          Buffer d(x + w, h, bpp, 8), s(sx + w, h, bpp);
          for (int yy = 0; yy < h; yy++) {
            for (int i = 0; i < d.w; i++) d.set(i, yy, static_cast<uint32_t>(rng()) & (bpp == 2 ? 0xFFFF : ~0u));
            for (int i = 0; i < s.w; i++) {
              uint32_t p = static_cast<uint32_t>(rng()) & (bpp == 2 ? 0xFFFF : ~0u);
              if (below(5) == 0) p = rule.key | (bpp == 4 ? static_cast<uint32_t>(below(256)) << 24 : 0);
              s.set(i, yy, p);
            }
          }
          Buffer want = d;
          for (int yy = 0; yy < h; yy++)
            for (int i = 0; i < w; i++) {
              uint32_t p = s.get(sx + i, yy);
              if (keyed && (rule.IsKey(p) || (shadow && rule.IsShadow(p)))) continue;
              want.set(x + i, yy, rule.Dark(p));
            }
          if (keyed) BlitKeyed(d.data(), x, 0, d.w, h, s.data(), sx, 0, s.w, h, w, h, d.pitch, nullptr, shadow, percent);
          else BlitOpaque(d.data(), x, 0, d.w, h, s.data(), sx, 0, s.w, h, w, h, d.pitch, nullptr, percent);
          ASSERT_EQ(d.bytes, want.bytes) << ModeName(m) << " percent " << percent << " variant " << variant
                                         << " width " << w;
        }
      }
    }
  });
}

// Random rows of random widths through the copies of 8-bit sources (keyed and straight in
// 8-bit modes, through a random picture palette in 16 and 32 bits), against the rule.
TEST(BlitRows, ByteAndPaletteCopiesMatchTheRuleOnRandomPixels) {
  ForEachInstructionSet([] {
    std::mt19937 rng(4242);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    for (const Mode& m : kAllModes) {
      for (int round = 0; round < 40; round++) {
        UseMode(m);
        SetKey(static_cast<uint8_t>(below(256)), 0, static_cast<uint8_t>(below(256)));
        uint8_t palette[1024];
        for (uint8_t& b : palette) b = static_cast<uint8_t>(rng());
        const int keyIndex = below(256);  // a palette entry of the key colour (fourth byte any)
        palette[keyIndex * 4 + 0] = Options.transparency[2];
        palette[keyIndex * 4 + 1] = Options.transparency[1];
        palette[keyIndex * 4 + 2] = Options.transparency[0];
        const bool keyed = round % 2 == 0;
        const int bpp = m.bits / 8;
        const int w = 1 + below(300), h = 1 + below(3), x = below(9), sx = below(9);
        Buffer d(x + w, h, bpp, 8), s(sx + w, h, 1);
        for (auto& b : d.bytes) b = static_cast<uint8_t>(rng());
        for (int yy = 0; yy < h; yy++)
          for (int i = 0; i < s.w; i++) s.set(i, yy, below(4) == 0 ? (m.bits == 8 ? ColourKey8 : keyIndex) : below(256));
        Buffer want = d;
        for (int yy = 0; yy < h; yy++)
          for (int i = 0; i < w; i++) {
            const int v = static_cast<int>(s.get(sx + i, yy));
            const uint8_t* e = palette + v * 4;
            uint32_t p;
            if (m.bits == 8) {
              if (keyed && v == ColourKey8) continue;
              p = static_cast<uint32_t>(v);
            } else if (m.bits == 16) {
              p = m.layout565 ? static_cast<uint32_t>((e[0] >> 3) | ((e[1] & 0xFC) << 3) | ((e[2] & 0xF8) << 8))
                              : static_cast<uint32_t>((e[0] >> 3) | ((e[1] & 0xF8) << 2) | ((e[2] & 0xF8) << 7));
              if (keyed && p == ColourKey16) continue;
            } else {
              p = Load32(e);
              if (keyed && (p & 0xFFFFFF) == (Load32(palette + keyIndex * 4) & 0xFFFFFF)) continue;
            }
            want.set(x + i, yy, p);
          }
        const uint8_t* pal = m.bits == 8 ? nullptr : palette;
        if (keyed) BlitKeyed(d.data(), x, 0, d.w, h, s.data(), sx, 0, s.w, h, w, h, d.pitch, pal, 0, 0);
        else BlitOpaque(d.data(), x, 0, d.w, h, s.data(), sx, 0, s.w, h, w, h, d.pitch, pal, 0);
        ASSERT_EQ(d.bytes, want.bytes) << ModeName(m) << " round " << round << " width " << w;
      }
    }
  });
}

}  // namespace
