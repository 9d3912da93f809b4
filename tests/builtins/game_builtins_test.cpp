// The game builtins: quitting, a new game, the save names shown and typed, the thumbnail, the
// save picture and the slot date on an object.
#include "builtins/game_builtins.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/engine.h"
#include "graphics/fonts.h"
#include "graphics/overlay.h"
#include "scenes/input_gate.h"
#include "scenes/inventory.h"
#include "scenes/savegame.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/fixtures/flic_writer.h"

namespace {

struct GameBuiltinsTest : BuiltinsFixture {
  void SetUp() override {
    BuiltinsFixture::SetUp();
    ResetSavegameState();
    ResetGameBuiltins();
    ResetInputGate();
    ResetInventoryState();
    ReadSaveSlotNames();
    PutScreen("hall", "body {\nstop\n}");
    PutObject("label", "");
    // The menu's script: the typed name's result goes into "edited".
    PutObject("editor", "body {\nEditSaveName 3 0\npush \"edited\"\nassign\nstop\n}");
    PutObject("farewell", "body {\npush 1\npush \"farewell_ran\"\nassign\nstop\n}");
    PutObject("welcome", "body {\npush 1\npush \"welcome_ran\"\nassign\nstop\n}");
    Go("hall");
    ASSERT_NE(CurrentScreen(), nullptr);
  }
  void TearDown() override {
    ResetGameBuiltins();
    ResetSavegameState();
    ResetInventory(1);
    ResetInventoryState();
    BuiltinsFixture::TearDown();
  }
  // Text input completing as Enter or Escape leaves it (the frame then runs the done hook).
  static void FinishTyping(const char* typed) {
    std::memset(Input.TextInputBuffer, 0, sizeof Input.TextInputBuffer);
    std::snprintf(Input.TextInputBuffer, sizeof Input.TextInputBuffer, "%s", typed);
    ASSERT_NE(Input.TextInputDoneCallback, nullptr);
    Input.TextInputDoneCallback();
  }
};

TEST_F(GameBuiltinsTest, QuitAsksTheFrameToEndTheGame) {
  CmdQuit();
  EXPECT_STREQ(SysVar.escape_scr, "quit");
  EXPECT_EQ(CheckEndFlag(), 0);
}

TEST_F(GameBuiltinsTest, ANewGameStartsFromNothingBetweenTheTwoResourceObjects) {
  SetGlobalVarValue(AddGlobalVar("apples"), 4);
  InsertInventoryItem("label", -1, 1);
  ASSERT_GE(PutDbItem(PatchDb, "hall", "x", 1), 0);
  std::snprintf(SysVar.done_resources, sizeof SysVar.done_resources, "farewell");
  std::snprintf(SysVar.init_resources, sizeof SysVar.init_resources, "welcome");
  FrameLoop.WritePatchOnLeave = 1;
  const std::string patchPath = PatchDb->name;
  StartNewGame();
  EXPECT_EQ(FrameLoop.WritePatchOnLeave, 0);
  EXPECT_STREQ(CurrentScreen()->name, "new_game_tmp_screen");
  // The farewell ran before the variables were cleared, the welcome after.
  EXPECT_NE(Find("farewell"), nullptr);
  EXPECT_EQ(FindGlobalVar("farewell_ran"), -1);
  EXPECT_EQ(FindGlobalVar("apples"), -1);
  EXPECT_EQ(Var("welcome_ran"), 1);
  EXPECT_EQ(CountFreeInventorySlots(), INVENTORY_SLOTS);
  ASSERT_NE(PatchDb, nullptr);
  EXPECT_EQ(PatchDb->count, 0u);
  EXPECT_EQ(std::string(PatchDb->name), patchPath);
}

TEST_F(GameBuiltinsTest, AFreeSlotsNameIsShownInTheBuiltInFont) {
  ScreenObject* label = AddObject("label", CurrentScreen(), 1, 1);
  ASSERT_NE(label, nullptr);
  label->depth = 12;
  CmdShowSaveName(label, 0);
  ASSERT_NE(label->sceneItem, nullptr);
  const SceneItem* it = label->sceneItem;
  EXPECT_STREQ(it->name, "Showtext bwarea");
  EXPECT_EQ(it->depth, 12);
  EXPECT_EQ(it->picture.kind, PK_TEXT);
  ASSERT_EQ(it->picture.width, 400);
  ASSERT_EQ(it->picture.height, 16);
  // The first glyph is the mark's "V" (0x56), its rows as the font holds them, 50 bytes apart.
  for (int row = 0; row < 16; ++row) EXPECT_EQ(it->picture.pixels[row * 50], BuiltinFont8x16[0x56 * 16 + row]) << row;
  CmdShowSaveName(label, 99);  // no slot: the name stays
  EXPECT_EQ(label->sceneItem, it);
}

TEST_F(GameBuiltinsTest, TypingANameGivesTheSlotItAndWakesTheScript) {
  ScreenObject* editor = AddObject("editor", CurrentScreen(), 1, 1);
  ASSERT_NE(editor, nullptr);
  Process* waiting = nullptr;
  for (Process& p : Processes.slots)
    if (p.state == PS_PASSIVE && p.object == editor) waiting = &p;
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(InputGate.sysuser_enabled, 0);
  ASSERT_NE(Input.frameHook, nullptr);
  // The typed text is drawn into the object every frame.
  std::snprintf(Input.TextInputBuffer, sizeof Input.TextInputBuffer, "%s", "At");
  RunToolFrameHook();
  ASSERT_NE(editor->sceneItem, nullptr);
  EXPECT_EQ(editor->sceneItem->picture.pixels[0], BuiltinFont8x16['A' * 16]);
  FinishTyping("Attic");
  EXPECT_STREQ(Savegames.slotNames[3], "Attic");
  EXPECT_EQ(Var("edited"), 1);
  EXPECT_EQ(InputGate.sysuser_enabled, 1);
  EXPECT_EQ(Input.frameHook, nullptr);
  EXPECT_EQ(Input.TextInputDoneCallback, nullptr);
  // Escape (or an emptied text) pushes 0 and keeps the name.
  RemoveObject(nullptr, editor, CurrentScreen());
  SetGlobalVarValue(FindGlobalVar("edited"), 7);
  editor = AddObject("editor", CurrentScreen(), 1, 1);
  ASSERT_NE(editor, nullptr);
  FinishTyping("");
  EXPECT_STREQ(Savegames.slotNames[3], "Attic");
  EXPECT_EQ(Var("edited"), 0);
}

// An edit begun while a screen is built (by an object its body adds) is started after the load
// has emptied the event ring: the frame still finds the start of the text input.
TEST_F(GameBuiltinsTest, AnEditBegunWhileTheScreenLoadsStarts) {
  PutScreen("savemenu", "body {\nAddObject \"editor\"\nstop\n}");
  Go("savemenu");
  InputEvent ev{};
  ASSERT_EQ(PopEvent(&ev), 1);
  EXPECT_EQ(ev.type, EV_TEXT_START);
  StartTextInput();  // the frame's answer to it
  FinishTyping("Cellar");
  EXPECT_STREQ(Savegames.slotNames[3], "Cellar");
  EXPECT_EQ(Var("edited"), 1);
  EXPECT_EQ(PopEvent(&ev), 0);
}

TEST_F(GameBuiltinsTest, InAFontTheTypedNameStaysWithinTheMaximumWidth) {
  // Font 0: cells of 10 x 16, 16 to a row; "A" (65) an 8 x 16 white box in its cell.
  const std::string grid = "convert -size 160x256 xc:black -fill white -draw 'rectangle 10,64 17,79' BMP3:'" +
                           folder / "font.bmp" + "' 2>/dev/null";
  ASSERT_EQ(std::system(grid.c_str()), 0);
  ResetGameFolderCache();
  LoadFont(0, "font.bmp", 0, 0, 10, 16, 0xFF00FF);
  SysVar.subtitles = 1;
  SysVar.edit_font = 0;
  PutObject("fonteditor", "body {\nEditSaveName 4 20\nstop\n}");
  ASSERT_NE(AddObject("fonteditor", CurrentScreen(), 1, 1), nullptr);
  ScreenObject* editor = Find("fonteditor");
  StartTextInput();  // the frame's answer to the start event
  for (int i = 0; i < 4; ++i) {
    Input.LastKey = static_cast<uint16_t>(30 * 256 + 'A');
    InputEvent ev{EV_RAW_KEY, 0, 0, 30};
    PassEventToTool(&ev);
    RunToolFrameHook();
  }
  // Two letters are 16 pixels; the third would make 24, more than 20, and is taken back.
  ASSERT_NE(editor->sceneItem, nullptr);
  EXPECT_LE(editor->sceneItem->picture.width, 20);
  FinishTyping(std::string(GetTextInputBuffer(), strnlen(GetTextInputBuffer(), 10)).c_str());
  std::string name = Savegames.slotNames[4];
  name.erase(std::remove(name.begin(), name.end(), TEXT_CURSOR_MARK), name.end());
  EXPECT_EQ(name, "AA");
  ResetFontState();
}

TEST_F(GameBuiltinsTest, InAFontTheTypedNameIsDrawnWherePictureIs) {
  // A shown name in a font stands at (0, 0); a name being typed where the object's picture is.
  const std::string grid = "convert -size 160x256 xc:black -fill white -draw 'rectangle 10,64 17,79' BMP3:'" +
                           folder / "font.bmp" + "' 2>/dev/null";
  ASSERT_EQ(std::system(grid.c_str()), 0);
  ResetGameFolderCache();
  LoadFont(0, "font.bmp", 0, 0, 10, 16, 0xFF00FF);
  SysVar.subtitles = 1;
  SysVar.edit_font = 0;
  PutObject("placed", "body {\nEditSaveName 5 0\nstop\n}");
  ScreenObject* editor = AddObject("placed", CurrentScreen(), 1, 1);
  ASSERT_NE(editor, nullptr);
  editor->x = 120;
  editor->y = 40;
  std::snprintf(Input.TextInputBuffer, sizeof Input.TextInputBuffer, "%s", "A");
  for (int frame = 0; frame < 2; ++frame) {
    RunToolFrameHook();
    ASSERT_NE(editor->sceneItem, nullptr);
    EXPECT_EQ(editor->sceneItem->picture.x, 120) << frame;
    EXPECT_EQ(editor->sceneItem->picture.y, 40) << frame;
  }
  FinishTyping("AA");
  ASSERT_NE(editor->sceneItem, nullptr);
  EXPECT_EQ(editor->sceneItem->picture.x, 120);
  EXPECT_EQ(editor->sceneItem->picture.y, 40);
  CmdShowSaveName(editor, 5);
  ASSERT_NE(editor->sceneItem, nullptr);
  EXPECT_EQ(editor->sceneItem->picture.x, 0);
  EXPECT_EQ(editor->sceneItem->picture.y, 0);
  ResetFontState();
}

TEST_F(GameBuiltinsTest, TheThumbnailIsAQuarterOfTheScreenAndComesBackAsTheSavePicture) {
  CmdGrabSaveThumbnail(nullptr, 160, 120);  // 640x480: scale 2500 both ways
  ASSERT_NE(Savegames.thumbnail.pixels, nullptr);
  EXPECT_EQ(Savegames.thumbnail.width, 160);
  EXPECT_EQ(Savegames.thumbnail.height, 120);
  CmdGrabSaveThumbnail(nullptr, 100, 120);  // the narrower bound wins: 1562 per 10000
  EXPECT_EQ(Savegames.thumbnail.width, 99);
  EXPECT_EQ(Savegames.thumbnail.height, 74);
  CmdGrabSaveThumbnail(nullptr, 160, 120);
  // White in any 16- or 32-bit layout, so that the picture read back is not the colour key.
  std::memset(Savegames.thumbnail.pixels, 0xFF, size_t{160} * 120 * GetBytesPerPixel());
  SaveGame(5);
  // ImageMagick reads what was written: a BMP of the thumbnail's size, 24 bits a pixel in the
  // header, every pixel white as the display's layout keeps it.
  std::vector<uint8_t> bmp = ReadWholeFile(folder / "savepic.5");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(bmp.size(), 54u + 160 * 120 * 3);  // rows without padding
  const std::string probe = "identify -format '%w %h %m' '" + folder / "savepic.5" + "' > '" + folder / "probe.txt" +
                            "' && convert '" + folder / "savepic.5" + "' -depth 8 rgb:'" + folder / "probe.rgb" + "'";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  std::vector<uint8_t> text = ReadWholeFile(folder / "probe.txt");
  EXPECT_EQ(std::string(text.begin(), text.end()), "160 120 BMP3");
  std::vector<uint8_t> rgb = ReadWholeFile(folder / "probe.rgb");
  ASSERT_EQ(rgb.size(), 160u * 120 * 3);
  EXPECT_GE(*std::min_element(rgb.begin(), rgb.end()), 240);
  ResetGameFolderCache();
  ScreenObject* label = AddObject("label", CurrentScreen(), 1, 1);
  CmdShowSavePicture(label, 5);
  ASSERT_NE(label->sceneItem, nullptr);
  EXPECT_EQ(label->sceneItem->picture.width, 160);
  EXPECT_EQ(label->sceneItem->picture.height, 120);
}

TEST_F(GameBuiltinsTest, TheSlotDateShowsOnlyForASavedSlot) {
  ScreenObject* label = AddObject("label", CurrentScreen(), 1, 1);
  ASSERT_NE(label, nullptr);
  CmdShowSaveSlotDate(label, 2, 0);
  EXPECT_EQ(label->sceneItem, nullptr);
  EXPECT_TRUE(Errors().empty());
  SaveGame(2);
  // In the label font (objtext_font 0), whose digits, dot, colon and space are 6 x 10 boxes.
  std::string draw;
  for (char c : std::string("0123456789.: ")) {
    const int x = 10 * (c % 16), y = 16 * (c / 16);
    draw += " -draw 'rectangle " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + 5) + "," +
            std::to_string(y + 9) + "'";
  }
  const std::string grid = "convert -size 160x256 xc:black -fill white" + draw + " BMP3:'" + folder / "font.bmp" + "' 2>/dev/null";
  ASSERT_EQ(std::system(grid.c_str()), 0);
  ResetGameFolderCache();
  LoadFont(0, "font.bmp", 0, 0, 10, 16, 0xFF00FF);
  CmdShowSaveSlotDate(label, 2, 0);
  ASSERT_NE(label->sceneItem, nullptr);
  EXPECT_GT(label->textObjectMode, 0);
  // "%d.%d.%d %d:%d" of today has 12 to 16 characters of 6 pixels.
  EXPECT_GE(label->sceneItem->picture.width, 12 * 6);
  RemoveObject(nullptr, label, CurrentScreen());
  label = AddObject("label", CurrentScreen(), 1, 1);
  ASSERT_NE(label, nullptr);
  // A picture not in font mode cannot take the text.
  MakePicture("labelpic", "label.bmp", 8, 8, "red");
  label->sceneItem = LoadPictureItem(CurrentScreen(), "label.bmp", 0);
  ASSERT_NE(label->sceneItem, nullptr);
  CmdShowSaveSlotDate(label, 2, 0);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back(), "Cannot set object label as font picture.");
  // An object that shows an animation has no picture: the date replaces the animation.
  WriteWholeFile(folder / "wave.flc", flic::Animation(std::vector<flic::Bytes>(2, flic::Bytes(32 * 24, 7)), 32, 24,
                                                       std::vector<uint8_t>(768, 200).data()));
  PutText("wave", "wave.flc");
  ResetGameFolderCache();
  PutObject("flag", "body {\nsetcycles 7\nSetObjectAnimation \"wave\"\nstop\n}");
  ScreenObject* flag = AddObject("flag", CurrentScreen(), 1, 1);
  ASSERT_NE(flag, nullptr);
  AnimItem* animation = flag->animItem;
  ASSERT_NE(animation, nullptr);
  const size_t reported = Errors().size();
  CmdShowSaveSlotDate(flag, 2, 0);
  EXPECT_EQ(Errors().size(), reported);
  EXPECT_EQ(flag->animItem, nullptr);
  ASSERT_NE(flag->sceneItem, nullptr);
  EXPECT_GE(flag->sceneItem->picture.width, 12 * 6);
  EXPECT_GT(flag->textObjectMode, 0);
}

}  // namespace
