// FLIC animations: our writer's files checked against ffmpeg's FLIC decoder, then the
// engine's readers on them: first frames, frames by number, in-memory stepping with the ring
// frame, streams, palettes, timing, and damaged files.
#include <cstring>

#include "formats_fixture.h"
#include "graphics/crop.h"
#include "graphics/formats/formats.h"
#include "tests/fixtures/flic_writer.h"
#include "tools/qirntool/group_writer.h"

namespace {

using fmt::Bytes;

// Red equals the index, so no two entries share a colour and a comparison of expanded colours
// catches a wrong index. Entry 0 is (0, 255, 0), the same green that the ring-frame test sets as
// the colour key.
Bytes TestPalette() {
  Bytes rgb(768);
  for (int i = 0; i < 256; i++) {
    rgb[3 * i] = static_cast<uint8_t>(i);
    rgb[3 * i + 1] = static_cast<uint8_t>(255 - i);
    rgb[3 * i + 2] = static_cast<uint8_t>((i * 7) & 255);
  }
  return rgb;
}

// Frames of indices: a background of index 0 (the colour key in the tests) with a moving
// block and about a fifth of the pixels changed from one frame to the next.
std::vector<Bytes> TestFrames(int w, int h, int count) {
  std::vector<Bytes> frames;
  // The same buffer is carried from frame to frame and each push_back stores a copy, so a change
  // made for frame 1 is still there in frame 2 unless it is overwritten.
  Bytes f(static_cast<size_t>(w) * h, 0);
  // At 37 x 24 the block covers columns 3 to 34 and rows 2 to 20. Its values run from 1 to 200, so
  // index 0 stays the background alone.
  for (int y = 2; y < h - 3; y++)
    for (int x = 3; x < w - 2; x++) f[y * w + x] = static_cast<uint8_t>(1 + (x * 3 + y * 5) % 200);
  frames.push_back(f);
  for (int i = 1; i < count; i++) {
    // Starts at i * 7 and wraps at the end of the frame, touching every fifth position. Background
    // pixels are skipped and the new value lies between 1 and 250, so this loop neither adds nor
    // removes key pixels. In frame 4 an old 200 becomes 1 + (200 + 52) % 250 = 3.
    for (size_t k = 0; k < f.size(); k += 5) {
      size_t at = (k + i * 7) % f.size();
      if (f[at] != 0) f[at] = static_cast<uint8_t>(1 + (f[at] + i * 13) % 250);
    }
    // Frame 1 writes 241 into columns 0 to 3 of row 1, outside the block, so background turns into
    // picture there. The bounding box of the later frames is therefore larger than that of frame
    // 0.
    for (int x = 0; x < 4 && x < w; x++) f[(i % h) * w + x] = static_cast<uint8_t>(240 + i % 10);  // edge pixels
    frames.push_back(f);
  }
  return frames;
}

// Takes three bytes at i * 3 for each index, so the palette must hold all 768 bytes: index 255
// reads bytes 765 to 767.
Bytes Expand(const Bytes& indices, const Bytes& rgb) {
  Bytes out;
  for (uint8_t i : indices) out.insert(out.end(), &rgb[i * 3], &rgb[i * 3] + 3);
  return out;
}

// The delta field is the FLIC chunk type used between frames: 7 for word deltas, 12 for byte
// deltas, 16 for uncompressed copies.
struct Variant {
  const char* name;
  uint16_t delta;
  int w, h;
};
// Word deltas change pixels in pairs, so width 37 leaves a last pixel without a partner and width
// 64 does not. Both cases need their own entry.
const Variant kVariants[] = {
    {"word_delta_odd_width", 7, 37, 24},
    {"word_delta", 7, 64, 40},
    {"byte_delta", 12, 37, 24},
    {"copy", 16, 32, 20}  // ffmpeg takes copy chunks of widths that are a multiple of 4,
};

struct FlicTest : fmt::FormatsTest {};

// ffmpeg's output is the referee for both sides. The source frames are compared with it first,
// then the engine's frames; without the first check a mistake shared by writer and reader would go
// unnoticed.
TEST_F(FlicTest, WriterAgreesWithFfmpegAndEngineFramesMatch) {
  Bytes pal = TestPalette();
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    auto frames = TestFrames(v.w, v.h, 6);
    std::string name = std::string(v.name) + ".flc";
    Write(name, flic::Animation(frames, v.w, v.h, pal.data(), v.delta));
    Bytes ff = fmt::FfmpegRgb(name);
    size_t frameBytes = static_cast<size_t>(v.w) * v.h * 3;
    // Must pass before the slices below are cut, or their iterators would run past the end. Extra
    // output after the last expected frame is allowed. For 64 x 40 a frame is 7680 bytes and six
    // need 46080.
    ASSERT_GE(ff.size(), frameBytes * frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
      Bytes expected(ff.begin() + i * frameBytes, ff.begin() + (i + 1) * frameBytes);
      ASSERT_EQ(Expand(frames[i], pal), expected) << "writer frame " << i;
      Picture p;
      // Frames are numbered from 0. The fixture's display is in 16-bit mode, yet the picture is
      // expected to stay at 8 bits with its indices unconverted.
      ASSERT_EQ(LoadAnimationFrame(&p, name.c_str(), static_cast<int>(i)), 0);
      EXPECT_EQ(p.bits, 8);
      ASSERT_EQ(Expand(fmt::PictureBytes(p), pal), expected) << "engine frame " << i;
    }
    // Frame = frame count decodes the ring frame too and holds the first frame again.
    Picture p;
    ASSERT_EQ(LoadAnimationFrame(&p, name.c_str(), static_cast<int>(frames.size())), 0);
    EXPECT_EQ(fmt::PictureBytes(p), frames[0]);
  }
}

