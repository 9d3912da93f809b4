// The object, picture, region, patch and screen builtins: their messages in one table, and
// the edge cases that decide where things end up.
#include <functional>

#include "builtins/file_names.h"
#include "builtins/object_builtins.h"
#include "builtins/screen_builtins.h"
#include "builtins/sysvars.h"
#include "data/scrambler.h"
#include "scenes/dirty_rects.h"
#include "scenes/draw.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/fixtures/flic_writer.h"

namespace {

// The cast covers the cases the builtins tell apart: the lamp has a picture, bare is on the screen
// without one and so is not in the scene, key has a record but is not placed, and ghost does not
// exist. The yard stands for a screen other than the current one.
struct BuiltinsTest : BuiltinsFixture {
  ScreenObject* lamp = nullptr;  // the running object, with a picture
  Process* proc = nullptr;       // a process of the lamp
  void SetUp() override {
    BuiltinsFixture::SetUp();
    MakePicture("lamppic", "lamp.bmp", 20, 10, "red");
    PutScreen("hall", "body {\nAddObject \"lamp\"\nAddObject \"bare\"\nstop\n}");
    PutScreen("yard", "body {\nstop\n}");
    // The picture is set by the lamp's own body, which Go runs. The assertion on sceneItem below
    // therefore also shows that the body got that far; many tests read that item without a check
    // of their own.
    PutObject("lamp", "body {\nSetObjectPicture \"lamppic\"\nstop\n}");
    PutObject("bare", "body {\nstop\n}");
    PutObject("key", "body {\nstop\n}");
    PutRegion("walk", "0 0 0 50 50 50 50 0,25 25");
    PutText("label", "Lamp");
    Go("hall");
    lamp = Find("lamp");
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->sceneItem, nullptr);
    // This process is created but not run here. Tests hand it to the builtins as the caller and
    // write its attributes directly.
    int i = CreateProcess(lamp, 0, 0);
    ASSERT_GE(i, 0);
    proc = P(i);
  }
  // Runs code in a new process of the object until it stops or waits.
  Process* Run(ScreenObject* o, const std::string& code) {
    // The added stop ends the code, so callers pass just the lines they want to try.
    std::vector<uint8_t> record = Record(o->name, code + "\nstop");
    ScreenObject* holder = AddScreenObject(CurrentScreen(), "runner", OT_OBJECT);
    EXPECT_EQ(LoadObjectRecord(holder, o->name, record.data(), record.size(), READ_OBJECT_CODE), 1);
    holder->alive = 1;
    // Run the code as the object's own: the process borrows the holder's code.
    int i = CreateProcess(holder, 0, 0);
    Process* p = P(i);
    // This has to come before RunProcess, because the code finds its running object through the
    // process. An empty object name in the code then means o and not the runner.
    p->object = o;
    RunProcess(i);
    return p;
  }
};

// One row of the message table. Builtins without a return value are wrapped in a lambda that
// returns 0, so in those rows the result proves nothing and the message is the real check.
struct MessageCase {
  const char* what;
  std::function<int32_t(BuiltinsTest&)> call;
  int32_t result;
  const char* message;  // "" when nothing is reported
};

