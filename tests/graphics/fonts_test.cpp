// Fonts cut from picture grids that ImageMagick draws, and texts laid out with them. The
// expected widths are the glyph boxes as drawn (K, L, M, N 10 pixels wide, the space 4, glyph
// 0 6, A 8) added by hand; the wrap cases are the worked examples of the layout rules.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its header is not shipped with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "graphics/fonts.h"
#include "platform/display.h"
#include "platform/entry.h"
#include "platform/host/host.h"
#include "tests/fixtures/flic_writer.h"
#include "tests/graphics/formats_fixture.h"

namespace {

uint32_t Pack(gfxtest::Mode m, int r, int g, int b) {
  return m.layout565 ? gfxtest::Pack565(r, g, b) : gfxtest::Pack555(r, g, b);
}

// The newest line of the error ring, without its line end.
std::string LastErrorLine() {
  std::string s = GetErrorLine(GetErrorRingIndex()) ? GetErrorLine(GetErrorRingIndex()) : "";
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

constexpr uint32_t kMagenta = 0xFF00FF;  // the font's key colour, R | G<<8 | B<<16

// Cells of 10 x 16, 16 to a row. Cell c lies at (10 * (c % 16), 16 * (c / 16)).
std::string Box(int cell, int dx, int dy, int w, int h, const char* colour) {
  int x = 10 * (cell % 16) + dx, y = 16 * (cell / 16) + dy;
  return std::string(" -fill '") + colour + "' -draw 'rectangle " + std::to_string(x) + "," + std::to_string(y) + " " +
         std::to_string(x + w - 1) + "," + std::to_string(y + h - 1) + "'";
}

struct FontsTest : fmt::FormatsTest {
  void SetUp() override {
    FormatsTest::SetUp();
    ResetFontState();
  }
  void TearDown() override {
    ResetFontState();
    FormatsTest::TearDown();
  }
  // The grid: glyph 0 a red 6x8 box, the space a 4x16 box of the font key, K (with a 2x2 key
  // hole at (2,2) of its box), L, M, N 10x12 boxes at the top of their cells, A 8x16.
  void MakeGrid(const std::string& file, int height, bool withGlyph0 = true) {
    std::string draw = (withGlyph0 ? Box(0, 0, 0, 6, 8, "red") : "") + Box(32, 0, 0, 4, 16, "magenta") +
                       Box('K', 0, 0, 10, 12, "white") + Box('K', 2, 2, 2, 2, "magenta") + Box('L', 0, 0, 10, 12, "lime") +
                       Box('M', 0, 0, 10, 12, "blue") + Box('N', 0, 0, 10, 12, "yellow") + Box('A', 0, 0, 8, 16, "white");
    std::string cmd = "convert -size 160x" + std::to_string(height) + " xc:black" + draw + " BMP3:'" + folder / file +
                      "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ResetGameFolderCache();
  }
  static uint32_t At(const Picture& p, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, p.pixels + (static_cast<size_t>(y) * p.width + x) * (p.bits / 8), p.bits / 8);
    return p.bits == 32 ? v & 0xFFFFFF : v;
  }
};

TEST_F(FontsTest, CellsBecomeGlyphsCroppedToTheirBoxes) {
  MakeGrid("font.bmp", 256);
  LoadFont(3, "font.bmp", 0, 0, 10, 16, kMagenta);
  EXPECT_EQ(GetFontHeight(3), 16);
  EXPECT_EQ(GetFontHeight(100), 0);
  EXPECT_EQ(GetFontHeight(-1), 0);
  EXPECT_EQ(GetFontKeyColour(3), kMagenta);
  struct Case { int c, w, h; bool pixels; } cases[] = {
      {0, 6, 8, true}, {' ', 4, 16, true}, {'K', 10, 12, true}, {'N', 10, 12, true}, {'A', 8, 16, true}, {'B', 0, 0, false}};
  for (const Case& c : cases) {
    const Picture* g = GetFontGlyph(3, c.c);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->pixels != nullptr, c.pixels) << c.c;
    if (c.pixels) {
      EXPECT_EQ(g->width, c.w) << c.c;
      EXPECT_EQ(g->height, c.h) << c.c;
      EXPECT_EQ(g->bits, 16);
    }
  }
  EXPECT_EQ(LastErrorLine(), "");
}

