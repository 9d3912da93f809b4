// Sprite cropping, colour adjustment, the resource list and the loading front end's own rules.
#include <cmath>
#include <cstring>

#include "formats_fixture.h"
#include "graphics/colour_adjust.h"
#include "graphics/crop.h"
#include "graphics/formats/formats.h"
#include "tests/fixtures/flic_writer.h"

namespace {

using fmt::Bytes;

struct CropTest : fmt::FormatsTest {};

Picture Over(Bytes& px, int w, int h, int bits) {
  // The picture borrows the caller's vector, so an in-place crop shows in that vector and the
  // pixels must not be freed through the picture. The position 100, 200 makes any shift by the
  // crop visible.
  Picture p;
  p.width = w, p.height = h, p.bits = bits, p.pixels = px.data(), p.x = 100, p.y = 200;
  return p;
}

TEST_F(CropTest, CropsToTheOpaqueBox) {
  Use({8, false});
  ColourKey8 = 0;
  Bytes px(100, 0);
  // The one opaque pixel is at column 3, row 7, so the position moves from 100, 200 to 103, 207
  // and the pixel itself moves to the start of the buffer.
  px[7 * 10 + 3] = 9;
  Picture p = Over(px, 10, 10, 8);
  CropPictureInPlace(&p);
  EXPECT_EQ((std::vector<int>{p.x, p.y, p.width, p.height}), (std::vector<int>{103, 207, 1, 1}));
  EXPECT_EQ(px[0], 9);
  // Opaque pixels on the left, top and right edges: only the height shrinks, nothing moves.
  Bytes edge(100, 0);
  // The pixels are at (0, 0), (9, 0) and (4, 3): the full width stays and rows 0 to 3 are kept.
  // The top left corner does not move, so no byte may change.
  edge[0] = 1, edge[9] = 2, edge[3 * 10 + 4] = 3;
  Bytes before = edge;
  Picture e = Over(edge, 10, 10, 8);
  CropPictureInPlace(&e);
  EXPECT_EQ((std::vector<int>{e.x, e.y, e.width, e.height}), (std::vector<int>{100, 200, 10, 4}));
  EXPECT_EQ(edge, before);
  // Nothing opaque: an empty box at the far corner, which the depth conversion refuses.
  Bytes none(100, 0);
  Picture n = Over(none, 10, 10, 8);
  CropPictureInPlace(&n);
  EXPECT_EQ((std::vector<int>{n.x, n.y, n.width, n.height}), (std::vector<int>{110, 210, 0, 0}));
  // Given a real buffer, so that the zero size is the reason for the refusal and not the pixels.
  n.pixels = LoadArea;
  EXPECT_EQ(ConvertPictureDepth(&n, "empty", nullptr), 0);
  EXPECT_TRUE(LogHas("Loading picture empty with zero size\n"));
}

TEST_F(CropTest, TransparencyByColourInDeepModes) {
  Use({16, true});
  gfxtest::SetKey(10, 20, 30);  // key index 10; the key colour sits at index 5 of the palette
  std::memset(CurrentPalette, 0, 768);
  // Entry 5 starts at byte 15 and entry 10 at byte 30. The picture is filled with index 5, which
  // is transparent by its colour, while index 10 is (10, 0, 0) and so opaque although it is the
  // key's index.
  CurrentPalette[15] = 10, CurrentPalette[16] = 20, CurrentPalette[17] = 30;
  CurrentPalette[30] = 10;  // index 10 is not the key colour here
  Bytes px(6 * 4, 5);
  px[2 * 6 + 1] = 10;
  Picture p = Over(px, 6, 4, 8);
  CropPictureInPlace(&p);
  EXPECT_EQ((std::vector<int>{p.x, p.y, p.width, p.height}), (std::vector<int>{101, 202, 1, 1}));
  // 32-bit key 255, 0, 128: the bytes 128, 0, 255 are transparent.
  Use({32, false});
  gfxtest::SetKey(255, 0, 128);
  Bytes p32(3 * 2 * 4, 0);
  // The fourth byte differs from pixel to pixel, so the comparison with the key must leave it out.
  for (int i = 0; i < 6; i++) p32[4 * i] = 128, p32[4 * i + 2] = 255, p32[4 * i + 3] = static_cast<uint8_t>(i);
  p32[4 * 4] = 1;  // pixel (1, 1)
  Picture q = Over(p32, 3, 2, 32);
  Picture box;
  // The box is relative to the picture's own corner: it reads 1, 1 and not 101, 201. The pixels
  // stay as they are.
  SetPictureBoxFrom(&box, &q);
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(CropTest, ShadowBoxAndFrameCopies) {
  Use({8, false});
  Bytes px(16, 3);
  Picture p = Over(px, 4, 4, 8);
  Picture box;
  // In 8 bits shadows are not looked for, and the box comes back empty even though every pixel is
  // opaque.
  SetPictureBoxFromShadow(&box, &p);
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{0, 0, 0, 0}));
  Use({16, false});
  gfxtest::SetKey(0, 0, 0);
  // Index 1 with all channels at 10 lies between 8 and 15 and counts as shadow. Index 2 at 99 lies
  // outside, and index 0 is the key colour.
  Options.shadow_min[0] = Options.shadow_min[1] = Options.shadow_min[2] = 8;
  Options.shadow_max[0] = Options.shadow_max[1] = Options.shadow_max[2] = 15;
  std::memset(CurrentPalette, 0, 768);
  std::memset(CurrentPalette + 3, 10, 3);  // index 1: a shadow colour
  std::memset(CurrentPalette + 6, 99, 3);  // index 2: solid
  Bytes s = {1, 1, 1, 1, 1, 2, 1, 1, 0, 0, 0, 0};
  Picture sp = Over(s, 4, 3, 8);
  // Shadow pixels are left out like transparent ones, so only the index 2 at (1, 1) remains. The
  // ordinary box below counts them as opaque and covers the first two rows.
  SetPictureBoxFromShadow(&box, &sp);
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{1, 1, 1, 1}));
  SetPictureBoxFrom(&box, &sp);
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}), (std::vector<int>{0, 0, 4, 2}));
  // An 8-bit frame on a 32-bit display gives an 8-bit copy of the box.
  Use({32, false});
  Bytes frame(5 * 4);
  for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint8_t>(i);
  Picture f = Over(frame, 5, 4, 8);
  Bytes out(6, 0xEE);
  Picture d;
  // The caller sets the box and supplies the buffer, here 3 * 2 = 6 bytes. Row 2 of the frame
  // starts at 10 and row 3 at 15, so columns 1 to 3 are 11 to 13 and 16 to 18. Afterwards x is 0,
  // as the copy is a picture of its own.
  d.x = 1, d.y = 2, d.width = 3, d.height = 2, d.pixels = out.data();
  CopyFrameToPicture(&d, &f);
  EXPECT_EQ(d.bits, 8);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(out, (Bytes{11, 12, 13, 16, 17, 18}));
}