// The rows share one fixture and run in order, so a row added here must leave the lamp, bare and
// the hall usable for the rows after it. The texts are compared exactly, and they differ between
// builtins: a missing object "was not found" for x but "is not found" for y.
TEST_F(BuiltinsTest, MessagesAndResults) {
  // The fade rows stand one step outside the range, at 101 and -501, and the ghost row shows that
  // the range is checked before the object is looked up. For CmdAddObjectToScreen a result of 0
  // marks the current screen, whether given as "Hall" or as null; an unknown screen gives 1 along
  // with its message.
  const std::vector<MessageCase> cases = {
      {"picture name missing", [](BuiltinsTest& t) { return CmdSetObjectPicture(t.lamp, "nopic"); }, -1,
       "Cannot find picture name nopic in object lamp."},
      {"screen picture missing", [](BuiltinsTest& t) { return CmdSetScreenPicture(t.lamp, "nopic"); }, -1,
       "Cannot find picture name nopic in object lamp."},
      {"animation missing", [](BuiltinsTest& t) { return CmdSetObjectAnimation(t.lamp, "noanim", t.proc); }, -1,
       "Cannot find animation name noanim in object lamp."},
      {"fade 101", [](BuiltinsTest&) { CmdSetObjectFade("lamp", 101); return 0; }, 0,
       "Fade density for lamp is out of range (-500,100)."},
      {"fade range before look-up", [](BuiltinsTest&) { CmdSetObjectFade("ghost", -501); return 0; }, 0,
       "Fade density for ghost is out of range (-500,100)."},
      {"fade of a missing object", [](BuiltinsTest&) { CmdSetObjectFade("ghost", 50); return 0; }, 0,
       "Object ghost was not found."},
      {"fade of a bare object", [](BuiltinsTest&) { CmdSetObjectFade("bare", 50); return 0; }, 0,
       "Object bare is not in the scene."},
      {"screen fade -501", [](BuiltinsTest&) { CmdSetScreenFade(-501); return 0; }, 0,
       "Screen fade density is out of range (-500,100)."},
      {"x of a missing object", [](BuiltinsTest&) { return CmdGetObjectX("ghost"); }, 0, "Object ghost was not found."},
      {"y of a missing object", [](BuiltinsTest&) { return CmdGetObjectY("ghost"); }, 0, "Object ghost is not found."},
      {"x of a bare object", [](BuiltinsTest&) { return CmdGetObjectX("bare"); }, 0, "Object bare is not in the scene."},
      {"width of a missing object", [](BuiltinsTest&) { return CmdGetObjectWidth("ghost"); }, 0,
       "Object ghost was not found."},
      {"height of a bare object", [](BuiltinsTest&) { return CmdGetObjectHeight("bare"); }, 0,
       "Object bare is not in the scene."},
      {"screen x of a missing object", [](BuiltinsTest&) { return CmdGetObjectScreenX("ghost"); }, 0,
       "Object ghost is not found."},
      {"screen y of a bare object", [](BuiltinsTest&) { return CmdGetObjectScreenY("bare"); }, 0,
       "Object bare is not in the scene."},
      {"turn a missing object", [](BuiltinsTest&) { CmdRotateObjectPicture("ghost", 1); return 0; }, 0,
       "Object ghost was not found."},
      {"turn a bare object", [](BuiltinsTest&) { CmdRotateObjectPicture("bare", 1); return 0; }, 0,
       "Object bare is not in the scene."},
      {"move a missing object", [](BuiltinsTest&) { CmdMoveObject("ghost", 1, 1); return 0; }, 0,
       "Object ghost is not found."},
      {"move a bare object", [](BuiltinsTest&) { CmdMoveObject("bare", 1, 1); return 0; }, 0,
       "Object bare is not in the scene."},
      {"hit offset of a missing object", [](BuiltinsTest&) { CmdSetObjectHitOffset("ghost", 1, 1); return 0; }, 0,
       "Object ghost is not found."},
      {"limited mode of a missing object", [](BuiltinsTest&) { CmdSetObjectLimitedActive("ghost", 1); return 0; }, 0,
       "Object ghost is not found."},
      {"remove a missing object", [](BuiltinsTest& t) { CmdRemoveObject(t.lamp, "ghost"); return 0; }, 0,
       "Cannot remove object ghost in lamp."},
      {"hide a missing object", [](BuiltinsTest&) { CmdHideObject("ghost"); return 0; }, 0,
       "Object ghost was not found."},
      {"region of a missing object", [](BuiltinsTest& t) { CmdGenRegion(t.proc, "ghost"); return 0; }, 0,
       "Object ghost not found for genregion"},
      {"mouse picture missing", [](BuiltinsTest&) { CmdSetMousePicture("nopic"); return 0; }, 0,
       "Cannot find mouse picture name nopic."},
      {"object mouse picture missing", [](BuiltinsTest& t) { CmdSetObjectMousePicture(t.lamp, "nopic"); return 0; }, 0,
       "Cannot find mouse picture name nopic in object lamp."},
      {"hold a missing object", [](BuiltinsTest&) { CmdHoldObject("ghost", 0); return 0; }, 0,
       "Object ghost is not found."},
      {"keep holding a bare object", [](BuiltinsTest&) { CmdHoldObject("bare", 1); return 0; }, 0,
       "Object bare has no picture."},
      {"palette missing", [](BuiltinsTest& t) { CmdReadPalette(t.lamp, "nopal"); return 0; }, 0,
       "Cannot find palette name nopal in object lamp."},
      {"set palette outside 8-bit modes", [](BuiltinsTest& t) { CmdSetPalette(t.lamp, "nopal"); return 0; }, 0, ""},
      {"resource missing", [](BuiltinsTest&) { return CmdLoadResource("nopic"); }, -1,
       "Cannot find picture name nopic in loadresource."},
      {"hit region missing", [](BuiltinsTest& t) { CmdSetObjectRegion(t.lamp, "noreg"); return 0; }, 0,
       "Cannot find region name noreg in object lamp."},
      {"walk region missing", [](BuiltinsTest&) { CmdSetScreenRegion("noreg"); return 0; }, 0,
       "Cannot find region name noreg for screen hall."},
      {"label missing", [](BuiltinsTest& t) { CmdSetObjectText(t.lamp, "notext"); return 0; }, 0,
       "Cannot find text name notext in object lamp."},
      {"trap region missing", [](BuiltinsTest& t) { CmdSetTrapRegion(t.lamp, "noreg"); return 0; }, 0,
       "Cannot find region name noreg."},
      {"region x missing", [](BuiltinsTest&) { return CmdGetRegionX("noreg"); }, -1, "Cannot find region name noreg."},
      {"region y missing", [](BuiltinsTest&) { return CmdGetRegionY("noreg"); }, -1, "Cannot find region name noreg."},
      {"region point", [](BuiltinsTest&) { return CmdGetRegionX("walk") * 1000 + CmdGetRegionY("walk"); }, 0, ""},
      {"current screen in other case", [](BuiltinsTest&) { return CmdIsCurrentScreen("HALL"); }, 1, ""},
      {"another screen", [](BuiltinsTest&) { return CmdIsCurrentScreen("yard"); }, 0, ""},
      {"patched text of no object", [](BuiltinsTest&) { CmdSetObjectTextPatched("ghost", "label"); return 0; }, 0,
       "Object ghost does not exist."},
      {"patched text missing", [](BuiltinsTest&) { CmdSetObjectTextPatched("key", "notext"); return 0; }, 0,
       "Text notext does not exist."},
      {"patched region of no object", [](BuiltinsTest&) { CmdSetObjectRegionPatched("ghost", "walk"); return 0; }, 0,
       "Object ghost does not exist."},
      {"patched region missing", [](BuiltinsTest&) { CmdSetObjectRegionPatched("key", "noreg"); return 0; }, 0,
       "Region noreg does not exist."},
      {"walk region of no screen",
       [](BuiltinsTest& t) { CmdSetScreenRegionPatched(t.proc, "nowhere", "walk"); return 0; }, 0,
       "Object nowhere does not exist in lamp."},
      {"walk region missing for another screen",
       [](BuiltinsTest& t) { CmdSetScreenRegionPatched(t.proc, "yard", "noreg"); return 0; }, 0,
       "Region noreg does not exist in lamp."},
      {"add to no screen", [](BuiltinsTest& t) { return CmdAddObjectToScreen(t.proc, "nowhere", "key"); }, 1,
       "Screen nowhere does not exist."},
      {"add to the current screen", [](BuiltinsTest& t) { return CmdAddObjectToScreen(t.proc, "Hall", "key"); }, 0, ""},
      {"add with no screen", [](BuiltinsTest& t) { return CmdAddObjectToScreen(t.proc, nullptr, "key"); }, 0, ""},
      {"remove from no screen",
       [](BuiltinsTest& t) { CmdRemoveObjectFromScreen(t.proc, "nowhere", "key"); return 0; }, 0,
       "Screen nowhere does not exist."},
      {"remove from the current screen",
       [](BuiltinsTest& t) { CmdRemoveObjectFromScreen(t.proc, "", "ghost"); return 0; }, 0,
       "Cannot remove object ghost in lamp."},
      {"in another screen", [](BuiltinsTest& t) { return CmdIsObjectInScreen(t.proc, "yard", "key"); }, 0, ""},
      {"in the current screen", [](BuiltinsTest& t) { return CmdIsObjectInScreen(t.proc, nullptr, "LAMP"); }, 1, ""},
  };
  for (const MessageCase& c : cases) {
    // Without this a row that reports nothing would see the message of the row before it, and a
    // builtin that failed to report could pass on an old text.
    ClearErrorRing();
    int32_t r = c.call(*this);
    // The row packs both coordinates into one number, x * 1000 + y. The expected 0 means the point
    // 0 0, which is the first corner of "walk"; the pair after the comma, 25 25, would have given
    // 25025.
    if (std::string(c.what) == "region point") EXPECT_EQ(r, 0 * 1000 + 0) << c.what;
    else EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(LastError(), c.message) << c.what;
  }
  EXPECT_TRUE(GetPatch("key").empty());  // no patch after the refused text and region
}

