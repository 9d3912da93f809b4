// Character files: building from ".def", the ".chr" layout byte by byte, loading, saving and
// damaged files. Expected boxes and anchors are worked out by hand from the boxes the FLIC
// fixtures draw (a body of 10 x 30 with 2 shadow rows under it, moving 1 pixel a frame).
#include <gtest/gtest.h>

#include "tests/characters/char_fixture.h"

namespace {

int16_t I16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(b.at(at) | (b.at(at + 1) << 8)); }
int32_t I32(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(U32At(b, at)); }

struct FilesTest : CharFixture {};

TEST_F(FilesTest, OneAnimationDefBuildsTwentyByteRecordsWithoutMarker) {
  BuildOneAnimCharacter();
  auto b = ReadWholeFile(folder / "hero.chr");
  // 8 chunks (even directions) of 6 + 20 + 4 x 62 bytes; the odd directions are "unused".
  ASSERT_EQ(b.size(), 8u * (6 + 20 + 4 * 62));
  for (int k = 0; k < 8; k++) {
    const size_t at = static_cast<size_t>(k) * 274;
    EXPECT_EQ(U32At(b, at), 268u);
    EXPECT_EQ(I16(b, at + 4), 2 * k);  // the slot
    EXPECT_EQ(I16(b, at + 6), 4);      // frames
    EXPECT_EQ(I16(b, at + 8), 5);      // speed of every built set
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 10])), "walk.flc");
    for (int i = 0; i < 4; i++) {
      const size_t f = at + 26 + static_cast<size_t>(i) * 62;
      EXPECT_EQ(I16(b, f), i) << "anchor: the frame box's corner minus frame 0's";
      EXPECT_EQ(I16(b, f + 2), 0);
      EXPECT_EQ(I32(b, f + 4), 10);  // opaque box, shadow included
      EXPECT_EQ(I32(b, f + 8), 32);
      EXPECT_EQ(I32(b, f + 16), 10 + i);  // its place in the FLIC frame
      EXPECT_EQ(I32(b, f + 20), 10);
      EXPECT_EQ(I32(b, f + 24), 0);  // pointer fields are written as zeros
      EXPECT_EQ(I32(b, f + 29), 0);
      EXPECT_EQ(I32(b, f + 33), 10);  // body box, shadow left out
      EXPECT_EQ(I32(b, f + 37), 30);
      EXPECT_EQ(I32(b, f + 45), 0);  // relative to the frame box
      EXPECT_EQ(I32(b, f + 49), 0);
      EXPECT_EQ(I32(b, f + 53), 0);
      EXPECT_EQ(I32(b, f + 58), 0);
    }
  }
}

TEST_F(FilesTest, OsmDefGivesMarkerAndThirtySixByteRecordsWithBodyAnchors) {
  // Direction 4's five animations; the body moves 3 pixels right a frame.
  std::vector<FrameBox> boxes;
  for (int i = 0; i < 3; i++) boxes.push_back({5 + 3 * i, 8, 6, 20, 3});
  WriteFlic("step.flc", 40, 40, boxes);
  // A comment-only line is an empty slot like "unused".
  std::string def = "#osm\n; the first slot, empty\n";
  for (int slot = 1; slot < 80; slot++) def += (slot / 5 == 4 ? "step.flc" : "unused") + std::string("\n");
  WriteText("ruv.def", def);
  static Character c;
  std::memset(static_cast<void*>(&c), 0, sizeof c);
  ASSERT_EQ(CreateCharacterFromDef(&c, "ruv.chr", (folder / "ruv.def").c_str()), 0);
  for (int i = 0; i < c.setCapacity; i++) FreeAnimSet(&c.sets[i]);
  std::free(c.sets);
  auto b = ReadWholeFile(folder / "ruv.chr");
  ASSERT_EQ(b.size(), 6u + 5 * (6 + 36 + 3 * 62));
  EXPECT_EQ(U32At(b, 0), 0u);
  EXPECT_EQ(static_cast<uint16_t>(I16(b, 4)), 0x8888);
  for (int a = 0; a < 5; a++) {
    const size_t at = 6 + static_cast<size_t>(a) * (6 + 36 + 186);
    EXPECT_EQ(I16(b, at + 4), 20 + a);
    for (int i = 0; i < 3; i++) {
      const size_t f = at + 6 + 36 + static_cast<size_t>(i) * 62;
      EXPECT_EQ(I16(b, f), 3 * i) << "bottom centre of the body box";
      EXPECT_EQ(I16(b, f + 2), 0);
      EXPECT_EQ(I32(b, f + 8), 23);  // 20 body rows and 3 shadow rows
      EXPECT_EQ(I32(b, f + 37), 20);
    }
  }
}

