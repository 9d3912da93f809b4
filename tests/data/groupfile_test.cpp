/*
 * Exercises one set of calls that reads game data from loose files and from members packed in
 * group files alike. A fixture test runs with a temporary folder as the current directory:
 * AddGroup writes a group file and lists it in Options, InitGroupFiles builds the member directory
 * from that list, and OpenDataFile then hands out streams to read, seek and close. Options, the
 * member directory and the folder listing are process-wide, so SetUp resets them before a test.
 * Further tests expect a fatal end for damaged groups and for too many open members, and the last
 * ones cover finds by DOS pattern.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string>

#include "data/files.h"
#include "data/groupfile.h"
#include "temp_folder.h"
#include "tools/qirntool/group_writer.h"

namespace {

// The length comes from the string itself, so no terminating zero becomes part of the content.
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct GroupFileTest : ::testing::Test {
  TempFolder folder;
  char saved[PATH_MAX] = {};
  void SetUp() override {
    ResetOptions();
    ResetDiagnostics();
    ClearErrorRing();
    FreeGroupFiles();
    // The old directory is read before the move because TearDown returns to it. The listing cache
    // is reset after the move, so that no listing of another directory answers for this one.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    ResetGameFolderCache();
  }
  void TearDown() override {
    FreeGroupFiles();
    ResetDiagnostics();
    ResetGameFolderCache();
    ASSERT_EQ(chdir(saved), 0);
  }
  // Appends to the list that InitGroupFiles scans, so call it before the scan. The order of calls
  // is the order of precedence between groups.
  void AddGroup(const char* path, const std::vector<GroupMemberSource>& members, bool scrambled = false) {
    WriteWholeFile(path, BuildGroupFile(members, scrambled));
    std::snprintf(Options.groupPaths[Options.groupPathCount++], GROUP_PATH_SIZE, "%s", path);
  }
  // Reads single bytes until a read gives no item. The marker text keeps a name that cannot be
  // opened apart from an empty file, which gives an empty string.
  std::string ReadAll(const char* name) {
    FILE* f = OpenDataFile(name, "rb");
    if (!f) return "<none>";
    std::string s;
    char c;
    while (ReadDataFile(&c, 1, 1, f) == 1) s += c;
    CloseDataFile(f);
    return s;
  }
};

TEST_F(GroupFileTest, PlainFileWinsThenTheFirstGroupListed) {
  AddGroup("one.grp", {{"shared.dat", Text("from one")}, {"Pics\\Only1.BMP", Text("only one")}});
  AddGroup("two.grp", {{"SHARED.DAT", Text("from two")}, {"only2.bmp", Text("only two")}, {"plain.txt", Text("member")}},
           true);
  WriteWholeFile("Plain.TXT", Text("plain file"));
  // The capture starts before the scan because InitGroupFiles writes the messages looked for
  // below.
  std::string log = StartLogCapture(folder, 4);
  ASSERT_EQ(InitGroupFiles(), 1);
  std::string text = ReadLog(log);
  EXPECT_NE(text.find("Another version of file: SHARED.DAT\n"), std::string::npos) << text;
  // Two members from one.grp and three from two.grp make 5, less SHARED.DAT, whose name the first
  // group already took. The member plain.txt still counts, though the loose file hides it when
  // opened.
  EXPECT_NE(text.find("number of files in all groups: 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("scanned group file: 'two.grp'\n"), std::string::npos) << text;
  EXPECT_EQ(GetGroupMemberCount(), 4);
  EXPECT_EQ(ReadAll("shared.dat"), "from one");
  EXPECT_EQ(ReadAll("plain.txt"), "plain file");
  EXPECT_EQ(ReadAll("ONLY2.BMP"), "only two");  // found in the scrambled group
  // Stored as Pics\Only1.BMP: neither case nor the kind of slash matters when a member is looked
  // up.
  EXPECT_EQ(ReadAll("pics/only1.bmp"), "only one");
  EXPECT_EQ(ReadAll("PICS\\ONLY1.BMP"), "only one");
}

TEST_F(GroupFileTest, MissingNamesAndOtherModesGiveNone) {
  ASSERT_EQ(InitGroupFiles(), 1);  // no "path" option: an empty directory
  EXPECT_EQ(GetGroupMemberCount(), 0);
  EXPECT_EQ(OpenDataFile("nothing.bmp", "rb"), nullptr);
  EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "Error: nothing.bmp not found in group file directories");
  EXPECT_EQ(OpenDataFile("", "rb"), nullptr);
  FreeGroupFiles();
  AddGroup("g.grp", {{"m.dat", Text("m")}});
  InitGroupFiles();
  std::string log = StartLogCapture(folder, 1);
  // The member exists, so the null result comes from the mode alone, as the log line confirms.
  EXPECT_EQ(OpenDataFile("m.dat", "r"), nullptr);
  EXPECT_NE(ReadLog(log).find("trying to open grouped file with mode different from 'rb'\n"), std::string::npos);
  // Names that leave the game folder are not found, as plain files or as members.
  WriteWholeFile(folder / "../qirn-outside.dat", Text("x"));
  // The file does exist beside the temporary folder, so null means that the name was refused, not
  // that nothing was there.
  EXPECT_EQ(OpenDataFile("../qirn-outside.dat", "rb"), nullptr);
  EXPECT_EQ(OpenDataFile((folder / "m.dat").c_str(), "rb"), nullptr);
  std::remove((folder / "../qirn-outside.dat").c_str());
}

TEST_F(GroupFileTest, MemberReadsSeeksAndTellsStayInsideTheMember) {
  // The neighbours hold only letters, so a read that slipped over either edge of the member would
  // show among the digits.
  AddGroup("g.grp", {{"before", Text("BBBB")}, {"m", Text("0123456789")}, {"after", Text("AAAA")}});
  InitGroupFiles();
  FILE* f = OpenDataFile("M", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(GetDataFileLength(f), 10);
  EXPECT_EQ(TellDataFile(f), 0);
  ASSERT_EQ(SeekDataFile(f, 4, SEEK_SET), 0);
  char buf[41] = {};
  // 6 bytes left: one whole 4-byte item of ten asked for.
  EXPECT_EQ(ReadDataFile(buf, 4, 10, f), 1u);
  EXPECT_EQ(std::string(buf, 4), "4567");
  // A partial item is not consumed: the position stays at 8, which is why the next read by single
  // bytes still gets 89.
  EXPECT_EQ(ReadDataFile(buf, 4, 1, f), 0u);  // 2 bytes left: not one item
  EXPECT_EQ(ReadDataFile(buf, 1, 5, f), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_TRUE(IsDataFileEof(f));
  EXPECT_EQ(ReadDataFile(buf, 1, 1, f), 0u);
  ASSERT_EQ(SeekDataFile(f, 0, SEEK_END), 0);
  EXPECT_EQ(TellDataFile(f), 10);
  // 10 - 3 = 7, and moving back ends the end-of-file state, so a request for 40 bytes yields the
  // last three.
  ASSERT_EQ(SeekDataFile(f, -3, SEEK_CUR), 0);
  EXPECT_FALSE(IsDataFileEof(f));
  EXPECT_EQ(ReadDataFile(buf, 1, 40, f), 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  // Past the end leaves nothing to read; before the start is refused.
  ASSERT_EQ(SeekDataFile(f, 5, SEEK_END), 0);
  EXPECT_EQ(ReadDataFile(buf, 1, 1, f), 0u);
  EXPECT_TRUE(IsDataFileEof(f));
  EXPECT_EQ(SeekDataFile(f, -1, SEEK_SET), -1);
  // 10 - 11 = -1 lies before the member's first byte, so it is refused just like the absolute -1.
  EXPECT_EQ(SeekDataFile(f, -11, SEEK_END), -1);
  ASSERT_EQ(SeekDataFile(f, 0, SEEK_SET), 0);
  EXPECT_EQ(TellDataFile(f), 0);
  EXPECT_EQ(SeekDataFile(f, -1, SEEK_CUR), -1);
  // The refused step left the position at 0; from any later place a ten-byte item would not fit.
  EXPECT_EQ(ReadDataFile(buf, 10, 1, f), 1u);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  CloseDataFile(f);
}

TEST_F(GroupFileTest, PlainFilesUseTheStandardOperations) {
  WriteWholeFile("plain.bin", Text("abcdef"));
  InitGroupFiles();
  FILE* f = OpenDataFile("PLAIN.BIN", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(GetDataFileLength(f), 6);
  // 6 - 2 = 4, so two bytes remain and the request for eight comes back short, which sets the
  // end-of-file state.
  ASSERT_EQ(SeekDataFile(f, -2, SEEK_END), 0);
  EXPECT_EQ(TellDataFile(f), 4);
  char buf[8];
  EXPECT_EQ(ReadDataFile(buf, 1, 8, f), 2u);
  EXPECT_TRUE(IsDataFileEof(f));
  CloseDataFile(f);
}

// More plain files open at once than streams get a buffer of their own, bigger than one
// buffer each, read in turns: every stream must keep its own bytes, length and position.
TEST_F(GroupFileTest, ManyPlainFilesOpenAtOnceKeepTheirOwnBytes) {
  constexpr int FILES = 24, SIZE = 40000, STEP = 1500;
  // Makes a byte tell its file and place. At equal positions two files differ by a multiple of 37,
  // which is never 0 modulo 256 for 24 files. Since at * 11 alone would repeat after 256 bytes, at
  // / 251 shifts the pattern from one stretch to the next.
  auto byteOf = [](int file, int at) { return static_cast<char>((file * 37 + at * 11 + at / 251) & 0xFF); };
  auto name = [](int file) { return "f" + std::to_string(file) + ".bin"; };
  for (int i = 0; i < FILES; ++i) {
    std::vector<uint8_t> bytes(SIZE);
    for (int k = 0; k < SIZE; ++k) bytes[k] = static_cast<uint8_t>(byteOf(i, k));
    WriteWholeFile(name(i).c_str(), bytes);
  }
  InitGroupFiles();
  FILE* open[FILES];
  int at[FILES] = {};
  for (int i = 0; i < FILES; ++i) ASSERT_NE(open[i] = OpenDataFile(name(i).c_str(), "rb"), nullptr) << i;
  // Every other stream is closed and opened again part-way, so that buffers change hands.
  for (int round = 0; round * STEP < SIZE; ++round) {
    for (int i = 0; i < FILES; ++i) {
      // The odd streams stand at 4500 here. A newly opened stream begins at 0, so the seek
      // restores the place that at[i] still records.
      if (round == 3 && i % 2) {
        CloseDataFile(open[i]);
        ASSERT_NE(open[i] = OpenDataFile(name(i).c_str(), "rb"), nullptr);
        ASSERT_EQ(SeekDataFile(open[i], at[i], SEEK_SET), 0);
      }
      EXPECT_EQ(GetDataFileLength(open[i]), SIZE) << i;
      ASSERT_EQ(TellDataFile(open[i]), at[i]) << i;
      char buf[STEP];
      // 26 rounds of 1500 bytes reach 39000, so the 27th asks for the remaining 1000 only.
      const size_t want = static_cast<size_t>(std::min(STEP, SIZE - at[i]));
      ASSERT_EQ(ReadDataFile(buf, 1, want, open[i]), want) << i;
      for (size_t k = 0; k < want; ++k) ASSERT_EQ(buf[k], byteOf(i, at[i] + static_cast<int>(k))) << i << " " << at[i] + k;
      at[i] += static_cast<int>(want);
    }
  }
  // A seek back into what was just read, and one to a place far from it.
  for (int target : {SIZE - 10, 5, 20000}) {
    // The last step read bytes 39000 to 39999, so 39990 falls inside it, while 5 and 20000 are
    // each far from the position before them.
    ASSERT_EQ(SeekDataFile(open[0], target, SEEK_SET), 0);
    char c;
    ASSERT_EQ(ReadDataFile(&c, 1, 1, open[0]), 1u);
    EXPECT_EQ(c, byteOf(0, target)) << target;
  }
  for (FILE* f : open) CloseDataFile(f);
}

// A folder of the name is no plain file: the member of that name is read instead.
TEST_F(GroupFileTest, AFolderDoesNotHideAMember) {
  ASSERT_EQ(mkdir("anim.flc", 0755), 0);
  AddGroup("g.grp", {{"ANIM.FLC", Text("member")}});
  InitGroupFiles();
  // The first name is spelled exactly like the folder and the second differs in case, so neither
  // way of matching may stop at the folder.
  EXPECT_EQ(ReadAll("anim.flc"), "member");
  EXPECT_EQ(ReadAll("Anim.Flc"), "member");
}

// The streams are not kept, because the eleventh open is expected to end the process.
void OpenElevenMembers() {
  for (int i = 0; i < 11; ++i) OpenDataFile("m", "rb");
}

TEST_F(GroupFileTest, TenMembersAtOnceAndNoMore) {
  AddGroup("g.grp", {{"m", Text("x")}});
  WriteWholeFile("p.txt", Text("p"));
  InitGroupFiles();
  FILE* open[10];
  for (FILE*& f : open) ASSERT_NE(f = OpenDataFile("m", "rb"), nullptr);
  // The ten members fill the table, yet a plain file still opens: plain streams take no place in
  // it.
  FILE* plain = OpenDataFile("p.txt", "rb");
  EXPECT_NE(plain, nullptr);
  CloseDataFile(plain);
  // No file or member has this name, so the limit strikes before a failed lookup could return
  // null.
  EXPECT_FATAL(OpenDataFile("missing", "rb"), "too many internally opened files");
  // Closing one makes room again; the table keeps the others in order.
  CloseDataFile(open[3]);
  FILE* again = OpenDataFile("m", "rb");
  ASSERT_NE(again, nullptr);
  char c = 0;
  EXPECT_EQ(ReadDataFile(&c, 1, 1, again), 1u);
  EXPECT_EQ(c, 'x');
  FreeGroupFiles();  // closes what is still open
  InitGroupFiles();
  EXPECT_FATAL(OpenElevenMembers(), "");
}

// Damaged group files stop the start with the matching message.
struct GroupDamage {
  const char* label;
  // Edits the bytes in place, and takes the vector itself because a case may also shorten it.
  void (*damage)(std::vector<uint8_t>&);
  const char* message;
};

// The member count starts at byte 28, low byte first. A 200 there claims 200 members where the
// file has one, and 0x7F in byte 31 turns the count into 0x7F000001, over two billion; both must
// end with the directory message.
const GroupDamage kGroupDamage[] = {
    {"short", [](std::vector<uint8_t>& b) { b.resize(30); }, "cannot read group header"},
    {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "invalid group file, cannot proceed"},
    {"magic2", [](std::vector<uint8_t>& b) { b[20] ^= 1; }, "invalid group file, cannot proceed"},
    {"headerSize", [](std::vector<uint8_t>& b) { b[16] = 48; }, "incompatible group file version, cannot proceed"},
    {"version", [](std::vector<uint8_t>& b) { b[24] = 3; }, "incompatible group file version, cannot proceed"},
    {"countPastEnd", [](std::vector<uint8_t>& b) { b[28] = 200; }, "cannot read group directory"},
    {"hugeCount", [](std::vector<uint8_t>& b) { b[31] = 0x7F; }, "cannot read group directory"},
    {"memberPastEnd", [](std::vector<uint8_t>& b) { b[44 + 37] = 200; }, "invalid group file, cannot proceed"},
};

// In a child: a sound group file is read without a fatal end.
void ScanGroupsAndExit() {
  InitGroupFiles();
  std::exit(0);
}

TEST_F(GroupFileTest, DamagedGroupFilesAreFatal) {
  std::vector<uint8_t> good = BuildGroupFile({{"a", Text("abc")}}, false);
  // The path is listed by hand because AddGroup would also create the file, and the first
  // expectation needs it to be absent.
  std::snprintf(Options.groupPaths[0], GROUP_PATH_SIZE, "g.grp");
  Options.groupPathCount = 1;
  EXPECT_FATAL(InitGroupFiles(), "cannot read group file: g.grp");
  for (const GroupDamage& c : kGroupDamage) {
    SCOPED_TRACE(c.label);
    // A new copy for each case keeps one damage from carrying over into the next.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    WriteWholeFile("g.grp", bytes);
    EXPECT_FATAL(InitGroupFiles(), c.message);
  }
  WriteWholeFile("g.grp", good);
  // The control case: the undamaged bytes load under the same name, so the fatal ends above come
  // from the damage and not from the way the group was built.
  EXPECT_EXIT(ScanGroupsAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GroupFileTest, DuplicatesWithinOneGroupAreBothEntered) {
  AddGroup("g.grp", {{"dup", Text("1")}, {"DUP", Text("2")}, {"z", Text("z")}});
  InitGroupFiles();
  // A repeated name is dropped when an earlier group has it, but within one group both entries
  // stay. Which of the two a lookup returns is left open below.
  EXPECT_EQ(GetGroupMemberCount(), 3);
  std::string got = ReadAll("dup");
  EXPECT_TRUE(got == "1" || got == "2") << got;
}

}  // namespace

namespace {

// A star matches a run of characters without a dot, so * takes hall but not hall.bmp, and *.*
// takes a.b but not a.b.c. A question mark needs exactly one character, so h?ll does not match
// hll.
TEST(DosPattern, StarStopsAtTheDot) {
  const struct {
    const char* pattern;
    const char* name;
    int match;
  } cases[] = {
      {"*.bmp", "hall.BMP", 1}, {"*.bmp", "hall.bmpx", 0}, {"*", "hall", 1},   {"*", "hall.bmp", 0},
      {"*.*", "a.b", 1},        {"*.*", "a.b.c", 0},       {"h?ll.*", "HALL.x", 1}, {"h?ll", "hll", 0},
      {"a?", "a", 0},           {"abc", "ABC", 1},         {"abc", "abcd", 0},  {"", "", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchDosPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(GroupFileTest, FindListsPlainFilesThenMembersInNameOrder) {
  AddGroup("g.grp", {{"zz.bmp", Text("12345")}, {"aa.bmp", Text("1")}, {"note.txt", Text("t")}});
  WriteWholeFile("plain.bmp", Text("pp"));
  mkdir("sub.bmp", 0755);
  InitGroupFiles();
  DataFindRecord r{};
  std::vector<std::string> seen;
  for (int rc = FindFirstDataFile("*.bmp", DATA_ATTR_ARCHIVE, &r); rc == 0; rc = FindNextDataFile(&r))
    seen.push_back(std::string(r.name) + ":" + std::to_string(r.attributes) + ":" + std::to_string(r.size));
  // Entries read name:attributes:size. The plain file has attribute 32 and comes first; members
  // have 0 and follow by name, although the group lists zz.bmp before aa.bmp. The folder sub.bmp
  // fits the pattern but is not asked for by the archive attribute.
  EXPECT_EQ(seen, (std::vector<std::string>{"plain.bmp:32:2", "aa.bmp:0:1", "zz.bmp:0:5"}));
  EXPECT_EQ(FindNextDataFile(&r), DATA_FIND_DONE);
  CloseDataFind();
  // A folder part other than the start folder lists plain files only; the start folder has both.
  ASSERT_EQ(FindFirstDataFile("sub.bmp/*.txt", DATA_ATTR_ARCHIVE, &r), DATA_FIND_DONE);
  CloseDataFind();
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Written as an absolute path with a backslash, the current directory still counts as the start
  // folder, so the member is found.
  ASSERT_EQ(FindFirstDataFile((std::string(cwd) + "\\note.*").c_str(), DATA_ATTR_ARCHIVE, &r), 0);
  EXPECT_STREQ(r.name, "note.txt");
  CloseDataFind();
  // A nested find disables the members' part.
  std::string log = StartLogCapture(folder, 1);
  // This find stays open so that the next one is nested. The pattern n*.txt fits the member
  // note.txt, so the nested find comes up empty only because members are shut out.
  ASSERT_EQ(FindFirstDataFile("*.bmp", DATA_ATTR_SUBDIR, &r), 0);
  EXPECT_STREQ(r.name, "sub.bmp");
  ASSERT_EQ(FindFirstDataFile("n*.txt", DATA_ATTR_ARCHIVE, &r), DATA_FIND_DONE);
  EXPECT_NE(ReadLog(log).find("nested find file detected, sorry"), std::string::npos);
  CloseDataFind();
}

}  // namespace