TEST_F(BuiltinsTest, PositionsSizesAndTheRunningObjectsEmptyName) {
  EXPECT_EQ(CmdGetObjectWidth("lamp"), 20);
  EXPECT_EQ(CmdGetObjectHeight("lamp"), 10);
  // The object's own position moves with its picture, so the screen x and the plain y can both be
  // read back as the numbers given here.
  CmdMoveObject("lamp", 30, 40);
  EXPECT_EQ(CmdGetObjectScreenX("lamp"), 30);
  EXPECT_EQ(CmdGetObjectY("lamp"), 40);
  // The empty name stands for the running object. Run makes that the lamp, so the script stores
  // the x of 30 set above in "gx".
  Run(lamp, "GetObjectX \"\"\npush \"gx\"\nassign\ndrop");
  EXPECT_EQ(Var("gx"), 30);
}

// Both results fit x - scrollX * parallax / 100. With a scroll of 100 and parallax 50, 300 becomes
// 300 - 50 = 250, while parallaxBaseX keeps the unshifted 300. With parallax -100, 10 becomes 10 +
// 100 = 110.
TEST_F(BuiltinsTest, MovingAParallaxObjectFollowsTheScroll) {
  Screen* s = CurrentScreen();
  s->worldSizeSet = 1;
  s->worldWidth = 2000;
  s->scrollX = 100;
  lamp->parallax = 50;
  CmdMoveObject("lamp", 300, 20);
  EXPECT_EQ(lamp->sceneItem->picture.x, 250);
  EXPECT_EQ(lamp->parallaxBaseX, 300);
  lamp->parallax = -100;
  CmdMoveObject("lamp", 10, 20);
  EXPECT_EQ(lamp->sceneItem->picture.x, 110);  // fixed to the view
}