TEST_F(FontsTest, APictureTooLowStopsAtTheFirstCellThatDoesNotFit) {
  // 160 wide: 16 cells a row; 250 high: rows 0..14 fit, glyph 240 starts at y 240.
  MakeGrid("low.bmp", 250);
  LoadFont(0, "low.bmp", 0, 0, 10, 16, kMagenta);
  EXPECT_EQ(LastErrorLine(), "Coordinate out of range for font 0.");
  EXPECT_NE(GetFontGlyph(0, 'K')->pixels, nullptr);  // the glyphs cut so far stay
  EXPECT_EQ(GetFontHeight(0), 16);
  EXPECT_EQ(GetFontKeyColour(0), FONT_CLEARED_KEY);  // the key is stored only after the last cell
}

// Bytes the program holds on the heap now.
size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// A font sheet larger than the screen comes in a buffer of its own (700 x 500 x 2 bytes in
// 16 bits, 700 000): making the font again and again must not keep one such buffer each time.
TEST_F(FontsTest, ASheetLargerThanTheScreenIsFreedAfterCutting) {
  const std::string cmd = "convert -size 700x500 xc:black" + Box(0, 0, 0, 6, 8, "red") + " BMP3:'" + folder / "big.bmp" +
                          "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ResetGameFolderCache();
  LoadFont(2, "big.bmp", 0, 0, 10, 16, kMagenta);  // the first load may fill caches
  ASSERT_NE(GetFontGlyph(2, 0)->pixels, nullptr);
  const size_t before = HeapBytesInUse();
  for (int i = 0; i < 3; ++i) LoadFont(2, "big.bmp", 0, 0, 10, 16, kMagenta);
  const size_t after = HeapBytesInUse();
  EXPECT_LT(after, before + 700000) << "grew by " << after - before;
}

TEST_F(FontsTest, AMissingPictureLeavesNoGlyphsButTheNewKey) {
  LoadFont(5, "none.bmp", 0, 0, 10, 16, kMagenta);
  EXPECT_EQ(GetFontGlyph(5, 0)->pixels, nullptr);
  EXPECT_EQ(GetFontKeyColour(5), kMagenta);
}

