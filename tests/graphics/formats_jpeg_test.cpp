// JPEG pictures made by cjpeg and ImageMagick in 4:2:0, 4:2:2, 4:4:4 and grey, decoded in
// every depth and compared with djpeg's decoding at the same settings (fast integer DCT, no
// fancy upsampling); output colour spaces, YUY2 tables, refusals and damaged files.
#include <cstring>

#include "formats_fixture.h"
#include "graphics/formats/formats.h"
#include "graphics/jpeg.h"
#include "tools/qirntool/group_writer.h"

namespace {

using fmt::Bytes;

// The pixel bytes of a binary PNM (P5 or P6) file.
Bytes PnmPixels(const Bytes& pnm) {
  // The header has four fields: magic, width, height and maximum value. The scan stops on the
  // single white-space byte after the fourth, and exactly one byte is skipped, since a first pixel
  // of 10 or 32 would also count as white space. For "P6\n45 27\n255\n" it stops at 12 and the
  // pixels start at 13.
  int fields = 0;
  size_t i = 0;
  while (i < pnm.size() && fields < 4) {
    while (i < pnm.size() && std::isspace(pnm[i])) i++;
    while (i < pnm.size() && !std::isspace(pnm[i])) i++;
    fields++;
  }
  return Bytes(pnm.begin() + i + 1, pnm.end());
}

// Without the grey flag djpeg still writes one byte per pixel for a JPEG that is itself grey,
// which the size check in the depth test relies on.
Bytes Djpeg(const std::string& path, bool grey = false) {
  return PnmPixels(fmt::RunTool("djpeg -dct fast -nosmooth " + std::string(grey ? "-grayscale " : "") + "'" + path + "'"));
}

// Bytes B, G, R of every 4-byte pixel (the fourth byte of a JPEG's 32-bit pixel is undefined).
Bytes Bgr(const Bytes& px) {
  Bytes out;
  // Applied to both the engine's pixels and the packed expectation, so that the fourth byte is
  // left out on each side.
  for (size_t i = 0; i + 3 < px.size(); i += 4) out.insert(out.end(), px.begin() + i, px.begin() + i + 3);
  return out;
}

struct JpegTest : fmt::FormatsTest {
  // The commands read in.ppm by that fixed name and name their own output file. Each call replaces
  // in.ppm, so one picture has to be finished before the next is made.
  void Make(const std::string& command, const std::string& out, int w, int h, const Bytes& rgb) {
    fmt::WritePpm("in.ppm", w, h, rgb);
    fmt::RunTool(command + " >/dev/null 2>&1");
    (void)out;
    // The tool creates the file without the engine's knowledge, so what is cached about the game
    // folder must be dropped before the file is looked up.
    ResetGameFolderCache();
  }
  // Looks through every slot, because the position of a message depends on what was reported
  // before it; empty slots give null and are passed over.
  bool ErrorRingHas(const std::string& text) {
    for (int i = 0; i < ERROR_RING_SIZE; i++)
      if (const char* l = GetErrorLine(i); l && std::string(l).find(text) != std::string::npos) return true;
    return false;
  }
};

// The name must match the output file written in the command, since the test opens the picture by
// name. The grey flag decides which display depths are expected to accept it.
struct ToolJpeg {
  const char* name;
  const char* command;
  bool grey;
};
const ToolJpeg kJpegs[] = {
    {"s420.jpg", "cjpeg -quality 85 -sample 2x2 -outfile s420.jpg in.ppm", false},
    {"s422.jpg", "cjpeg -quality 85 -sample 2x1 -outfile s422.jpg in.ppm", false},
    {"s444.jpg", "cjpeg -quality 85 -sample 1x1 -outfile s444.jpg in.ppm", false},
    {"im422.jpg", "convert in.ppm -sampling-factor 4:2:2 -quality 90 im422.jpg", false},
    {"progressive.jpg", "cjpeg -progressive -sample 2x2 -outfile progressive.jpg in.ppm", false},
    {"grey.jpg", "cjpeg -grayscale -outfile grey.jpg in.ppm", true},
};

TEST_F(JpegTest, ToolMadeJpegsInEveryDepth) {
  // With 2x2 sampling the 16 x 16 coding units cover 48 x 32 pixels, so three columns and five
  // rows must be cut off.
  const int w = 45, h = 27;  // odd sizes exercise the edge blocks
  Bytes src = fmt::Pattern(w, h);
  for (const ToolJpeg& t : kJpegs) {
    Make(t.command, t.name, w, h, src);
    Bytes expected = Djpeg(t.name);
    ASSERT_EQ(expected.size(), static_cast<size_t>(w) * h * (t.grey ? 1 : 3)) << t.name;
    for (const gfxtest::Mode& m : gfxtest::kAllModes) {
      SCOPED_TRACE(std::string(t.name) + " " + gfxtest::ModeName(m));
      Use(m);
      // Emptied for each mode, so that a refusal found below was reported by this load and not by
      // an earlier one.
      ClearErrorRing();
      Picture p;
      int r = LoadPictureFile(&p, t.name);
      // True when the picture and the depth do not suit each other: a grey file in 16 or 32 bits,
      // or a colour file in 8.
      if (t.grey != (m.bits == 8)) {
        // Grey has no 16/32-bit output space; colour no 8-bit one.
        EXPECT_EQ(r, 1);
        EXPECT_TRUE(ErrorRingHas("JPEG ERROR: Unsupported color conversion request"));
        EXPECT_TRUE(LogHas(std::string("Loading picture ") + t.name + " :1\n"));
        continue;
      }
      ASSERT_EQ(r, 0) << Log();
      EXPECT_EQ(p.width, w);
      EXPECT_EQ(p.height, h);
      EXPECT_EQ(p.bits, m.bits);
      if (m.bits == 8) {
        EXPECT_EQ(fmt::PictureBytes(p), expected) << "grey levels as indices";
      } else if (m.bits == 32) {
        EXPECT_EQ(Bgr(fmt::PictureBytes(p)), Bgr(fmt::Pack(m, expected)));
      } else {
        Bytes want = fmt::Pack(m, expected);
        // Rows are packed without padding, so 45 pixels take 90 bytes and the next row follows at
        // once, even though 90 is not a multiple of 4.
        EXPECT_EQ(fmt::PictureBytes(p), want) << fmt::FirstDifference(fmt::PictureBytes(p), want);
      }
    }
  }
}

TEST_F(JpegTest, WhiteGivesTheFullPixelInEverySpace) {
  Bytes white(16 * 16 * 3, 255);
  Make("cjpeg -quality 100 -sample 2x2 -outfile white.jpg in.ppm", "white.jpg", 16, 16, white);
  // Confirms that the file itself decodes to pure white, so a wrong pixel below can only come from
  // the engine's conversion.
  ASSERT_EQ(Djpeg("white.jpg"), white) << "decodes to Y 255, Cb = Cr = 128";
  struct Case {
    gfxtest::Mode mode;
    Bytes pixel;
  };
  // Low byte first, white is 0xFFFF in 5-6-5 and 0x7FFF in 5-5-5, where the top bit stays clear.
  // The 32-bit case lists three bytes because the fourth is undefined.
  const Case cases[] = {{{16, true}, {0xFF, 0xFF}}, {{16, false}, {0xFF, 0x7F}}, {{32, false}, {255, 255, 255}}};
  for (const Case& c : cases) {
    Use(c.mode);
    Picture p;
    ASSERT_EQ(LoadPictureFile(&p, "white.jpg"), 0);
    Bytes first(p.pixels, p.pixels + c.pixel.size());
    EXPECT_EQ(first, c.pixel);
  }
}

TEST_F(JpegTest, YuyTablesFollowTheirFormulas) {
  EXPECT_EQ(YuyLuma(0), 16);
  EXPECT_EQ(YuyLuma(255), 235);
  EXPECT_EQ(YuyChroma(0), 16);
  EXPECT_EQ(YuyChroma(255), 240);
  // Whole-number division rounds towards zero, so 126 gives -112 / 127 = 0 and 128 gives 112 / 127
  // = 0. Three inputs share the neutral 128; rounding down would turn 126 into 127.
  for (int v : {126, 127, 128}) EXPECT_EQ(YuyChroma(static_cast<uint8_t>(v)), 128);
  for (int v = 0; v < 256; v++) {
    ASSERT_EQ(YuyLuma(static_cast<uint8_t>(v)), v * 219 / 255 + 16);
    ASSERT_EQ(YuyChroma(static_cast<uint8_t>(v)), (v - 127) * 112 / 127 + 128);
  }
}

// Decodes a whole JPEG file to YUY2 rows (the film player's way); 1 on failure.
int DecodeYuy2(const char* name, Bytes* out, int* w, int* h) {
  // Each step runs only if the one before returned 0, and the clean-up is reached from every
  // result once the file is open. The decoder is destroyed before the file it reads from is
  // closed.
  FILE* f = OpenDataFile(name, "rb");
  if (!f) return 1;
  JpegDecoder* d = CreateJpegDecoder();
  SetJpegSource(d, f);
  int r = ReadJpegHeader(d, 1);
  if (r == 0) {
    *w = GetJpegWidth(d), *h = GetJpegHeight(d);
    // The size is known only after the header, so the buffer is made between reading it and
    // starting the decoder. YUY2 takes two bytes per pixel: 32 pixels make a row of 64.
    out->assign(static_cast<size_t>(*w) * *h * 2, 0);
    r = StartJpeg(d);
  }
  if (r == 0) r = DecodeJpegToBuffer(d, out->data(), *w * 2);
  if (r == 0) r = FinishJpeg(d);
  DestroyJpegDecoder(d);
  CloseDataFile(f);
  return r;
}

TEST_F(JpegTest, Yuy2FromSubsampledPicturesOnly) {
  // Black left half, white right half: Y' 16 and 235, chroma 128 throughout.
  const int w = 32, h = 16;
  // The edge at column 16 falls on the border of a 16 x 16 coding unit, so no block mixes black
  // and white and the values can be compared exactly.
  Bytes rgb(w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) std::memset(&rgb[(y * w + x) * 3], x < 16 ? 0 : 255, 3);
  for (const char* sample : {"2x2", "2x1"}) {
    SCOPED_TRACE(sample);
    Make(std::string("cjpeg -quality 100 -sample ") + sample + " -outfile halves.jpg in.ppm", "halves.jpg", w, h, rgb);
    ASSERT_EQ(Djpeg("halves.jpg"), rgb);
    Bytes yuy;
    int dw = 0, dh = 0;
    ASSERT_EQ(DecodeYuy2("halves.jpg", &yuy, &dw, &dh), 0);
    ASSERT_EQ(dw, w);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x += 2) {
        // Four bytes describe two pixels: luma, chroma, luma, chroma. That is why x advances by 2
        // and both lumas are checked.
        const uint8_t* g = &yuy[(y * w + x) * 2];
        uint8_t luma = x < 16 ? 16 : 235;
        ASSERT_EQ(Bytes(g, g + 4), (Bytes{luma, 128, luma, 128})) << x << "," << y;
      }
  }
  // Unsubsampled chroma has a value for each pixel instead of one per pair, and the decoder is
  // expected to refuse it.
  Make("cjpeg -quality 90 -sample 1x1 -outfile full.jpg in.ppm", "full.jpg", w, h, rgb);
  Bytes yuy;
  int dw = 0, dh = 0;
  EXPECT_EQ(DecodeYuy2("full.jpg", &yuy, &dw, &dh), 1);
  EXPECT_TRUE(ErrorRingHas("JPEG ERROR: Unsupported color conversion request"));
}