TEST_F(FlicTest, InMemoryAnimationStepsThroughTheRingFrame) {
  for (const gfxtest::Mode& m : gfxtest::kAllModes) {
    SCOPED_TRACE(gfxtest::ModeName(m));
    Use(m);
    gfxtest::SetKey(0, 255, 0);  // index 0, and its colour in 16 and 32 bits
    Bytes pal = TestPalette();
    auto frames = TestFrames(37, 24, 5);
    Write("a.flc", flic::Animation(frames, 37, 24, pal.data(), 7));
    // Cleared first so that the later comparison can succeed only if loading really stored the
    // file's palette.
    std::memset(CurrentPalette, 0, 768);
    Animation a{};
    ASSERT_EQ(LoadAnimationFile(&a, "a.flc"), 0);
    EXPECT_EQ(a.frameCount, 5);
    // Ticks are speed * 35 / 1000 in whole numbers: 70 * 35 = 2450, which gives 2.
    EXPECT_EQ(a.ticksPerFrame, 2);  // speed 70
    EXPECT_EQ(a.currentFrame, 0);
    EXPECT_EQ(fmt::PictureBytes(a.frame), frames[0]);
    // The box covers every non-key pixel of every frame.
    int minX = 37, minY = 24, maxX = 0, maxY = 0;
    // The maxima are one past the last pixel, so width and height are plain differences. Here the
    // box starts at (0, 1) and is 35 x 20. Frame 0 alone would give (3, 2) and 32 x 19, so a box
    // taken from the first frame would fail.
    for (const Bytes& f : frames)
      for (int y = 0; y < 24; y++)
        for (int x = 0; x < 37; x++)
          if (f[y * 37 + x] != 0 && std::memcmp(&pal[f[y * 37 + x] * 3], &pal[0], 3) != 0) {
            minX = std::min(minX, x), minY = std::min(minY, y);
            maxX = std::max(maxX, x + 1), maxY = std::max(maxY, y + 1);
          }
    EXPECT_EQ(a.boxX, minX);
    EXPECT_EQ(a.boxY, minY);
    EXPECT_EQ(a.boxWidth, maxX - minX);
    EXPECT_EQ(a.boxHeight, maxY - minY);
    if (m.bits != 8) {
      EXPECT_EQ(0, std::memcmp(CurrentPalette, pal.data(), 768)) << "the file palette becomes current";
    }
    // Eleven steps over five frames pass the ring twice: steps 5 and 10 must return 0 with the
    // pixels of frame 0. The steps after them prove that the next delta is applied to a correctly
    // restored first frame.
    for (int step = 1; step <= 11; step++) {
      int expected = step % 5;
      ASSERT_EQ(NextFlicFrame(&a), expected);
      ASSERT_EQ(fmt::PictureBytes(a.frame), frames[expected]) << "step " << step;
      if (m.bits != 8) {
        // The expected box is rebuilt from the source indices, offset by the box's corner, so a
        // box converted from the wrong place or from the previous frame would differ.
        Bytes box;
        for (int y = 0; y < a.boxHeight; y++)
          for (int x = 0; x < a.boxWidth; x++) {
            uint8_t i = frames[expected][(a.boxY + y) * 37 + a.boxX + x];
            box.insert(box.end(), &pal[i * 3], &pal[i * 3] + 3);
          }
        // Rows of the converted box follow each other without padding: 35 x 20 pixels take 1400
        // bytes at 16 bits and 2800 at 32.
        Bytes got(a.convertedBox, a.convertedBox + static_cast<size_t>(a.boxWidth) * a.boxHeight * m.bits / 8);
        // The 100 is the value expected in the fourth byte of each 32-bit pixel; Pack ignores it
        // for 16 bits.
        ASSERT_EQ(got, fmt::Pack(m, box, 100)) << "converted box at step " << step;
      } else {
        EXPECT_EQ(a.convertedBox, nullptr);
      }
    }
    // Freed inside the loop because each display mode loads the animation afresh. The null data
    // pointer shows that nothing is left attached to the structure.
    FreeFlicInMemory(&a);
    EXPECT_EQ(a.data, nullptr);
  }
}

