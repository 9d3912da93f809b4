// BMP and PCX pictures made by ImageMagick and ffmpeg, loaded in every depth and compared
// with the tools' own decoding; refusals, damaged files, the BMP writer and screen grabs.
#include <cstring>

#include "formats_fixture.h"
#include "graphics/formats/formats.h"
#include "graphics/grab.h"

namespace {

using fmt::Bytes;

// 256 distinct colours, so that ImageMagick writes a full colour table (pixels at 1078).
Bytes Distinct256(int w, int h) {
  Bytes rgb;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Red is i itself, so the colours are distinct as long as i passes through 0 to 255, which
      // needs at least 256 pixels: 37 x 20 gives 740, and 16 x 16 exactly 256.
      int i = (x + y * w) % 256;
      rgb.push_back(static_cast<uint8_t>(i));
      rgb.push_back(static_cast<uint8_t>((i * 7) & 255));
      rgb.push_back(static_cast<uint8_t>(255 - i));
    }
  return rgb;
}

// The colour table of an 8-bit BMP as R, G, B, read from the file's bytes.
Bytes BmpTable(const Bytes& file) {
  // The offsets hold for a 40-byte information header: 14 + 40 = 54, then 256 entries of 4 bytes
  // up to 1078. An entry is stored B, G, R and a spare byte, so R comes from its third byte.
  Bytes rgb(768);
  for (int i = 0; i < 256; i++) {
    rgb[3 * i] = file[54 + 4 * i + 2];
    rgb[3 * i + 1] = file[54 + 4 * i + 1];
    rgb[3 * i + 2] = file[54 + 4 * i];
  }
  return rgb;
}

struct BmpPcxTest : fmt::FormatsTest {
  // Makes `out` from a P6 picture with a shell command using {in} and {out}.
  void Make(const std::string& command, const std::string& out, int w, int h, const Bytes& rgb) {
    // The command must hold both {in} and {out}, and just the first of each is replaced. Without
    // one, find gives npos and replace throws. The tool writes outside the game's own file code,
    // so the folder cache is reset before a test loads the result.
    fmt::WritePpm("in.ppm", w, h, rgb);
    std::string c = command;
    c.replace(c.find("{in}"), 4, "in.ppm");
    c.replace(c.find("{out}"), 5, out);
    fmt::RunTool(c + " >/dev/null 2>&1");
    ResetGameFolderCache();
  }
};

// One picture to be made by a tool. The palette flag picks both the source pixels and the checks
// that follow, and it has to agree with what the command produces.
struct ToolPicture {
  const char* name;
  const char* command;
  int w, h;
  bool palette;  // an 8-bit file
};
// One entry is a palette file despite the array's name, so go by its flag. Width 37 gives rows of
// 111 bytes that are padded to 112, while width 40 gives 120 bytes and no padding.
const ToolPicture kTrueColour[] = {
    {"im24_37.bmp", "convert {in} -type TrueColor BMP3:{out}", 37, 20, false},  // 1 byte of row padding
    {"im24_40.bmp", "convert {in} -type TrueColor BMP3:{out}", 40, 21, false},
    {"ff24.bmp", "ffmpeg -v error -y -i {in} -c:v bmp -pix_fmt bgr24 {out}", 37, 20, false},
    {"im8_37.bmp", "convert {in} -type Palette -compress None BMP3:{out}", 37, 20, true},  // 3 bytes of row padding
    {"im.pcx", "convert {in} -type TrueColor PCX:{out}", 37, 20, false},
    {"ff.pcx", "ffmpeg -v error -y -i {in} -c:v pcx -pix_fmt rgb24 {out}", 37, 20, false},
};

