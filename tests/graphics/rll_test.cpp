/*
 * Tests a run-length form of 8-bit pictures: its encoder, the choice whether to pack, and the
 * blitter that draws from it. Packed data are pairs of counts, zero pixels to skip and then opaque
 * pixels to copy, with the copied bytes after their count. A non-zero byte is the count itself; a
 * 0 byte announces a 16-bit count, low byte first. The encoder is checked on bare vectors, and the
 * drawing tests then pack a picture and hand its pixels to BlitRll in an 8-bit mode.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/diagnostics.h"
#include "graphics/rll.h"
#include "graphics_fixture.h"

using namespace gfxtest;

namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels) {
  // Alternating zero and opaque pixels cost three bytes for two pixels, hence 3 / 2. The 6 pays
  // for the ends, where a count of 0 takes three bytes: {4, 0} packs to 00 00 00 01 04 01 00 00
  // 00, which is 9 bytes, exactly 2 * 3 / 2 + 6.
  std::vector<uint8_t> out(pixels.size() * 3 / 2 + 6);
  out.resize(EncodeZeroRuns(pixels.data(), pixels.size(), out.data()));
  return out;
}

// A picture whose pixels come from malloc, as the loaders' do.
Picture MakePicture(int w, int h, const std::vector<uint8_t>& pixels) {
  Picture p;
  p.width = w;
  p.height = h;
  p.bits = 8;
  // The tests give p.pixels to std::free after PackZeroRuns, so the block has to come from malloc.
  p.pixels = static_cast<uint8_t*>(std::malloc(pixels.size()));
  std::memcpy(p.pixels, pixels.data(), pixels.size());
  return p;
}

// 300 is 0x012C, so its count is 00 2C 01. A count holds at most 65535, so 70000 zeros become
// 65535, an empty copy, 4465 (0x1171) and another empty copy. Data that end in zeros close with a
// copy count of 0, while data that end in opaque pixels stop at the last of them.
TEST(ZeroRuns, TheWorkedByteForms) {
  std::vector<uint8_t> lead300(301, 0);
  lead300[300] = 9;
  std::vector<uint8_t> opaqueFirst = {4, 0, 0};
  std::vector<uint8_t> zeros70000(70000, 0);
  std::vector<uint8_t> full65536(65536, 3);
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> prefix;
    size_t length;
  } cases[] = {
      {"two rows", {0, 0, 5, 6, 7, 0, 0, 0}, {0x02, 0x03, 0x05, 0x06, 0x07, 0x03, 0x00, 0x00, 0x00}, 9},
      {"300 zeros", lead300, {0x00, 0x2C, 0x01, 0x01, 0x09}, 5},
      {"opaque first", opaqueFirst, {0x00, 0x00, 0x00, 0x01, 0x04, 0x02, 0x00, 0x00, 0x00}, 9},
      {"70000 zeros", zeros70000, {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x71, 0x11, 0x00, 0x00, 0x00}, 12},
      {"65536 opaque", full65536, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}, 3 + 3 + 65535 + 3 + 1 + 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> packed = Encode(c.pixels);
    EXPECT_EQ(packed.size(), c.length) << c.name;
    // Fatal, because std::equal below reads as many bytes of packed as the prefix has.
    ASSERT_GE(packed.size(), c.prefix.size()) << c.name;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), packed.begin())) << c.name;
  }
  std::vector<uint8_t> tail = Encode(full65536);
  const uint8_t expectTail[5] = {0x00, 0x00, 0x00, 0x01, 0x03};  // skip 0, copy 1
  EXPECT_EQ(0, std::memcmp(tail.data() + tail.size() - 5, expectTail, 5));
}

// The 4 x 2 picture would grow from 8 bytes to 9 and the opaque one from 65536 to 65546, so both
// stay as they are; 100 zeros shrink to the 4 bytes 64 00 00 00.
TEST(ZeroRuns, PacksOnlyWhenItPays) {
  struct Case {
    int w, h;
    std::vector<uint8_t> pixels;
    bool packs;
  } cases[] = {
      {4, 2, {0, 0, 5, 6, 7, 0, 0, 0}, false},
      {100, 1, std::vector<uint8_t>(100, 0), true},
      {256, 256, std::vector<uint8_t>(65536, 3), false},
  };
  for (const Case& c : cases) {
    Picture p = MakePicture(c.w, c.h, c.pixels);
    PackZeroRuns(&p);
    EXPECT_EQ(p.kind, c.packs ? PK_RLL : PK_NORMAL);
    if (!c.packs) {
      EXPECT_EQ(0, std::memcmp(p.pixels, c.pixels.data(), c.pixels.size()));
    }
    std::free(p.pixels);
  }
  Picture deep = MakePicture(10, 1, std::vector<uint8_t>(10, 0));
  // Ten zeros would shrink to 4 bytes, so it is the depth alone that keeps this picture unpacked.
  deep.bits = 16;
  PackZeroRuns(&deep);
  EXPECT_EQ(deep.kind, PK_NORMAL);
  std::free(deep.pixels);
}

struct RllDraw : ::testing::Test {
  void SetUp() override {
    UseMode({8, false});
    ResetDiagnostics();
  }
  void TearDown() override { ResetPixels(); }
  // A 20 x 10 sprite: a ring of opaque pixels 1 + x + y inside a border of index 0, with a
  // hole of index 0 holding one pixel, and the colour key 7 on the ring.
  std::vector<uint8_t> Sprite() {
    std::vector<uint8_t> s(200, 0);
    for (int y = 1; y < 9; y++)
      for (int x = 2; x < 18; x++) s[y * 20 + x] = static_cast<uint8_t>(1 + x + y);
    // Cut after the ring is filled and before the lone pixel is set. It leaves the ring two pixels
    // wide on the left, three on the right and one row high above and below.
    for (int y = 2; y < 8; y++)
      for (int x = 4; x < 15; x++) s[y * 20 + x] = 0;
    s[5 * 20 + 9] = 99;
    // The ring's formula gives 1 + 5 + 1 = 7 here already; (3, 3) and (2, 4) hold the key as well.
    s[1 * 20 + 5] = 7;
    return s;
  }
  // The sprite's top left corner lands at (x, y), which may lie outside d. A failed ASSERT leaves
  // only this function, so the calling test goes on.
  void Check(const std::vector<uint8_t>& sprite, Buffer& d, int x, int y, uint8_t back) {
    for (int dy = 0; dy < d.h; dy++)
      for (int dx = 0; dx < d.w; dx++) {
        int sx = dx - x, sy = dy - y;
        uint8_t want = back;
        if (sx >= 0 && sx < 20 && sy >= 0 && sy < 10 && sprite[sy * 20 + sx] != 0) want = sprite[sy * 20 + sx];
        ASSERT_EQ(d.get(dx, dy), want) << "at " << dx << "," << dy << " drawn at " << x << "," << y;
      }
  }
};

TEST_F(RllDraw, ZeroIsTransparentWhateverTheKeyAndClipsAtEveryEdge) {
  ColourKey8 = 7;
  std::vector<uint8_t> sprite = Sprite();
  Picture p = MakePicture(20, 10, sprite);
  PackZeroRuns(&p);
  ASSERT_EQ(p.kind, PK_RLL);
  struct At {
    int x, y;
  } places[] = {{3, 2}, {30 - 3, 4}, {-5, -5}, {-19, 0}, {10, 20 - 4}, {40, 0}, {0, 40}};
  // At x = 27 three columns remain, at -19 only the empty last one, at y = 16 four rows, and the
  // last two places lie wholly outside. The background 0x55 is a value that no sprite pixel has.
  for (const At& a : places) {
    Buffer d(30, 20, 1, 6);
    d.fill(0x55);
    BlitRll(d.data(), a.x, a.y, 30, 20, p.pixels, 0, 0, 20, 10, 20, 10, d.pitch);
    Check(sprite, d, a.x, a.y, 0x55);
    EXPECT_TRUE(d.PaddingUntouched());
  }
  std::free(p.pixels);
}

TEST_F(RllDraw, AllZeroPictureDrawsNothing) {
  Picture p = MakePicture(100, 1, std::vector<uint8_t>(100, 0));
  PackZeroRuns(&p);
  ASSERT_EQ(p.kind, PK_RLL);
  Buffer d(100, 1, 1);
  d.fill(0x55);
  BlitRll(d.data(), 0, 0, 100, 1, p.pixels, 0, 0, 100, 1, 100, 1, d.pitch);
  for (int x = 0; x < 100; x++) EXPECT_EQ(d.get(x, 0), 0x55u);
  std::free(p.pixels);
}

TEST_F(RllDraw, PartOfAPictureIsRefused) {
  std::vector<uint8_t> data(16, 0);
  Buffer d(4, 4, 1);
  d.fill(0x55);
  // Runs carry no row index, so a blit has to begin at the picture's first pixel and take its
  // whole width; the third call asks for 3 columns of 4.
  struct Call {
    int sx, sy, w;
  } calls[] = {{1, 0, 4}, {0, 1, 4}, {0, 0, 3}};
  Options.loglevel = 2;
  for (const Call& c : calls) {
    ResetDiagnostics();
    ASSERT_TRUE(OpenLogFile("/dev/null"));
    BlitRll(d.data(), 0, 0, 4, 4, data.data(), c.sx, c.sy, c.w, 4, 4, 4, d.pitch);
    EXPECT_STREQ(GetLastLogLine(), "invalid rll copy call\n");
    ClearLogHandle();
  }
  for (int x = 0; x < 4; x++) EXPECT_EQ(d.get(x, 0), 0x55u);
}

// Packed data that claim more than the picture holds are read no further than its buffer.
TEST_F(RllDraw, DamagedDataStopAtTheBuffersEnd) {
  // In turn: skips of 255 in a picture of 64 pixels; empty pairs that never advance, so only the
  // end of the data can stop the loop; a copy of 255 with 63 pixels left; and a 16-bit count that
  // takes its high byte from the 0x20 filler, 0x20FF or 8447.
  const std::vector<std::vector<uint8_t>> damaged = {
      std::vector<uint8_t>(64, 0xFF), std::vector<uint8_t>(64, 0x00),
      {0x01, 0xFF, 1, 2, 3}, {0x00, 0xFF},
  };
  for (const std::vector<uint8_t>& bytes : damaged) {
    std::vector<uint8_t> exact(bytes);
    exact.resize(64, 0x20);  // the picture's own buffer: 8 x 8
    std::vector<uint8_t> heap(exact);
    Buffer d(8, 8, 1);
    d.fill(0);
    BlitRll(d.data(), 0, 0, 8, 8, heap.data(), 0, 0, 8, 8, 8, 8, d.pitch);
    EXPECT_TRUE(d.PaddingUntouched());
  }
}

}  // namespace
