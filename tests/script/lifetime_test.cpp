// Object lifetime and screen switching: reference counts, removal while busy, reviving,
// clones, the three ways of changing screens and a screen whose code is missing.
#include "tests/script/game_fixture.h"

#include "graphics/pixels.h"
#include "script/interpreter.h"

namespace {

struct LifetimeTest : GameFixture {};

TEST_F(LifetimeTest, AddingTwiceAndRemovingOnceKeepsTheObject) {
  PutScreen("room", "body {\nstop\n}");
  PutObject("lamp", "body {\npreinc \"lampbody\"\ndrop\nstop\n}");
  Go("room");
  Screen* s = CurrentScreen();
  ASSERT_NE(s, nullptr);
  ScreenObject* lamp = AddObject("lamp", s, 1, 1);
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(AddObject("lamp", s, 1, 1), lamp);
  EXPECT_EQ(lamp->referenceCount, 2);
  EXPECT_EQ(Var("lampbody"), 1);  // the body runs once, at the first add
  EXPECT_EQ(RemoveObjectByName(&s->own, "lamp", s), 1);
  EXPECT_EQ(Find("lamp"), lamp);
  EXPECT_EQ(RemoveObjectByName(&s->own, "lamp", s), 1);
  EXPECT_EQ(Find("lamp"), nullptr);
  EXPECT_EQ(RemoveObjectByName(&s->own, "lamp", s), -1);
  EXPECT_EQ(LastError(), "Cannot remove object lamp in room.");
}

TEST_F(LifetimeTest, ObjectRemovingItselfStaysUntilItsHandlerEndsAndRevivesWithoutBody) {
  PutScreen("room", "body {\nstop\n}");
  // The info handler removes its own object, waits a tick, then ends.
  PutObject("cat",
            "body {\npreinc \"catbody\"\ndrop\nstop\n}\n"
            "info {\nRemoveObject \"cat\"\nyield\npreinc \"after\"\ndrop\nstop\n}\n"
            "use {\nstop\n}");
  Go("room");
  Screen* s = CurrentScreen();
  ScreenObject* cat = AddObject("cat", s, 1, 1);
  ASSERT_NE(cat, nullptr);
  int info = CreateProcess(cat, cat->infoEntry, 0);
  ASSERT_GE(info, 0);
  RunProcess(info);
  EXPECT_EQ(cat->alive, 0);
  EXPECT_EQ(Find("cat"), cat);  // kept while its handler runs
  // Added again before the handler ends: revived, declarations again, no body.
  EXPECT_EQ(AddObject("cat", s, 1, 1), cat);
  EXPECT_EQ(cat->alive, 1);
  EXPECT_EQ(Var("catbody"), 1);
  EXPECT_GT(cat->useEntry, 0);
  EXPECT_EQ(cat->referenceCount, 1);
  // Removed by itself once more; this time the handler's end destroys it.
  int again = CreateProcess(cat, cat->infoEntry, 0);
  RunProcess(again);
  EXPECT_EQ(cat->alive, 0);
  InterpreterTick();  // both handlers end
  EXPECT_EQ(Var("after"), 2);
  EXPECT_EQ(Find("cat"), nullptr);
}

TEST_F(LifetimeTest, ObjectRemovingItselfInItsBodyIsGoneWhenTheAddReturns) {
  PutScreen("room", "body {\nstop\n}");
  PutObject("puff", "body {\nRemoveObject \"puff\"\nstop\n}");
  Go("room");
  Screen* s = CurrentScreen();
  // Its body and then its declarations end; the add finds no object to hand back.
  EXPECT_EQ(AddObject("puff", s, 1, 1), nullptr);
  EXPECT_EQ(Find("puff"), nullptr);
  EXPECT_EQ(ObjectCount(s), 0);
  for (const Process& p : Processes.slots) EXPECT_EQ(p.state, PS_FREE);
}

TEST_F(LifetimeTest, RemovingARemovedObjectReports) {
  PutScreen("room", "body {\nstop\n}");
  PutObject("cat", "info {\nRemoveObject \"cat\"\nyield\nstop\n}");
  Go("room");
  Screen* s = CurrentScreen();
  ScreenObject* cat = AddObject("cat", s, 1, 1);
  RunProcess(CreateProcess(cat, cat->infoEntry, 0));
  EXPECT_EQ(RemoveObject(&s->own, cat, s), 0);
  EXPECT_EQ(LastError(), "Object cat in room is already removed.");
}

TEST_F(LifetimeTest, ObjectWithoutCodeIsNotAdded) {
  PutScreen("room", "body {\nstop\n}");
  Go("room");
  Screen* s = CurrentScreen();
  EXPECT_EQ(AddObject("ghost", s, 1, 1), nullptr);
  EXPECT_EQ(LastError(), "Cannot read code of object ghost.");
  EXPECT_EQ(ObjectCount(s), 0);
}

TEST_F(LifetimeTest, ClonesTakeTheBaseCodeAndTheirNumber) {
  PutScreen("room", "body {\nstop\n}");
  PutObject("coin", "body {\nclonenumber\npush \"lastclone\"\nassign\nstop\n}");
  Go("room");
  Screen* s = CurrentScreen();
  ScreenObject* c = AddClone("coin.12", s, 1, 1, "coin");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->flags & OF_CLONE, OF_CLONE);
  EXPECT_EQ(c->cloneNumber, 12);
  EXPECT_EQ(Var("lastclone"), 12);  // the body already sees its number
  for (auto [name, number] : std::vector<std::pair<const char*, int>>{
           {"a.b.7", 7}, {"plain", 0}, {"x.", 0}, {"x.-3", -3}, {"x.99999999999", 2147483647}})
    EXPECT_EQ(ParseCloneNumber(name), number) << name;
}