TEST_F(CropTest, HsvConversions) {
  double h, s, v;
  RgbToHsv(255, 0, 0, &h, &s, &v);
  EXPECT_EQ((std::vector<double>{h, s, v}), (std::vector<double>{0, 1, 1}));
  RgbToHsv(0, 0, 255, &h, &s, &v);
  EXPECT_EQ(h, 240);
  RgbToHsv(128, 128, 128, &h, &s, &v);
  // A grey has no hue; -1 marks that, and the saturation of 0 goes with it.
  EXPECT_EQ(h, -1);
  EXPECT_EQ(s, 0);
  EXPECT_DOUBLE_EQ(v, 128 / 255.0);
  int r0, g0, b0, r1, g1, b1;
  HsvToRgb(0, 0.7, 0.9, &r0, &g0, &b0);
  // Hue is an angle, so 360 must give the same colour as 0.
  HsvToRgb(360, 0.7, 0.9, &r1, &g1, &b1);
  EXPECT_EQ((std::vector<int>{r0, g0, b0}), (std::vector<int>{r1, g1, b1}));
  // Every colour of a grid comes back from its hue, saturation and value.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 13) {
        // The conversion back must be exact, so it has to round to the nearest value: cutting off
        // a result just under 15 would give 14. Black goes through here with the hue of -1.
        RgbToHsv(r, g, b, &h, &s, &v);
        int rr, gg, bb;
        HsvToRgb(h, s, v, &rr, &gg, &bb);
        ASSERT_EQ((std::vector<int>{rr, gg, bb}), (std::vector<int>{r, g, b}));
      }
}

