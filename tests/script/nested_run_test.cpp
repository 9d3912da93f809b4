// Code that a builtin runs in the middle of a script: the caller's stack, strings and error
// survive it, the caller stops when it was killed or its object's code went meanwhile, and an
// object is freed only after the run of its code has returned.
#include <string>

#include "builtins/character_builtins.h"
#include "characters/player.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/characters/char_fixture.h"

namespace {

struct NestedRunTest : BuiltinsFixture {
  void SetUp() override {
    BuiltinsFixture::SetUp();
    ResetCharacterState();
    BuildOneAnimCharacterIn(folder);
    PutText("herofile", "hero.chr");
    PutScreen("hall", "body {\nstop\n}");
  }
  void TearDown() override {
    FreeScreen(CurrentScreen());
    FreeScreenObject(&GetPlayerCharacter()->object, nullptr);
    ResetCharacterState();
    BuiltinsFixture::TearDown();
  }
  static bool Reported(const std::string& part) {
    for (const std::string& line : Errors())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

// The character's object is built by both builtins; its declarations have strings of their own
// and end with an error of their own, none of which may reach the script that called.
TEST_F(NestedRunTest, TheCallerKeepsItsStackStringsAndError) {
  PutObject("hero", "push 1\npush \"heroflag\"\nassign\nadd");
  int round = 0;
  for (const char* call : {"AssociateCharacter \"Hero\" \"hero\"", "LoadCharacter \"Hero\" \"herofile\" \"hero\""}) {
    SCOPED_TRACE(call);
    ClearErrorRing();
    ClearGlobalVars();
    const std::string room = "room" + std::to_string(++round);  // a first visit: its body runs
    PutScreen(room, std::string("body {\nLoadCharacter \"Hero\" \"herofile\" \"hero\"\npush 40\n") + call +
                        "\npush 2\nadd\npush \"after\"\nassign\nEnableCharacter \"Hero\"\nstop\n}");
    ResetCharacterState();
    Go(room.c_str());
    EXPECT_EQ(Var("heroflag"), 1);
    EXPECT_EQ(Var("after"), 42);  // 40 was pushed before the call, on the caller's own stack
    EXPECT_EQ(GetPlayerCharacter()->enabled, 1);
    EXPECT_FALSE(Reported("Cannot enable character"));
    EXPECT_FALSE(Reported("in object '" + room + "'")) << LastError();
    for (const Process& p : Processes.slots) EXPECT_NE(p.state, PS_ERROR);
  }
}

// The character's declarations remove the object whose handler called the builtin: that handler
// stops at once, and the object goes when its code no longer runs.
TEST_F(NestedRunTest, NestedCodeRemovingTheCallerStopsItAndFreesItAfterwards) {
  PutObject("hero", "RemoveObject \"lamp\"");
  for (const char* call : {"AssociateCharacter \"Hero\" \"hero\"", "LoadCharacter \"Hero\" \"herofile\" \"hero\""}) {
    SCOPED_TRACE(call);
    ClearGlobalVars();
    PutObject("lamp", std::string("info {\n") + call + "\npreinc \"after\"\ndrop\nstop\n}");
    Go("hall");
    CmdLoadCharacter("Hero", "herofile", "hero");  // no lamp to remove yet
    ScreenObject* lamp = AddObject("lamp", CurrentScreen(), 1, 1);
    ASSERT_NE(lamp, nullptr);
    RunProcess(CreateProcess(lamp, lamp->infoEntry, 0));
    EXPECT_EQ(Var("after"), 0);
    EXPECT_EQ(Find("lamp"), nullptr);
    for (const Process& p : Processes.slots) EXPECT_TRUE(p.state == PS_FREE || p.object != lamp);
  }
}

// The character's own handler builds the character's object anew, or unloads the character: the
// code it ran from is gone, so it stops.
TEST_F(NestedRunTest, ACallerWhoseCodeWentStops) {
  struct Case {
    const char* call;
    int built;  // times the object's declarations ran
    bool code;  // the character's object has code afterwards
  };
  for (const Case& c : {Case{"AssociateCharacter \"Hero\" \"hero\"", 2, true},
                        Case{"LoadCharacter \"Hero\" \"herofile\" \"hero\"", 2, true},
                        Case{"UnloadCharacter \"Hero\"", 1, false}}) {
    SCOPED_TRACE(c.call);
    ClearGlobalVars();
    PutObject("hero", std::string("preinc \"built\"\ndrop\ninfo {\n") + c.call + "\npreinc \"after\"\ndrop\nstop\n}");
    Go("hall");
    CmdLoadCharacter("Hero", "herofile", "hero");
    ScreenObject* hero = &GetPlayerCharacter()->object;
    ASSERT_GT(hero->infoEntry, 0);
    RunProcess(CreateProcess(hero, hero->infoEntry, 0));
    EXPECT_EQ(Var("built"), c.built);
    EXPECT_EQ(Var("after"), 0);
    EXPECT_EQ(hero->code != nullptr, c.code);
    for (const Process& p : Processes.slots) EXPECT_EQ(p.state, PS_FREE);
  }
}

// Loading the character with too few arguments is an interpreter error of the caller, although
// the opcode goes back to the start of the interpreter afterwards.
TEST_F(NestedRunTest, LoadCharacterWithAShortStackEndsTheCaller) {
  PutObject("lamp", "info {\npush \"Hero\"\nLoadCharacter\npreinc \"after\"\ndrop\nstop\n}");
  Go("hall");
  ScreenObject* lamp = AddObject("lamp", CurrentScreen(), 1, 1);
  ASSERT_NE(lamp, nullptr);
  int index = CreateProcess(lamp, lamp->infoEntry, 0);
  ClearErrorRing();
  EXPECT_EQ(InterpretProcess(P(index)), INTERP_ENDED);
  EXPECT_EQ(P(index)->state, PS_ERROR);
  EXPECT_EQ(Var("after"), 0);
  EXPECT_TRUE(Reported("Error 2 encountered at addr ")) << LastError();
}

}  // namespace
