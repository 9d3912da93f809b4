// Savegames: the round trip of every state record, the slot names and dates, and the faults
// that must never cost a savegame: writes failing part-way (an injected full disk, a
// file-size limit), a process killed mid-write, and a table of damaged savegames that are
// refused without changing the running game.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "builtins/sysvars.h"
#include "data/files.h"
#include "scenes/cursor.h"
#include "scenes/inventory.h"
#include "scenes/savegame.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/fixtures/game_snapshot.h"

namespace {

// The free-slot mark's bytes as the record table gives them.
const std::vector<uint8_t> kFreeMark = {0x56, 0x6F, 0x6C, 0x6E, 0xA0, 0x20, 0x70, 0x6F, 0x7A, 0x69, 0x63, 0x65};

struct SavegameTest : BuiltinsFixture {
  void SetUp() override {
    BuiltinsFixture::SetUp();
    ResetSavegameState();
    ResetInventoryState();
    ResetCursor();
    SetFileWriteFault(FileWriteFault{});
    PutScreen("hall", "body {\nAddObject \"lamp\"\nstop\n}");
    PutScreen("garden", "body {\nstop\n}");
    PutScreen("menu", "body {\nstop\n}");
    PutObject("lamp", "");
    PutObject("key", "");
    ReadSaveSlotNames();
  }
  void TearDown() override {
    SetFileWriteFault(FileWriteFault{});
    ResetSavegameState();
    ResetInventory(1);
    ResetInventoryState();
    BuiltinsFixture::TearDown();
  }
  int keySlot = -1;
  static void SetVar(const char* name, int value) { SetGlobalVarValue(AddGlobalVar(name), value); }
  std::vector<uint8_t> File(const std::string& name) { return ReadWholeFile(folder / name); }
  bool Exists(const std::string& name) {
    struct stat st;
    return stat((folder / name).c_str(), &st) == 0;
  }
  // Files of the folder that a replacement left behind.
  std::vector<std::string> Scratch() {
    std::vector<std::string> out;
    for (const std::string& n : folder.List())
      if (!n.empty() && n[0] == '.') out.push_back(n);
    return out;
  }
  // A game in the hall: variables, a system variable, an inventory item, a palette, a thumbnail.
  void PlayAndSave(int slot) {
    Go("hall");
    SetVar("apples", 3);
    SetVar("door_open", 1);
    SetSysVarInt("text_speed", 42);
    SetSysVarString("inventory_scr", "");
    keySlot = InsertInventoryItem("key", -1, 2);
    ASSERT_GE(keySlot, 0);
    for (int i = 0; i < 768; ++i) CurrentPalette[i] = static_cast<uint8_t>(i * 7);
    std::snprintf(Savegames.slotNames[slot], SAVE_NAME_SIZE, "%s", "By the lamp");
    Picture thumb{};
    thumb.width = 4;
    thumb.height = 2;
    thumb.bits = GetScreenBits();
    thumb.pixels = static_cast<uint8_t*>(std::calloc(4 * 2, GetBytesPerPixel()));
    SetSaveThumbnail(thumb);
    SaveGame(slot);
  }
  using Snapshot = GameSnapshot;
  static Snapshot Take() { return TakeGameSnapshot(); }
};

TEST_F(SavegameTest, ALoadedGameIsTheSavedOne) {
  PlayAndSave(3);
  ASSERT_TRUE(Exists("save.3"));
  ASSERT_TRUE(Exists("savepic.3"));
  EXPECT_EQ(File("savnames.txt").size(), 5049u);
  // The game goes on elsewhere and changes.
  Go("garden");
  SetVar("apples", 9);
  SetVar("later", 5);
  SetSysVarInt("text_speed", 10);
  ResetInventory(1);
  std::memset(CurrentPalette, 0, 768);
  ASSERT_EQ(LoadGame(3), 1);
  ASSERT_NE(CurrentScreen(), nullptr);
  EXPECT_STREQ(CurrentScreen()->name, "hall");
  EXPECT_NE(Find("lamp"), nullptr);  // rebuilt from its patch
  EXPECT_EQ(Var("apples"), 3);
  EXPECT_EQ(Var("door_open"), 1);
  EXPECT_EQ(FindGlobalVar("later"), -1);
  EXPECT_EQ(SysVar.text_speed, 42);
  EXPECT_EQ(FindInventoryItem("key"), keySlot);
  EXPECT_EQ(Inventory.slots[keySlot].count, 2);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(CurrentPalette[i], static_cast<uint8_t>(i * 7)) << i;
  // "patch.adb" is now the savegame's copy: saving again keeps one record of each kind.
  SaveGame(4);
  DbFile* db = OpenDbFile((folder / "save.4").c_str(), 10, 0, DB_OPEN_READ_ONLY | DB_OPEN_DAMAGE_FAILS);
  ASSERT_NE(db, nullptr);
  int state = 0;
  for (uint32_t i = 0; i < db->count; ++i) state += std::strncmp(db->index[i].name, "__qirn_", 7) == 0;
  EXPECT_EQ(state, 7);
  // The index was made with room for exactly its records: saving never grows it.
  EXPECT_EQ(db->capacity, db->count);
  DiscardDbFile(&db);
}

TEST_F(SavegameTest, LoadingFreesTheProcessesOfTheScreenLeft) {
  PutScreen("busy", "body {\nloop:\nyield\njmp loop\n}");
  PlayAndSave(0);
  Go("busy");
  Screen* left = CurrentScreen();
  int before = 0;
  for (const Process& p : Processes.slots) before += p.state != PS_FREE && IsProcessOfScreen(p, left);
  ASSERT_GT(before, 0);
  ASSERT_EQ(LoadGame(0), 1);
  for (const Process& p : Processes.slots)
    if (p.state != PS_FREE) {
      EXPECT_TRUE(IsProcessOfScreen(p, CurrentScreen()));
    }
}

TEST_F(SavegameTest, SavingFromASubScreenStoresTheScreenItWasOpenedFrom) {
  Go("hall");
  RequestSubScreen("menu");
  StartPending();
  ASSERT_TRUE(IsSubScreen(CurrentScreen()));
  SaveGame(1);
  EXPECT_STREQ(CurrentScreen()->name, "hall");
  Go("garden");
  ASSERT_EQ(LoadGame(1), 1);
  EXPECT_STREQ(CurrentScreen()->name, "hall");
}

TEST_F(SavegameTest, NothingIsSavedOrLoadedWhileAnObjectIsHeldOrOutsideTheSlots) {
  PlayAndSave(2);
  const std::vector<uint8_t> saved = File("save.2");
  ScreenObject* lamp = Find("lamp");
  ASSERT_NE(lamp, nullptr);
  Cursor.held = lamp;
  SetVar("apples", 8);
  SaveGame(2);
  EXPECT_EQ(File("save.2"), saved);
  EXPECT_EQ(LoadGame(2), 0);
  EXPECT_EQ(Var("apples"), 8);
  Cursor.held = nullptr;
  SaveGame(99);
  SaveGame(-1);
  EXPECT_FALSE(Exists("save.99"));
  EXPECT_FALSE(Exists("save.-1"));
  EXPECT_EQ(LoadGame(99), 0);
  EXPECT_EQ(GetSaveSlotName(99, 0), nullptr);
  EXPECT_EQ(GetSaveSlotName(-1, 0), nullptr);
}

TEST_F(SavegameTest, TwelveThousandVariablesLoadTheFirstTenThousand) {
  PlayAndSave(5);
  std::vector<uint8_t> vars(4 + 36 * 12000, 0);
  PutLe(vars, 0, 12000, 4);
  for (int i = 0; i < 12000; ++i) {
    std::snprintf(reinterpret_cast<char*>(vars.data() + 4 + 36 * i), 32, "v%05d", i);
    PutLe(vars, 4 + 36 * i + 32, i, 4);
  }
  DbFile* db = OpenDbFile((folder / "save.5").c_str(), 10, 0);
  ASSERT_NE(db, nullptr);
  ASSERT_GE(PutDbItem(db, "__qirn_v", vars.data(), static_cast<uint32_t>(vars.size())), 0);
  CloseDbFile(&db);
  ASSERT_EQ(LoadGame(5), 1);
  EXPECT_EQ(GetGlobalVarCount(), 10000);
  EXPECT_EQ(Var("v09999"), 9999);
  EXPECT_EQ(FindGlobalVar("v10000"), -1);
}

TEST_F(SavegameTest, SlotNamesArePaddedTerminatedAndShownByTheirFiles) {
  // Nothing to read: every slot is free.
  for (int i = 0; i < SAVE_SLOTS; ++i)
    ASSERT_EQ(std::vector<uint8_t>(Savegames.slotNames[i], Savegames.slotNames[i] + 13),
              [] { auto m = kFreeMark; m.push_back(0); return m; }());
  // A short file: two whole records (the second without its zero) and part of a third.
  std::vector<uint8_t> names(51 * 2 + 20, 'x');
  std::memcpy(names.data(), "first", 6);
  WriteWholeFile(folder / "savnames.txt", names);
  ReadSaveSlotNames();
  EXPECT_STREQ(GetSaveSlotName(0, 0), "first");
  EXPECT_EQ(std::string(GetSaveSlotName(1, 0)), std::string(50, 'x'));
  EXPECT_EQ(std::vector<uint8_t>(Savegames.slotNames[2], Savegames.slotNames[2] + 12), kFreeMark);
  // A free slot with a file shows the file's name in mode 0; the mark itself otherwise.
  WriteWholeFile(folder / "save.7", {1});
  EXPECT_STREQ(GetSaveSlotName(7, 0), "save.7");
  EXPECT_EQ(std::vector<uint8_t>(GetSaveSlotName(7, 2), GetSaveSlotName(7, 2) + 12), kFreeMark);
  EXPECT_EQ(std::vector<uint8_t>(GetSaveSlotName(8, 1), GetSaveSlotName(8, 1) + 12), kFreeMark);
  // Another code page shows the option's text, and edit mode makes it the slot's name.
  Options.charset = 852;
  EXPECT_STREQ(GetSaveSlotName(8, 2), "empty slot");
  EXPECT_STREQ(GetSaveSlotName(8, 1), "empty slot");
  EXPECT_STREQ(Savegames.slotNames[8], "empty slot");
  Options.charset = 1250;
  WriteSaveSlotNames();
  std::vector<uint8_t> written = File("savnames.txt");
  ASSERT_EQ(written.size(), 5049u);
  EXPECT_EQ(written[51 + 50], 0);  // the over-long name now ends within its record
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 51 * 98, written.begin() + 51 * 98 + 12), kFreeMark);
}

