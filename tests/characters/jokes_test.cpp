// Joke files against the character's layout: a joke's set record is read with the size the
// character's animations per direction give (20 bytes for one, 36 for five), so a "jokes.chr"
// made after either directive ("#ruvel" 16 directions, "#osm" 8) fits any five-animation
// character, and one made for one animation per direction fits only such a character.
#include <gtest/gtest.h>

#include "characters/jokes.h"
#include "tests/characters/char_fixture.h"

namespace {

struct JokesTest : CharFixture {};

// A character of the layout the directive gives ("" one animation per direction), whose
// direction 4 walks a small FLIC and whose other slots are unused.
void WriteCharacterDef(CharFixture& f, const std::string& directive) {
  const int perDirection = directive.empty() ? 1 : 5;
  std::string def = directive.empty() ? "" : directive + "\n";
  for (int slot = 0; slot < 16 * perDirection; slot++) def += slot / perDirection == 4 ? "stand.flc\n" : "unused\n";
  f.WriteText("char.def", def);
}

TEST_F(JokesTest, AJokeFileFitsWhenItsAnimationsPerDirectionDo) {
  WriteFlic("stand.flc", 30, 40, {{5, 5, 10, 30}, {6, 5, 10, 30}});
  WriteFlic("wave.flc", 30, 40, {{5, 5, 10, 30}, {7, 5, 10, 30}, {9, 5, 10, 30}});
  MakeRoom(640, 480, "0 200 639 200 639 479 0 479,320 400");
  struct Case {
    const char* character;  // directive of the character's ".def"
    const char* jokes;      // directive of "jokes.def"
    bool plays;
  };
  const Case cases[] = {
      {"#osm", "#ruvel", true},  // 8 directions, a file marked for 16: both 36-byte records
      {"#ruvel", "#osm", true},  // and the other way round
      {"#ruvel", "#ruvel", true},
      {"", "", true},
      {"", "#ruvel", false},  // 36-byte records for a character that reads 20
      {"#osm", "", false},    // and 20-byte ones for a character that reads 36
  };
  for (const Case& k : cases) {
    const std::string what = std::string("character '") + k.character + "', jokes '" + k.jokes + "'";
    WriteCharacterDef(*this, k.character);
    ASSERT_EQ(BuildChr(folder, "char.chr", "char.def"), 0) << what;
    WriteText("jokes.def", std::string(k.jokes) + (k.jokes[0] ? "\n" : "") + "wave.flc\n");
    ASSERT_EQ(BuildChr(folder, "jokes.chr", "jokes.def"), 0) << what;
    ResetGameFolderCache();
    ClearErrorRing();
    Character* c = ShowPlayer("char.chr", 100, 400, 4);
    StartJokeAnimation(c, JOKES_FILE, 0, 1, 100, 0, 0);
    if (k.plays) {
      EXPECT_EQ(c->state, MS_JOKE) << what;
      EXPECT_EQ(c->framesPerCycle, 3) << what;
      EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "") << what;
    } else {
      EXPECT_EQ(c->state, MS_STAND) << what;
      EXPECT_EQ(c->direction, 4) << what;
      EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "Cannot play joking animation file 0.") << what;
      EXPECT_STREQ(GetErrorLine((GetErrorRingIndex() + ERROR_RING_SIZE - 1) % ERROR_RING_SIZE), "")
          << what << ": the one message only";
    }
    EndJokeAnimation(c);
    ReleaseCharacter(c);
  }
}

}  // namespace