TEST_F(FlicTest, FileWithoutRingFrameRestartsFromTheFirstFrame) {
  Bytes pal = TestPalette();
  auto frames = TestFrames(20, 10, 3);
  flic::Writer wr;
  wr.width = 20, wr.height = 10;
  // The first frame carries the palette and a complete run-length picture, so decoding can begin
  // here again with no earlier pixels. The two deltas after it are of different types, which a
  // single file may mix.
  wr.AddFrame({flic::Palette(pal.data()), flic::ByteRun(frames[0], 20, 10)});
  wr.AddFrame({flic::WordDelta(frames[0], frames[1], 20, 10)});
  wr.AddFrame({flic::ByteDelta(frames[1], frames[2], 20, 10)});
  Write("noring.flc", wr.Build());
  Animation a{};
  ASSERT_EQ(LoadAnimationFile(&a, "noring.flc"), 0);
  EXPECT_EQ(NextFlicFrame(&a), 1);
  EXPECT_EQ(NextFlicFrame(&a), 2);
  // With no ring frame to lead from frame 2 back to 0, the picture must be rebuilt from the first
  // frame itself. The next step then applies the first delta, which gives frame 1 only if that
  // rebuild was complete.
  EXPECT_EQ(NextFlicFrame(&a), 0);
  EXPECT_EQ(fmt::PictureBytes(a.frame), frames[0]);
  EXPECT_EQ(NextFlicFrame(&a), 1);
  EXPECT_EQ(fmt::PictureBytes(a.frame), frames[1]);
  FreeFlicInMemory(&a);
}

TEST_F(FlicTest, OneFrameAnimationNeverChanges) {
  Bytes pal = TestPalette();
  auto frames = TestFrames(16, 8, 1);
  Write("one.flc", flic::Animation(frames, 16, 8, pal.data()));
  Animation a{};
  ASSERT_EQ(LoadAnimationFile(&a, "one.flc"), 0);
  // With nothing to step to, the call returns -1 instead of decoding frame 0 again, and the
  // current frame number stays as it was.
  EXPECT_EQ(NextFlicFrame(&a), -1);
  EXPECT_EQ(a.currentFrame, 0);
  FreeFlicInMemory(&a);
}

