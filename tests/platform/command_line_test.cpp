#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/entry.h"

namespace {

struct SplitCase {
  const char* line;
  int fullScreen;
  std::vector<std::string> words;  // entries 1.. that the count covers
};

TEST(CommandLine, SplitsAsTheProgramEntryDoes) {
  const SplitCase cases[] = {
      {"", 1, {}},
      {"w", 0, {}},
      {"w main", 0, {"main"}},
      {"w   main  ", 0, {"main"}},
      {"W main", 1, {"W", "main"}},
      {"main second", 1, {"main", "second"}},
      {" main", 1, {"", "main"}},
      {"a  b", 1, {"a", "b"}},
      {"1 2 3 4 5 6 7 8 9", 1, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"1 2 3 4 5 6 7 8 9 10 11", 1, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    ResetEntryState();
    char line[128];
    std::snprintf(line, sizeof line, "%s", c.line);
    int count = SplitCommandWords(line, "/games/qirn");
    EXPECT_EQ(Entry.FullScreen, c.fullScreen);
    ASSERT_EQ(count, 1 + static_cast<int>(c.words.size()));
    int used = 0;
    char** args = GetEntryArgs(&used);
    EXPECT_EQ(used, count);
    EXPECT_STREQ(args[0], "/games/qirn");
    for (size_t i = 0; i < c.words.size(); i++) EXPECT_EQ(args[i + 1], c.words[i]) << i;
    // Entries past the last word point at the empty end of the line.
    for (int i = count; i < MAX_ENTRY_ARGS && c.words.size() < 9; i++) EXPECT_STREQ(args[i], "");
  }
}

}  // namespace