TEST_F(FilesTest, NameLimitsAndSlotCountsAreChecked) {
  const std::string log = StartLogCapture(folder, 5);
  struct Case {
    std::string def;
    bool tooLong;
    int limit;
  };
  const std::string n15(15, 'a'), n16(16, 'b'), n31(31, 'c'), n32(32, 'd');
  const Case cases[] = {
      {n15 + "\n", false, 16}, {n16 + "\n", true, 16}, {"#ruvel\n" + n31 + "\n", false, 32}, {"#ruvel\n" + n32 + "\n", true, 32}};
  for (const Case& k : cases) {
    WriteText("x.def", k.def);
    std::remove((folder / "x.chr").c_str());
    static Character c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    EXPECT_EQ(CreateCharacterFromDef(&c, "x.chr", (folder / "x.def").c_str()), 1);
    std::free(c.sets);
    const std::string text = ReadLog(log);
    const std::string message = "is too long. Maximum is " + std::to_string(k.limit) + ".";
    EXPECT_EQ(text.find(message) != std::string::npos, k.tooLong) << k.def;
    // A short name gets past the limit and fails on the slot count instead; nothing is written.
    EXPECT_EQ(text.find("Different number of character animations.") != std::string::npos, !k.tooLong) << k.def;
    EXPECT_TRUE(ReadWholeFile(folder / "x.chr").empty());
    ResetDiagnostics();
    Options.loglevel = 5;
    OpenLogFile(log.c_str());
    std::remove(log.c_str());
    OpenLogFile(log.c_str());
  }
}

TEST_F(FilesTest, LoadKeepsPixelsAndSavesTheSameBytes) {
  BuildOneAnimCharacter();
  const auto built = ReadWholeFile(folder / "hero.chr");
  Character* c = GetPlayerCharacter();
  ASSERT_EQ(LoadCharacter("HERO.CHR"), 0);  // found without regard to case
  EXPECT_EQ(c->loaded, 1);
  EXPECT_EQ(c->animsPerDirection, 1);
  const AnimSet& s = c->sets[4];
  ASSERT_NE(s.frames, nullptr);
  EXPECT_EQ(s.frameCount, 4);
  EXPECT_EQ(s.frames[2].frame.width, 10);
  EXPECT_EQ(s.frames[2].frame.x, 0);  // cut out of the frame: the pixels start at 0, 0
  EXPECT_EQ(s.frames[2].boxX, 12);
  EXPECT_EQ(s.frames[2].frame.bits, 8);  // an 8-bit FLIC stays in 8 bits on a 16-bit display
  EXPECT_EQ(s.frames[2].frame.pixels[0], BODY);
  EXPECT_EQ(s.frames[2].frame.pixels[10 * 31], SHADOW);
  EXPECT_EQ(s.frames[2].footstepGroup, -1);
  EXPECT_EQ(c->sets[1].frames, nullptr);
  EXPECT_EQ(c->size, 8 * 4 * 10 * 32);
  // A second load frees the first sets first.
  ASSERT_EQ(LoadCharacter("hero.chr"), 0);
  ASSERT_EQ(SaveCharacterFile(c), 0);
  EXPECT_EQ(ReadWholeFile(folder / "hero.chr"), built);
}