TEST_F(SavegameTest, TheSlotDateIsItsFileTimeInUtcWithoutLeadingZeros) {
  char date[32] = "untouched";
  EXPECT_EQ(GetSaveSlotDate(date, 6), 0);
  WriteWholeFile(folder / "save.6", {1, 2, 3});
  // 5 March 2005 14:07:30 UTC, as `date -u -d '2005-03-05 14:07:30' +%s` gives it.
  struct timeval times[2] = {{1110031650, 0}, {1110031650, 0}};
  ASSERT_EQ(utimes((folder / "save.6").c_str(), times), 0);
  ASSERT_EQ(GetSaveSlotDate(date, 6), 1);
  EXPECT_STREQ(date, "5.3.2005 14:7");
}

// ---- faults ----

struct SlotFiles {
  std::vector<uint8_t> save, picture, names;
  bool operator==(const SlotFiles&) const = default;
};

struct SaveFaultTest : SavegameTest {
  SlotFiles Files(int slot) {
    return {File("save." + std::to_string(slot)), File("savepic." + std::to_string(slot)), File("savnames.txt")};
  }
  // After a save that failed: every file as it was, no scratch file, and the old game loads.
  void ExpectOldSaveKept(int slot, const SlotFiles& before) {
    EXPECT_TRUE(Files(slot) == before);
    EXPECT_TRUE(Scratch().empty()) << Scratch()[0];
    Go("garden");
    ASSERT_EQ(LoadGame(slot), 1);
    EXPECT_STREQ(CurrentScreen()->name, "hall");
    EXPECT_EQ(Var("apples"), 3);
  }
  // The game changed after the good save, so that a new save would differ.
  void ChangeGame(int slot) {
    SetVar("apples", 77);
    for (int i = 0; i < 200; ++i) SetVar(("extra" + std::to_string(i)).c_str(), i);
    std::snprintf(Savegames.slotNames[slot], SAVE_NAME_SIZE, "%s", "Changed");
  }
};