TEST_F(BmpPcxTest, ToolMadePicturesInEveryDepth) {
  for (const ToolPicture& t : kTrueColour) {
    // Palette files need the 256 distinct colours: with fewer, the colour table could be shorter
    // and BmpTable's fixed offsets would no longer fit.
    Bytes src = t.palette ? Distinct256(t.w, t.h) : fmt::Pattern(t.w, t.h);
    Make(t.command, t.name, t.w, t.h, src);
    Bytes file = ReadWholeFile(t.name);
    Bytes rgb = fmt::MagickRgb(t.name);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(t.w) * t.h * 3) << t.name;
    bool pcx = std::string(t.name).find(".pcx") != std::string::npos;
    if (t.palette) {
      // Pixels at 1078 mean 54 header bytes plus 1024 table bytes, which BmpTable relies on below.
      ASSERT_EQ(GetU32(&file[10]), 1078u) << "a full colour table";
    }
    for (const gfxtest::Mode& m : gfxtest::kAllModes) {
      SCOPED_TRACE(std::string(t.name) + " " + gfxtest::ModeName(m));
      Use(m);
      // Emptied for each mode, so that a message found below comes from this load and not from an
      // earlier pass.
      ClearErrorRing();
      Picture p;
      int r = LoadPictureFile(&p, t.name);
      if (m.bits == 8 && !t.palette) {
        // A true-colour picture has no 8-bit form.
        EXPECT_EQ(r, 1);
        if (!pcx) {
          EXPECT_TRUE(LogHas("BMP not loaded compr:0, depth:24\n"));
        }
        continue;
      }
      ASSERT_EQ(r, 0) << Log();
      EXPECT_EQ(p.width, t.w);
      EXPECT_EQ(p.height, t.h);
      // A small picture is left in the shared LoadArea, so there is nothing to free until a
      // conversion moves it to a buffer of its own.
      EXPECT_EQ(p.pixels, LoadArea);
      if (t.palette) {
        ASSERT_EQ(p.bits, 8);
        Bytes table = BmpTable(file);
        // The indices are compared by the colours they stand for, since the tool chooses the order
        // of its table. Equality with the tool's decoding also shows that the rows come out
        // top-down and without padding.
        Bytes indices = fmt::PictureBytes(p);
        Bytes expanded;
        for (uint8_t i : indices) expanded.insert(expanded.end(), &table[i * 3], &table[i * 3] + 3);
        ASSERT_EQ(expanded, rgb) << "the indices as stored";
        if (m.bits == 8) continue;
        // The colour table plays no part; the current palette converts.
        std::memcpy(CurrentPalette, table.data(), 768);
        // With the file's own table made current, the converted pixels must equal the tool's
        // colours. A null destination makes the conversion give the picture its own buffer, hence
        // the free below.
        ASSERT_EQ(ConvertPictureDepth(&p, t.name, nullptr), 1);
        EXPECT_EQ(p.bits, m.bits);
        EXPECT_EQ(fmt::PictureBytes(p), fmt::Pack(m, rgb, 100)) << fmt::FirstDifference(fmt::PictureBytes(p), fmt::Pack(m, rgb, 100));
        FreePicturePixels(&p);
      } else {
        EXPECT_EQ(p.bits, m.bits);
        // The last argument is the fourth byte of a 32-bit pixel: BMP pixels get 100 and PCX
        // pixels 0.
        Bytes expected = fmt::Pack(m, rgb, pcx ? 0 : 100);
        EXPECT_EQ(fmt::PictureBytes(p), expected) << fmt::FirstDifference(fmt::PictureBytes(p), expected);
      }
    }
  }
}

// A hand-made BMP: headers as the reader takes them, rows bottom-up with padding to 4.
Bytes MakeBmp(int w, int h, int bits, const Bytes& rowsTopDown, uint32_t compression = 0) {
  int bpp = bits / 8;
  // Rounds the row up to a multiple of 4: 9 pixels of 3 bytes are 27 and become 28, while 10
  // pixels of 2 bytes stay at 20.
  int row = (w * bpp + 3) & ~3;
  // An 8-bit file leaves room for a 1024-byte colour table, which stays all zero: 54 + 1024 =
  // 1078.
  uint32_t offset = bits == 8 ? 1078 : 54;
  Bytes b(offset, 0);
  b[0] = 'B', b[1] = 'M';
  PutU32(&b[2], offset + row * h);
  PutU32(&b[10], offset);
  PutU32(&b[14], 40);
  PutU32(&b[18], w);
  PutU32(&b[22], h);
  PutU16(&b[26], 1);
  PutU16(&b[28], bits);
  PutU32(&b[30], compression);
  // The height is stored as a positive number, which in a BMP means bottom-up rows, so the
  // caller's last row is written first.
  for (int y = h - 1; y >= 0; y--) {
    b.insert(b.end(), rowsTopDown.begin() + y * w * bpp, rowsTopDown.begin() + (y + 1) * w * bpp);
    // The pixel bytes are already in, so growing by the difference appends just the padding.
    b.resize(b.size() + row - w * bpp, 0);
  }
  return b;
}