TEST_F(CropTest, PaletteAdjustment) {
  Bytes pal(768);
  for (int i = 0; i < 768; i++) pal[i] = static_cast<uint8_t>((i * 37) % 256);
  pal[0] = 153, pal[1] = 0, pal[2] = 0;      // value 0.6
  pal[3] = pal[4] = pal[5] = 200;            // a grey
  Bytes out(768);
  Use({8, false});
  // 50 is the neutral setting of both arguments and must give back every byte unchanged.
  AdjustPalette(out.data(), pal.data(), 50, 50);
  EXPECT_EQ(out, pal);
  AdjustPalette(out.data(), pal.data(), 0, 50);
  EXPECT_EQ(out, Bytes(768, 0));
  // 153 / 255 is 0.6; doubled it is 1.2, which is cut to 1 while hue and saturation stay, so the
  // red becomes 255, 0, 0.
  AdjustPalette(out.data(), pal.data(), 100, 50);
  EXPECT_EQ((Bytes{out[0], out[1], out[2]}), (Bytes{255, 0, 0})) << "value 0.6 doubled is clamped to 1";
  // The last argument at 0 pulls the value to the middle, so the grey of 200 becomes 128.
  AdjustPalette(out.data(), pal.data(), 50, 0);
  EXPECT_EQ((Bytes{out[3], out[4], out[5]}), (Bytes{128, 128, 128}));
  Use({16, true});
  // Outside 8 bits the palette is copied as it is, even at settings that would turn it black in 8
  // bits.
  AdjustPalette(out.data(), pal.data(), 0, 100);
  EXPECT_EQ(out, pal);
  ResetColourAdjust();
  EXPECT_FALSE(TakePaletteRefreshRequest());
  // The request is a flag that taking it clears, so one request gives one refresh.
  RequestPaletteRefresh();
  EXPECT_TRUE(TakePaletteRefreshRequest());
  EXPECT_FALSE(TakePaletteRefreshRequest());
}

// A 24-bit BMP of w x h in one colour.
Bytes SolidBmp(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  // Rows are padded to 4 bytes: width 8 needs 24 and no padding, width 2 needs 6 and is padded to
  // 8. All rows are alike, so their order does not matter. The colour is passed in stored order,
  // blue first.
  int row = (w * 3 + 3) & ~3;
  Bytes f(54, 0);
  f[0] = 'B', f[1] = 'M';
  PutU32(&f[2], 54 + row * h);
  PutU32(&f[10], 54);
  PutU32(&f[14], 40);
  PutU32(&f[18], w);
  PutU32(&f[22], h);
  PutU16(&f[26], 1);
  PutU16(&f[28], 24);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) f.push_back(b), f.push_back(g), f.push_back(r);
    f.resize(f.size() + row - w * 3, 0);
  }
  return f;
}

TEST_F(CropTest, ResourceListHandlesAndNames) {
  Use({16, true});
  InitResourceList();
  Write("Sheet.BMP", SolidBmp(8, 4, 255, 0, 0));
  EXPECT_EQ(GetResourceItem(0), nullptr) << "item 0 anchors the list";
  int first = LoadResource("Sheet.BMP");
  EXPECT_EQ(first, 1);
  Picture* rp = GetResourcePicture(first);
  ASSERT_NE(rp, nullptr);
  EXPECT_EQ(rp->bits, 16);
  EXPECT_NE(rp->pixels, LoadArea);
  // Served from the list by any case, even once the file is gone.
  std::remove("Sheet.BMP");
  // The cache is reset as well, so neither the file nor a remembered name can serve the loads that
  // follow.
  ResetGameFolderCache();
  EXPECT_EQ(FindResourcePicture("sheet.bmp"), rp);
  Picture p;
  // The loader copies the resource into the LoadArea, so the caller can convert and free its
  // picture without touching the list's own pixels.
  ASSERT_EQ(LoadPictureFile(&p, "sheet.bmp"), 0);
  EXPECT_TRUE(LogHas("Loading picture sheet.bmp from resources.\n"));
  EXPECT_EQ(p.pixels, LoadArea);
  EXPECT_EQ(p.bits, 16);
  EXPECT_EQ(ConvertPictureDepth(&p, "sheet.bmp", nullptr), 1);
  EXPECT_EQ(0, std::memcmp(p.pixels, rp->pixels, 8 * 4 * 2));
  FreePicturePixels(&p);
  EXPECT_EQ(LoadResource("missing.bmp"), -1);
  // 99 at most.
  Write("r.bmp", SolidBmp(2, 2, 1, 2, 3));
  // The failed load gave item 2 back at the end of the free ring.
  for (int i = 3; i <= 99; i++) ASSERT_EQ(LoadResource("r.bmp"), i);
  EXPECT_EQ(LoadResource("r.bmp"), 2);
  EXPECT_EQ(LoadResource("r.bmp"), -1);
  EXPECT_EQ(UnloadResource(5), 1);
  EXPECT_EQ(GetResourcePicture(5), nullptr);
  // Unloading an item that is already free or out of range returns 0, so it cannot enter the free
  // ring twice.
  EXPECT_EQ(UnloadResource(5), 0);
  EXPECT_EQ(UnloadResource(100), 0);
  EXPECT_EQ(UnloadResource(-1), 0);
  EXPECT_EQ(LoadResource("r.bmp"), 5) << "the freed item is lent again";
  FreeResourceList();
  EXPECT_EQ(GetResourceItem(1), nullptr);
}