TEST_F(SaveFaultTest, WritesFailingPartWayLeaveThePreviousSave) {
  PlayAndSave(4);
  const SlotFiles before = Files(4);
  // Each of the three files in turn fails at its start, after one byte and half-way.
  for (const char* file : {"save.4", "savepic.4", "savnames.txt"}) {
    const int64_t size = static_cast<int64_t>(ReadWholeFile(folder / file).size());
    for (int64_t at : {int64_t{0}, int64_t{1}, size / 2}) {
      SCOPED_TRACE(std::string(file) + " at " + std::to_string(at));
      ChangeGame(4);
      ClearErrorRing();
      SetFileWriteFault(FileWriteFault{at, ENOSPC, nullptr, file});
      SaveGame(4);
      SetFileWriteFault(FileWriteFault{});
      const std::string want = std::string("Cannot write file ") + file + ": No space left on device";
      bool reported = false;
      for (const std::string& e : Errors()) reported |= e.find(want) != std::string::npos;
      EXPECT_TRUE(reported) << want;
      ExpectOldSaveKept(4, before);
      Go("hall");
    }
  }
}

TEST_F(SaveFaultTest, AFileSizeLimitPartWayLeavesThePreviousSave) {
  PlayAndSave(6);
  const SlotFiles before = Files(6);
  ChangeGame(6);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = before.save.size() / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SaveGame(6);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, oldHandler);
  bool reported = false;
  for (const std::string& e : Errors()) reported |= e.find("Cannot write file save.6: File too large") != std::string::npos;
  EXPECT_TRUE(reported);
  ExpectOldSaveKept(6, before);
}