// Loading over another character reuses memory its frames held: each frame still holds exactly
// its own pixels, whether the frames before were larger or smaller.
TEST_F(FilesTest, ALoadOverAnotherCharacterGivesEachFrameItsOwnPixels) {
  BuildOneAnimCharacter();  // 4 frames of a 10 x 30 body over 2 shadow rows
  WriteFlic("big.flc", 60, 70, {{5, 4, 24, 50, 3}, {6, 5, 20, 44, 1}, {2, 2, 30, 60, 5}});
  std::string def;
  for (int d = 0; d < 16; d++) def += (d % 2 == 0 ? "big.flc" : "unused") + std::string("\n");
  WriteText("big.def", def);
  ASSERT_EQ(BuildChr(folder, "big.chr", "big.def"), 0);
  struct Want {
    const char* chr;
    std::vector<FrameBox> boxes;
  } loads[] = {{"big.chr", {{5, 4, 24, 50, 3}, {6, 5, 20, 44, 1}, {2, 2, 30, 60, 5}}},
               {"hero.chr", {{10, 10, 10, 30, 2}, {11, 10, 10, 30, 2}, {12, 10, 10, 30, 2}, {13, 10, 10, 30, 2}}},
               {"big.chr", {{5, 4, 24, 50, 3}, {6, 5, 20, 44, 1}, {2, 2, 30, 60, 5}}}};
  Character* c = GetPlayerCharacter();
  for (const Want& w : loads) {
    SCOPED_TRACE(w.chr);
    ASSERT_EQ(LoadCharacter(w.chr), 0);
    for (int d = 0; d < 16; d += 2) {
      const AnimSet& s = c->sets[d];
      ASSERT_EQ(s.frameCount, static_cast<int>(w.boxes.size()));
      for (int i = 0; i < s.frameCount; i++) {
        const FrameBox& b = w.boxes[i];
        const Picture& f = s.frames[i].frame;
        ASSERT_EQ(f.width, b.w);
        ASSERT_EQ(f.height, b.h + b.shadow);
        for (int y = 0; y < f.height; y++)
          for (int x = 0; x < f.width; x++)
            ASSERT_EQ(f.pixels[y * f.width + x], y < b.h ? BODY : SHADOW) << "direction " << d << " frame " << i;
      }
    }
  }
}

