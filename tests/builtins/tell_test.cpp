// Told texts and choice lists: durations from the factor table, frame traces of a tell and of
// a choice list with a mask, the speakers' talk variables, and the ends of a tell. Expected
// frame counts are max(length, 20) * factor / 41 + 1 worked by hand.
#include "builtins/tell.h"

#include "builtins/inventory_builtins.h"
#include "core/options.h"
#include "data/files.h"
#include "graphics/fonts.h"
#include "scenes/cursor.h"
#include "scenes/draw.h"
#include "scenes/input_gate.h"
#include "scenes/inventory.h"
#include "media/mixer.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/fixtures/flic_writer.h"

namespace {

struct TellTest : BuiltinsFixture {
  void SetUp() override {
    BuiltinsFixture::SetUp();
    ResetInputGate();
    ResetInventoryState();
    ResetCursor();
    PutScreen("hall", "body {\nstop\n}");
    PutText("ten", "0123456789");
    PutText("choices", "a;b;c");
    PutText("broken", "one\r\ntwo");
    Go("hall");
  }
  void TearDown() override {
    BuiltinsFixture::TearDown();
    ResetInventoryState();
    ResetCursor();
  }
  // A live object of the current screen with that code.
  ScreenObject* Live(const std::string& name, const std::string& code) {
    std::vector<uint8_t> record = Record(name, code);
    ScreenObject* o = AddScreenObject(CurrentScreen(), name.c_str(), OT_OBJECT);
    EXPECT_EQ(LoadObjectRecord(o, name.c_str(), record.data(), record.size(), READ_OBJECT_CODE), 1);
    o->alive = 1;
    return o;
  }
  // An object whose body runs the code; the body's process is returned.
  // Added to the screen, as AddObject adds it; its body runs at once.
  Process* Teller(const std::string& name, const std::string& code) {
    PutObject(name, "body {\n" + code + "\npreinc \"after\"\ndrop\nstop\n}");
    const int before = Processes.slots[0].state;
    (void)before;
    ScreenObject* o = AddObject(name.c_str(), CurrentScreen(), 1, 1);
    EXPECT_NE(o, nullptr);
    for (int i = MAX_PROCESSES - 1; i >= 0; --i)
      if (P(i)->object == o && P(i)->state != PS_FREE) return P(i);
    last = nullptr;
    for (int i = 0; i < MAX_PROCESSES; ++i)
      if (P(i)->object == o) last = P(i);
    return last ? last : P(0);
  }
  Process* last = nullptr;
  static int After() { return Var("after"); }
  // One frame as the engine runs it: the interpreter tick, then the pointer's hit test.
  void Frame(int x = 0, int y = 0) {
    InterpreterTick();
    UpdateShownText(x, y, CurrentScreen());
  }
  SceneItem* Item(const char* name) {
    for (auto* it = static_cast<SceneItem*>(ListFirst(&CurrentScreen()->scene)); it;
         it = static_cast<SceneItem*>(ListNext(it, &CurrentScreen()->scene)))
      if (std::strcmp(it->name, name) == 0) return it;
    return nullptr;
  }
};

TEST_F(TellTest, DurationsFollowTheFactorTable) {
  struct Case { int length, speed, frames; } cases[] = {
      {10, 70, 20}, {82, 70, 81}, {82, 100, 21}, {82, 150, 21}, {0, 50, 20 * 100 / 41 + 1},
      {82, 5, 82 * -332 / 41 + 1}, {30, -7, 30 * -332 / 41 + 1}, {40, 0, 40 * -332 / 41 + 1}, {40, 10, 40 * 631 / 41 + 1}};
  for (const Case& c : cases) EXPECT_EQ(TellDuration(c.length, c.speed), c.frames) << c.length << " " << c.speed;
}

TEST_F(TellTest, ATenByteTextAtSpeed70LastsTwentyFrames) {
  Process* p = Teller("speaker", "Tell \"\" \"ten\"");
  EXPECT_EQ(p->state, PS_PASSIVE);
  EXPECT_EQ(IsTextBeingTold(), 1);
  EXPECT_EQ(GetInventoryEnabled(), 0);  // the tell closed the inventory
  SceneItem* text = Item("Tell text");
  SceneItem* box = Item("Tell shbox");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(text->depth, -8);
  EXPECT_EQ(text->picture.kind, PK_TEXT_LINES);
  EXPECT_EQ(text->picture.x, 150);
  EXPECT_EQ(text->picture.y, 100);
  EXPECT_EQ(text->picture.width, 80);  // ten characters of 8 pixels
  EXPECT_EQ(text->picture.height, 16);
  EXPECT_EQ(box->depth, -7);
  EXPECT_EQ(box->picture.kind, PK_DITHER);
  EXPECT_EQ(box->picture.x, 146);
  EXPECT_EQ(box->picture.width, 88);
  EXPECT_EQ(box->picture.height, 24);
  // Frames 1..20 count down, frame 21 ends the text; the teller runs on in the next tick.
  std::vector<int> told;
  for (int frame = 1; frame <= 22; ++frame) {
    Frame();
    told.push_back(IsTextBeingTold());
  }
  std::vector<int> want(22, 1);
  want[20] = want[21] = 0;
  EXPECT_EQ(told, want);
  EXPECT_EQ(After(), 1);
  EXPECT_EQ(Item("Tell text"), nullptr);
  EXPECT_EQ(Item("Tell shbox"), nullptr);
  EXPECT_EQ(GetInventoryEnabled(), 1);
}

TEST_F(TellTest, AChoiceListWithAMaskPushesTheClickedPart) {
  Process* p = Teller("chooser", "SelectMask \"\" \"choices\" 5\npush \"picked\"\nassign");
  ASSERT_EQ(IsTextBeingTold(), 1);
  SceneItem* text = Item("Tell text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->picture.height, 32);  // a and c: two lines
  EXPECT_EQ(text->picture.width, 8);
  EXPECT_EQ(Tell.lineParts[0], 0);
  EXPECT_EQ(Tell.lineParts[1], 2);
  EXPECT_EQ(Tell.lineParts[2], TELL_NO_PART);
  EXPECT_EQ(Tell.currentPart, 0);
  // The pointer on the first line, then on the second, then off the list: the highlight
  // follows it and stays where it left.
  struct Step { int x, y, part; uint8_t mark0, mark1; bool dirty; } steps[] = {
      {152, 104, 0, 157, 1, false}, {152, 120, 2, 1, 157, true}, {400, 400, 2, 1, 157, false}};
  for (const Step& s : steps) {
    const int rects = CurrentScreen()->rects.busy;
    UpdateShownText(s.x, s.y, CurrentScreen());
    EXPECT_EQ(Tell.currentPart, s.part) << s.y;
    EXPECT_EQ(Tell.lines.lineColours[0], s.mark0) << s.y;
    EXPECT_EQ(Tell.lines.lineColours[1], s.mark1) << s.y;
    EXPECT_EQ(CurrentScreen()->rects.busy > rects, s.dirty) << s.y;
  }
  // A choice list has no time: it stays until clicked.
  for (int i = 0; i < 200; ++i) UpdateShownText(400, 400, CurrentScreen());
  EXPECT_EQ(IsTextBeingTold(), 1);
  EXPECT_EQ(EndShownText(), 1);
  EXPECT_EQ(IsTextBeingTold(), 0);
  Frame();
  EXPECT_EQ(Var("picked"), 2);
  EXPECT_EQ(p->state, PS_FREE);
}

TEST_F(TellTest, AFontChoiceListDarkensTheHoveredPartByHalf) {
  // Font 0 from a 160 x 256 grid of 10 x 16 cells: a, b and c (cells 97 to 99, row 6) are boxes
  // of 4 x 16 pixels in grey 100 (0x64). A hovered part's lines are darkened by 50 percent
  // (100 * 50 / 100 = 50); a part left is brightened back by 100 percent (50 * 200 / 100 = 100).
  // In 16 bits the blue channel reads (100 >> 3) << 3 = 96 and 96 * 50 / 100 = 48.
  const std::string grid = "convert -size 160x256 xc:black -fill '#646464' -draw 'rectangle 10,96 13,111' "
                           "-draw 'rectangle 20,96 23,111' -draw 'rectangle 30,96 33,111' BMP3:'" +
                           folder / "font.bmp" + "' 2>/dev/null";
  ASSERT_EQ(std::system(grid.c_str()), 0);
  ResetGameFolderCache();
  LoadFont(0, "font.bmp", 0, 0, 10, 16, 0xFF00FF);
  const int bits = GetScreenBits();
  ASSERT_TRUE(bits == 16 || bits == 32);
  const int full = bits == 32 ? 100 : 96, half = bits == 32 ? 50 : 48;
  SysVar.subtitles = 1;
  SysVar.tell_font = 0;
  // The list stands at the default place (150, 100); line i is 16 pixels high from y = 100.
  auto lineValue = [&](int line) -> int {
    SceneItem* it = ResolveSceneItem(CurrentScreen(), Tell.textItem);
    if (!it || !it->picture.pixels) return -1;
    const size_t at = static_cast<size_t>(line) * 16 * it->picture.width;
    if (bits == 32) return it->picture.pixels[at * 4];
    const int pixel = it->picture.pixels[at * 2] | it->picture.pixels[at * 2 + 1] << 8;
    return (pixel & 0x1F) << 3;
  };
  for (int round = 0; round < 2; ++round) {
    // The second list comes after one that ended with its first line darkened.
    Process* p = Teller(round ? "chooser2" : "chooser", "Select \"\" \"choices\"\npush \"picked\"\nassign");
    ASSERT_EQ(IsTextBeingTold(), 1);
    EXPECT_EQ(lineValue(0), full) << round;
    UpdateShownText(151, 120, CurrentScreen());  // over b (part 1)
    SceneItem* it = ResolveSceneItem(CurrentScreen(), Tell.textItem);
    ASSERT_NE(it, nullptr);
    EXPECT_STREQ(it->name, "select fontpic");
    EXPECT_EQ(it->depth, -9);
    EXPECT_EQ(Tell.currentPart, 1);
    EXPECT_EQ(lineValue(0), full) << round;  // never darkened, so not brightened
    EXPECT_EQ(lineValue(1), half) << round;
    EXPECT_EQ(lineValue(2), full) << round;
    UpdateShownText(151, 104, CurrentScreen());  // over a (part 0)
    EXPECT_EQ(lineValue(0), half) << round;
    EXPECT_EQ(lineValue(1), full) << round;
    EXPECT_EQ(EndShownText(), 1);
    Frame();
    EXPECT_EQ(Var("picked"), 0);
    EXPECT_EQ(p->state, PS_FREE);
  }
  ResetFontState();
}

// In 8 bits the highlight works on the palette: an index takes the palette colour nearest to
// its own colour darkened by half, and brightened back by 100 percent. Grey 100 (index 10)
// darkens to grey 50 (index 11) and back; the other entries lie far from both.
TEST_F(TellTest, AFontChoiceListIsHighlightedInEightBitsToo) {
  // The screen is built again in the 8-bit mode (its pictures belong to the mode they were made in).
  FreeScreen(CurrentScreen());
  SetCurrentScreen(nullptr);
  ResetPixels();
  VideoMode = 0;
  ASSERT_EQ(AllocPixelAreas(), 1);
  ASSERT_EQ(GetScreenBits(), 8);
  Go("hall");
  uint8_t rgb[768] = {};
  rgb[10 * 3] = rgb[10 * 3 + 1] = rgb[10 * 3 + 2] = 100;
  rgb[11 * 3] = rgb[11 * 3 + 1] = rgb[11 * 3 + 2] = 50;
  rgb[12 * 3] = 255;                       // red
  rgb[13 * 3 + 1] = rgb[13 * 3 + 2] = 255;  // cyan
  std::memcpy(CurrentPalette, rgb, sizeof rgb);
  // The glyphs a, b and c (cells 97 to 99 of 10 x 16, row 6): boxes of 4 x 16 of index 10.
  flic::Bytes grid(160 * 256, 0);
  for (int cell : {1, 2, 3})
    for (int y = 96; y < 112; ++y)
      for (int x = 0; x < 4; ++x) grid[static_cast<size_t>(y) * 160 + cell * 10 + x] = 10;
  WriteWholeFile(folder / "font.flc", flic::Animation({grid}, 160, 256, rgb));
  ResetGameFolderCache();
  LoadFont(0, "font.flc", 0, 0, 10, 16, 0xFF00FF);
  ASSERT_EQ(GetFontGlyph(0, 'a')->bits, 8);
  SysVar.subtitles = 1;
  SysVar.tell_font = 0;
  auto lineValue = [&](int line) -> int {
    SceneItem* it = ResolveSceneItem(CurrentScreen(), Tell.textItem);
    if (!it || !it->picture.pixels) return -1;
    return it->picture.pixels[static_cast<size_t>(line) * 16 * it->picture.width];
  };
  Teller("chooser", "Select \"\" \"choices\"\npush \"picked\"\nassign");
  ASSERT_EQ(IsTextBeingTold(), 1);
  EXPECT_EQ(lineValue(1), 10);
  UpdateShownText(151, 120, CurrentScreen());  // over b (part 1)
  EXPECT_EQ(lineValue(0), 10);
  EXPECT_EQ(lineValue(1), 11);
  UpdateShownText(151, 104, CurrentScreen());  // over a (part 0)
  EXPECT_EQ(lineValue(0), 11);
  EXPECT_EQ(lineValue(1), 10);
  EXPECT_EQ(EndShownText(), 1);
  Frame();
}

TEST_F(TellTest, SubtitlesAtTheEndsOfTheRangeWrapAsScriptNumbersDo) {
  const std::string grid = "convert -size 160x256 xc:black -fill white -draw 'rectangle 0,48 7,63' BMP3:'" +
                           folder / "font.bmp" + "' 2>/dev/null";
  ASSERT_EQ(std::system(grid.c_str()), 0);
  ResetGameFolderCache();
  LoadFont(0, "font.bmp", 0, 0, 10, 16, 0xFF00FF);
  SysVar.subtitles = 1;
  SysVar.tell_font = 0;
  SysVar.subtitle_type = TEXT_ALIGN_LEFT;
  SysVar.subtitle_x = INT32_MAX;  // placed from the view's corner, scrolled by (10, 5)
  SysVar.subtitle_y = INT32_MAX - 2;
  CurrentScreen()->scrollX = 10;
  CurrentScreen()->scrollY = 5;
  Teller("speaker", "Tell \"\" \"ten\"");
  ASSERT_EQ(IsTextBeingTold(), 1);
  SceneItem* it = ResolveSceneItem(CurrentScreen(), Tell.textItem);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->picture.x, INT32_MIN + 9);
  EXPECT_EQ(it->picture.y, INT32_MIN + 2);
  // Drawn into a work area of its own: far outside the view, nothing to draw, nothing overflows.
  const int pitch = GetScreenWidth() * GetBytesPerPixel();
  std::vector<uint8_t> work(static_cast<size_t>(pitch) * GetScreenHeight());
  DrawScreenInto(CurrentScreen(), work.data(), pitch);
  EXPECT_EQ(EndShownText(), 1);
  DrawScreenInto(CurrentScreen(), work.data(), pitch);
  EXPECT_EQ(IsTextBeingTold(), 0);
  ResetFontState();
}

TEST_F(TellTest, AFullStackKeepsTheListShown) {
  Process* p = Teller("chooser", "Select \"\" \"choices\"");
  p->depth = PROCESS_STACK_DEPTH;
  EXPECT_EQ(EndShownText(), 1);
  EXPECT_EQ(LastError(), "stack overflow");
  EXPECT_EQ(IsTextBeingTold(), 1);
  p->depth = 0;
  EXPECT_EQ(EndShownText(), 1);
  EXPECT_EQ(IsTextBeingTold(), 0);
}

TEST_F(TellTest, SplittingAndCollapsing) {
  struct Case { const char* text; int32_t mask; int lines, w, h; const char* out; } cases[] = {
      {"one\r\ntwo", 0, 2, 24, 32, "one\ntwo\n"},
      {"a;b;c", 5, 2, 8, 32, "a\nc\n"},
      {"a;b;c", 0, 3, 8, 48, "a\nb\nc\n"},
      {"a;b", static_cast<int32_t>(0x80000000u), 0, 0, 0, ""},  // the top bit keeps no part
      {"", 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    uint8_t parts[TELL_LINES];
    int w = -1, h = -1;
    EXPECT_EQ(SplitOptionLines(text, &w, &h, 8, 16, parts, c.mask), c.lines) << c.text;
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
    EXPECT_STREQ(text, c.out);
  }
  char soft[] = "a\r\n\r\nb\n";
  CollapseLineBreaks(soft);
  EXPECT_STREQ(soft, "a b ");
  // More lines than the tables hold are cut with a report.
  std::string many;
  for (int i = 0; i < 45; ++i) many += "x\n";
  uint8_t parts[TELL_LINES];
  int w = 0, h = 0;
  EXPECT_EQ(SplitOptionLines(many.data(), &w, &h, 8, 16, parts, 0), TELL_LINES);
  EXPECT_EQ(h, 16 * TELL_LINES);
  EXPECT_EQ(LastError(), "Text of more than 40 lines is cut.");
}

TEST_F(TellTest, ModesMissingTextsAndSoftIndent) {
  SysVar.tell_mode = 0;
  Process* p = Teller("quiet", "Tell \"\" \"ten\"");
  EXPECT_EQ(IsTextBeingTold(), 0);
  EXPECT_EQ(After(), 1);  // the process went on
  SysVar.tell_mode = 2;  // speech only, but without a sample the text is shown
  p = Teller("speechless", "Tell \"\" \"ten\"");
  EXPECT_EQ(IsTextBeingTold(), 1);
  ASSERT_NE(Item("Tell text"), nullptr);
  EndShownText();
  SysVar.tell_mode = 3;
  p = Teller("missing", "Tell \"nowhere\" \"gone\"");
  EXPECT_EQ(Errors().size() >= 2u, true);
  EXPECT_EQ(Errors()[Errors().size() - 2], "Cannot find region name nowhere.");
  EXPECT_EQ(LastError(), "Cannot find text name 'gone'.");
  SceneItem* text = Item("Tell text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->picture.x, 150);  // the default place
  EXPECT_EQ(text->picture.width, 8 * static_cast<int>(std::strlen("QIRN_INTERNAL: Cannot find text name 'gone'.")));
  EndShownText();
  Options.force_soft_indent = 1;
  PutText("stanza", "a\r\n\r\nb");
  Teller("poet", "Tell \"\" \"stanza\"");
  text = Item("Tell text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->picture.width, 24);  // "a b" on one line
  EXPECT_EQ(text->picture.height, 16);
  EndShownText();
  (void)p;
}

TEST_F(TellTest, TheSpeakersTalkVariablesFollowTheTell) {
  for (const char* v : {"talk", "dir", "npc"}) SetGlobalVarValue(AddGlobalVar(v), 7);
  Teller("setup", "SetCharTalkVars \"talk\" \"dir\"\nSetNpcTalkVar \"npc\"");
  EXPECT_EQ(Var("talk"), 0);  // set to 0 now
  EXPECT_EQ(Var("npc"), 0);
  const int talk = FindGlobalVar("talk"), npc = FindGlobalVar("npc");
  ASSERT_GE(talk, 0);
  ASSERT_GE(npc, 0);
  Teller("hero", "Tell \"\" \"ten\"");
  EXPECT_EQ(GetGlobalVarValue(talk), 1);
  EXPECT_EQ(GetGlobalVarValue(npc), 0);
  EndShownText();
  EXPECT_EQ(GetGlobalVarValue(talk), 0);
  Teller("other", "NpcTell \"\" \"ten\"");
  EXPECT_EQ(GetGlobalVarValue(npc), 1);
  EXPECT_EQ(GetGlobalVarValue(talk), 0);
  EXPECT_EQ(Tell.npcMark, 0);  // the mark lasts one tell
  EndShownText();
  EXPECT_EQ(GetGlobalVarValue(npc), 0);
}

TEST_F(TellTest, EndsByQuitRequestClickOnlyAndDelay) {
  SysVar.text_speed = -1;
  Process* p = Teller("slow", "Tell \"\" \"ten\"");
  for (int i = 0; i < 100; ++i) UpdateShownText(0, 0, CurrentScreen());
  EXPECT_EQ(IsTextBeingTold(), 1);  // only a click or a quit request ends it
  InputGate.QuitRequested = 1;
  EXPECT_EQ(UpdateShownText(0, 0, CurrentScreen()), 0);
  EXPECT_EQ(IsTextBeingTold(), 0);
  InputGate.QuitRequested = 0;
  EXPECT_EQ(p->state, PS_ACTIVE);
  InterpreterTick();
  SysVar.delay_after_tell = 3;
  p = Teller("delayed", "Tell \"\" \"ten\"");
  EndShownText();
  EXPECT_EQ(p->sleep, 3);
}

TEST_F(TellTest, TheTellerIsAHandleAndASecondTellWakesTheFirst) {
  Process* first = Teller("first", "Tell \"\" \"ten\"");
  Process* second = Teller("second", "Tell \"\" \"broken\"");
  EXPECT_EQ(first->state, PS_ACTIVE);  // woken when its text gave way
  EXPECT_EQ(second->state, PS_PASSIVE);
  EXPECT_EQ(Item("Tell text")->picture.height, 32);
  EXPECT_EQ(GetInventoryEnabled(), 0);  // closed once for the text now shown
  // The teller's slot is freed and taken again: the end wakes nothing there.
  const int secondIndex = GetProcessIndex(second);
  FreeProcess(second);
  ScreenObject* o = Live("squatter", "yield");
  int taken = -1;
  while ((taken = CreateProcess(o, 0, 0)) != secondIndex) {
    ASSERT_GE(taken, 0);
    P(taken)->state = PS_DONE;  // fills the slots below
  }
  P(secondIndex)->state = PS_PASSIVE;
  EndShownText();
  EXPECT_EQ(P(secondIndex)->state, PS_PASSIVE);
  EXPECT_EQ(GetInventoryEnabled(), 1);
}

TEST_F(TellTest, AnInventoryTheTellDidNotCloseIsNotOpened) {
  SysVar.tell_close_inv = 0;
  Teller("open", "Tell \"\" \"ten\"");
  EXPECT_EQ(GetInventoryEnabled(), 1);
  SysVar.tell_close_inv = 1;  // changed while the text is shown
  EndShownText();
  EXPECT_EQ(GetInventoryEnabled(), 1);
  EXPECT_EQ(LastError().find("inventory_enabled"), std::string::npos);
}

TEST_F(TellTest, AScreenChangeForgetsTheTextAndOpensTheInventoryAgain) {
  Teller("leaver", "Tell \"\" \"ten\"");
  EXPECT_EQ(GetInventoryEnabled(), 0);
  PutScreen("yard", "body {\nstop\n}");
  Go("yard");
  EXPECT_EQ(IsTextBeingTold(), 0);
  EXPECT_EQ(GetInventoryEnabled(), 1);
  EXPECT_EQ(Tell.bitmap, nullptr);
}

}  // namespace

namespace {

// Speech through the mixer (opened without a device): a WAV that sox writes.
struct SpeechTest : TellTest {
  void SetUp() override {
    TellTest::SetUp();
    ResetMixerState();
    InitMixer();
    const std::string cmd = "sox -n -r 22050 -c 1 -b 16 '" + folder / "hello.wav" + "' synth 0.5 sine 440 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    PutText("hello", "hello.wav");
    ResetGameFolderCache();
  }
  void TearDown() override {
    ResetTellState();
    ResetMixerState();
    TellTest::TearDown();
  }
};

TEST_F(SpeechTest, TheTextStaysUntilTheSpeechEndsAndItsTimeRunsOut) {
  Process* p = Teller("speaker", "TellSound \"\" \"ten\" \"hello\"");
  ASSERT_EQ(IsTextBeingTold(), 1);
  EXPECT_EQ(Tell.speechLoaded, 1);
  ASSERT_GE(Tell.speechChannel, 0);
  EXPECT_NE(Item("Tell text"), nullptr);
  for (int i = 0; i < 40; ++i) UpdateShownText(0, 0, CurrentScreen());
  EXPECT_EQ(IsTextBeingTold(), 1);  // its 20 frames are over, but the speech still plays
  StopChannel(Tell.speechChannel);  // as the mixer does at the sample's end
  EXPECT_EQ(UpdateShownText(0, 0, CurrentScreen()), 0);
  EXPECT_EQ(IsTextBeingTold(), 0);
  EXPECT_EQ(Tell.speech, nullptr);
  EXPECT_EQ(p->state, PS_ACTIVE);
}

TEST_F(SpeechTest, ModesDecideBetweenSpeechAndText) {
  SysVar.tell_mode = 2;  // speech only: a sample the table lacks tells nothing
  Process* p = Teller("mute", "TellSound \"\" \"ten\" \"nosuch\"");
  EXPECT_EQ(IsTextBeingTold(), 0);
  EXPECT_EQ(After(), 1);
  (void)p;
  Teller("voice", "TellSound \"\" \"ten\" \"hello\"");  // speech only: no text item
  EXPECT_EQ(IsTextBeingTold(), 1);
  EXPECT_EQ(Item("Tell text"), nullptr);
  StopChannel(Tell.speechChannel);
  EXPECT_EQ(UpdateShownText(0, 0, CurrentScreen()), 0);  // the speech has ended: so has the tell
  SysVar.tell_mode = 1;  // text only: the speech is never loaded
  Teller("reader", "TellSound \"\" \"ten\" \"hello\"");
  EXPECT_EQ(Tell.speechLoaded, 0);
  EXPECT_NE(Item("Tell text"), nullptr);
  EndShownText();
  SysVar.tell_mode = 3;  // both: a missing sample falls back to the text
  Teller("fallback", "TellSound \"\" \"ten\" \"nosuch\"");
  EXPECT_EQ(Tell.speechLoaded, 0);
  EXPECT_NE(Item("Tell text"), nullptr);
  EndShownText();
}

}  // namespace