TEST_F(BmpPcxTest, BmpDepthRulesAndRefusals) {
  Bytes px16(10 * 4 * 2);
  // The step of 37 makes neighbouring bytes differ, so a swap or shift of bytes would show.
  for (size_t i = 0; i < px16.size(); i++) px16[i] = static_cast<uint8_t>(i * 37);
  Write("d16.bmp", MakeBmp(10, 4, 16, px16));
  Write("d32.bmp", MakeBmp(10, 4, 32, Bytes(10 * 4 * 4, 9)));
  // Only the compression field says RLE here; the pixel bytes are plain. The refusal must
  // therefore come from the header.
  Write("rle.bmp", MakeBmp(10, 4, 8, Bytes(40, 1), 1));
  for (bool layout565 : {true, false}) {
    Use({16, layout565});
    Picture p;
    ASSERT_EQ(LoadPictureFile(&p, "d16.bmp"), 0) << "copied whatever its layout";
    // The same bytes come out under 5-6-5 and 5-5-5: 16-bit pixels are not converted between the
    // layouts.
    EXPECT_EQ(fmt::PictureBytes(p), px16);
  }
  Picture p;
  // The display is still in 16 bits from the last pass of the loop, which is where the 16 in the
  // expected message comes from.
  EXPECT_EQ(LoadPictureFile(&p, "d32.bmp"), 1);
  EXPECT_TRUE(LogHas("BMP not loaded due unsupported depth conversion:32->16\n"));
  EXPECT_EQ(LoadPictureFile(&p, "rle.bmp"), 1);
  EXPECT_TRUE(LogHas("BMP not loaded compr:1, depth:8\n"));
  fmt::Bytes rgb = fmt::Pattern(12, 5);
  Make("convert {in} -type Palette -colors 16 -compress RLE BMP3:{out}", "imrle.bmp", 12, 5, rgb);
  EXPECT_EQ(LoadPictureFile(&p, "imrle.bmp"), 1);
  EXPECT_TRUE(LogHas("BMP not loaded compr:1, depth:8\n"));
}

TEST_F(BmpPcxTest, EightBitBmpLargerThanTheScreenIsConverted) {
  const int w = 700, h = 500;  // more pixels than 640x480
  Bytes idx(static_cast<size_t>(w) * h);
  // 251 does not divide the width of 700, so each row starts 198 indices further on (modulo 251)
  // and a wrong row length would show.
  for (size_t i = 0; i < idx.size(); i++) idx[i] = static_cast<uint8_t>(i % 251);
  Write("big8.bmp", MakeBmp(w, h, 8, idx));
  for (const gfxtest::Mode& m : gfxtest::kAllModes) {
    SCOPED_TRACE(gfxtest::ModeName(m));
    Use(m);
    // Set before the load, because a picture of 350000 pixels does not fit the LoadArea of 307200
    // and is converted while it loads, with the palette current at that moment.
    for (int i = 0; i < 768; i++) CurrentPalette[i] = static_cast<uint8_t>(i * 5);
    Picture p;
    ASSERT_EQ(LoadPictureFile(&p, "big8.bmp"), 0);
    EXPECT_NE(p.pixels, LoadArea);
    EXPECT_EQ(p.bits, m.bits);
    uint8_t* own = p.pixels;
    // The picture already has the display's depth, so this second call must succeed without
    // replacing the buffer; a new pointer here would leave the first one unowned.
    ASSERT_EQ(ConvertPictureDepth(&p, "big8.bmp", nullptr), 1);
    EXPECT_EQ(p.pixels, own) << "already in a buffer of its own";
    Bytes expected;
    if (m.bits == 8) {
      expected = idx;
    } else {
      Bytes rgb;
      for (uint8_t i : idx) rgb.insert(rgb.end(), CurrentPalette + i * 3, CurrentPalette + i * 3 + 3);
      expected = fmt::Pack(m, rgb, 100);
    }
    EXPECT_TRUE(fmt::PictureBytes(p) == expected);
    FreePicturePixels(&p);
  }
}