TEST_F(FontsTest, EightBitGlyphsAreHeldInTheDisplaysDepth) {
  Use({32, false});
  const int w = 160, h = 256;
  flic::Bytes px(w * h, 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 10; ++x) px[(64 + y) * w + 110 + x] = 2;  // K, colour 2
  uint8_t rgb[768] = {};
  rgb[6] = 0x10, rgb[7] = 0x20, rgb[8] = 0x30;
  flic::Bytes file = flic::Animation({px}, w, h, rgb);
  FILE* f = std::fopen((folder / "font.flc").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  ResetGameFolderCache();
  LoadFont(1, "font.flc", 0, 0, 10, 16, kMagenta);
  const Picture* g = GetFontGlyph(1, 'K');
  ASSERT_NE(g->pixels, nullptr);
  EXPECT_EQ(g->bits, 32);
  Picture p = RenderText(0, 0, TEXT_ALIGN_LEFT, "K", 1, -1);
  ASSERT_NE(p.pixels, nullptr);
  EXPECT_EQ(At(p, 0, 4), 0x102030u);  // B, G, R bytes of R 0x10, G 0x20, B 0x30
  std::free(p.pixels);
}

TEST_F(FontsTest, WrappingFollowsTheWorkedExamplesAndNeverChangesTheText) {
  MakeGrid("font.bmp", 256);
  LoadFont(0, "font.bmp", 0, 0, 10, 16, kMagenta);
  struct Case {
    const char* text;
    int maxWidth;
    int lines, width;
    int line0, line1;
  } cases[] = {
      {"KL MN", 25, 2, 25, 20, 20},   // the space becomes the line end
      {"KL MN", 15, 2, 20, 20, 20},   // K L cannot break: the width rises to 20
      {"KL MN", -1, 1, 44, 44, 0},    // no wrapping
      {"K\n\nL", -1, 2, 10, 10, 10},  // LF LF ends one line
      {"K\r\nL", -1, 2, 10, 10, 10},
      {"K\n", -1, 2, 10, 10, 0},      // a last empty line
      {"KB", -1, 1, 16, 16, 0},       // an empty cell draws as glyph 0
      {"K L M N", 25, 2, 25, 24, 24},
  };
  for (const Case& c : cases) {
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.text);
    int32_t widths[FONT_MAX_LINES];
    int32_t width = 0;
    EXPECT_EQ(MeasureTextLines(text, 0, c.maxWidth, widths, &width), c.lines) << c.text << " " << c.maxWidth;
    EXPECT_EQ(width, c.width) << c.text << " " << c.maxWidth;
    EXPECT_EQ(widths[0], c.line0) << c.text;
    if (c.lines > 1) {
      EXPECT_EQ(widths[1], c.line1) << c.text;
    }
    Picture p = RenderText(0, 0, TEXT_ALIGN_LEFT, text, 0, c.maxWidth);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, 16 * c.lines);
    std::free(p.pixels);
    EXPECT_STREQ(text, c.text);  // laid out from a copy
  }
}

TEST_F(FontsTest, WithoutGlyphZeroAnEmptyCellTakesNoRoom) {
  MakeGrid("font.bmp", 256, false);
  LoadFont(0, "font.bmp", 0, 0, 10, 16, kMagenta);
  int32_t widths[FONT_MAX_LINES], width = 0;
  EXPECT_EQ(MeasureTextLines("KBK", 0, -1, widths, &width), 1);
  EXPECT_EQ(width, 20);
}

TEST_F(FontsTest, GlyphsStandOnTheLineAndTheKeyColourBecomesTheColourKey) {
  for (gfxtest::Mode m : {gfxtest::Mode{16, true}, gfxtest::Mode{16, false}, gfxtest::Mode{32, false}}) {
    Use(m);
    MakeGrid("font.bmp", 256);
    LoadFont(0, "font.bmp", 0, 0, 10, 16, kMagenta);
    Picture p = RenderText(100, 50, TEXT_ALIGN_LEFT, "K L", 0, -1);
    ASSERT_NE(p.pixels, nullptr);
    EXPECT_EQ(p.bits, m.bits);
    EXPECT_EQ(p.width, 24);
    EXPECT_EQ(p.height, 16);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    const uint32_t white = m.bits == 32 ? 0xFFFFFF : Pack(m, 255, 255, 255);
    const uint32_t lime = m.bits == 32 ? 0x00FF00 : Pack(m, 0, 255, 0);
    const uint32_t key = m.bits == 32 ? ColourKeyPixel32() : ColourKey16;
    EXPECT_EQ(At(p, 0, 3), key) << gfxtest::ModeName(m);    // above K, which is 12 high
    EXPECT_EQ(At(p, 0, 4), white) << gfxtest::ModeName(m);  // K stands on the bottom
    EXPECT_EQ(At(p, 2, 6), key) << gfxtest::ModeName(m);    // the font key inside K
    EXPECT_EQ(At(p, 11, 8), key) << gfxtest::ModeName(m);   // the space is all key
    EXPECT_EQ(At(p, 14, 15), lime) << gfxtest::ModeName(m); // L after K (10) and the space (4)
    std::free(p.pixels);
  }
}