TEST_F(CropTest, ResourceLargerThanTheLoadAreaIsServedInItsOwnBuffer) {
  Use({16, true});
  InitResourceList();
  const int w = 700, h = 500;
  // 700 * 500 is more than the LoadArea's 640 * 480 pixels, so the copy for the caller needs a
  // buffer of its own.
  Bytes idx(static_cast<size_t>(w) * h, 7);
  Bytes f(1078, 0);
  f[0] = 'B', f[1] = 'M';
  PutU32(&f[2], 1078 + w * h);
  PutU32(&f[10], 1078);
  PutU32(&f[14], 40);
  PutU32(&f[18], w);
  PutU32(&f[22], h);
  PutU16(&f[28], 8);
  f.insert(f.end(), idx.begin(), idx.end());
  Write("huge.bmp", f);
  int handle = LoadResource("huge.bmp");
  ASSERT_GT(handle, 0);
  Picture p;
  ASSERT_EQ(LoadPictureFile(&p, "huge.bmp"), 0);
  EXPECT_NE(p.pixels, LoadArea);
  // The two buffers must differ, because the caller frees its own while the list keeps the
  // resource. Both hold 16-bit pixels, hence the 2 bytes per pixel in the comparison.
  EXPECT_NE(p.pixels, GetResourcePicture(handle)->pixels);
  EXPECT_EQ(0, std::memcmp(p.pixels, GetResourcePicture(handle)->pixels, static_cast<size_t>(w) * h * 2));
  FreePicturePixels(&p);
}

TEST_F(CropTest, FrontEndOrderAndConversions) {
  Use({16, false});
  // A FLIC picture in 16 bits loads as 8 bits and makes its palette current; an 8-bit BMP that
  // follows converts with it.
  Bytes pal(768);
  for (int i = 0; i < 768; i++) pal[i] = static_cast<uint8_t>(255 - i % 256);
  Bytes frame(16, 4);
  flic::Writer wr;
  wr.width = 4, wr.height = 4;
  wr.AddFrame({flic::Palette(pal.data()), flic::Copy(frame)});
  Write("f.flc", wr.Build());
  // Cleared first, so that the palette found after the load can only be the one from the FLIC.
  std::memset(CurrentPalette, 0, 768);
  Picture p;
  ASSERT_EQ(LoadPictureFile(&p, "f.flc"), 0);
  EXPECT_EQ(p.bits, 8);
  EXPECT_EQ(Bytes(CurrentPalette, CurrentPalette + 768), pal);
  Bytes b8(1078, 0);
  b8[0] = 'B', b8[1] = 'M';
  PutU32(&b8[2], 1078 + 4);
  PutU32(&b8[10], 1078);
  PutU32(&b8[18], 2);
  PutU32(&b8[22], 2);
  PutU16(&b8[28], 8);
  b8.insert(b8.end(), {9, 9, 9, 9});
  Write("i.bmp", b8);
  ASSERT_EQ(LoadPictureFile(&p, "i.bmp"), 0);
  uint16_t dest[4];
  // With a destination given, the pixels go to the caller's buffer, here four pixels of 2 bytes,
  // and there is nothing to free.
  ASSERT_EQ(ConvertPictureDepth(&p, "i.bmp", reinterpret_cast<uint8_t*>(dest)), 1);
  // Index 9 uses palette bytes 27 to 29, which are 228, 227 and 226 in the FLIC's palette.
  EXPECT_EQ(dest[0], gfxtest::Pack555(pal[27], pal[28], pal[29]));
  // Depth pairs other than equal or 8 to 16/32 are refused.
  Picture odd;
  odd.width = 2, odd.height = 2, odd.bits = 32, odd.pixels = LoadArea;
  // The display is in 16 bits, so this asks for 32 to 16, which the conversion refuses.
  EXPECT_EQ(ConvertPictureDepth(&odd, "odd", nullptr), 0);
  EXPECT_TRUE(LogHas("Cannot convert to color depth loading picture odd\n"));
  // Sizes: FLIC and BMP headers only.
  int32_t w = -5, h = -5;
  ASSERT_EQ(GetPictureFileSize("i.bmp", &w, &h), 0);
  EXPECT_EQ(w, 2);
  Write("junk.pcx", Bytes(200, 10));
  w = h = -5;
  EXPECT_EQ(GetPictureFileSize("junk.pcx", &w, &h), 1);
  EXPECT_EQ(w, -5);
  EXPECT_EQ(LoadPictureFile(&p, "nothing-here.bmp"), 1);
  EXPECT_FALSE(LogHas("Loading picture nothing-here.bmp")) << "a missing file fails without a message";
}

}  // namespace