TEST_F(BmpPcxTest, DamagedBmpFails) {
  // Rows of 27 bytes are padded to 28, so the whole file is 54 + 6 * 28 = 222 bytes. The cases cut
  // or alter this one file.
  Bytes good = MakeBmp(9, 6, 24, Bytes(9 * 6 * 3, 77));
  // Overwrites one 32-bit header field in a copy: 10 is the pixel offset, 18 the width and 22 the
  // height.
  auto with = [&](size_t at, uint32_t v) {
    Bytes b = good;
    PutU32(&b[at], v);
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
  };
  // The overflowing width times 3 bytes is 0xC0000000, beyond a signed 32-bit number. The height
  // of 60000 would need 28 * 60000 = 1680000 bytes of pixels from a file of 222.
  std::vector<Case> cases = {
      {"truncated pixels", Bytes(good.begin(), good.end() - 10)},
      {"truncated information header", Bytes(good.begin(), good.begin() + 30)},
      {"negative height", with(22, static_cast<uint32_t>(-6))},
      {"zero width", with(18, 0)},
      {"width and height that overflow", with(18, 0x40000000)},
      {"huge picture in a small file", with(22, 60000)},
      {"pixel offset past the file size", with(10, 0xFFFFFF00)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("bad.bmp", c.file);
    Picture p;
    EXPECT_EQ(LoadPictureFile(&p, "bad.bmp"), 1);
    // After a failure the picture may still point at the shared LoadArea, but it must not hold a
    // buffer that the caller would have to free.
    if (p.pixels != LoadArea) {
      EXPECT_EQ(p.pixels, nullptr);
    }
  }
}

TEST_F(BmpPcxTest, WriterRowsReadBackByTheToolAndTheReader) {
  for (int w : {52, 50}) {  // the tool reads rows whose length is a multiple of 4
  const int h = 7;
  Bytes rgb = fmt::Pattern(w, h);
  for (const gfxtest::Mode& m : gfxtest::kDeepModes) {
    SCOPED_TRACE(gfxtest::ModeName(m));
    Use(m);
    Bytes px = fmt::Pack(m, rgb, 100);
    Picture p;
    // The picture borrows the vector's memory, so it must not be passed to FreePicturePixels.
    p.width = w, p.height = h, p.bits = m.bits, p.pixels = px.data();
    ASSERT_EQ(SavePictureBmp(&p, "thumb.bmp"), 1);
    Bytes file = ReadWholeFile("thumb.bmp");
    // Width 52 gives 156 bytes a row and a file of 1146; width 50 gives 150 bytes a row and a file
    // of 1104, where padded rows would take 152 each.
    ASSERT_EQ(file.size(), 54u + w * 3 * h) << "rows of 3 bytes per pixel, no padding";
    EXPECT_EQ(GetU32(&file[2]), file.size());
    // What the tool reads is each pixel's colour at the layout's precision.
    Bytes coarse;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
      if (m.bits == 16) {
        // Drops the bits that a 16-bit pixel cannot hold: a channel of 255 becomes 248, or 252 for
        // green in 5-6-5.
        r &= 0xF8, b &= 0xF8, g &= m.layout565 ? 0xFC : 0xF8;
      }
      coarse.push_back(r), coarse.push_back(g), coarse.push_back(b);
    }
    if (w == 52) {
      EXPECT_EQ(fmt::MagickRgb("thumb.bmp"), coarse);
    }
    ResetGameFolderCache();
    Picture back;
    ASSERT_EQ(LoadPictureFile(&back, "thumb.bmp"), 0);
    // The reader packs the stored colours again. Bits lost on the way to 16 bits were already gone
    // from px, and in 32 bits the reader's fill byte is the same 100, so both depths match
    // exactly.
    EXPECT_EQ(fmt::PictureBytes(back), px) << "reads back unchanged";
  }
  }
  // A picture without pixels makes the writer return 0 before any file is created.
  Picture none;
  EXPECT_EQ(SavePictureBmp(&none, "none.bmp"), 0);
  EXPECT_EQ(std::fopen("none.bmp", "rb"), nullptr);
}