// The rectangle comes from the process's attributes and not from the object, so bare can get a hit
// region without having a picture. The corners run from x, y down the left side first: 10 20, 10
// 27, 15 27, 15 20. The reference point is the middle in whole numbers: 10 + 5 / 2 = 12 and 20 + 7
// / 2 = 23.
TEST_F(BuiltinsTest, GenRegionMakesTheAttributeRectangle) {
  proc->attr.x = 10;
  proc->attr.y = 20;
  proc->attr.w = 5;
  proc->attr.h = 7;
  CmdGenRegion(proc, "bare");
  Region* r = Find("bare")->hitRegion;
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->polygonCount, 1);
  std::vector<int> corners;
  // The data starts with the corner count, followed by three numbers for each corner, of which the
  // first two are x and y. The second corner is thus read from data[4] and data[5].
  for (int i = 0; i < r->data[0]; ++i) {
    corners.push_back(r->data[1 + i * 3]);
    corners.push_back(r->data[2 + i * 3]);
  }
  EXPECT_EQ(corners, (std::vector<int>{10, 20, 10, 27, 15, 27, 15, 20}));
  EXPECT_EQ(r->refX, 12);
  EXPECT_EQ(r->refY, 23);
}

TEST_F(BuiltinsTest, MissingPictureFailsTheProcess) {
  // The -1 from the failed picture look-up ends the process at that line. The increment after it
  // is the probe: "after" would be 1 if the code had gone on.
  Process* p = Run(lamp, "SetObjectPicture \"nopic\"\npreinc \"after\"\ndrop");
  EXPECT_EQ(Var("after"), 0);
  EXPECT_NE(p->state, PS_ACTIVE);
  // The picture it had stays.
  EXPECT_NE(lamp->sceneItem, nullptr);
}