TEST_F(SaveFaultTest, AProcessKilledMidWriteLeavesThePreviousSave) {
  PlayAndSave(8);
  const SlotFiles before = Files(8);
  ChangeGame(8);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetFileWriteFault(FileWriteFault{static_cast<int64_t>(before.save.size() / 2), 0, [] { raise(SIGKILL); }});
    SaveGame(8);
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_TRUE(Files(8) == before);
  // The killed writer's scratch file stays behind, beside and never instead of the savegame.
  std::vector<std::string> left = Scratch();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".save.8.", 0), 0u) << left[0];
  // The next start removes it, and nothing else.
  WriteWholeFile(folder / ".save.8.keep", {1});  // not a name the saves make
  ReadSaveSlotNames();
  EXPECT_EQ(Scratch(), std::vector<std::string>{".save.8.keep"});
  unlink((folder / ".save.8.keep").c_str());
  ExpectOldSaveKept(8, before);
}

// A load killed while it writes the new "patch.adb" leaves its scratch file beside it; the
// next start removes it.
TEST_F(SaveFaultTest, AProcessKilledMidLoadLeavesAScratchFileTheNextStartRemoves) {
  PlayAndSave(7);
  const std::vector<uint8_t> save = File("save.7");
  Go("garden");
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetFileWriteFault(FileWriteFault{static_cast<int64_t>(save.size() / 2), 0, [] { raise(SIGKILL); }});
    LoadGame(7);
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left = Scratch();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".patch.adb.", 0), 0u) << left[0];
  ReadSaveSlotNames();
  EXPECT_TRUE(Scratch().empty()) << Scratch()[0];
  EXPECT_EQ(LoadGame(7), 1);
}

// ---- damaged savegames ----

// An item of a database file as an outside reader finds it: offset in the file and size.
bool FindItem(const std::vector<uint8_t>& file, const char* name, size_t* at, size_t* size) {
  const uint32_t capacity = U32At(file, 8), count = U32At(file, 12);
  const size_t dataStart = 20 + size_t{capacity} * 40;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t row = 20 + size_t{i} * 40;
    if (std::strncmp(reinterpret_cast<const char*>(file.data() + row + 4), name, 32) == 0) {
      *at = dataStart + U32At(file, row);
      *size = U32At(file, row + 36);
      return true;
    }
  }
  return false;
}

struct Damage {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> damage;
};

