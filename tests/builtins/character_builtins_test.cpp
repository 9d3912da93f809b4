// The character builtins: the name check and its messages, the file-name lookup, regions as
// places, and which calls make the process wait.
#include <gtest/gtest.h>

#include "builtins/character_builtins.h"
#include "builtins/object_builtins.h"
#include "characters/char_tool.h"
#include "characters/jokes.h"
#include "characters/movement.h"
#include "characters/player.h"
#include "characters/walking.h"
#include "core/bytes.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/characters/char_fixture.h"

namespace {

// Runs the character script commands against a small character file built in the scratch folder
// and checks what they leave in the player record, the screen and the error ring. SetUp registers
// the file, object and region names, makes a 640 x 480 screen current and creates process p, which
// the tests hand to commands that may make it wait. Load then brings the character on in the order
// load, enable, show, set. No frame loop runs here, so the tests call CharacterTick and CheckTrap
// themselves to let time pass.
struct CharacterBuiltinsTest : BuiltinsFixture {
  Process* p = nullptr;
  void SetUp() override {
    BuiltinsFixture::SetUp();
    ResetCharacterState();
    BuildOneAnimCharacterIn(folder);
    PutText("herofile", "hero.chr");
    PutObject("heroobj", "");
    // The points before the comma are the region's outline and the pair after it is its reference
    // point, which is where a character sent there ends up. Here a one-pixel square stands for the
    // place 300, 400.
    PutRegion("start", "300 400 301 400 301 401 300 401,300 400");
    PutRegion("far", "500 420 501 420 501 421 500 421,500 420");
    PutRegion("up", "300 250 301 250 301 251 300 251,300 250");
    screen = CreateScreen("room", nullptr);
    SetCurrentScreen(screen);
    // Rows 200 to 479 can be walked on, so all three places above, the highest at row 250, lie
    // inside.
    screen->walkRegion = ParseRegionText("0 200 639 200 639 479 0 479,320 400");
    screen->worldWidth = 640;
    screen->worldHeight = 480;
    screen->worldSizeSet = 1;
    // Static because the process goes on referring to this object after SetUp has returned;
    // InitScreenObject sets it up anew for each test.
    static ScreenObject o;
    InitScreenObject(&o, "script", OT_OBJECT);
    p = GetProcessByIndex(CreateProcess(&o, 1, 0));
  }
  void TearDown() override {
    // The screen goes first and stops being the current one, so the base teardown finds no pointer
    // to freed memory.
    FreeScreen(screen);
    screen = nullptr;
    SetCurrentScreen(nullptr);
    ResetCharacterState();
    BuiltinsFixture::TearDown();
  }
  // The returned record is the one player record: it stays at the same address across later loads,
  // so tests keep the pointer and look at it again after a reload or an unload.
  Character* Load() {
    CmdLoadCharacter("Hero", "herofile", "heroobj");
    CmdEnableCharacter("Hero");
    CmdShowCharacter("Hero");
    CmdSetCharacter("Hero", "start", 4);
    return GetPlayerCharacter();
  }
  // The ring index names the newest line. A slot without a line gives null, which must not reach
  // the std::string constructor, so it is turned into an empty string.
  static std::string LastError() { return GetErrorLine(GetErrorRingIndex()) ? GetErrorLine(GetErrorRingIndex()) : ""; }
};

TEST_F(CharacterBuiltinsTest, LoadsThroughTheFileNameTableAndChecksTheScriptName) {
  Character* c = Load();
  EXPECT_EQ(c->loaded, 1);
  // The record keeps the key of the file-name table, not the file's own name "hero.chr".
  EXPECT_STREQ(c->name, "herofile");
  EXPECT_STREQ(c->scriptName, "Hero");
  EXPECT_STREQ(c->object.name, "heroobj");
  ASSERT_NE(c->sceneItem, nullptr);
  EXPECT_EQ(CmdGetCharacterX("Hero"), 300);
  EXPECT_EQ(CmdGetCharacterY("Hero"), 400);
  // The lambdas capture nothing, so they convert to plain function pointers and the calls fit in a
  // table beside their messages.
  struct Case {
    void (*call)();
    const char* message;
  };
  // The first row differs from the loaded name in case alone, so the comparison is case-sensitive.
  // The last two rows use the right name and fail one step later, at the region and at the file
  // name.
  const Case cases[] = {
      {[] { CmdShowCharacter("hero"); }, "Cannot show character. Character 'hero' not found."},
      {[] { CmdHideCharacter("x"); }, "Cannot hide character. Character 'x' not found."},
      {[] { CmdEnableCharacter("x"); }, "Cannot enable character. Character 'x' not found."},
      {[] { CmdDisableCharacter("x"); }, "Cannot disable character. Character 'x' not found."},
      {[] { CmdSetCharacter("x", "start", 4); }, "Cannot set character. Character 'x' not found."},
      {[] { CmdUnloadCharacter("x"); }, "Cannot unload character. Character 'x' not found."},
      {[] { CmdAssociateCharacter("x", "heroobj"); }, "Cannot associate character. Character 'x' not found."},
      {[] { CmdAnimateCharacter("x", 0, 100, 0, 0); }, "Cannot animate character. Character 'x' not found."},
      {[] { CmdSetCharacterDir("x", 4, nullptr); }, "Cannot set character dir. Character 'x' not found."},
      {[] { CmdStopCharacter(nullptr, "x", 4); }, "Cannot stop character. Character 'x' not found."},
      {[] { CmdPointCharacter(nullptr, "x", "start"); }, "Cannot point character. Character 'x' not found."},
      {[] { CmdMoveCharacter(nullptr, "x", "start", -1, 1); }, "Cannot move character. Character 'x' not found."},
      {[] { CmdLeaveCharacter(nullptr, "x", "start", -1); }, "Cannot leave character. Character 'x' not found."},
      {[] { CmdSetCharacter("Hero", "nowhere", 4); }, "Cannot find region name nowhere."},
      {[] { CmdLoadCharacter("Hero", "nofile", "heroobj"); }, "Cannot find character filename nofile for Hero."},
  };
  for (const Case& k : cases) {
    k.call();
    EXPECT_EQ(LastError(), k.message);
  }
  // The getters have no other way to report failure, so -1 stands for it beside the message.
  EXPECT_EQ(CmdGetCharacterX("HERO"), -1);
  EXPECT_EQ(LastError(), "Cannot get character x-coord. Character 'HERO' not found.");
  EXPECT_EQ(CmdGetCharacterY("HERO"), -1);
  EXPECT_EQ(LastError(), "Cannot get character y-coord. Character 'HERO' not found.");
  EXPECT_EQ(CmdGetCharacterPhase("HERO"), -1);
  EXPECT_EQ(LastError(), "Cannot get character phase. Character 'HERO' not found.");
  // This covers the failed load in the table too: an unknown file name is refused before the
  // character already loaded is touched.
  EXPECT_NE(c->sceneItem, nullptr) << "a wrong name changes nothing";
}

TEST_F(CharacterBuiltinsTest, WalkingAndTurningWaitOnlyWhileTheCharacterMoves) {
  Character* c = Load();
  // The reference point of "start" is 300, 400, exactly where Load put the character, so there is
  // no walk to wait for.
  CmdMoveCharacter(p, "Hero", "start", -1, 1);
  EXPECT_EQ(p->state, PS_ACTIVE) << "already there";
  CmdSetCharacterDir("Hero", 4, p);
  EXPECT_EQ(p->state, PS_ACTIVE) << "already facing";
  CmdMoveCharacter(p, "Hero", "far", -1, 1);
  EXPECT_EQ(p->state, PS_PASSIVE);
  EXPECT_EQ(c->userMove, 1);
  // Reaching the goal is what wakes the process. The bound of 100 ticks turns a walk that never
  // ends into a failed check instead of a hang.
  for (int i = 0; i < 100 && c->state != MS_STAND; i++) CharacterTick(c);
  EXPECT_EQ(p->state, PS_ACTIVE);
  EXPECT_EQ(CmdGetCharacterX("Hero"), 500);
  // Pointing turns the character toward the region's reference point without walking there, and
  // the process sleeps until the turn is over.
  CmdPointCharacter(p, "Hero", "up");
  EXPECT_EQ(p->state, PS_PASSIVE);
  for (int i = 0; i < 20 && c->state != MS_STAND; i++) CharacterTick(c);
  EXPECT_EQ(p->state, PS_ACTIVE);
  EXPECT_EQ(c->direction, 14) << "up and to the left from 500, 420 to 300, 250";
  // The two distances are stored in the current screen, not in the character.
  CmdSetCharacterScaleRange(100, 300);
  EXPECT_EQ(screen->perspectiveNear, 100);
  EXPECT_EQ(screen->perspectiveFar, 300);
  CmdHideCharacter("Hero");
  EXPECT_EQ(c->sceneItem, nullptr);
  CmdUnloadCharacter("Hero");
  EXPECT_EQ(c->loaded, 0);
  EXPECT_EQ(c->sets, nullptr);
}

// Near and far distances one pixel apart, with the character far nearer than the near one and
// scaled up: (1000001 - 80) * 10000 is more than a scale holds, and every set of the character
// steps 32767 pixels at full scale (the most its file can give). The scale stays the largest
// there is, and the walk still ends where it was sent.
TEST_F(CharacterBuiltinsTest, NearlyEqualScaleDistancesKeepTheScaleAndTheWalkInRange) {
  // The step sizes are changed in the bytes of the file, before Load reads it, so the extreme
  // values come in through the normal loading path.
  std::vector<uint8_t> chr = ReadWholeFile(folder / "hero.chr");
  size_t offset = 0;
  int perDirection = 0, directions = 0;
  ReadChrLayout(chr.data(), chr.size(), &offset, &perDirection, &directions);
  ASSERT_EQ(perDirection, 1);
  // ReadChrSetChunk moves the offset on to the next set and returns a positive value while there
  // is one. A set's record ends where its frames begin, so framesOffset less the record size is
  // the record's start, and the step lies two bytes into it.
  for (ChrSetView v; ReadChrSetChunk(chr.data(), chr.size(), &offset, CHR_SET_RECORD_SMALL, &v) > 0;)
    PutI16(chr.data() + v.framesOffset - CHR_SET_RECORD_SMALL + 2, 32767);
  WriteWholeFile(folder / "hero.chr", chr);
  Character* c = Load();
  SysVar.scale_char = 1;
  CmdSetCharacterScaleRange(1000000, 1000001);
  // The distance is 480 - 400 = 80, which gives 999921 * 10000 = 9999210000 over a range of 1.
  // That is beyond the 2147483647 an int32 holds, so the result must be held at the maximum and
  // not wrap round.
  EXPECT_EQ(ScaleAtY(c, 400), INT32_MAX);  // 80 pixels above the bottom of a 480-pixel world
  CmdMoveCharacter(p, "Hero", "far", -1, 1);
  for (int i = 0; i < 100 && c->state != MS_STAND; i++) CharacterTick(c);
  EXPECT_EQ(c->state, MS_STAND);
  // One step is far longer than the 200 pixels to go, so the last step has to be cut to land
  // exactly on the reference point.
  EXPECT_EQ(CmdGetCharacterX("Hero"), 500);
  EXPECT_EQ(CmdGetCharacterY("Hero"), 420);
}

TEST_F(CharacterBuiltinsTest, StopHoldsAJokeAndAnimateReleasesIt) {
  Character* c = Load();
  WriteCharFlic(folder / "wave.flc", 30, 40, {{5, 5, 10, 30}, {6, 5, 10, 30}, {7, 5, 10, 30}});
  WriteTextFile(folder / "jokes.def", "wave.flc\n");
  ASSERT_EQ(BuildChr(folder, "jokes.chr", "jokes.def"), 0);
  // The joke files were written after the folder was first looked at; the reset lets them be
  // found.
  ResetGameFolderCache();
  CmdAnimateCharacter("Hero", 0, 100, 0, 0);
  ASSERT_EQ(c->state, MS_JOKE);
  for (int i = 0; i < 3; i++) CharacterTick(c);
  EXPECT_EQ(CmdGetCharacterPhase("Hero"), 1);
  CmdStopCharacter(p, "Hero", -1);
  EXPECT_EQ(c->jokePaused, 1);
  EXPECT_EQ(p->state, PS_ACTIVE);
  // Three ticks were enough to reach phase 1, so six more would carry a running joke past it.
  for (int i = 0; i < 6; i++) CharacterTick(c);
  EXPECT_EQ(CmdGetCharacterPhase("Hero"), 1) << "held on its frame";
  CmdAnimateCharacter("Hero", 0, 100, 0, 0);
  EXPECT_EQ(c->jokePaused, 0);
  EXPECT_EQ(CmdGetCharacterPhase("Hero"), 1) << "released, not restarted";
  CmdStopCharacter(p, "Hero", -1);
  // The stop before this one pauses the released joke again; this one finds it paused and ends it.
  // The character then faces 4, as Load set it, and the phase is -1 because no joke plays.
  CmdStopCharacter(p, "Hero", -1);
  EXPECT_EQ(c->state, MS_STAND) << "a second stop ends the joke";
  EXPECT_EQ(c->direction, 4);
  EXPECT_EQ(CmdGetCharacterPhase("Hero"), -1);
}

// A damaged character file loads nothing, and the load builtin binds the object all the same:
// the record then holds the object's code, its processes and (once shown) a scene item
// although nothing counts as loaded. The next load must free all of it.
struct ReloadAfterDamageTest : CharacterBuiltinsTest {
  // Cuts the good file to its first 374 bytes and loads that under the same script name and
  // object. The returned record has nothing loaded but still holds the object and a scene item,
  // which is the state both tests start from.
  Character* LoadDamagedThenShow() {
    Character* c = Load();
    const auto good = ReadWholeFile(folder / "hero.chr");
    WriteWholeFile(folder / "bad.chr", std::vector<uint8_t>(good.begin(), good.begin() + 274 + 100));
    PutText("badfile", "bad.chr");
    ResetGameFolderCache();
    CmdLoadCharacter("Hero", "badfile", "heroobj");
    EXPECT_EQ(c->loaded, 0);
    CmdShowCharacter("Hero");
    return c;
  }
  // Counts by picture kind, not through the record's pointer, so an item the record has lost track
  // of is counted as well.
  int CharacterItems() const {
    int n = 0;
    for (SceneItem* it : ListItems<SceneItem>(&screen->scene)) n += it->picture.kind == PK_CHARACTER ? 1 : 0;
    return n;
  }
};

TEST_F(ReloadAfterDamageTest, TheObjectsProcessesEnd) {
  Character* c = LoadDamagedThenShow();
  ASSERT_NE(c->object.code, nullptr);
  Process* q = GetProcessByIndex(CreateProcess(&c->object, 1, 0));
  ASSERT_EQ(q->state, PS_ACTIVE);
  // LoadCharacter takes the file's own name and returns 0 on success. Calling it directly shows
  // that the load itself ends the old object's processes, without help from the builtin.
  ASSERT_EQ(LoadCharacter("hero.chr"), 0);
  EXPECT_NE(q->state, PS_ACTIVE) << "the old object's process does not run on";
  // Its code is freed, not forgotten: the leak check at the program's exit sees that.
}

TEST_F(ReloadAfterDamageTest, TheScreenHoldsOneCharacterItem) {
  Character* c = LoadDamagedThenShow();
  ASSERT_EQ(CharacterItems(), 1);
  // If the load left the old item in the scene, the show after it would add another and the count
  // would be 2.
  CmdLoadCharacter("Hero", "herofile", "heroobj");
  CmdShowCharacter("Hero");
  EXPECT_EQ(CharacterItems(), 1);
  EXPECT_NE(c->sceneItem, nullptr);
}

// The character tool lays a rectangle over the screen's walk region and gives the region back
// at its end. The screen may go first (a screen change), or a script may give it a new walk
// region meanwhile: each region is then freed once, by its owner (the sanitizers' double-free
// and leak checks see the rest).
TEST_F(CharacterBuiltinsTest, TheToolsRegionSurvivesItsScreenChanging) {
  struct Case {
    const char* what;
    bool freeScreen;
  };
  // Both cases run on one fixture, so the second starts on the screen the first one created and
  // must find the tool fully ended.
  for (const Case k : {Case{"the screen is freed", true}, Case{"a script replaces the walk region", false}}) {
    Load();
    // Kept for comparing addresses; it is not followed once the screen that owns the region may be
    // gone.
    const Region* own = screen->walkRegion;
    StartCharacterTool();
    ASSERT_EQ(Characters.tool.active, 1) << k.what;
    ASSERT_NE(screen->walkRegion, own) << k.what;
    if (k.freeScreen) {
      FreeScreen(screen);
      screen = CreateScreen("room", nullptr);
      SetCurrentScreen(screen);
      screen->walkRegion = ParseRegionText("0 200 639 200 639 479 0 479,320 400");
      EndCharacterTool();
      EXPECT_EQ(screen->walkRegion->refX, 320) << k.what << ": the new screen keeps its own region";
    } else {
      CmdSetScreenRegion("far");
      const Region* during = screen->walkRegion;
      // The region "far" has its left edge at 500, so a 5 here means the script's region is held
      // back and not yet in use.
      EXPECT_EQ(during->minX, 5) << k.what << ": the tool's rectangle stays while it runs";
      EndCharacterTool();
      ASSERT_NE(screen->walkRegion, nullptr) << k.what;
      EXPECT_EQ(screen->walkRegion->refX, 500) << k.what << ": the script's region is the one given back";
      CmdSetScreenRegion("start");
    }
    EXPECT_EQ(Characters.tool.active, 0) << k.what;
  }
}

TEST_F(CharacterBuiltinsTest, ALeaveKeepsTheExitRegionAndWaits) {
  Character* c = Load();
  CmdLeaveCharacter(p, "Hero", "far", -1);
  EXPECT_EQ(c->state, MS_LEAVE);
  EXPECT_EQ(p->state, PS_PASSIVE);
  ASSERT_NE(c->exitRegion, nullptr);
  EXPECT_EQ(c->exitRegion->refX, 500);
  EXPECT_EQ(TryStopLeaving(c), 1) << "no curtain runs: a user action may stop it";
}

}  // namespace