TEST_F(FontsTest, AlignmentPlacesLinesAndThePicture) {
  MakeGrid("font.bmp", 256);
  LoadFont(0, "font.bmp", 0, 0, 10, 16, kMagenta);
  const uint16_t white = Pack({16, true}, 255, 255, 255);
  // Lines K (10) and AA (16): the picture is 16 wide.
  Picture right = RenderText(300, 40, TEXT_ALIGN_RIGHT, "K\nAA", 0, -1);
  EXPECT_EQ(right.x, 284);
  EXPECT_EQ(right.y, 40);
  EXPECT_EQ(At(right, 5, 4), ColourKey16);
  EXPECT_EQ(At(right, 6, 4), white);
  Picture centre = RenderText(300, 40, TEXT_ALIGN_CENTRE, "K\nAA", 0, -1);
  EXPECT_EQ(centre.x, 292);
  EXPECT_EQ(At(centre, 3, 4), white);
  EXPECT_EQ(At(centre, 2, 4), ColourKey16);
  // In the view: kept inside its right edge, standing above the anchor, lifted by the cursor.
  TextView view{100, 20, 8};
  Picture inView = RenderText(100 + 635, 100, TEXT_ALIGN_CENTRE_IN_VIEW, "K\nAA", 0, -1, &view);
  EXPECT_EQ(inView.x, 100 + 640 - 16);
  EXPECT_EQ(inView.y, 100 - 32 - 8);
  Picture top = RenderText(100 + 5, 30, TEXT_ALIGN_CENTRE_IN_VIEW, "K\nAA", 0, -1, &view);
  EXPECT_EQ(top.x, 100);
  EXPECT_EQ(top.y, 20);
  Picture other = RenderText(300, 40, 7, "K", 0, -1);
  EXPECT_EQ(other.x, 0);
  EXPECT_EQ(other.y, 0);
  for (Picture* p : {&right, &centre, &inView, &top, &other}) std::free(p->pixels);
}

// A wrap at a blank that a line end follows ends that one line: measured and drawn alike, the
// next line in its own slot and whole (M is blue, 10 wide, standing on the bottom of its line).
TEST_F(FontsTest, AWrapAtABlankBeforeALineEndEndsOneLine) {
  MakeGrid("font.bmp", 256);
  LoadFont(0, "font.bmp", 0, 0, 10, 16, kMagenta);
  const uint32_t blue = Pack({16, true}, 0, 0, 255);
  struct Case {
    const char* text;
    int align;
    int line1Width;
    int mAt;  // the column where M begins on the second line
  } cases[] = {
      {"KL \nMN", TEXT_ALIGN_CENTRE, 20, 1},  // (22 - 20) / 2
      {"KL \nM", TEXT_ALIGN_RIGHT, 10, 12},   // 22 - 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t widths[FONT_MAX_LINES] = {}, width = 0;
    EXPECT_EQ(MeasureTextLines(c.text, 0, 22, widths, &width), 2);
    EXPECT_EQ(width, 22);
    EXPECT_EQ(widths[0], 20);
    EXPECT_EQ(widths[1], c.line1Width);
    Picture p = RenderText(0, 0, c.align, c.text, 0, 22);
    ASSERT_NE(p.pixels, nullptr);
    EXPECT_EQ(p.width, 22);
    EXPECT_EQ(p.height, 32);
    EXPECT_EQ(At(p, c.mAt - 1, 16 + 6), ColourKey16);
    EXPECT_EQ(At(p, c.mAt, 16 + 6), blue);
    EXPECT_EQ(At(p, c.mAt + 9, 16 + 6), blue);
    std::free(p.pixels);
  }
}