TEST_F(SavegameTest, DamagedSavegamesAreRefusedWithoutChangingTheGame) {
  PlayAndSave(9);
  const std::vector<uint8_t> good = File("save.9");
  auto item = [&](const char* name) {
    size_t at = 0, size = 0;
    EXPECT_TRUE(FindItem(good, name, &at, &size)) << name;
    return std::make_pair(at, size);
  };
  auto fill = [](size_t at, size_t n, uint8_t v) {
    return [=](std::vector<uint8_t>& f) { std::fill(f.begin() + at, f.begin() + at + n, v); };
  };
  auto rename = [](size_t rowName, const char* to) {
    return [=](std::vector<uint8_t>& f) {
      std::memset(f.data() + rowName, 0, 32);
      std::memcpy(f.data() + rowName, to, std::strlen(to));
    };
  };
  auto row = [&](const char* name) {
    for (uint32_t i = 0; i < U32At(good, 12); ++i)
      if (std::strncmp(reinterpret_cast<const char*>(good.data() + 20 + i * 40 + 4), name, 32) == 0) return 20 + i * 40;
    return uint32_t{0};
  };
  const auto verAt_verSize = item("__qirn_ver");  // clang 14 cannot capture structured bindings
  const auto verAt = std::get<0>(verAt_verSize);
  const auto verSize = std::get<1>(verAt_verSize);
  const auto chrAt_chrSize = item("__qirn_c");  // clang 14 cannot capture structured bindings
  const auto chrAt = std::get<0>(chrAt_chrSize);
  const auto chrSize = std::get<1>(chrAt_chrSize);
  const auto scrAt_scrSize = item("__qirn_s");  // clang 14 cannot capture structured bindings
  const auto scrAt = std::get<0>(scrAt_scrSize);
  const auto scrSize = std::get<1>(scrAt_scrSize);
  const auto varAt_varSize = item("__qirn_v");  // clang 14 cannot capture structured bindings
  const auto varAt = std::get<0>(varAt_varSize);
  const auto varSize = std::get<1>(varAt_varSize);
  const auto sysAt_sysSize = item("__qirn_d");  // clang 14 cannot capture structured bindings
  const auto sysAt = std::get<0>(sysAt_sysSize);
  const auto sysSize = std::get<1>(sysAt_sysSize);
  const auto invAt_invSize = item("__qirn_i");  // clang 14 cannot capture structured bindings
  const auto invAt = std::get<0>(invAt_invSize);
  const auto invSize = std::get<1>(invAt_invSize);
  const size_t dataStart = 20 + size_t{U32At(good, 8)} * 40;
  // The hall's screen patch: header of 889 bytes, then 34 per object (here the lamp alone).
  const auto hallAt_hallSize = item("hall");
  const auto hallAt = std::get<0>(hallAt_hallSize);
  const auto hallSize = std::get<1>(hallAt_hallSize);
  EXPECT_EQ(hallSize, 889u + 34u);
  std::vector<Damage> table = {
      {"screen patch listing more objects than it holds", [&](auto& f) { PutLe(f, hallAt + 85, 100000, 4); }},
      {"screen patch with a negative object count", [&](auto& f) { PutLe(f, hallAt + 85, -1, 4); }},
      {"screen patch shorter than its header", [&](auto& f) { PutLe(f, row("hall") + 36, 888, 4); }},
      {"screen patch region name unterminated", fill(hallAt + 1, 32, 'r')},
      {"screen patch object name unterminated", fill(hallAt + 889 + 2, 32, 'o')},
      {"object patch of the wrong size",
       [&](auto& f) {
         std::memcpy(f.data() + row("hall") + 4, "lamp", 5);
         PutLe(f, row("hall") + 36, 65, 4);
       }},
      {"empty file", [](auto& f) { f.clear(); }},
      {"cut in the header", [](auto& f) { f.resize(11); }},
      {"cut in the index", [&](auto& f) { f.resize(dataStart - 17); }},
      {"cut in the data", [&](auto& f) { f.resize(f.size() - 3); }},
      {"cut in the screen record", [&](auto& f) { f.resize(scrAt + 5); }},
      {"bad magic", [](auto& f) { f[0] ^= 0xFF; }},
      {"count above the index", [](auto& f) { PutLe(f, 12, 100000, 4); }},
      {"item past the end", [](auto& f) { PutLe(f, 20 + 36, 0x7FFFFFF0, 4); }},
      {"version 1", [&](auto& f) { PutLe(f, verAt, 1, 4); }},
      {"no version", rename(row("__qirn_ver") + 4, "__qirn_vez")},
      {"no screen record", rename(row("__qirn_s") + 4, "__qirn_t")},
      {"screen not in the game", [&](auto& f) { std::memcpy(f.data() + scrAt, "nowhere", 8); }},
      {"screen name unterminated", fill(scrAt, 32, 'q')},
      {"character names unterminated", fill(chrAt, 32, 'c')},
      {"character record short", [&](auto& f) { PutLe(f, row("__qirn_c") + 36, chrSize - 1, 4); }},
      {"negative variable count", [&](auto& f) { PutLe(f, varAt, -1, 4); }},
      {"huge variable count", [&](auto& f) { PutLe(f, varAt, 0x10000000, 4); }},
      {"variable count above the record", [&](auto& f) { PutLe(f, varAt, (varSize - 4) / 36 + 1, 4); }},
      {"variable name unterminated", fill(varAt + 4, 32, 'v')},
      {"system variables cut in an entry", [&](auto& f) { PutLe(f, row("__qirn_d") + 36, sysSize - 2, 4); }},
      {"system string longer than the record", [&](auto& f) { f[sysAt] = 0xFF; }},
      {"inventory record short", [&](auto& f) { PutLe(f, row("__qirn_i") + 36, invSize - 40, 4); }},
      {"inventory name unterminated", fill(invAt + 40 * keySlot, 32, 'k')},
      {"inventory count zero", [&](auto& f) { PutLe(f, invAt + 40 * keySlot + 32, 0, 4); }},
      {"inventory count negative", [&](auto& f) { PutLe(f, invAt + 40 * keySlot + 32, -5, 4); }},
  };
  (void)verSize;
  (void)scrSize;
  Go("garden");
  SetVar("apples", 11);
  for (const Damage& d : table) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = good;
    d.damage(bad);
    WriteWholeFile(folder / "save.10", bad);
    ClearErrorRing();
    const Snapshot before = Take();
    EXPECT_EQ(LoadGame(10), 0);
    EXPECT_TRUE(Take() == before);
    EXPECT_EQ(File("save.10"), bad);  // opened read-only, never touched
    std::vector<std::string> errors = Errors();
    ASSERT_FALSE(errors.empty());
    const bool version = std::string(d.what).find("version") != std::string::npos;
    EXPECT_NE(errors.back().find(version ? "Attempt to load older version of savegame." : "save.10"), std::string::npos)
        << errors.back();
  }
  // The undamaged copy still loads.
  WriteWholeFile(folder / "save.10", good);
  EXPECT_EQ(LoadGame(10), 1);
}