TEST_F(FlicTest, SpeedsAndFirstFrameOffsets) {
  // The offset goes into the header as given, while gap is the number of filler bytes in the file,
  // so the two can disagree. In the first case the header says 999 although the frames start at
  // 128.
  struct Case {
    uint16_t magic;
    uint32_t offset;
    int gap;
    uint32_t speed;
    int ticks;
  };
  // Ticks use the same formula for both magic numbers, in 32-bit unsigned arithmetic: 20 * 35 /
  // 1000 gives 0 and 1000 gives 35. For 0xFFFFFFFF the product wraps to 4294967261 before the
  // division, leaving 4294967.
  const Case cases[] = {
      {0xAF11, 999, 0, 70, 2},   // FLI: offset 80 ignored, frames at 128
      {0xAF12, 0, 0, 20, 0},     // FLC without an offset: frames at 128
      {0xAF12, 140, 12, 1000, 35},  // FLC: the offset is followed
      {0xAF12, 128, 0, 0xFFFFFFFF, static_cast<int>(static_cast<uint32_t>(0xFFFFFFFFu * 35u) / 1000u)},
  };
  Bytes pal = TestPalette();
  auto frames = TestFrames(12, 6, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    flic::Writer wr;
    wr.magic = c.magic, wr.width = 12, wr.height = 6, wr.speed = c.speed, wr.firstFrameOffset = c.offset;
    // Twelve filler bytes after the 128-byte header put the first frame at 140. A reader that
    // ignored the offset would meet 0xEE bytes instead of a frame header.
    wr.gap = Bytes(c.gap, 0xEE);
    wr.AddFrame({flic::Palette(pal.data()), flic::Copy(frames[0])});
    wr.AddFrame({flic::Copy(frames[1])});
    wr.AddRingFrame({flic::Copy(frames[0])});
    Write("t.flc", wr.Build());
    Picture p;
    ASSERT_EQ(LoadPictureFile(&p, "t.flc"), 0);
    EXPECT_EQ(fmt::PictureBytes(p), frames[0]);
    Animation a{};
    ASSERT_EQ(LoadAnimationFile(&a, "t.flc"), 0);
    EXPECT_EQ(a.ticksPerFrame, c.ticks);
    FreeFlicInMemory(&a);
  }
}

TEST_F(FlicTest, PalettesAreReadAsStored) {
  Bytes pal64(768);
  // Values stay between 0 and 63; a reader that stretched them to the full range would change the
  // 63s and fail the comparison.
  for (int i = 0; i < 768; i++) pal64[i] = static_cast<uint8_t>(i % 64);
  auto frames = TestFrames(8, 8, 2);
  // The palette chunk may sit in a later frame; 64-level values are not scaled.
  flic::Writer wr;
  wr.width = 8, wr.height = 8;
  wr.AddFrame({flic::Copy(frames[0])});
  // The reader has to get past a whole frame without a palette and then past another chunk before
  // it reaches the colours.
  wr.AddFrame({flic::Chunk(18, Bytes(10, 1)), flic::Palette(pal64.data(), 11), flic::Copy(frames[1])});
  Write("p64.flc", wr.Build());
  uint8_t got[768];
  ASSERT_EQ(ReadPaletteFile(got, "p64.flc"), 0);
  EXPECT_EQ(Bytes(got, got + 768), pal64);
  // Two packets: the FLIC palette reader fails, and then the BMP reader too.
  Bytes two = {2, 0, 0, 0};
  // The first two bytes are a packet count of 2, low byte first; then come skip 0 and count 0,
  // which FLIC reads as 256 colours. The 768 bytes would suit a single packet, so the count is
  // what makes the chunk unacceptable.
  two.resize(4 + 768, 9);
  flic::Writer bad;
  bad.width = 8, bad.height = 8;
  bad.AddFrame({flic::Chunk(4, two), flic::Copy(frames[0])});
  Write("two.flc", bad.Build());
  // The stored colours are 9s, so a first byte still at 0x55 after the failure shows that the
  // caller's palette was not overwritten there.
  std::memset(got, 0x55, sizeof got);
  EXPECT_EQ(ReadPaletteFile(got, "two.flc"), 1);
  EXPECT_TRUE(LogHas("read_pal: 1\n"));
  EXPECT_EQ(got[0], 0x55);
}