namespace {

TEST_F(CharacterBuiltinsTest, ATrapStartsItsHandlerWhenTheFootEntersIt) {
  // The zone spans 290 to 320 across and 390 to 410 down, so it holds the place 300, 400 where
  // Load puts the character.
  PutRegion("matzone", "290 390 320 390 320 410 290 410,300 400");
  PutObject("mat", "trap \"matzone\" {\n  stop\n}");
  ScreenObject* mat = AddObject("mat", screen, 1, 1);  // its declarations name the trap
  ASSERT_NE(mat, nullptr);
  ASSERT_GT(mat->trapEntry, 0);
  ASSERT_NE(mat->trapRegion, nullptr);
  Character* c = Load();  // standing on the mat at 300, 400
  const auto running = [&] { return FindHandlerProcess(mat, mat->trapEntry) != nullptr; };
  CheckTrap(c, screen);
  EXPECT_TRUE(running());
  // The handler is ended by hand, so a process found after the next check can only be one started
  // by that check.
  FreeProcess(FindHandlerProcess(mat, mat->trapEntry));
  CheckTrap(c, screen);
  EXPECT_FALSE(running()) << "standing still inside starts it once";
  SetCharacterPosition(c, 200, 400, 4);
  // The foot is now at 200, left of the zone. This check has to see it outside, or coming back
  // would count as still standing there.
  CheckTrap(c, screen);
  SetCharacterPosition(c, 300, 400, 4);
  CheckTrap(c, screen);
  EXPECT_TRUE(running()) << "entering again starts it again";
  // Taken off the screen and back: the trap object is forgotten, so it starts once more.
  FreeProcess(FindHandlerProcess(mat, mat->trapEntry));
  CmdHideCharacter("Hero");
  EXPECT_EQ(c->trapObject, nullptr);
  CmdShowCharacter("Hero");
  CheckTrap(c, screen);
  EXPECT_TRUE(running());
}

TEST_F(CharacterBuiltinsTest, AJokeFileOfAnotherLayoutIsRefused) {
  Character* c = Load();
  std::string def = "#ruvel\nwave.flc\n";
  WriteCharFlic(folder / "wave.flc", 30, 40, {{5, 5, 10, 30}, {6, 5, 10, 30}});
  WriteTextFile(folder / "jokes.def", def);
  // Building the file succeeds, so the refusal comes when the joke is to be played.
  ASSERT_EQ(BuildChr(folder, "jokes.chr", "jokes.def"), 0);
  ResetGameFolderCache();
  ClearErrorRing();
  CmdAnimateCharacter("Hero", 0, 100, 0, 0);
  EXPECT_EQ(c->state, MS_STAND);
  EXPECT_EQ(c->direction, 4);
  EXPECT_EQ(LastError(), "Cannot play joking animation file 0.");
  // The slot before the newest one must be empty after the clear. Adding the ring size before
  // subtracting 1 keeps the index from going negative: index 0 leads to the last slot.
  EXPECT_STREQ(GetErrorLine((GetErrorRingIndex() + ERROR_RING_SIZE - 1) % ERROR_RING_SIZE), "") << "no other message";
}

TEST_F(CharacterBuiltinsTest, SavegameStateAndPresence) {
  CharacterSaveState none;
  // Without a loaded character the saved name is empty, which tells the two cases apart.
  GetCharacterSaveState(&none);
  EXPECT_EQ(none.name[0], 0);
  Character* c = Load();
  CharacterSaveState s;
  GetCharacterSaveState(&s);
  EXPECT_STREQ(s.objectName, "heroobj");
  EXPECT_STREQ(s.name, "herofile");
  EXPECT_STREQ(s.scriptName, "Hero");
  EXPECT_EQ(s.footX, 300);
  EXPECT_EQ(s.footY, 400);
  EXPECT_EQ(s.direction, 4);
  EXPECT_EQ(s.referenceCount, 1);
  EXPECT_EQ(s.enabled, 1);
  SetCharacterPresence(0, 0);
  EXPECT_EQ(c->enabled, 0);
  EXPECT_EQ(c->referenceCount, 0);
}

}  // namespace