TEST_F(FilesTest, DamagedFilesLoadNothing) {
  BuildOneAnimCharacter();
  const auto good = ReadWholeFile(folder / "hero.chr");
  const size_t second = 274;  // the second chunk
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto with = [&](size_t at, std::vector<uint8_t> v) {
    auto b = good;
    for (size_t i = 0; i < v.size(); i++) b[at + i] = v[i];
    return b;
  };
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
  const Case cases[] = {
      {"chunk runs past the end", cut(second + 100)},
      {"chunk size near 4 GB", with(second, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"slot outside the walk slots", with(second + 4, {40, 0})},
      {"negative slot", with(second + 4, {0xFE, 0xFF})},
      {"frames beyond the chunk", with(second + 6, {9, 0})},
      {"zero frames", with(second + 6, {0, 0})},
      {"empty name", with(second + 10, {0})},
      {"box wider than the FLIC", with(second + 26 + 4, {100, 0, 0, 0})},
      {"body outside the box", with(second + 26 + 45, {5, 0, 0, 0})},
      {"empty file", {}},
  };
  const std::string log = StartLogCapture(folder, 2);
  for (const Case& k : cases) {
    WriteWholeFile(folder / "bad.chr", k.bytes);
    Character* c = GetPlayerCharacter();
    EXPECT_EQ(LoadCharacter("bad.chr"), 1) << k.what;
    EXPECT_EQ(c->loaded, 0) << k.what;
    for (int i = 0; c->sets && i < c->setCapacity; i++) EXPECT_EQ(c->sets[i].frames, nullptr) << k.what << " slot " << i;
    EXPECT_NE(ReadLog(log).find("Loading bad character animation file bad.chr."), std::string::npos) << k.what;
  }
  EXPECT_NE(ReadLog(log).find("Unexpected end of file reading character bad.chr file number 1"), std::string::npos);
}

TEST_F(FilesTest, AFrameRecordsPictureKindDoesNotChangeWhoOwnsThePixels) {
  BuildOneAnimCharacter();
  auto b = ReadWholeFile(folder / "hero.chr");
  const size_t second = 274, kind = 26 + 28;  // the second chunk; its first frame's picture kind
  ASSERT_EQ(b[second + kind], PK_NORMAL);
  b[second + kind] = PK_TEXT_LINES;  // pixels that would belong to a text's line table
  WriteWholeFile(folder / "kind.chr", b);
  ASSERT_EQ(LoadCharacter("kind.chr"), 0);
  const AnimSet& s = GetPlayerCharacter()->sets[2];
  ASSERT_NE(s.frames, nullptr);
  EXPECT_EQ(s.frames[0].frame.kind, PK_NORMAL) << "a plain cut-out the set owns and frees";
  EXPECT_EQ(s.frames[0].frame.pixels[0], BODY);
}

TEST_F(FilesTest, FewerSlotsEndQuietlyAndADuplicateStopsTheLoad) {
  BuildOneAnimCharacter();
  const auto good = ReadWholeFile(folder / "hero.chr");
  const std::string log = StartLogCapture(folder, 5);
  WriteWholeFile(folder / "two.chr", std::vector<uint8_t>(good.begin(), good.begin() + 2 * 274));
  ASSERT_EQ(LoadCharacter("two.chr"), 0);
  EXPECT_NE(GetPlayerCharacter()->sets[2].frames, nullptr);
  EXPECT_EQ(GetPlayerCharacter()->sets[4].frames, nullptr);
  EXPECT_EQ(ReadLog(log).find("Unexpected end"), std::string::npos);
  auto dup = std::vector<uint8_t>(good.begin(), good.begin() + 2 * 274);
  dup.insert(dup.end(), good.begin() + 274, good.begin() + 2 * 274);  // slot 2 again
  dup.insert(dup.end(), good.begin() + 2 * 274, good.end());
  WriteWholeFile(folder / "dup.chr", dup);
  ASSERT_EQ(LoadCharacter("dup.chr"), 0);
  EXPECT_NE(GetPlayerCharacter()->sets[2].frames, nullptr);
  EXPECT_EQ(GetPlayerCharacter()->sets[4].frames, nullptr) << "the load stops at the second chunk of slot 2";
  EXPECT_NE(ReadLog(log).find("Attempt to set direction 2 which has been already set while loading character dup.chr"),
            std::string::npos);
}

TEST_F(FilesTest, MissingFileFails) {
  EXPECT_EQ(LoadCharacter("nobody.chr"), 1);
  EXPECT_EQ(LoadCharacter("../outside.chr"), 1);
}

// After a load that could not open its file the record holds no sets: saving it (the
// character tool's F2) must not write an empty character over the file loaded before.
TEST_F(FilesTest, ASaveAfterAFailedLoadWritesNothing) {
  BuildOneAnimCharacter();
  const auto built = ReadWholeFile(folder / "hero.chr");
  ASSERT_EQ(built.size(), 2192u);
  Character* c = GetPlayerCharacter();
  ASSERT_EQ(LoadCharacter("hero.chr"), 0);
  std::snprintf(c->name, sizeof c->name, "%s", "gone.chr");
  ASSERT_EQ(LoadCharacter("gone.chr"), 1);
  EXPECT_EQ(SaveCharacterFile(c), 1);
  EXPECT_EQ(ReadWholeFile(folder / "hero.chr"), built);
  EXPECT_TRUE(ReadWholeFile(folder / "gone.chr").empty());
  EXPECT_NE(access((folder / "gone.chr").c_str(), F_OK), 0) << "no file is made either";
}

}  // namespace