TEST_F(LifetimeTest, FirstVisitRunsTheBodyLaterVisitsApplyThePatch) {
  PutScreen("hall", "body {\npreinc \"hallbody\"\ndrop\nAddObject \"vase\"\nstop\n}");
  PutScreen("yard", "body {\nstop\n}");
  PutObject("vase", "body {\npreinc \"vasebody\"\ndrop\nstop\n}\ninfo {\nstop\n}");
  Go("hall");
  ASSERT_NE(Find("vase"), nullptr);
  EXPECT_EQ(Find("vase")->referenceCount, 1);
  Go("yard");
  EXPECT_EQ(GetPatch("hall").size(), 889u + 34u);
  Go("hall");
  EXPECT_EQ(Var("hallbody"), 1);
  EXPECT_EQ(Var("vasebody"), 1);  // rebuilt from the patch without its body
  ScreenObject* vase = Find("vase");
  ASSERT_NE(vase, nullptr);
  EXPECT_EQ(vase->referenceCount, 1);
  EXPECT_GT(vase->infoEntry, 0);  // its declarations ran
}

TEST_F(LifetimeTest, SubScreenRunsItsBodyAndReturnRestoresPlaceCursorAndPalette) {
  PutScreen("hall", "body {\npreinc \"hallbody\"\ndrop\nstop\n}");
  PutScreen("menu", "body {\npreinc \"menubody\"\ndrop\nstop\n}");
  Go("hall");
  CurrentPalette[30] = 77;
  RequestSubScreen("menu");
  StartPending();
  ASSERT_STREQ(CurrentScreen()->name, "menu");
  EXPECT_EQ(CurrentScreen()->loadMode, SCREEN_LOAD_SUBSCREEN);
  EXPECT_STREQ(CurrentScreen()->previous, "hall");
  CurrentPalette[30] = 5;
  // The menu's own patch is never used: a second visit still runs its body.
  RequestScreen("hall");
  StartPending();
  RequestSubScreen("menu");
  StartPending();
  EXPECT_EQ(Var("menubody"), 2);
  RequestPreviousScreen();
  EXPECT_STREQ(GetPendingScreenName(), "hall");
  EXPECT_EQ(ScreenSwitch.PendingLoadMode, SCREEN_LOAD_PREVIOUS);
  StartPending();
  Screen* s = CurrentScreen();
  ASSERT_STREQ(s->name, "hall");
  EXPECT_EQ(Var("hallbody"), 1);
  EXPECT_EQ(CurrentPalette[30], 5);  // the palette of the hall's patch, written when it was left
  EXPECT_EQ(s->characterDirection, 0);
  EXPECT_EQ(s->loadMode, 0);  // the mode its patch recorded
  EXPECT_EQ(ScreenSwitch.PendingLoadMode, SCREEN_LOAD_NORMAL);
}

