/*
 * Checks how configuration text becomes engine state: a line is normalised in place, its first
 * word is matched against the registered keywords, and the handler found stores the value or
 * refuses it. ReadDefinitionFile does this line by line after a header check and logs the number
 * of each refused line. Named constants share the keyword list; ParseConstantDefinitions fills
 * them in and LookupConstant reads them. This state is global, so ConfigTest clears it before it
 * registers its vocabulary.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/diagnostics.h"
#include "core/keys.h"
#include "core/keywords.h"
#include "core/options.h"
#include "graphics/pixels.h"
#include "tests/fixtures/expect_fatal.h"
#include "tests/fixtures/temp_folder.h"

namespace {

std::string Reported(int line, const std::string& file) {
  return "\nChyba na radku " + std::to_string(line) + " pri cteni ze souboru:" + file + " \n";
}

// A fresh option state, the configuration vocabulary, and a log stream read back by Logged().
struct ConfigTest : ::testing::Test {
  TempFolder folder;
  std::string logPath;

  // The log is opened after ResetDiagnostics, and keywords are registered only on an emptied list,
  // so no record of an earlier test can answer a line.
  void SetUp() override {
    ResetOptions();
    ResetDiagnostics();
    ResetCodePage();
    FreeKeywords();
    VideoMode = 0;
    ColourKey8 = 0;
    ColourKey16 = 0;
    ColourKey32 = 0;
    logPath = folder / "log.txt";
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    RegisterOptions();
    ResetKeyBindings();
    RegisterKeyBindingKeywords();
  }
  void TearDown() override {
    FreeKeywords();
    ResetDiagnostics();
    ResetCodePage();
    ResetOptions();
    VideoMode = 0;
  }
  // Flushing first moves buffered log text to the file. The result holds everything since SetUp,
  // so later expectations in a test repeat the earlier messages.
  std::string Logged() {
    std::fflush(GetLogHandle());
    std::ifstream in(logPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = folder / name;
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
  }
  // The buffer grows with the text, so lines of any length can be tried, and the parser may edit
  // it.
  int Parse(std::string line) {
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back(0);
    return ParseDefinitionLine(buf.data());
  }
};

// A blank is kept only if a word byte follows it directly, and not at the start or after '='. So a
// blank and a tab before "none" leave "tabnone", while the two blanks in "two  words" become one.
// The control bytes vanish, but 0x7F and 0xE1 stay.
TEST(DefinitionLine, Normalise) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  SOUND = 1  ; sound on", "SOUND=1"},
      {"sound=1\r\n", "sound=1"},
      {"two  words   here", "two words here"},
      {"tab\trun", "tabrun"},
      {"tab \t blank", "tab blank"},  // the byte before "blank" is a blank
      {"tab \tnone", "tabnone"},
      {"key = a b", "key=a b"},
      {"key =  = b", "key==b"},
      {"   ", ""},
      {"; only a comment", ""},
      {"a\x01\x7f\xe1 b", "a\x7f\xe1 b"},
  };
  for (const auto& c : cases) {
    char buf[100];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    NormalizeDefinitionLine(buf);
    EXPECT_STREQ(buf, c.out) << "input: " << c.in;
  }
}

// The result is the length of the matched name, or 0. A letter, a digit or a byte such as 0xE1
// right after the name spoils the match, but an underscore does not, so "debug" matches the start
// of "debug_grab" with 5.
TEST(DefinitionLine, MatchKeyword) {
  const struct {
    const char* line;
    const char* name;
    int result;
  } cases[] = {
      {"sound=1", "sound", 5},     {"SoUnD=1", "sound", 5},   {"sound", "sound", 5},
      {"sounds=1", "sound", 0},    {"sound1=1", "sound", 0},  {"sound\xe1=1", "sound", 0},
      {"debug_grab=1", "debug", 5}, {"sou", "sound", 0},      {"sound=1", "", 0},
      {"F10", "F1", 0},            {"f4 x", "F4", 2},         {"sound=1", "sound_", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchKeyword(c.line, c.name), c.result) << c.line << " / " << c.name;
}

// Each whole-number option takes its value from its line; ConfigurationFile covers the others.
TEST_F(ConfigTest, EveryNumberOptionTakesItsLine) {
  struct Case {
    const char* line;
    int EngineOptions::*option;
  } cases[] = {
      {"optimizeway=7", &EngineOptions::optimizeway},     {"optimizedraw=7", &EngineOptions::optimizedraw},
      {"normalize_sample=7", &EngineOptions::normalize_sample}, {"normalize_speed=7", &EngineOptions::normalize_speed},
      {"oldscr=7", &EngineOptions::oldscr},               {"freemem=7", &EngineOptions::freemem},
      {"fade_type=7", &EngineOptions::fade_type},         {"videomem=7", &EngineOptions::videomem},
      {"loguseractions=7", &EngineOptions::loguseractions}, {"widevideo=7", &EngineOptions::widevideo},
      {"film_test=7", &EngineOptions::film_test},         {"film_yuy2=7", &EngineOptions::film_yuy2},
      {"film_switch=7", &EngineOptions::film_switch},     {"force_soft_indent=7", &EngineOptions::force_soft_indent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Starting from the defaults each time ties the 7 to this line alone.
    ResetOptions();
    EXPECT_NE(Parse(c.line), 0);
    EXPECT_EQ(Options.*c.option, 7);
  }
  // The words that are accepted and change nothing.
  for (const char* line : {"extedit=anything", "help=1", "debug_grab=1"}) {
    EXPECT_NE(Parse(line), 0) << line;
  }
}

// Each line tries one rule, and the log must then name just the four refused lines. Blank and
// comment lines give no report but still count, which keeps the later numbers in step with the
// file.
TEST_F(ConfigTest, ConfigurationFile) {
  std::string path = Write("qirn.cfg",
                           "QIRN.CFG generated\r\n"
                           "SOUND = 1 ; the sound on\r\n"         // 2: capitals, blanks, comment, CRLF
                           "slowcomp.1\n"                          // 3: "." for "="
                           "sounds=1\n"                            // 4: keyword followed by a letter
                           "loglevel=\n"                           // 5: empty value: accepted, unchanged
                           "nonsense=3\n"                          // 6: unknown keyword
                           "   \n"                                 // 7: blanks only
                           "; comment\n"                           // 8
                           "videomode = 800X600X16 please\n"       // 9: capitals, first word only
                           "transparency=255,0,255\n"              // 10
                           "shadow_min=1,2,3\n"                    // 11
                           "shadow_max = 0x10, 020,300\n"          // 12: %i forms, cut to a byte
                           "empty_slot=free_slot\n"                // 13
                           "debug=1\n"                             // 14: "debug_grab" is newer
                           "debug_grab=7\n"                        // 15
                           "film_switch=abc\n"                     // 16: not a number: unchanged
                           "fade_type 2\n"                         // 17: no "=": refused
                           "precisemove=-5\n"                      // 18
                           "path = groups/one.grp\n"               // 19
                           "quit=f4\n"                             // 20
                           "grab=SHIFT_L\n"                        // 21
                           "debugging=0\n"                         // 22
                           "quit=F11\n");                          // 23: no such key: refused
  ReadDefinitionFile(path.c_str(), "qirn.cfg");
  EXPECT_EQ(Options.sound, 1);
  EXPECT_EQ(Options.slowcomp, 1);
  EXPECT_EQ(Options.loglevel, 1);
  EXPECT_EQ(VideoMode, 4);
  EXPECT_EQ(Options.transparency[0], 255);
  EXPECT_EQ(Options.transparency[2], 255);
  EXPECT_EQ(ColourKey8, 255);
  EXPECT_EQ(ColourKey32, 0xFF00FFu);
  // 255 becomes 31 in five bits, and 31 << 10 | 0 << 5 | 31 is 0x7C1F.
  EXPECT_EQ(ColourKey16, 0x7C1F);  // 5-5-5 until the display exists
  EXPECT_EQ(std::vector<int>(Options.shadow_min, Options.shadow_min + 3), (std::vector<int>{1, 2, 3}));
  // 0x10 is 16, 020 is octal and also 16, and 300 keeps its low byte: 300 - 256 = 44.
  EXPECT_EQ(std::vector<int>(Options.shadow_max, Options.shadow_max + 3), (std::vector<int>{16, 16, 44}));
  EXPECT_STREQ(Options.empty_slot, "free slot");
  // The 1 survives only if the later debug_grab=7 went to its own keyword. The name "debug"
  // matches that line too, so debug_grab has to be tried first.
  EXPECT_EQ(Options.debug, 1);
  EXPECT_EQ(Options.film_switch, 1);
  EXPECT_EQ(Options.fade_type, 0);
  EXPECT_EQ(Options.precisemove, -5);
  ASSERT_EQ(Options.groupPathCount, 1);
  EXPECT_STREQ(Options.groupPaths[0], "groups/one.grp");
  EXPECT_EQ(KeyBindings[KB_QUIT], 62u);
  EXPECT_EQ(KeyBindings[KB_GRAB], 42u);
  EXPECT_EQ(Options.debugging, 0);
  EXPECT_EQ(Logged(), Reported(4, path) + Reported(6, path) + Reported(17, path) + Reported(23, path));
}

TEST_F(ConfigTest, WrongHeaderIsReportedAndTheRestIsRead) {
  std::string path = Write("a.cfg", "sound=1\nsound=1\nbad\n");
  ReadDefinitionFile(path.c_str(), "qirn.cfg");
  EXPECT_EQ(Options.sound, 1);
  EXPECT_EQ(Logged(), Reported(1, path) + Reported(3, path));
  // An empty file has no header either.
  std::string empty = Write("empty.cfg", "");
  ReadDefinitionFile(empty.c_str(), "qirn.cfg");
  EXPECT_EQ(Logged(), Reported(1, path) + Reported(3, path) + Reported(1, empty));
}

TEST_F(ConfigTest, LongLineIsReadInPiecesThatCountAsLines) {
  // Line 2 is 10 + 239 + 5 bytes: its first 249 bytes are one line, "junk" the next.
  std::string line2 = "loglevel=3" + std::string(239, ' ') + "junk\n";
  std::string path = Write("long.cfg", "qirn.cfg\n" + line2 + "sound=1\nbogus=1\n");
  ReadDefinitionFile(path.c_str(), "qirn.cfg");
  EXPECT_EQ(Options.loglevel, 3);
  EXPECT_EQ(Options.sound, 1);
  EXPECT_EQ(Logged(), Reported(3, path) + Reported(5, path));
}

TEST_F(ConfigTest, MissingFileChangesNothing) {
  ReadDefinitionFile((folder / "none.cfg").c_str(), "qirn.cfg");
  EXPECT_EQ(Logged(), "");
  EXPECT_EQ(Options.sound, 0);
}

TEST_F(ConfigTest, ReadConfigurationReadsTheCurrentFolder) {
  Write("qirn.cfg", "qirn.cfg\nsound=1\n");
  folder.Enter();
  ReadConfiguration();
  EXPECT_EQ(Options.sound, 1);
  EXPECT_EQ(Logged(), "");
}

// The table takes 20 paths of at most 255 characters. A path beyond either limit is refused with
// 0, logged, and leaves the count as it was.
TEST_F(ConfigTest, GroupPaths) {
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Parse("path=g" + std::to_string(i) + ".grp"), 1);
  EXPECT_EQ(Parse("path=g20.grp"), 0);
  EXPECT_EQ(Options.groupPathCount, 20);
  EXPECT_STREQ(Options.groupPaths[19], "g19.grp");
  EXPECT_EQ(Logged(), "Too many group file paths.\n");

  // Empties the full table, so that the next refusal can come only from the length. The log is not
  // cleared, hence both messages below.
  ResetOptions();
  EXPECT_EQ(Parse("path=" + std::string(256, 'p')), 0);
  EXPECT_EQ(Options.groupPathCount, 0);
  EXPECT_EQ(Parse("path=" + std::string(255, 'p')), 1);
  EXPECT_EQ(std::strlen(Options.groupPaths[0]), 255u);
  EXPECT_EQ(Logged(), "Too many group file paths.\nToo long group file pathname.\n");
}

TEST_F(ConfigTest, CharsetOtherThan1250MakesBothMapsIdentity) {
  EXPECT_EQ(MapInternalToWindows1250(0x80), 0xC8);
  EXPECT_EQ(Parse("charset=1250"), 1);
  EXPECT_EQ(MapInternalToWindows1250(0x80), 0xC8);
  EXPECT_EQ(Parse("charset=1252"), 1);
  EXPECT_EQ(Options.charset, 1252);
  // The counter is an int because a uint8_t would wrap from 0xFF to 0 and never reach 0x100.
  for (int c = 0x80; c < 0x100; ++c) {
    ASSERT_EQ(MapInternalToWindows1250(static_cast<uint8_t>(c)), c);
    ASSERT_EQ(MapWindows1250ToInternal(static_cast<uint8_t>(c)), c);
  }
  // A later line cannot bring the maps back.
  EXPECT_EQ(Parse("charset=1250"), 1);
  EXPECT_EQ(MapInternalToWindows1250(0x80), 0x80);
}

TEST_F(ConfigTest, WordValuesAreCut) {
  EXPECT_EQ(Parse("empty_slot=" + std::string(150, 'w')), 1);
  EXPECT_EQ(std::string(Options.empty_slot), std::string(OPTION_WORD_SIZE - 1, 'w'));
  // An empty value is accepted but does not clear the word.
  EXPECT_EQ(Parse("empty_slot="), 1);
  EXPECT_EQ(std::strlen(Options.empty_slot), static_cast<size_t>(OPTION_WORD_SIZE - 1));
  // With the extra letters attached the word names no mode, so the line is accepted while
  // VideoMode stays 0.
  EXPECT_EQ(Parse("videomode=1024x768x32" + std::string(150, 'x')), 1);
  EXPECT_EQ(VideoMode, 0);
  EXPECT_EQ(Parse("videomode=1024x768x32"), 1);
  EXPECT_EQ(VideoMode, 8);
}

// Thirty characters is the longest name taken. The null handler does not matter, since AddKeyword
// stops on the length; k{31} is a pattern for 31 letters.
TEST(Keywords, NameOfThirtyOneCharactersIsFatal) {
  FreeKeywords();
  AddKeyword(std::string(30, 'k').c_str(), [](const char*) { return 1; });
  EXPECT_STREQ(KeywordList->name, std::string(30, 'k').c_str());
  FreeKeywords();
  EXPECT_EQ(KeywordList, nullptr);
  EXPECT_FATAL(AddKeyword(std::string(31, 'k').c_str(), nullptr),
               "\nPrilis dlouhe klicove slovo: k{31}\n");
}

// Under LeakSanitizer a reset that dropped the records would show as a leak.
TEST(Keywords, ResetFreesTheList) {
  FreeKeywords();
  AddKeyword("old", [](const char*) { return 1; });
  ResetKeywords();
  EXPECT_EQ(KeywordList, nullptr);
  char line[] = "old=1";
  EXPECT_EQ(ParseDefinitionLine(line), 0);
  // ParseDefinitionLine passes the handler's own result on, so a 2 proves that the new record
  // answered, with case ignored and a dot in place of '='.
  AddKeyword("new", [](const char*) { return 2; });
  char other[] = "NEW.x";
  EXPECT_EQ(ParseDefinitionLine(other), 2);
  ResetKeywords();
}

struct ConstantsTest : ::testing::Test {
  char error[64] = {};
  void SetUp() override { FreeKeywords(); }
  void TearDown() override { FreeKeywords(); }
  // Returns 0 on success or the number of the failing line. The parser may change the buffer while
  // it works, so the text is compared afterwards, on failures too.
  int Run(std::string text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    int r = ParseConstantDefinitions(buf.data(), error, sizeof error);
    // The line feeds are put back.
    EXPECT_EQ(std::string(buf.data()), text);
    return r;
  }
};

TEST_F(ConstantsTest, TwoConstants) {
  EXPECT_EQ(Run("alpha = 1\nBeta=0x2\n"), 0);
  EXPECT_EQ(LookupConstant("ALPHA"), 1);
  EXPECT_EQ(LookupConstant("beta"), 2);
  // An unknown name gives 0, which cannot be mistaken for a constant because values below 1 are
  // refused.
  EXPECT_EQ(LookupConstant("gamma"), 0);
}

// Parsing stops at the first bad line. An empty line between constants is an error, a tab before
// '=' is not skipped, a word that is no number counts as a low value, and names that differ only
// in case are duplicates.
TEST_F(ConstantsTest, Errors) {
  const struct {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"a=0", 1, "low value"},
      {"a=x", 1, "low value"},
      {"a=-3", 1, "low value"},
      {"a=1\na=2", 2, "already defined"},
      {"a=1\nA = 2", 2, "already defined"},
      {"a=1\n\nb=2", 2, "missing '='"},
      {"a 1", 1, "missing '='"},
      {"a", 1, "missing '='"},
      {"a\t=1", 1, "missing '='"},
      {"a = ", 1, "missing value"},
      {"a=1\nb=2\nc=", 3, "missing value"},
      {"abcdefghijklmnopqrstuvwxyz123456=1", 1, "too long identifier"},
  };
  for (const auto& c : cases) {
    FreeKeywords();
    error[0] = 0;
    EXPECT_EQ(Run(c.text), c.line) << c.text;
    EXPECT_STREQ(error, c.message) << c.text;
  }
  // Constants before the failing line stay.
  FreeKeywords();
  EXPECT_EQ(Run("x=5\ny=0\n"), 2);
  EXPECT_EQ(LookupConstant("x"), 5);
  // Thirty-one characters fit.
  EXPECT_EQ(Run("abcdefghijklmnopqrstuvwxyz12345=1"), 0);
  EXPECT_EQ(ParseConstantDefinitions(nullptr, error, sizeof error), 1);
  EXPECT_STREQ(error, "empty");
}

// A constant shares the list with the settings but handles no lines, so a definition line with its
// name is refused.
TEST_F(ConstantsTest, ConstantCannotTakeADefinitionLine) {
  EXPECT_EQ(Run("sound=3"), 0);
  char line[] = "sound=1";
  EXPECT_EQ(ParseDefinitionLine(line), 0);
}

}  // namespace