TEST_F(FlicTest, StreamReadsEveryFrameThenTheRingThenEnds) {
  Bytes pal = TestPalette();
  auto frames = TestFrames(21, 9, 3);
  Write("s.flc", flic::Animation(frames, 21, 9, pal.data(), 12));
  Animation a{};
  ASSERT_EQ(OpenAnimationStream(&a, "s.flc"), 0);
  EXPECT_EQ(a.kind, ANIM_FLIC);
  EXPECT_EQ(a.frameCount, 3);
  EXPECT_EQ(a.ticksPerFrame, 2);
  // The stream decodes into LoadArea, so each frame has to be compared before the next read
  // changes the same pixels.
  EXPECT_EQ(a.frame.pixels, LoadArea);
  for (int i = 0; i < 3; i++) {
    // Opening the stream does not use up a frame: the first read returns number 0.
    ASSERT_EQ(ReadNextAnimationFrame(&a), i);
    EXPECT_EQ(fmt::PictureBytes(a.frame), frames[i]);
  }
  // A stream reports the ring frame as number 3, the frame count, where in-memory stepping reports
  // 0. The read after it returns -1 and closes the file.
  EXPECT_EQ(ReadNextAnimationFrame(&a), 3);  // the ring frame
  EXPECT_EQ(fmt::PictureBytes(a.frame), frames[0]);
  EXPECT_EQ(ReadNextAnimationFrame(&a), -1);
  EXPECT_EQ(a.streamFile, nullptr);
  CloseFlicStream(&a);  // does nothing now
  EXPECT_EQ(GetAnimationFrameCount("s.flc"), 3);
}

TEST_F(FlicTest, GroupMemberLoadsLikeAPlainFile) {
  Bytes pal = TestPalette();
  auto frames = TestFrames(16, 10, 3);
  Bytes file = flic::Animation(frames, 16, 10, pal.data());
  // The stored name has capitals and a backslash, while the loads below use small letters and a
  // slash. No plain file of that name is written, so a successful load must come from the group.
  WriteWholeFile("pics.grp", BuildGroupFile({{"Anims\\Walk.FLC", file}}, false));
  // The path has to be in the options before InitGroupFiles runs, since that call opens the groups
  // listed there.
  std::snprintf(Options.groupPaths[Options.groupPathCount++], GROUP_PATH_SIZE, "%s", "pics.grp");
  ASSERT_EQ(InitGroupFiles(), 1);
  Picture p;
  ASSERT_EQ(LoadPictureFile(&p, "anims/walk.flc"), 0);
  EXPECT_EQ(p.bits, 8);
  EXPECT_EQ(fmt::PictureBytes(p), frames[0]);
  Animation a{};
  ASSERT_EQ(LoadAnimationFile(&a, "anims/walk.flc"), 0);
  EXPECT_EQ(NextFlicFrame(&a), 1);
  EXPECT_EQ(fmt::PictureBytes(a.frame), frames[1]);
  FreeFlicInMemory(&a);
  int32_t w = 0, h = 0;
  ASSERT_EQ(GetPictureFileSize("anims/walk.flc", &w, &h), 0);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 10);
}

