// Uncompressed 24-bit AVI animations: ffmpeg-made files (bottom-up, no "vprp") against
// ffmpeg's own decoding in 16 and 32 bits, then our writer's variants for the walk's rules.
#include <cstring>

#include "formats_fixture.h"
#include "graphics/formats/formats.h"
#include "tests/fixtures/avi_writer.h"
#include "tools/qirntool/group_writer.h"

namespace {

using fmt::Bytes;

struct AviTest : fmt::FormatsTest {
  // An ffmpeg AVI of the given R, G, B frames, stored bottom-up.
  void MakeFfmpegAvi(const std::string& name, int w, int h, const Bytes& frames, bool bottomUp = true) {
    WriteWholeFile("frames.rgb", frames);
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    fmt::RunTool("ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " + size + " -i frames.rgb " +
                 (bottomUp ? "-vf vflip -flipped_raw_rgb 1 " : "") +
                 "-c:v rawvideo -pix_fmt bgr24 -fflags +bitexact -map_metadata -1 '" + name + "'");
    ResetGameFolderCache();
  }
};

Bytes Frames(int w, int h, int count) {
  Bytes all;
  for (int i = 0; i < count; i++) {
    Bytes f = fmt::Pattern(w, h, i);
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

TEST_F(AviTest, FfmpegFilesMatchFfmpegDecodingInDeepModes) {
  const int w = 100, h = 50, n = 3;
  MakeFfmpegAvi("ff.avi", w, h, Frames(w, h, n));
  Bytes ff = fmt::FfmpegRgb("ff.avi");
  size_t frameBytes = static_cast<size_t>(w) * h * 3;
  ASSERT_EQ(ff.size(), frameBytes * n);
  EXPECT_EQ(GetAnimationFrameCount("ff.avi"), 3);
  for (const gfxtest::Mode& m : gfxtest::kDeepModes) {
    SCOPED_TRACE(gfxtest::ModeName(m));
    Use(m);
    Animation a{};
    ASSERT_EQ(LoadAnimationFile(&a, "ff.avi"), 0) << Log();
    EXPECT_EQ(a.kind, ANIM_AVI);
    EXPECT_EQ(a.frameCount, 3);
    EXPECT_EQ(a.currentFrame, 0);
    EXPECT_EQ(a.ticksPerFrame, 0);
    EXPECT_EQ(a.boxX, 0);
    EXPECT_EQ(a.boxY, 0);
    EXPECT_EQ(a.boxWidth, w);
    EXPECT_EQ(a.boxHeight, h);
    EXPECT_EQ(a.frame.bits, m.bits);
    for (int step = 0; step < 5; step++) {
      int i = step % n;
      if (step > 0) {
        ASSERT_EQ(ConvertAviFrame(&a), i);
      }
      Bytes expected = fmt::Pack(m, Bytes(ff.begin() + i * frameBytes, ff.begin() + (i + 1) * frameBytes), 0x64);
      ASSERT_EQ(fmt::PictureBytes(a.frame), expected) << "frame " << i << " " << fmt::FirstDifference(fmt::PictureBytes(a.frame), expected);
    }
    FreeFlicInMemory(&a);
    // One frame by number, and a stream.
    Picture p;
    ASSERT_EQ(LoadAnimationFrame(&p, "ff.avi", 2), 0);
    EXPECT_EQ(p.pixels, LoadArea);
    EXPECT_EQ(fmt::PictureBytes(p), fmt::Pack(m, Bytes(ff.begin() + 2 * frameBytes, ff.end()), 0x64));
    EXPECT_EQ(LoadAnimationFrame(&p, "ff.avi", 3), 1) << "past the last frame";
    Animation s{};
    ASSERT_EQ(OpenAnimationStream(&s, "ff.avi"), 0);
    EXPECT_EQ(s.kind, ANIM_AVI);
    EXPECT_EQ(s.frameCount, 3);
    for (int i = 0; i < 3; i++) ASSERT_EQ(ReadNextAnimationFrame(&s), i);
    EXPECT_EQ(fmt::PictureBytes(s.frame), fmt::Pack(m, Bytes(ff.begin() + 2 * frameBytes, ff.end()), 0x64));
    EXPECT_EQ(ReadNextAnimationFrame(&s), -1);
    CloseFlicStream(&s);
    EXPECT_EQ(s.streamFile, nullptr);
  }
}

TEST_F(AviTest, TopDownFilesAndEightBitDisplaysAreRefused) {
  MakeFfmpegAvi("td.avi", 40, 20, Frames(40, 20, 2), false);  // ffmpeg's default: negative height
  Animation a{};
  EXPECT_EQ(LoadAnimationFile(&a, "td.avi"), 1);
  MakeFfmpegAvi("bu.avi", 40, 20, Frames(40, 20, 2));
  Use({8, false});
  EXPECT_EQ(LoadAnimationFile(&a, "bu.avi"), 1);
  EXPECT_EQ(a.frame.pixels, nullptr);
}

avi::Writer Small(int frames = 3) {
  avi::Writer w;
  w.width = 4, w.height = 2;
  for (int i = 0; i < frames; i++) {
    avi::Bytes f;
    for (int k = 0; k < 24; k++) f.push_back(static_cast<uint8_t>(i * 40 + k));
    w.frames.push_back(f);
  }
  return w;
}

TEST_F(AviTest, WalkRules) {
  Use({32, false});
  // Our writer's plain file: rows bottom-up, every pixel B, G, R, 0x64.
  Write("plain.avi", Small().Build());
  Animation a{};
  ASSERT_EQ(LoadAnimationFile(&a, "plain.avi"), 0) << Log();
  EXPECT_EQ(ConvertAviFrame(&a), 1);
  Bytes expect;
  for (int row = 1; row >= 0; row--)
    for (int x = 0; x < 4; x++) {
      int k = row * 12 + x * 3;
      expect.insert(expect.end(), {static_cast<uint8_t>(40 + k), static_cast<uint8_t>(41 + k), static_cast<uint8_t>(42 + k), 0x64});
    }
  EXPECT_EQ(fmt::PictureBytes(a.frame), expect);
  FreeFlicInMemory(&a);

  // Bytes after the RIFF data are not walked; an unlisted chunk met there (here: a RIFF size 4
  // bytes too large) ends the walk with a message.
  avi::Writer trailing = Small();
  trailing.afterRiff = avi::Chunk("zzzz", avi::Bytes(8, 1));
  avi::Bytes file = trailing.Build();
  Write("trailing.avi", file);
  ASSERT_EQ(LoadAnimationFile(&a, "trailing.avi"), 0);
  FreeFlicInMemory(&a);
  EXPECT_FALSE(LogHas("  Past End of AVI File\n"));
  PutU32(&file[4], GetU32(&file[4]) + 4);
  Write("trailing.avi", file);
  ASSERT_EQ(LoadAnimationFile(&a, "trailing.avi"), 0);
  EXPECT_TRUE(LogHas("  Past End of AVI File\n"));
  FreeFlicInMemory(&a);
  // An unlisted chunk header that ends the file while the RIFF size claims more: no bytes are
  // left, so it ends the walk too, for a plain file as for a group member.
  trailing.afterRiff = avi::Chunk("zzzz", {});
  file = trailing.Build();
  PutU32(&file[4], GetU32(&file[4]) + 100);
  Write("short.avi", file);
  ASSERT_EQ(LoadAnimationFile(&a, "short.avi"), 0) << Log();
  FreeFlicInMemory(&a);

  avi::Writer junk = Small();
  junk.extraInsideRiff = avi::Chunk("JUNK", avi::Bytes(33, 0));
  Write("junk.avi", junk.Build());
  ASSERT_EQ(LoadAnimationFile(&a, "junk.avi"), 0) << "odd-sized skipped chunks are padded";
  FreeFlicInMemory(&a);
}

// The stored bytes of Small()'s frame i as 32-bit pixels: rows bottom-up, B, G, R, 0x64.
Bytes SmallFrame32(int i) {
  Bytes expect;
  for (int row = 1; row >= 0; row--)
    for (int x = 0; x < 4; x++) {
      int k = i * 40 + row * 12 + x * 3;
      expect.insert(expect.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(k + 1), static_cast<uint8_t>(k + 2), 0x64});
    }
  return expect;
}

// A stream reads its frames from the file it keeps open, also from a group member that does not
// start the group file; closing it twice does nothing more.
TEST_F(AviTest, StreamReadsEachFrameOfAGroupMember) {
  Use({32, false});
  WriteWholeFile("pics.grp", BuildGroupFile({{"other.bin", Bytes(5000, 0xEE)}, {"Anims\\Flag.AVI", Small().Build()}}, false));
  std::snprintf(Options.groupPaths[Options.groupPathCount++], GROUP_PATH_SIZE, "%s", "pics.grp");
  ASSERT_EQ(InitGroupFiles(), 1);
  Animation s{};
  ASSERT_EQ(OpenAnimationStream(&s, "anims/flag.avi"), 0) << Log();
  EXPECT_EQ(s.frameCount, 3);
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(ReadNextAnimationFrame(&s), i);
    EXPECT_EQ(s.frame.pixels, LoadArea);
    EXPECT_EQ(fmt::PictureBytes(s.frame), SmallFrame32(i)) << "frame " << i;
  }
  EXPECT_EQ(ReadNextAnimationFrame(&s), -1);
  CloseFlicStream(&s);
  CloseFlicStream(&s);
  EXPECT_EQ(s.streamFile, nullptr);
}

// An animation held in memory has buffers of its own: it may be larger than the screen, up to
// 4096 pixels a side; one frame by number and a stream go to the LoadArea, which holds a screen.
TEST_F(AviTest, InMemoryFramesMayExceedTheScreenUpTo4096) {
  Use({16, true});  // 640 x 480
  avi::Writer big;
  big.width = 1000, big.height = 500;
  avi::Bytes f(static_cast<size_t>(1000) * 500 * 3);
  for (size_t i = 0; i < f.size(); i++) f[i] = static_cast<uint8_t>(i * 7);
  big.frames = {f};
  Write("big.avi", big.Build());
  Animation a{};
  ASSERT_EQ(LoadAnimationFile(&a, "big.avi"), 0) << Log();
  EXPECT_EQ(a.frame.width, 1000);
  EXPECT_EQ(a.frame.height, 500);
  EXPECT_EQ(a.boxWidth, 1000);
  // The top row's last pixel is the file's last row's: B, G, R packed 5-6-5.
  const size_t last = f.size() - 3;
  uint16_t px;
  std::memcpy(&px, a.frame.pixels + 999 * 2, 2);
  EXPECT_EQ(px, gfxtest::Pack565(f[last + 2], f[last + 1], f[last]));
  FreeFlicInMemory(&a);
  Picture p;
  EXPECT_EQ(LoadAnimationFrame(&p, "big.avi", 0), 1);
  Animation s{};
  EXPECT_EQ(OpenAnimationStream(&s, "big.avi"), 1);

  struct Side {
    int w, h, result;
  } sides[] = {{4096, 1, 0}, {1, 4096, 0}, {4097, 1, 1}, {1, 4097, 1}};
  for (const Side& side : sides) {
    SCOPED_TRACE(std::to_string(side.w) + "x" + std::to_string(side.h));
    avi::Writer w;
    w.width = side.w, w.height = side.h;
    w.frames = {avi::Bytes(static_cast<size_t>(side.w) * side.h * 3, 9)};
    Write("side.avi", w.Build());
    Animation b{};
    EXPECT_EQ(LoadAnimationFile(&b, "side.avi"), side.result);
    FreeFlicInMemory(&b);
  }
}

TEST_F(AviTest, RefusedVariants) {
  Use({16, true});
  struct Case {
    const char* name;
    avi::Writer writer;
    const char* message;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, auto change, const char* message = nullptr) {
    avi::Writer w = Small();
    change(w);
    cases.push_back({name, w, message});
  };
  add("without the index flag", [](avi::Writer& w) { w.flags = 0; });
  add("audio stream first", [](avi::Writer& w) { w.audioFirst = true; }, "AVI Audio Type Unsupported\n- ignoring this stream.\n");
  add("index lists more frames than the file holds", [](avi::Writer& w) { w.extraIndexEntries = 2; },
      "AVI index lists 5 frames, the file holds 3\n");
  add("compressed", [](avi::Writer& w) { w.compression = 0x47504A4D; });
  add("16 bits per pixel", [](avi::Writer& w) { w.bits = 16; });
  add("main header of 60 bytes", [](avi::Writer& w) { w.mainHeaderSize = 60; }, "avih: size not 56 size=60\n");
  add("stream header of 30 bytes", [](avi::Writer& w) { w.streamHeaderSize = 30; }, " AVI strh: size < 36 size = 30\n");
  add("unknown chunk inside the data", [](avi::Writer& w) { w.extraInsideRiff = avi::Chunk("abcd", avi::Bytes(4, 0)); });
  add("height 0", [](avi::Writer& w) { w.height = 0; });
  add("no frames", [](avi::Writer& w) { w.frames.clear(); });
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("bad.avi", c.writer.Build());
    Animation a{};
    EXPECT_EQ(LoadAnimationFile(&a, "bad.avi"), 1);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.frame.pixels, nullptr);
    if (c.message) {
      EXPECT_TRUE(LogHas(c.message)) << Log();
    }
    Picture p;
    if (c.writer.extraIndexEntries == 0) {
      EXPECT_EQ(LoadAnimationFrame(&p, "bad.avi", 0), 1);
    }
  }
  // Truncations of a good file: each fails or loads, never reads outside a buffer.
  avi::Bytes good = Small().Build();
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    Write("cut.avi", avi::Bytes(good.begin(), good.begin() + cut));
    Animation a{};
    if (LoadAnimationFile(&a, "cut.avi") == 0) FreeFlicInMemory(&a);
    GetAnimationFrameCount("cut.avi");
  }
}

}  // namespace