TEST_F(LifetimeTest, ReturnTakesPlaceCursorAndPaletteFromThePatch) {
  PutScreen("hall", "body {\nstop\n}");
  PutScreen("menu", "body {\nstop\n}");
  Go("hall");
  RequestSubScreen("menu");
  StartPending();
  // The hall's record as a leave with the character on it would have written it.
  std::vector<uint8_t> b = ScreenPatchBytes(true, "", {});
  PutLe(b, 69, 111, 4);
  PutLe(b, 73, 222, 4);
  PutLe(b, 77, 12, 4);
  PutLe(b, 81, 1, 4);
  PutField(b, 857, "arrow.bmp");
  b[89 + 3 * 7] = 200;
  PutPatch("hall", b);
  RequestPreviousScreen();
  StartPending();
  Screen* s = CurrentScreen();
  ASSERT_STREQ(s->name, "hall");
  EXPECT_EQ(s->characterX, 111);
  EXPECT_EQ(s->characterY, 222);
  EXPECT_EQ(s->characterDirection, 12);
  EXPECT_EQ(s->characterReferenceCount, 1);
  EXPECT_STREQ(s->cursorFile, "arrow.bmp");
  EXPECT_EQ(CurrentPalette[3 * 7], 200);
}

TEST_F(LifetimeTest, PreviousScreenOfANormalScreenDoesNothing) {
  PutScreen("hall", "body {\nstop\n}");
  PutScreen("yard", "body {\nstop\n}");
  Go("hall");
  Go("yard");
  RequestPreviousScreen();
  EXPECT_FALSE(HasPendingScreen());
}

TEST_F(LifetimeTest, SubScreenWithoutPreviousNameLogsAndStays) {
  PutScreen("menu", "body {\nstop\n}");
  RequestSubScreen("menu");
  StartPending();
  ASSERT_NE(CurrentScreen(), nullptr);
  RequestPreviousScreen();
  EXPECT_FALSE(HasPendingScreen());
}

TEST_F(LifetimeTest, NormalRequestAfterSubScreenRequestLoadsNormallyWithPatch) {
  PutScreen("hall", "body {\npreinc \"hallbody\"\ndrop\nstop\n}");
  PutScreen("yard", "body {\nstop\n}");
  PutScreen("menu", "body {\nstop\n}");
  Go("hall");
  Go("yard");
  RequestSubScreen("menu");
  RequestScreen("hall");  // the same tick
  StartPending();
  EXPECT_STREQ(CurrentScreen()->name, "hall");
  EXPECT_EQ(CurrentScreen()->loadMode, SCREEN_LOAD_NORMAL);
  EXPECT_EQ(Var("hallbody"), 1);  // its patch was applied, the body did not run again
}

TEST_F(LifetimeTest, ScreenWithoutCodeLeavesNoCurrentScreen) {
  PutScreen("hall", "body {\nstop\n}");
  Go("hall");
  EXPECT_EQ(LoadScreen("nowhere", 1), -1);
  EXPECT_EQ(CurrentScreen(), nullptr);
  EXPECT_EQ(LastError(), "Cannot read code of object nowhere.");
  InterpreterTick();  // nothing to run, nothing freed twice
  Go("hall");
  EXPECT_STREQ(CurrentScreen()->name, "hall");
}

TEST_F(LifetimeTest, FreeingAScreenFreesItsProcesses) {
  // The lamp's body waits on the hall; after a change it must neither run nor linger.
  PutScreen("hall", "body {\nAddObject \"lamp\"\nstop\n}");
  PutScreen("yard", "body {\nstop\n}");
  PutObject("lamp", "body {\nL:\npreinc \"ticks\"\ndrop\nyield\njmp L\n}");
  Go("hall");
  int busy = 0;
  for (const Process& p : Processes.slots) busy += p.state != PS_FREE;
  EXPECT_EQ(busy, 1);
  Screen* hall = CurrentScreen();
  FreeScreen(hall);
  for (const Process& p : Processes.slots) EXPECT_EQ(p.state, PS_FREE);
  Go("yard");
  int before = Var("ticks");
  InterpreterTick();
  EXPECT_EQ(Var("ticks"), before);
}

TEST_F(LifetimeTest, ScreenChangeRequestedByScriptIsCarriedOutByTheFrameStep) {
  PutScreen("hall", "body {\nLoadScreen \"yard\"\nstop\n}");
  PutScreen("yard", "body {\npreinc \"yardbody\"\ndrop\nstop\n}");
  Go("hall");  // the hall's body asks for the yard; the step goes on to it
  EXPECT_STREQ(CurrentScreen()->name, "yard");
  EXPECT_EQ(Var("yardbody"), 1);
  EXPECT_EQ(GetPatch("hall").at(0), 1);
}

}  // namespace