TEST_F(FlicTest, LargerThanTheScreenIsRefusedByEveryFrameReader) {
  Bytes pal = TestPalette();
  flic::Writer wr;
  wr.width = 800, wr.height = 600;
  // The file is well formed and a black chunk needs no pixel data, so the dimensions alone cause
  // the refusals below.
  wr.AddFrame({flic::Palette(pal.data()), flic::Black()});
  Write("big.flc", wr.Build());
  Picture p;
  Animation a{};
  EXPECT_EQ(LoadPictureFile(&p, "big.flc"), 1);
  EXPECT_EQ(LoadAnimationFile(&a, "big.flc"), 1);
  EXPECT_EQ(LoadAnimationFrame(&p, "big.flc", 0), 1);
  EXPECT_EQ(OpenAnimationStream(&a, "big.flc"), 1);
  int32_t w = 0, h = 0;
  EXPECT_EQ(GetPictureFileSize("big.flc", &w, &h), 0);  // the header alone is fine
  EXPECT_EQ(w, 800);
}

// Damaged files: every reader fails, nothing is read or written outside a buffer (ASan), and
// no walk runs on endlessly.
TEST_F(FlicTest, DamagedFilesFailEveryReader) {
  Bytes pal = TestPalette();
  const int w = 24, h = 12;
  auto frames = TestFrames(w, h, 3);
  Bytes good = flic::Animation(frames, w, h, pal.data(), 7);
  // Puts the chunk under test in frame 0 and keeps frame 1 and the ring frame intact. Asking for
  // frame 1 must still fail, because the damaged frame is decoded on the way to it.
  auto frameWith = [&](const Bytes& chunk) {
    flic::Writer wr;
    wr.width = w, wr.height = h;
    wr.AddFrame({chunk});
    wr.AddFrame({flic::Copy(frames[1])});
    wr.AddRingFrame({flic::Copy(frames[0])});
    return wr.Build();
  };
  // Writes the size as given, so it can contradict the data. A chunk header is 6 bytes, four of
  // size and two of type, which makes a size of 3 impossible.
  auto rawChunk = [](uint32_t size, uint16_t type, const Bytes& data) {
    Bytes c;
    flic::U32(c, size);
    flic::U16(c, type);
    c.insert(c.end(), data.begin(), data.end());
    return c;
  };
  // 286 bytes for a frame of 24 x 12 = 288 pixels.
  Bytes shortCopy = flic::Chunk(16, Bytes(w * h - 2, 3));
  Bytes runPastLine = {1, 100, 7};  // one packet repeating 100 bytes in a 24-pixel line
  runPastLine.resize(h, 0);
  // A negative count announces literal bytes: 20 are promised and two follow.
  Bytes literalPastData = {1, static_cast<uint8_t>(-20), 1, 2};
  Bytes wordSkipPastFrame;
  flic::U16(wordSkipPastFrame, 1);
  // A word with both top bits set skips lines, here 200 of them in a frame of 12.
  flic::U16(wordSkipPastFrame, static_cast<uint16_t>(-200));
  flic::U16(wordSkipPastFrame, 0);
  Bytes wordCopyPastLine;
  flic::U16(wordCopyPastLine, 1);
  flic::U16(wordCopyPastLine, 1);
  // Skips 20 columns and then copies 10 words, ending at column 40 of a 24-pixel line. The 20 data
  // bytes are all present, so only the check against the line can stop it.
  wordCopyPastLine.push_back(20);
  wordCopyPastLine.push_back(10);
  wordCopyPastLine.resize(wordCopyPastLine.size() + 20, 5);
  Bytes byteDeltaPastFrame;
  // Starts at row 11 and announces five lines, but row 11 is the last one of the frame.
  flic::U16(byteDeltaPastFrame, 11);
  flic::U16(byteDeltaPastFrame, 5);
  byteDeltaPastFrame.resize(byteDeltaPastFrame.size() + 10, 0);
  Bytes byteDeltaEmptySkips;  // groups of no lines whose skips add up past any row number
  // The skips add up to 40000 * 65535 = 2621400000, more than a signed 32-bit row number can hold,
  // so the row has to be checked while the groups are read.
  for (int i = 0; i < 40000; i++) {
    flic::U16(byteDeltaEmptySkips, 0xFFFF);
    flic::U16(byteDeltaEmptySkips, 0);
  }
  Bytes frameCountZero = good;
  // The header keeps the frame count in bytes 6 and 7 and the width in bytes 8 and 9, low byte
  // first.
  frameCountZero[6] = frameCountZero[7] = 0;
  Bytes widthZero = good;
  widthZero[8] = widthZero[9] = 0;
  Bytes frameTooLong = good;
  flic::Writer one;
  one.width = w, one.height = h;
  one.AddFrame({flic::Copy(frames[0])});
  Bytes frameSizeSmall = one.Build();
  // The first frame starts at byte 128 with its 4-byte size. A frame header alone takes 16 bytes,
  // so a walk that trusted 8 would land inside it.
  frameSizeSmall[128] = 8;  // frame size below its own header
  frameSizeSmall[129] = frameSizeSmall[130] = frameSizeSmall[131] = 0;
  Bytes frameSizeHuge = one.Build();
  // Sets the top byte of the frame size, which then claims more than two billion bytes while
  // staying positive as a signed number.
  frameSizeHuge[131] = 0x7F;
  Bytes offsetPastEnd = good;
  // Byte 83 is the top byte of the first-frame offset stored at 80, which now points over a
  // billion bytes into a small file.
  offsetPastEnd[83] = 0x40;
  Bytes wrongFrameType = good;
  wrongFrameType[132] = 0x12;

  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases = {
      {"truncated header", Bytes(good.begin(), good.begin() + 100)},
      {"truncated first frame", Bytes(good.begin(), good.begin() + 300)},
      {"chunk shorter than its header", frameWith(rawChunk(3, 16, {}))},
      {"chunk longer than its frame", frameWith(rawChunk(5000, 16, Bytes(w * h, 1)))},
      {"copy chunk short of the frame", frameWith(shortCopy)},
      {"byte run past its line", frameWith(flic::Chunk(15, runPastLine))},
      {"byte run literal past its data", frameWith(flic::Chunk(15, literalPastData))},
      {"word delta skip past the frame", frameWith(flic::Chunk(7, wordSkipPastFrame))},
      {"word delta copy past its line", frameWith(flic::Chunk(7, wordCopyPastLine))},
      {"byte delta rows past the frame", frameWith(flic::Chunk(12, byteDeltaPastFrame))},
      {"byte delta skips past the frame", frameWith(flic::Chunk(12, byteDeltaEmptySkips))},
      {"frame count 0", frameCountZero},
      {"width 0", widthZero},
      {"frame size below its header", frameSizeSmall},
      {"frame size past the file", frameSizeHuge},
      {"first-frame offset past the end", offsetPastEnd},
      {"first frame of another type", wrongFrameType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("bad.flc", c.file);
    Picture p;
    Animation a{};
    EXPECT_EQ(LoadPictureFile(&p, "bad.flc"), 1);
    EXPECT_EQ(LoadAnimationFile(&a, "bad.flc"), 1);
    // A failed load must leave no buffer behind, which is why nothing is freed here.
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(LoadAnimationFrame(&p, "bad.flc", 1), 1);
    Animation s{};
    // Opening may succeed, as damage inside a frame can first show when that frame is read. Five
    // reads cover three frames, the ring and the end, so -1 has to arrive within them.
    if (OpenAnimationStream(&s, "bad.flc") == 0) {
      int r = 0;
      for (int i = 0; i < 5 && r >= 0; i++) r = ReadNextAnimationFrame(&s);
      EXPECT_EQ(r, -1);
      CloseFlicStream(&s);
    }
  }
  EXPECT_TRUE(LogHas("Loading picture bad.flc :1\n"));
  EXPECT_TRUE(LogHas("Loading animation bad.flc :1\n"));
}

}  // namespace