TEST_F(BuiltinsTest, FadeZAndBackground) {
  // The item is marked as drawn by hand because no frame has been drawn in this test. Changing its
  // fade then has an area to repaint, which shows as one more busy rectangle.
  lamp->sceneItem->drawn = 1;
  int before = CurrentScreen()->rects.busy;
  CmdSetObjectFade("lamp", -200);
  EXPECT_EQ(lamp->sceneItem->fade, -200);
  EXPECT_EQ(CurrentScreen()->rects.busy, before + 1);
  CmdSetScreenFade(40);
  EXPECT_EQ(CurrentScreen()->fade, 40);
  // The depth is kept in both the object and its scene item, and the two must agree.
  CmdSetObjectZ(lamp, -5);
  EXPECT_EQ(lamp->depth, -5);
  EXPECT_EQ(lamp->sceneItem->depth, -5);
  // The scene list stays in falling depth.
  int last = INT32_MAX;
  // The walk starts from the largest int so that the first item passes whatever its depth. Equal
  // neighbours are allowed. A depth changed without moving the item in the list would show here as
  // a rise.
  for (SceneItem* it : ListItems<SceneItem>(&CurrentScreen()->scene)) {
    EXPECT_LE(it->depth, last);
    last = it->depth;
  }
  // Bare has no scene item, so this also covers making a background of an object without a
  // picture: the depth and the flag are set on the object itself.
  CmdMakeBackground(Find("bare"));
  EXPECT_EQ(Find("bare")->depth, 480);
  EXPECT_EQ(Find("bare")->backgroundFlag, 1);
}

// A patched change is stored as the name of the record, not its content: the lamp's label becomes
// "Lamp" while field 0 of its patch holds "label". Where the object or screen is live the change
// also takes effect at once. The field numbers, 0 and 32 for objects and 1 for screens, are
// positions in the patch and must match the code that applies it.
TEST_F(BuiltinsTest, PatchedChangesOfTheCurrentScreenAndOfOthers) {
  CmdSetObjectTextPatched("lamp", "label");
  EXPECT_STREQ(lamp->labelText, "Lamp");
  EXPECT_EQ(GetField(GetPatch("lamp"), 0), "label");
  CmdSetObjectRegionPatched("key", "walk");  // not here: only the patch
  EXPECT_EQ(GetField(GetPatch("key"), 32), "walk");
  CmdSetScreenRegionPatched(proc, "hall", "walk");
  EXPECT_NE(CurrentScreen()->walkRegion, nullptr);
  EXPECT_EQ(GetField(GetPatch("hall"), 1), "walk");
  CmdSetScreenRegionPatched(proc, "yard", "walk");
  EXPECT_EQ(GetField(GetPatch("yard"), 1), "walk");
  // The yard is not current, so the addition goes into its patch and gives 1. The removal below
  // has to undo it there, or the last query would still find the key.
  EXPECT_EQ(CmdAddObjectToScreen(proc, "yard", "key"), 1);
  EXPECT_EQ(CmdIsObjectInScreen(proc, "yard", "key"), 1);
  CmdRemoveObjectFromScreen(proc, "yard", "key");
  EXPECT_EQ(CmdIsObjectInScreen(proc, "yard", "key"), 0);
  // The inventory screen answers from the inventory, not from a patch.
  std::snprintf(SysVar.inventory_scr, sizeof SysVar.inventory_scr, "%s", "inv");
  // The key is put into the patch of "inv" on purpose, so an answer taken from that patch would be
  // 1. The inventory does not hold the key, which gives 0. The name is matched whatever its case.
  PatchAddObject("key", "inv");
  EXPECT_EQ(CmdIsObjectInScreen(proc, "INV", "key"), 0);
}

// Adding to the current screen places the object on it when the script asks and writes no patch.
// An entry in the hall's patch would mean that the wrong path was taken.
TEST_F(BuiltinsTest, AddingToTheCurrentScreenGoesThroughTheRequest) {
  Run(lamp, "AddObjectToScreen \"hall\" \"key\"");
  EXPECT_NE(Find("key"), nullptr);
  EXPECT_TRUE(GetPatch("hall").empty());
}