// A save may hold any value in a level: one without a music level takes four fifths of the
// sound level (worked out by python3) without overflowing.
TEST_F(SavegameTest, AnyOldSoundLevelGivesTheMusicLevelItsShare) {
  PlayAndSave(16);
  // The save's system variables as a save holding those levels has them.
  SysVar.old_sound_volume = 520093704;
  SysVar.old_music_volume = 0;
  std::vector<uint8_t> record(GetSysVarsRecordSize());
  EncodeSysVars(record.data(), record.size());
  DbFile* save = OpenDbFile((folder / "save.16").c_str(), 10, 0, DB_OPEN_DAMAGE_FAILS);
  ASSERT_NE(save, nullptr);
  ASSERT_GE(PutDbItem(save, "__qirn_d", record.data(), static_cast<uint32_t>(record.size())), 0);
  CloseDbFile(&save);
  SysVar.old_sound_volume = 10;
  ASSERT_EQ(LoadGame(16), 1);
  EXPECT_EQ(SysVar.old_sound_volume, 520093704);
  EXPECT_EQ(SysVar.old_music_volume, 416074963);
}

// The damaged-file harness on a savegame: the file cut at many lengths and with bytes damaged
// all over it. Each either loads (the damage hit bytes the load does not check, such as a
// palette or a patch record) or is refused with the running game exactly as it was.
TEST_F(SavegameTest, EveryDamagedCopyOfASaveLoadsOrChangesNothing) {
  PlayAndSave(14);
  const std::vector<uint8_t> good = File("save.14");
  std::vector<std::vector<uint8_t>> variants;
  const size_t n = good.size();
  for (size_t cut : {size_t{0}, size_t{19}, size_t{20}, size_t{100}, n / 4, n / 2, n - 40, n - 1})
    if (cut < n) variants.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
  for (size_t at = 0; at < n; at += (at < 20 ? 1 : 1 + n / 150)) {
    variants.push_back(good);
    variants.back()[at] ^= static_cast<uint8_t>(1u << (at % 8));
    variants.push_back(good);
    variants.back()[at] = 0xFF;
  }
  Go("garden");
  SetVar("apples", 21);
  int loaded = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    SCOPED_TRACE(i);
    WriteWholeFile(folder / "save.15", variants[i]);
    const Snapshot before = Take();
    if (LoadGame(15) == 1) {
      ++loaded;
      Go("garden");
      SetVar("apples", 21);
    } else {
      ASSERT_TRUE(Take() == before);
    }
    ASSERT_EQ(File("save.15"), variants[i]);  // opened read-only, never touched
  }
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, static_cast<int>(variants.size()));
}