// A hand-made 24-bit PCX: header and the given pixel data.
Bytes MakePcx(int w, int h, int planes, int bytesPerLine, int encoding, const Bytes& data) {
  Bytes b(128, 0);
  // Byte 2 is the encoding, 1 for runs and 0 for raw data, and byte 3 the bits per plane. The
  // header stores the last column and row, not the size, and the minimum stays at 0.
  b[0] = 10, b[1] = 5, b[2] = static_cast<uint8_t>(encoding), b[3] = 8;
  PutU16(&b[8], w - 1);
  PutU16(&b[10], h - 1);
  b[65] = static_cast<uint8_t>(planes);
  PutU16(&b[66], bytesPerLine);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST_F(BmpPcxTest, PcxRunsAcrossLinesAndRawData) {
  Use({32, false});
  // 2 x 2 pixels, lines of 3 planes x 2 bytes: one run of 10 bytes of 200 covers line 0 and the
  // red and green planes of line 1; then blue 10, 20.
  Bytes rle = {0xCA, 200, 10, 20};
  Write("run.pcx", MakePcx(2, 2, 3, 2, 1, rle));
  Picture p;
  ASSERT_EQ(LoadPictureFile(&p, "run.pcx"), 0);
  EXPECT_EQ(fmt::PictureBytes(p), (Bytes{200, 200, 200, 0, 200, 200, 200, 0, 10, 200, 200, 0, 20, 200, 200, 0}));
  // Raw data takes bytes of 192 and more as they are.
  Bytes raw = {250, 1, 2, 3, 195, 4};
  // The planes are red 250, 1, green 2, 3 and blue 195, 4. Taken as encoded data, 195 would be a
  // run of three.
  Write("raw.pcx", MakePcx(2, 1, 3, 2, 0, raw));
  ASSERT_EQ(LoadPictureFile(&p, "raw.pcx"), 0);
  EXPECT_EQ(fmt::PictureBytes(p), (Bytes{195, 2, 250, 0, 4, 3, 1, 0}));
}

TEST_F(BmpPcxTest, PcxRefusals) {
  struct Case {
    const char* name;
    Bytes file;
  };
  // Two lines of 3 planes x 4 bytes need 24 bytes, so 20 are too few. The case with short lines
  // has all of its 2 * 3 * 2 = 12 bytes and fails on the line length alone. A width of 0 stores a
  // maximum of 0xFFFF, which is -1 as a signed number.
  std::vector<Case> cases = {
      {"one plane", MakePcx(4, 2, 1, 4, 0, Bytes(8, 1))},
      {"truncated data", MakePcx(4, 2, 3, 4, 0, Bytes(20, 1))},
      {"lines shorter than a row", MakePcx(4, 2, 3, 2, 0, Bytes(12, 1))},
      {"larger than the screen", MakePcx(1000, 1000, 3, 1000, 0, Bytes(100, 1))},
      {"maximum before minimum", MakePcx(0, 2, 3, 4, 0, Bytes(24, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("bad.pcx", c.file);
    Picture p;
    EXPECT_EQ(LoadPictureFile(&p, "bad.pcx"), 1);
  }
}

TEST_F(BmpPcxTest, GrabsInEightBitsArePcxAndCountOn) {
  Use({8, false});
  for (int i = 0; i < 768; i++) CurrentPalette[i] = static_cast<uint8_t>(i * 3);
  // Numbers 1 and 2 are taken, so after the reset the grabs must skip them and return 3, then 4.
  WriteWholeFile("grab0001.PCX", {1});
  WriteWholeFile("grab0002.PCX", {1});
  ResetGrabCounter();
  const int w = 640, h = 480;
  Bytes screen(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < screen.size(); i++) screen[i] = static_cast<uint8_t>((i * 13) % 256);
  // 200 has the two top bits set and must be written as a run of one, 193 then 200. 191 is the
  // largest value that can stand for itself.
  screen[0] = 200, screen[1] = 191;
  EXPECT_EQ(GrabScreenFrom(screen.data(), w), 3);
  EXPECT_EQ(GrabScreenFrom(screen.data(), w), 4);
  EXPECT_TRUE(LogHas("grabbing screen to file:\n"));
  Bytes file = ReadWholeFile("grab0003.PCX");
  // Neighbouring indices differ by 13, so runs save nothing and each pixel takes at least a byte.
  // After the pixels come the marker 12 and the 768 palette bytes.
  ASSERT_GE(file.size(), 128u + w * h + 769);
  EXPECT_EQ(GetU16(&file[8]), 639);
  EXPECT_EQ(GetU16(&file[10]), 479);
  EXPECT_EQ(GetU16(&file[66]), 640);
  EXPECT_EQ(file[65], 1);
  EXPECT_EQ((Bytes{file[128], file[129], file[130]}), (Bytes{193, 200, 191}));
  EXPECT_EQ(file[file.size() - 769], 12);
  EXPECT_EQ(0, std::memcmp(&file[file.size() - 768], CurrentPalette, 768));
  // ImageMagick reads the grab as the palette colours of the screen's indices.
  Bytes rgb = fmt::MagickRgb("grab0003.PCX");
  ASSERT_EQ(rgb.size(), screen.size() * 3);
  Bytes expected;
  for (uint8_t i : screen) expected.insert(expected.end(), CurrentPalette + i * 3, CurrentPalette + i * 3 + 3);
  EXPECT_TRUE(rgb == expected);
  // The engine's own 8-bit grab is no picture for its PCX reader.
  Use({32, false});
  ResetGameFolderCache();
  Picture p;
  // The grab has one plane of 8 bits, and this reader refuses files with one plane.
  EXPECT_EQ(LoadPictureFile(&p, "grab0003.PCX"), 1);
}

TEST_F(BmpPcxTest, GrabsInDeepModesAreBmpAndStopAtTheLastNumber) {
  for (const gfxtest::Mode& m : gfxtest::kDeepModes) {
    SCOPED_TRACE(gfxtest::ModeName(m));
    Use(m);
    ResetGrabCounter();
    // Removed so that each mode gets number 1 again; the file left by the previous mode would push
    // the number to 2.
    std::remove("grab0001.BMP");
    Bytes rgb = fmt::Pattern(640, 480);
    Bytes screen = fmt::Pack(m, rgb, 0);
    // The second argument is the length of a screen row in bytes: 1280 in 16 bits and 2560 in 32.
    EXPECT_EQ(GrabScreenFrom(screen.data(), 640 * m.bits / 8), 1);
    Bytes file = ReadWholeFile("grab0001.BMP");
    ASSERT_EQ(file.size(), 54u + 640 * 480 * 3);
    EXPECT_EQ(GetU16(&file[28]), 24);
    if (m.bits == 16 && !m.layout565) {
      // Green in 5-5-5 comes in steps of 8, like red and blue.
      for (size_t i = 54; i < file.size(); i++) ASSERT_EQ(file[i] % 8, 0);
    }
  }
  Use({16, true});
  // The last four-digit name exists already, so the grab has no number left to move on to.
  WriteWholeFile("grab9999.BMP", {1});
  SetGrabCounter(9999);
  Bytes screen(640 * 480 * 2, 0);
  EXPECT_EQ(GrabScreenFrom(screen.data(), 1280), 0) << "9999 taken: nothing written";
  EXPECT_EQ(GrabScreenFrom(screen.data(), 1280), 0) << "the counter stops";
  EXPECT_EQ(std::fopen("grab10000.BMP", "rb"), nullptr);
  // Without a work surface to read, the name is used up and nothing is written.
  ResetGrabCounter();
  // The loop's last pass left grab0001.BMP in place, so 2 is the next number to be tried, and that
  // file must not appear.
  GrabScreenFrom(nullptr, 0);
  EXPECT_EQ(std::fopen("grab0002.BMP", "rb"), nullptr);
}

TEST_F(BmpPcxTest, BmpColourTableAsPalette) {
  Bytes src = Distinct256(16, 16);
  // 16 x 16 pixels use each of the 256 colours once, so the table is full.
  Make("convert {in} -type Palette -compress None BMP3:{out}", "pal.bmp", 16, 16, src);
  uint8_t rgb[768];
  ASSERT_EQ(ReadPaletteFile(rgb, "pal.bmp"), 0);
  // Compared with the table in the file and not with src, as the tool may order the colours its
  // own way. The reader must turn the stored B, G, R into R, G, B.
  EXPECT_EQ(Bytes(rgb, rgb + 768), BmpTable(ReadWholeFile("pal.bmp")));
  EXPECT_TRUE(LogHas("read_pal: 0\n"));
}

}  // namespace