TEST_F(BuiltinsTest, PatchesOfOtherScreensAreRefusedWhileTheScreenAppliesItsOwn) {
  // The spy's declarations change the yard while the hall is being rebuilt from its patch.
  PutObject("spy", "AddObjectToScreen \"yard\" \"key\"\nIsObjectInScreen \"\" \"spy\"\npush \"seen\"\nassign\ndrop");
  PutPatch("hall", ScreenPatchBytes(true, "", {{1, "spy"}}));
  // The hall is already current, so the test has to leave it and come back for it to be rebuilt
  // from the patch. The patch is cleared and put again after leaving, so it holds just the spy
  // whatever happened to it on the way out.
  Go("yard");
  ClearErrorRing();
  ClearPatchRecord("hall");
  PutPatch("hall", ScreenPatchBytes(true, "", {{1, "spy"}}));
  Go("hall");
  // -1 is neither yes nor no: the query is refused as well, even though it asks about the current
  // screen by its empty name. The addition left no trace in the yard's patch, and the message
  // names the hall, the screen being patched, not the yard.
  EXPECT_EQ(Var("seen"), -1);
  EXPECT_EQ(IsObjectInScreenPatch("key", "yard"), 0);
  EXPECT_EQ(Errors().at(0), "Attempt to change screen patch (hall) in patching process in spy");
}

TEST_F(BuiltinsTest, ObjectAnimationSetsTheProcessAttributesAndOutlivesTheBody) {
  std::vector<flic::Bytes> frames(3, flic::Bytes(32 * 24, 0));
  // One pixel of colour 7 moves by 40 bytes a frame, one row of 32 and 8 pixels more, so the
  // frames differ: it sits at 0 0, then 8 1, then 16 2. Colour 7 begins at byte 7 * 3 = 21 of the
  // palette, set to red below.
  for (int i = 0; i < 3; ++i) frames[i][static_cast<size_t>(i) * 40] = 7;
  uint8_t rgb[768] = {};
  rgb[21] = 255;
  WriteWholeFile(folder / "wave.flc", flic::Animation(frames, 32, 24, rgb));
  PutText("wave", "wave.flc");
  // The file was written after the fixture was set up, so the cached view of the game folder is
  // dropped before the name is looked up.
  ResetGameFolderCache();
  PutObject("flag", "body {\nsetcycles 7\nSetObjectAnimation \"wave\"\ngetvar \"dummy\"\ndrop\nstop\n}");
  ScreenObject* flag = AddObject("flag", CurrentScreen(), 1, 1);
  ASSERT_NE(flag, nullptr);
  ASSERT_NE(flag->animItem, nullptr);  // the body has ended; the animation plays on
  for (int i = 0; i < 5; ++i) UpdateAnimations(CurrentScreen());
  EXPECT_NE(flag->animItem, nullptr);
  // These values differ from the 0 and 100 expected below, so the assertions show that the builtin
  // really writes them.
  proc->attr.cycles = 7;
  proc->attr.speed = 50;
  ASSERT_EQ(CmdSetObjectAnimation(lamp, "wave", proc), 1);
  // The running process's own attributes: cycles 0, phase_var -2, loop 1, speed 100.
  EXPECT_EQ(proc->attr.cycles, 0);
  EXPECT_EQ(proc->attr.phaseVar, -2);
  EXPECT_EQ(proc->attr.loop, 1);
  EXPECT_EQ(proc->attr.speed, 100);
  // A picture and an animation do not stay side by side: starting the animation takes the lamp's
  // picture item away.
  EXPECT_EQ(lamp->sceneItem, nullptr);
  EXPECT_NE(lamp->animItem, nullptr);
  // The process's other attributes stay its own: the animation is not placed, preloaded,
  // paused or paused at random by them, and shows its first frame at once.
  proc->attr.x = 200;
  proc->attr.y = 100;
  proc->attr.preload = 1;
  proc->attr.random = 5;
  proc->attr.delay = 30;
  ASSERT_EQ(CmdSetObjectAnimation(lamp, "wave", proc), 1);
  ASSERT_NE(lamp->animItem, nullptr);
  EXPECT_EQ(lamp->animItem->x, 0);
  EXPECT_EQ(lamp->animItem->y, 0);
  EXPECT_EQ(lamp->animItem->variableDriven, 0);
  EXPECT_EQ(lamp->animItem->randomPauseMax, 0);
  EXPECT_NE(lamp->animItem->shownItem, nullptr);
  // The attributes ignored by the animation must still be in the process afterwards, so a
  // temporary change inside the builtin may not leak out.
  EXPECT_EQ(proc->attr.x, 200);
  EXPECT_EQ(proc->attr.preload, 1);
}