TEST_F(SavegameTest, ALoadThatCannotWriteThePatchDatabaseChangesNothing) {
  PlayAndSave(12);
  Go("garden");
  SetVar("apples", 13);
  ClearErrorRing();
  const Snapshot before = Take();
  SetFileWriteFault(FileWriteFault{100, ENOSPC, nullptr, "patch.adb"});
  EXPECT_EQ(LoadGame(12), 0);
  SetFileWriteFault(FileWriteFault{});
  EXPECT_TRUE(Take() == before);
  EXPECT_TRUE(Scratch().empty());
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors().back().find("patch.adb: No space left on device"), std::string::npos) << Errors().back();
  EXPECT_EQ(LoadGame(12), 1);
}

TEST_F(SavegameTest, SavingWithTheInventoryOpenSavesTheGameUnderIt) {
  PutScreen("inv", "body {\nstop\n}");
  Go("hall");
  SetSysVarString("inventory_scr", "inv");
  ToggleInventory();
  ASSERT_TRUE(IsInventoryShown());
  SaveGame(14);
  EXPECT_FALSE(IsInventoryShown());
  Go("garden");
  ASSERT_EQ(LoadGame(14), 1);
  EXPECT_STREQ(CurrentScreen()->name, "hall");
}

TEST_F(SavegameTest, LoadingWithTheInventoryOpenLeavesBothScreens) {
  PutScreen("inv", "body {\nloop:\nyield\njmp loop\n}");
  PlayAndSave(13);
  SetSysVarString("inventory_scr", "inv");
  Go("garden");
  ToggleInventory();
  ASSERT_TRUE(IsInventoryShown());
  ASSERT_STREQ(CurrentScreen()->name, "inv");
  DisableInventory();  // the player could not close it now; the load still does
  ASSERT_EQ(LoadGame(13), 1);
  EXPECT_FALSE(IsInventoryShown());
  EXPECT_EQ(GetInventoryScreen(), nullptr);
  EXPECT_STREQ(CurrentScreen()->name, "hall");
  for (const Process& p : Processes.slots) {
    if (p.state != PS_FREE) {
      EXPECT_TRUE(IsProcessOfScreen(p, CurrentScreen()));
    }
  }
}

TEST_F(SavegameTest, RecordsThePartLetsBeMissingReadNothing) {
  PlayAndSave(11);
  DbFile* db = OpenDbFile((folder / "save.11").c_str(), 10, 0);
  ASSERT_NE(db, nullptr);
  for (const char* key : {"__qirn_c", "__qirn_v", "__qirn_d", "__qirn_i"}) ASSERT_EQ(DeleteDbItem(db, key), 1);
  CloseDbFile(&db);
  Go("garden");
  SetVar("apples", 12);
  SetSysVarInt("text_speed", 9);
  ASSERT_EQ(LoadGame(11), 1);
  EXPECT_STREQ(CurrentScreen()->name, "hall");
  EXPECT_EQ(Var("apples"), 12);
  EXPECT_EQ(SysVar.text_speed, 9);
  EXPECT_EQ(CountFreeInventorySlots(), INVENTORY_SLOTS);  // no record: an empty inventory
}

}  // namespace
