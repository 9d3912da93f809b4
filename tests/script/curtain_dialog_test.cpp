// Curtains and the dialog runner. Curtain levels are the truncating formulas worked by hand
// for each of the 20 steps; dialog traces follow the worked voice example (pepa, pep008, step 1).
#include "builtins/effects_builtins.h"
#include "builtins/tell.h"
#include "core/keywords.h"
#include "scenes/input_gate.h"
#include "script/curtain.h"
#include "script/dialog.h"
#include "tests/script/game_fixture.h"

namespace {

struct CurtainTest : GameFixture {
  void SetUp() override {
    GameFixture::SetUp();
    ResetInputGate();
    PutScreen("hall", "body {\nstop\n}");
    Go("hall");
    ASSERT_FALSE(IsCurtainRunning());
  }
  // A live object with a process that waits.
  Process* Waiter(const char* name) {
    PutObject(name, "yield");
    ScreenObject* o = AddObject(name, CurrentScreen(), 0, 1);
    int i = CreateProcess(o, 0, 0);
    return P(i);
  }
};

TEST_F(CurtainTest, AClosingCurtainTakesTwentyStepsAndWakesItsProcessAfter) {
  SysVar.music_volume = 80;
  SysVar.sound_volume = 60;
  Process* p = Waiter("fader");
  CmdFadeCurtains(p, 1, 1, 1);
  EXPECT_EQ(p->state, PS_PASSIVE);
  EXPECT_EQ(IsUserEnabled(), 0);
  std::vector<int> fades, music, sound;
  for (int step = 1; step <= 20; ++step) {
    if (step > 1) StepCurtain();
    fades.push_back(CurrentScreen()->fade);
    music.push_back(SysVar.music_volume);
    sound.push_back(SysVar.sound_volume);
  }
  for (int step = 1; step <= 20; ++step) {
    const int progress = 100 - 5 * step;
    EXPECT_EQ(fades[step - 1], 100 - progress) << step;
    EXPECT_EQ(music[step - 1], progress * 80 / 100) << step;
    EXPECT_EQ(sound[step - 1], progress * 60 / 100) << step;
  }
  EXPECT_EQ(music[9], 40);
  EXPECT_EQ(p->state, PS_PASSIVE);  // the last level is set; the curtain ends in the next step
  StepCurtain();
  EXPECT_EQ(p->state, PS_ACTIVE);
  EXPECT_FALSE(IsCurtainRunning());
  EXPECT_EQ(IsUserEnabled(), 1);
  EXPECT_EQ(SysVar.screen_curtain, 1);
  // The opening curtain brings back what the closing one saved.
  p->state = PS_PASSIVE;
  CmdFadeCurtains(p, -1, -1, -1);
  for (int i = 0; i < 20; ++i) StepCurtain();
  EXPECT_EQ(SysVar.music_volume, 80);
  EXPECT_EQ(SysVar.sound_volume, 60);
  EXPECT_EQ(CurrentScreen()->fade, 0);
  EXPECT_EQ(p->state, PS_ACTIVE);
}

// The saved levels are system variables: a savegame (or a script) may hold any value there,
// and the curtain's steps must not overflow on it. Expected values are the step's formulas
// worked out by python3 in exact integers.
TEST_F(CurtainTest, AnOpeningCurtainTakesAnyLevelsASaveHeld) {
  Process* p = Waiter("fader");
  CmdFadeCurtains(p, 1, 1, 1);
  for (int i = 0; i < 21; ++i) StepCurtain();
  ASSERT_FALSE(IsCurtainRunning());
  SysVar.old_screen_fade = -1358954396;
  SysVar.old_sound_volume = 520093696;
  SysVar.old_music_volume = 134217728;
  p->state = PS_PASSIVE;
  CmdFadeCurtains(p, -1, -1, -1);
  EXPECT_EQ(SysVar.sound_volume, 26004684);
  EXPECT_EQ(SysVar.music_volume, 6710886);
  EXPECT_EQ(CurrentScreen()->fade, -67947625);
  for (int i = 0; i < 20; ++i) StepCurtain();
  EXPECT_EQ(SysVar.sound_volume, 520093696);
  EXPECT_EQ(SysVar.music_volume, 134217728);
  EXPECT_EQ(CurrentScreen()->fade, -1358954396);
}

TEST_F(CurtainTest, ASecondCurtainPutsTheLevelsBackAndHandsTheFirstWaiterOver) {
  SysVar.music_volume = 80;
  Process* first = Waiter("first");
  Process* second = Waiter("second");
  CmdFadeCurtains(first, 0, 0, 1);
  for (int i = 0; i < 5; ++i) StepCurtain();
  EXPECT_EQ(SysVar.music_volume, 70 * 80 / 100);
  CmdFadeCurtains(second, 0, 0, 1);
  EXPECT_EQ(first->state, PS_ACTIVE);  // woken, not lost
  EXPECT_EQ(second->state, PS_PASSIVE);
  EXPECT_EQ(SysVar.music_volume, 95 * 80 / 100);  // from 80 again, first step done
  EXPECT_EQ(InputGate.sysuser_enabled, 0);  // lowered once, for the curtain now running
}

TEST_F(CurtainTest, AllAmountsZeroChangeNothingAndDoNotWait) {
  Process* p = Waiter("idle");
  CmdFadeCurtains(p, 0, 0, 0);
  EXPECT_EQ(p->state, PS_ACTIVE);
  EXPECT_FALSE(IsCurtainRunning());
  EXPECT_EQ(IsUserEnabled(), 1);
  // A leave's waiter with no curtain running is not kept either.
  SetCurtainProcess(ProcessHandle{CURTAIN_LEAVE_WAITER, 0});
  StepCurtain();
  EXPECT_FALSE(IsCurtainRunning());
}

TEST_F(CurtainTest, ALeaveThatNeverChangesTheScreenBreaksOut) {
  StartCurtain(ProcessHandle{CURTAIN_LEAVE_WAITER, 0}, 1, 0, 0, 1);
  for (int i = 0; i < 19; ++i) StepCurtain();
  EXPECT_EQ(CurrentScreen()->fade, 100);
  StepCurtain();  // progress 0: no character walks, so the wait gives up at once
  EXPECT_EQ(Curtain.leaveCounter, 500);
  StepCurtain();
  EXPECT_EQ(LastError(), "Hiding process - emergency break (500)");
  EXPECT_TRUE(IsCurtainRunning());  // the reversal opens the screen again
  EXPECT_EQ(Curtain.mask, CURTAIN_OPEN_SCREEN);
  for (int i = 0; i < 20; ++i) StepCurtain();
  EXPECT_FALSE(IsCurtainRunning());
  EXPECT_EQ(CurrentScreen()->fade, 0);
  EXPECT_EQ(IsUserEnabled(), 1);
}

TEST_F(CurtainTest, AScreenLoadOpensWhatTheLeaveClosed) {
  PutScreen("yard", "body {\nstop\n}");
  Process* p = Waiter("leaver");
  CmdFadeCurtains(p, 1, 0, 0);
  for (int i = 0; i < 20; ++i) StepCurtain();
  RequestScreen("yard");
  StartPending();
  EXPECT_TRUE(IsCurtainRunning());
  EXPECT_EQ(Curtain.mask, CURTAIN_OPEN_SCREEN);
  EXPECT_EQ(CurrentScreen()->fade, 95);  // old 0 + 100 * 95 / 100, the first step done
}

// --- the dialog runner ---

struct DialogTest : CurtainTest {
  Process* owner = nullptr;
  void Load(const std::string& script, const std::string& definition) {
    std::string s = script + std::string(1, '\0'), d = definition + std::string(1, '\0');
    ASSERT_EQ(SetDialogScript("script", reinterpret_cast<const uint8_t*>(s.data()), s.size()), 1);
    ASSERT_EQ(SetDialogDefinition("def", reinterpret_cast<const uint8_t*>(d.data()), d.size()), 1);
  }
  void Start(const std::string& script, const std::string& definition) {
    Load(script, definition);
    owner = Waiter("talker");
    owner->state = PS_PASSIVE;
    ASSERT_EQ(StartDialog(GetProcessHandle(owner)), 1);
    EXPECT_EQ(SysVar.dialog_var, DIALOG_VAR_STARTED);
  }
  // The scripts' answer and one step: dialog_var, the text, the voice.
  struct Seen {
    int var;
    std::string text, voice;
    bool operator==(const Seen&) const = default;
  };
  Seen Answer() {
    SysVar.dialog_var = 0;
    StepDialog();
    return {SysVar.dialog_var, GetDialogText(), GetDialogVoice()};
  }
};

std::ostream& operator<<(std::ostream& o, const DialogTest::Seen& s) {
  return o << "{" << s.var << ", \"" << s.text << "\", \"" << s.voice << "\"}";
}

TEST_F(DialogTest, TwoVoicesTakeTurnsAndNumberTheirFiles) {
  Start("@sound(pepa, pep008, 1)\n@sound(franta,fr01)\r\n\n@pepa_smiles\nHello there.\n@franta\n  Good day,\n  sir.\n"
        "@pepa_smiles\nSecond line.\n@franta\nAgain.\n@vybervarianty\nStill franta.\n",
        "pepa_smiles = 5\nfranta = 6\nvybervarianty = 7\n");
  const std::vector<Seen> want = {
      {0, "sound(pepa, pep008, 1)", ""},
      {0, "sound(franta,fr01)", ""},
      {5, "pepa_smiles", ""},
      {-3, "Hello there.", "pep008.ogg"},
      {6, "franta", "pep008.ogg"},  // a directive leaves the last block's voice file
      {-3, "Good day,\n sir.", "fr01.ogg"},  // one blank after a line end is left out
      {5, "pepa_smiles", "fr01.ogg"},
      {-3, "Second line.", "pep009.ogg"},
      {6, "franta", "pep009.ogg"},
      {-3, "Again.", "fr01.ogg"},  // without a step every block of the voice has one file
      {7, "vybervarianty", "fr01.ogg"},
      {-3, "Still franta.", "fr01.ogg"},  // the variant line keeps the voice
      {-2, "Still franta.", ""},
  };
  std::vector<Seen> got;
  for (size_t i = 0; i < want.size(); ++i) got.push_back(Answer());
  EXPECT_EQ(got, want);
  EXPECT_EQ(owner->state, PS_ACTIVE);
  EXPECT_FALSE(IsDialogRunning());
}

TEST_F(DialogTest, TheLaterOfTwoMatchingVoicesWins) {
  Start("@sound(pepa, a1)\n@sound(pepa_smiles, b1)\n@pepa_smiles\ntext\n", "pepa_smiles = 5\n");
  Answer();
  Answer();
  Answer();
  // The first definition takes the last free slot, the second the one before it: the table
  // order puts pepa_smiles first and pepa later.
  EXPECT_EQ(Answer().voice, "a1.ogg");
}

TEST_F(DialogTest, AScriptEndingAfterADirectiveEndsAtTheNextAnswer) {
  Start("@pepa_smiles\n", "pepa_smiles = 5\n");
  EXPECT_EQ(Answer().var, 5);
  EXPECT_EQ(owner->state, PS_PASSIVE);
  EXPECT_EQ(Answer().var, DIALOG_VAR_ENDED);
  EXPECT_EQ(owner->state, PS_ACTIVE);
}

TEST_F(DialogTest, TheRunnerWaitsForTheScriptsAndEndsWithItsOwner) {
  Start("@a\nline\n", "a = 1\n");
  StepDialog();
  EXPECT_EQ(SysVar.dialog_var, DIALOG_VAR_STARTED);  // not stepped before the scripts begin
  const int index = GetProcessIndex(owner);
  FreeProcess(owner);
  const int again = CreateProcess(owner->object ? owner->object : nullptr, 0, 0);
  ASSERT_EQ(again, index);
  P(again)->state = PS_PASSIVE;  // another process in the owner's slot
  StepDialog();
  EXPECT_FALSE(IsDialogRunning());
  EXPECT_EQ(SysVar.dialog_var, DIALOG_VAR_ENDED);
  EXPECT_EQ(P(again)->state, PS_PASSIVE);  // not woken: it is not the owner
}

TEST_F(DialogTest, Errors) {
  struct Case { std::string script, definition, error; int var; } cases[] = {
      {"@nobody\n", "a = 1\n", "Unknown dialog definition string: nobody", 0},
      {"@sound(pepa pep1)\n", "a = 1\n", "Error in dialog sound definition: sound(pepa pep1)", 0},
      {"@sound(pepa, abcdefghijklmnopqrstuvwxyz1234)\n@pepa\nx\n", "pepa = 2\n", "", 0},
  };
  for (const Case& c : cases) {
    ResetDialogState();
    ClearErrorRing();
    Start(c.script, c.definition);
    EXPECT_EQ(Answer().var, c.var) << c.script;
    if (!c.error.empty()) {
      EXPECT_EQ(LastError(), c.error) << c.script;
    }
  }
  // The base and the number do not fit a voice name: the block has none, reported.
  Answer();
  Seen s = Answer();
  EXPECT_EQ(s.var, -3);
  EXPECT_EQ(s.voice, "");
  EXPECT_EQ(LastError(), "Run dialog: too long snd name for abcdefghijklmnopqrstuvwxyz1234");
  // A bad definition does not start the dialog.
  ResetDialogState();
  Load("x\n", "a = \n");
  EXPECT_EQ(StartDialog(ProcessHandle{}), 0);
  EXPECT_EQ(LastError().rfind("Error on line no.1 of dialog def", 0), 0u);
  // Items without a zero, or too large for their buffers, are refused.
  const uint8_t bytes[3] = {'a', 'b', 'c'};
  EXPECT_EQ(SetDialogScript("open", bytes, sizeof bytes), 0);
  EXPECT_EQ(LastError(), "Dialog text open has no terminating zero.");
  std::vector<uint8_t> big(DIALOG_BUFFER_SIZE + 1, 'x');
  big.back() = 0;
  EXPECT_EQ(SetDialogDefinition("big", big.data(), big.size()), 0);
  EXPECT_EQ(LastError(), "Dialog definition big is larger than 15999 bytes.");
}

TEST_F(DialogTest, VoiceDefinitions) {
  struct Case { const char* line; int ok; const char* name; const char* base; int digits, number, step; } cases[] = {
      {"sound(pepa, pep008, 1)", 1, "pepa", "pep", 3, 8, 1},
      {"sound( pepa , pep000 )", 1, "pepa", "pep", 3, 0, 0},
      {"sound(x,1234,-2)", 1, "x", "", 4, 1234, -2},
      {"sound(abcdefghijklmnopqrstuvwxyz12345, f1)", 1, "abcdefghijklmnopqrstuvwxyz12345", "f", 1, 1, 0},
      {"sound(abcdefghijklmnopqrstuvwxyz123456, f1)", 0, "", "", 0, 0, 0},  // 32 characters
      {"sound(pepa, pep1", 0, "", "", 0, 0, 0},
      {"sound(pepa)", 0, "", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    ResetDialogState();
    EXPECT_EQ(ParseDialogSound(c.line), c.ok) << c.line;
    if (!c.ok) continue;
    const DialogSoundDef& d = Dialog.sounds[DIALOG_SOUND_DEFS - 1];
    EXPECT_STREQ(d.name, c.name) << c.line;  // every character of the name kept
    EXPECT_STREQ(d.base, c.base) << c.line;
    EXPECT_EQ(d.digits, c.digits) << c.line;
    EXPECT_EQ(d.number, c.number) << c.line;
    EXPECT_EQ(d.step, c.step) << c.line;
  }
  ResetDialogState();
  for (int i = 0; i < DIALOG_SOUND_DEFS; ++i)
    EXPECT_EQ(ParseDialogSound(("sound(v" + std::to_string(i) + ", f1)").c_str()), 1);
  EXPECT_EQ(ParseDialogSound("sound(another, f1)"), 0);
  EXPECT_EQ(ParseDialogSound("sound(V3, g7)"), 1);  // the same name again is redefined
}

// Without an owner: the script comes by name, no definition is read (a speaker line sets
// nothing and is not reported), and with the tell flag each block is told at once, holding the
// runner at 1 until the tell ends.
TEST_F(DialogTest, WithoutAnOwnerTheBlocksAreToldAtOnce) {
  EXPECT_EQ(StartDialogWithoutOwner("nonesuch", 1), 0);
  EXPECT_EQ(LastError(), "Cannot find text name nonesuch.");
  EXPECT_FALSE(IsDialogRunning());
  PutText("lines", std::string("@pepa\nHello there.\n@pepa\nBye.\n") + '\0');
  SysVar.tell_mode = 1;  // text only
  ClearErrorRing();
  ASSERT_EQ(StartDialogWithoutOwner("lines", 1), 1);
  EXPECT_EQ(SysVar.dialog_var, DIALOG_VAR_GO_ON);
  EXPECT_EQ(StartDialogWithoutOwner("lines", 1), 0);  // one dialog at a time
  for (const char* block : {"Hello there.", "Bye."}) {
    StepDialog();  // the speaker line
    EXPECT_EQ(SysVar.dialog_var, 0) << block;
    EXPECT_EQ(IsTextBeingTold(), 0) << block;
    StepDialog();
    EXPECT_STREQ(GetDialogText(), block);
    EXPECT_EQ(IsTextBeingTold(), 1) << block;
    EXPECT_EQ(SysVar.dialog_var, 1) << block;
    StepDialog();  // held while the text is told
    EXPECT_STREQ(GetDialogText(), block);
    EXPECT_EQ(EndShownText(), 1);
    EXPECT_EQ(SysVar.dialog_var, 0) << block;
  }
  StepDialog();
  EXPECT_EQ(SysVar.dialog_var, DIALOG_VAR_ENDED);
  EXPECT_FALSE(IsDialogRunning());
  EXPECT_TRUE(Errors().empty()) << LastError();
  // Without the tell flag the blocks pass one a step, told by nobody.
  ASSERT_EQ(StartDialogWithoutOwner("lines", 0), 1);
  StepDialog();
  StepDialog();
  EXPECT_STREQ(GetDialogText(), "Hello there.");
  EXPECT_EQ(SysVar.dialog_var, 0);
  EXPECT_EQ(IsTextBeingTold(), 0);
  for (int i = 0; i < 3; ++i) StepDialog();
  EXPECT_EQ(SysVar.dialog_var, DIALOG_VAR_ENDED);
}

TEST_F(DialogTest, RunDialogLoadsTheTextsAndRefusesASecond) {
  PutText("dlgscript", std::string("@a\nHi.\n") + '\0');
  PutText("dlgdef", std::string("a = 3\n") + '\0');
  PutObject("dlgobject", "body {\nstop\n}");
  Process* p = Waiter("starter");
  EXPECT_EQ(CmdRunDialog(p, "dlgobject", "dlgscript", "dlgdef"), 1);  // the object must be added
  EXPECT_EQ(p->state, PS_PASSIVE);
  EXPECT_TRUE(IsDialogRunning());
  Process* q = Waiter("second");
  EXPECT_EQ(CmdRunDialog(q, "dlgobject", "dlgscript", "dlgdef"), 0);
  EXPECT_EQ(LastError(), "Cannot start run_dialog in second.");
  EXPECT_EQ(q->state, PS_ACTIVE);
  EndDialog();
  PutScreen("dlgscreen", "body {\nstop\n}");
  for (const char* notObject : {"nothing", "dlgscreen", "dlgscript"}) {
    EXPECT_EQ(CmdRunDialog(q, notObject, "dlgscript", "dlgdef"), 0) << notObject;
    EXPECT_EQ(LastError(), std::string("Cannot find object ") + notObject + " for dialog in second.");
    EXPECT_FALSE(IsDialogRunning()) << notObject;
  }
  EXPECT_EQ(CmdRunDialog(q, "dlgobject", "nonesuch", "dlgdef"), 0);
  EXPECT_EQ(LastError(), "Cannot find text name nonesuch in second.");
  EXPECT_EQ(q->state, PS_ACTIVE);
}

}  // namespace

namespace {

// The runner's dialog path: run_dialog asks for its object to be added and keeps the process
// waiting until the dialog ends; the object's body answers the runner.
TEST_F(DialogTest, RunDialogThroughTheRunnerWaitsForTheEnd) {
  PutText("dlgscript", std::string("@a\nHi.\n") + '\0');
  PutText("dlgdef", std::string("a = 3\n") + '\0');
  PutObject("dlgobject", "body {\nL:\nyield\nSetSysVarInt \"dialog_var\" 0\npreinc \"answers\"\ndrop\njmp L\n}");
  PutObject("starter", "body {\nRunDialog \"dlgobject\" \"dlgscript\" \"dlgdef\"\npreinc \"done\"\ndrop\nstop\n}");
  AddObject("starter", CurrentScreen(), 1, 1);
  ASSERT_NE(Find("dlgobject"), nullptr);  // added by the runner's request
  EXPECT_TRUE(IsDialogRunning());
  EXPECT_EQ(Var("done"), 0);
  std::vector<int> vars;
  for (int tick = 0; tick < 6 && Var("done") == 0; ++tick) {
    InterpreterTick();
    vars.push_back(SysVar.dialog_var);
  }
  // Each tick the runner steps first, then the object answers: a, the text, the end.
  EXPECT_EQ(Var("done"), 1);
  EXPECT_FALSE(IsDialogRunning());
  EXPECT_EQ(SysVar.dialog_var, 0);  // the object answered the end too
  EXPECT_GE(Var("answers"), 3);
}

}  // namespace

namespace {

int32_t AcceptAll(const char*) { return 1; }

TEST_F(DialogTest, EachDialogReadsItsConstantsAfreshAndKeepsTheVocabulary) {
  FreeKeywords();
  AddKeyword("videomode", AcceptAll);
  Start("@a\n", "a = 4\n");
  EXPECT_EQ(Answer().var, 4);
  EndDialog();
  Start("@a\n", "a = 9\n");  // the same name again is not "already defined"
  EXPECT_EQ(Answer().var, 9);
  ASSERT_NE(KeywordList, nullptr);
  int vocabulary = 0;
  for (Keyword* k = KeywordList; k; k = k->next) vocabulary += k->handler == AcceptAll;
  EXPECT_EQ(vocabulary, 1);
  FreeKeywords();
}

}  // namespace