TEST_F(FontsTest, AnchorsAtTheEndsOfTheRangeWrapAsScriptNumbersDo) {
  // A script may place a text anywhere: the positions are 32-bit two's complement sums.
  MakeGrid("font.bmp", 256);
  LoadFont(0, "font.bmp", 0, 0, 10, 16, kMagenta);
  Picture right = RenderText(INT32_MIN, 0, TEXT_ALIGN_RIGHT, "AA", 0, -1);  // 16 wide
  EXPECT_EQ(right.x, INT32_MAX - 15);
  Picture centre = RenderText(INT32_MIN + 4, 0, TEXT_ALIGN_CENTRE, "AA", 0, -1);
  EXPECT_EQ(centre.x, INT32_MAX - 3);
  TextView view{0, 0, 8};
  Picture above = RenderText(300, INT32_MIN, TEXT_ALIGN_CENTRE_IN_VIEW, "AA", 0, -1, &view);
  EXPECT_EQ(above.y, INT32_MAX - 23);  // less the height (16) and the lift (8), wrapped
  for (Picture* p : {&right, &centre, &above}) std::free(p->pixels);
}

TEST_F(FontsTest, NoTextOrNoFontGivesNoPixels) {
  EXPECT_EQ(RenderText(0, 0, 1, nullptr, 0, -1).pixels, nullptr);
  EXPECT_EQ(RenderText(0, 0, 1, "K", 100, -1).pixels, nullptr);
  EXPECT_EQ(RenderText(0, 0, 1, "K", -1, -1).pixels, nullptr);
}

TEST_F(FontsTest, ATextOfTooManyLinesIsCutAtTheTable) {
  MakeGrid("font.bmp", 256);
  LoadFont(0, "font.bmp", 0, 0, 10, 16, kMagenta);
  std::string text;
  for (int i = 0; i < 130; ++i) text += i < 100 ? "K\n" : "KKKKKKKKKK\n";
  int32_t widths[FONT_MAX_LINES], width = 0;
  EXPECT_EQ(MeasureTextLines(text.c_str(), 0, -1, widths, &width), FONT_MAX_LINES);
  EXPECT_EQ(width, 10);  // the long lines after the hundredth are not laid out
  EXPECT_EQ(LastErrorLine(), "Text of more than 100 lines is cut.");
  // Wrapping that makes the hundred-and-first line is cut the same way.
  std::string words;
  for (int i = 0; i < 150; ++i) words += "KK ";
  Picture p = RenderText(0, 0, 1, words.c_str(), 0, 25);
  EXPECT_EQ(p.height, 16 * FONT_MAX_LINES);
  std::free(p.pixels);
}

TEST_F(FontsTest, FilmSubtitlesRenderOnZeroPixelsThreeLinesHigh) {
  Use({32, false});
  MakeGrid("font.bmp", 256);
  LoadFont(0, "font.bmp", 0, 0, 10, 16, kMagenta);
  // Surfaces need the display: the headless host's.
  setenv("QIRN_VIDEO", "headless", 1);
  ResetHost();
  Entry.MainWindow = HostCreateWindow("Ashen Lighthouse", 0, 640, 480);
  ASSERT_EQ(InitDirectDraw(640, 480, 32, 0), 1);
  ColourKey32 = 0x123456;
  int w = 0, h = 0;
  SurfaceHandle s = RenderTextSurface(&w, &h, TEXT_ALIGN_CENTRE, "K", 0, -1);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 48);
  int sw = 0, sh = 0, bpp = 0;
  const uint8_t* px = GetSurfacePixels(s, &sw, &sh, &bpp);
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(sw, 10);
  ASSERT_EQ(sh, 48);
  auto at = [&](int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, px + (static_cast<size_t>(y) * sw + x) * bpp, 4);
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(at(0, 0), 0u);          // above K: the key became a zero pixel
  EXPECT_EQ(at(0, 4), 0xFFFFFFu);   // K
  EXPECT_EQ(at(2, 6), 0u);          // the font key inside K
  EXPECT_EQ(at(5, 30), 0u);         // the rows below the text are filled with zero
  EXPECT_EQ(ColourKey32, 0x123456u);  // the keys are put back
  ReleaseSurface(s);
  EXPECT_EQ(RenderTextSurface(&w, &h, 1, "K", 100, -1), 0u);
  ResetDisplay();
  ResetHost();
}

}  // namespace