TEST_F(BuiltinsTest, FileNamesScrambledLongAndPlain) {
  char out[FILE_NAME_VALUE_SIZE];
  EXPECT_EQ(LookUpFileName("lamppic", out), 1);
  EXPECT_STREQ(out, "lamp.bmp");
  std::string secret = "door.bmp";
  // Scrambling works in place and keeps the length, so the same string can be stored as the
  // record's value.
  ScrambleBuffer(secret.data(), secret.data(), secret.size());
  PutText("doorpic", secret);
  // The flag of the names database tells how its values are stored: 0 for scrambled, 1 for plain.
  // It goes back to 1 below because the later names are written as plain text.
  FileNamesDb->flag = 0;
  EXPECT_EQ(LookUpFileName("doorpic", out), 1);
  EXPECT_STREQ(out, "door.bmp");
  FileNamesDb->flag = 1;
  // The limit is 71 characters, which take 72 bytes with the closing zero. A longer value makes
  // the look-up fail and is not cut, since a shortened name would point to another file.
  PutText("longpic", std::string(72, 'a'));
  EXPECT_EQ(LookUpFileName("longpic", out), 0);
  PutText("fitpic", std::string(71, 'a'));
  EXPECT_EQ(LookUpFileName("fitpic", out), 1);
  EXPECT_EQ(LookUpFileName("nothing", out), 0);
}

// The window is given in the same coordinates as the picture's position and stored relative to the
// picture. For x, 110 - 100 = 10. For y, 48 - 50 = -2 lies above the picture, so it becomes 0 and
// the two rows are taken off the height.
TEST_F(BuiltinsTest, PictureWindowIsCutAtThePictureEdges) {
  lamp->sceneItem->picture.x = 100;
  lamp->sceneItem->picture.y = 50;
  proc->attr.x = 110;
  proc->attr.y = 48;
  proc->attr.w = 30;
  proc->attr.h = 5;
  CmdSetPictureWindow(proc, "lamp");
  EXPECT_EQ(lamp->sceneItem->windowX, 10);
  EXPECT_EQ(lamp->sceneItem->windowY, 0);
  EXPECT_EQ(lamp->sceneItem->shownWidth, 10);  // to the right edge of 20
  EXPECT_EQ(lamp->sceneItem->shownHeight, 3);  // starts at the top edge, 2 rows shorter
}

// The label switch off draws only text-line items: the lamp's red picture goes from the
// screen until the switch is on again.
TEST_F(BuiltinsTest, ObjectTextOffDrawsOnlyTextLines) {
  const int pitch = GetScreenWidth() * GetBytesPerPixel();
  std::vector<uint8_t> work(static_cast<size_t>(pitch) * GetScreenHeight());
  // The sample point lies 5 pixels inside the 20 by 10 picture, clear of its edges.
  const int x = lamp->sceneItem->picture.x + 5, y = lamp->sceneItem->picture.y + 5;
  auto lampPixel = [&] {
    // The buffer is cleared for each draw so that 0 means nothing was drawn here, and forceAll has
    // the whole screen drawn again. Otherwise a picture left from the draw before could pass for a
    // new one.
    std::fill(work.begin(), work.end(), 0);
    DirtyRects.forceAll = 1;
    DrawScreenInto(CurrentScreen(), work.data(), pitch);
    uint16_t v;
    // The offset and the 16-bit value fit a mode with two bytes a pixel. Copying the bytes avoids
    // reading a uint16_t through a byte pointer.
    std::memcpy(&v, work.data() + static_cast<size_t>(y) * pitch + x * 2, 2);
    return v;
  };
  const uint16_t red = lampPixel();
  // Red must be nonzero, or the 0 expected with the switch off would prove nothing.
  EXPECT_NE(red, 0);
  CmdObjTextOff();
  EXPECT_EQ(lampPixel(), 0);
  CmdObjTextOn();
  EXPECT_EQ(lampPixel(), red);
}

}  // namespace