TEST_F(JpegTest, NotAJpegAndDamagedFilesFail) {
  Bytes src = fmt::Pattern(40, 30);
  Make("cjpeg -quality 80 -outfile good.jpg in.ppm", "good.jpg", 40, 30, src);
  Bytes good = ReadWholeFile("good.jpg");
  Write("text.jpg", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  Picture p;
  EXPECT_EQ(LoadPictureFile(&p, "text.jpg"), 1);
  EXPECT_TRUE(ErrorRingHas("JPEG ERROR: Not a JPEG file"));
  EXPECT_TRUE(LogHas("Loading picture text.jpg :1\n"));
  Write("empty.jpg", {});
  EXPECT_EQ(LoadPictureFile(&p, "empty.jpg"), 1);
  // Clears the messages of the two files above, so the one found next belongs to the cut file.
  ClearErrorRing();
  Write("cut.jpg", Bytes(good.begin(), good.begin() + good.size() / 2));
  // Half a file must count as a failure, not as a partly filled picture.
  EXPECT_EQ(LoadPictureFile(&p, "cut.jpg"), 1);
  EXPECT_TRUE(ErrorRingHas("JPEG ERROR: Premature end of input file"));
  // Bigger than the screen: refused before any decoding.
  Bytes big(700 * 500 * 3, 90);
  Make("cjpeg -outfile big.jpg in.ppm", "big.jpg", 700, 500, big);
  EXPECT_EQ(LoadPictureFile(&p, "big.jpg"), 1);
  // Started at 1 so that the checks below show a failed query leaving both values alone.
  int32_t w = 1, h = 1;
  EXPECT_EQ(GetPictureFileSize("good.jpg", &w, &h), 1) << "no size query for JPEG";
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

TEST_F(JpegTest, GroupMemberDecodesThroughTheDataFileLayer) {
  Bytes src = fmt::Pattern(33, 17);
  Make("cjpeg -quality 90 -sample 2x2 -outfile m.jpg in.ppm", "m.jpg", 33, 17, src);
  Bytes file = ReadWholeFile("m.jpg");
  Bytes expected = Djpeg("m.jpg");
  // Removed after djpeg has read it, so that the load below can only be served from the group.
  std::remove("m.jpg");
  // Another member follows, so a reader that ran past the member's end would see its bytes.
  WriteWholeFile("pics.grp", BuildGroupFile({{"Pics\\M.JPG", file}, {"other.bin", Bytes(5000, 0xFF)}}, false));
  Use({16, false});
  std::snprintf(Options.groupPaths[Options.groupPathCount++], GROUP_PATH_SIZE, "%s", "pics.grp");
  ASSERT_EQ(InitGroupFiles(), 1);
  Picture p;
  // Small letters and a slash must find the member stored with capitals and a backslash.
  ASSERT_EQ(LoadPictureFile(&p, "pics/m.jpg"), 0);
  EXPECT_EQ(fmt::PictureBytes(p), fmt::Pack({16, false}, expected));
}

}  // namespace
