// The font, effect, curtain and dialog builtins: their messages, the records they set up
// (fonts, rain areas, shadow boxes, fog and filter pictures, lights) and text objects.
#include "builtins/effects_builtins.h"

#include "graphics/fonts.h"
#include "graphics/rain.h"
#include "scenes/text_object.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/fixtures/flic_writer.h"

namespace {

// Runs the font, text, rain, shadow box, light, fog and filter commands on a live screen and
// checks the records they fill in. SetUp makes the pictures and a font grid, then enters the
// screen "hall", whose body adds the object "lamp". Several commands take their position, size,
// colour or volume from the attributes of the calling process, so tests fill in proc, mostly
// through Box, before each call. The results are read from the lamp, the scene list, the font
// table and the screen.
struct EffectsTest : BuiltinsFixture {
  Process* proc = nullptr;
  ScreenObject* lamp = nullptr;
  void SetUp() override {
    BuiltinsFixture::SetUp();
    // Rain settings are global and would carry over between tests, so they are reset here and
    // again in TearDown.
    ResetRain();
    // The pictures have to exist before the screen is entered, because the lamp's body shows
    // "lamppic" as soon as it runs.
    MakePicture("lamppic", "lamp.bmp", 20, 10, "red");
    MakePicture("fogpic", "fog.bmp", 64, 48, "gray");
    PutScreen("hall", "body {\nAddObject \"lamp\"\nstop\n}");
    PutObject("lamp", "body {\nSetObjectPicture \"lamppic\"\nstop\n}");
    PutText("label", "KK");
    // A font grid: glyph 0 and K 10 x 12 in cells of 10 x 16, 16 to a row (K is cell 75).
    const std::string cmd = "convert -size 160x256 xc:black -fill white -draw 'rectangle 0,0 5,7' -draw "
                            "'rectangle 110,64 119,75' BMP3:'" + folder / "font.bmp" + "' 2>/dev/null";
    // K is character 75: column 75 % 16 = 11 and row 75 / 16 = 4, so its cell starts at 110, 64
    // and the box drawn there is 10 wide and 12 high.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    PutText("fontpic", "font.bmp");
    ResetGameFolderCache();
    Go("hall");
    lamp = Find("lamp");
    ASSERT_NE(lamp, nullptr);
    proc = P(CreateProcess(lamp, 0, 0));
  }
  void TearDown() override {
    ResetRain();
    BuiltinsFixture::TearDown();
  }
  // Returns the first item of that name in scene order, or null if there is none.
  SceneItem* Item(const char* name) {
    for (auto* it = static_cast<SceneItem*>(ListFirst(&CurrentScreen()->scene)); it;
         it = static_cast<SceneItem*>(ListNext(it, &CurrentScreen()->scene)))
      if (std::strcmp(it->name, name) == 0) return it;
    return nullptr;
  }
  void Box(int x, int y, int w, int h) {
    proc->attr.x = x, proc->attr.y = y, proc->attr.w = w, proc->attr.h = h;
  }
};

TEST_F(EffectsTest, CreateFontChecksItsArgumentsAndCutsTheGrid) {
  Box(0, 0, 10, 16);
  CmdCreateFont(proc, 100, "fontpic");
  EXPECT_EQ(LastError(), "Font number 100 out of range (0,99).");
  CmdCreateFont(proc, 1, "nopic");
  EXPECT_EQ(LastError(), "Cannot find picture name nopic in create_font.");
  // A cell without width cannot be cut out of the grid. The height of 0 read below shows that the
  // refused calls left font 1 unset.
  Box(0, 0, 0, 16);
  CmdCreateFont(proc, 1, "fontpic");
  EXPECT_EQ(LastError(), "Wrong font metrics (0,0,0,16) of font 1.");
  EXPECT_EQ(GetFontHeight(1), 0);
  Box(0, 0, 10, 16);
  // The process colour becomes the font's key colour.
  proc->attr.colour = 0x00FF00;
  CmdCreateFont(proc, 1, "fontpic");
  // The font's height is that of the cell, 16, while the glyph is trimmed to its drawn pixels, 10
  // x 12.
  EXPECT_EQ(GetFontHeight(1), 16);
  EXPECT_EQ(GetFontKeyColour(1), 0x00FF00u);
  EXPECT_EQ(GetFontGlyph(1, 'K')->width, 10);
  EXPECT_EQ(GetFontGlyph(1, 'K')->height, 12);
}

TEST_F(EffectsTest, PrintTextOnObjectMakesAFontPictureWithARegion) {
  Box(0, 0, 10, 16);
  CmdCreateFont(proc, 0, "fontpic");
  CmdPrintTextOnObject("nobody", "label", 1);
  EXPECT_EQ(LastError(), "Object nobody was not found in current screen.");
  CmdPrintTextOnObject("lamp", "label", 1);
  EXPECT_EQ(LastError(), "Cannot set object lamp as font picture.");  // it has a picture
  // Hiding takes the lamp's ordinary picture away; while it is there, the command refuses the
  // object before it looks up the text.
  HideScreenObject(lamp, CurrentScreen());
  CmdPrintTextOnObject("lamp", "missing", 1);
  EXPECT_EQ(LastError(), "Text missing does not exist.");
  lamp->textAnchorX = 300;
  lamp->textAnchorY = 200;
  // Mode 2 puts the right edge on the anchor: two letters of 10 pixels make 20, so the picture
  // starts at 300 - 20 = 280.
  CmdPrintTextOnObject("lamp", "label", 2);
  ASSERT_NE(lamp->sceneItem, nullptr);
  EXPECT_STREQ(lamp->sceneItem->name, "lamp");
  EXPECT_EQ(lamp->sceneItem->depth, lamp->depth);
  EXPECT_EQ(lamp->sceneItem->picture.width, 20);  // K K
  EXPECT_EQ(lamp->sceneItem->picture.x, 280);     // right-aligned to the anchor
  EXPECT_EQ(lamp->textObjectMode, 2);
  ASSERT_NE(lamp->hitRegion, nullptr);
  // The hit region is measured from the picture's corner, not the screen's: x 10 lies within the
  // 20 pixels of text and x 25 lies past them.
  EXPECT_EQ(PointInRegion(10, 8, lamp->hitRegion), 1);
  EXPECT_EQ(PointInRegion(25, 8, lamp->hitRegion), -1);
  // Printing again replaces the picture: an object in font-picture mode may be printed on.
  CmdPrintTextOnObject("lamp", "label", 2);
  EXPECT_NE(lamp->sceneItem, nullptr);
  // An object that shows an animation has no picture: the text replaces the animation.
  WriteWholeFile(folder / "wave.flc", flic::Animation(std::vector<flic::Bytes>(2, flic::Bytes(32 * 24, 7)), 32, 24,
                                                       std::vector<uint8_t>(768, 200).data()));
  PutText("wave", "wave.flc");
  ResetGameFolderCache();
  PutObject("flag", "body {\nSetObjectAnimation \"wave\"\nstop\n}");
  ScreenObject* flag = AddObject("flag", CurrentScreen(), 1, 1);
  ASSERT_NE(flag, nullptr);
  ASSERT_NE(flag->animItem, nullptr);
  // Emptying the ring first makes any line found after the call one that this call wrote.
  ClearErrorRing();
  CmdPrintTextOnObject("flag", "label", 1);
  EXPECT_TRUE(Errors().empty()) << Errors().back();
  EXPECT_EQ(flag->animItem, nullptr);
  ASSERT_NE(flag->sceneItem, nullptr);
  EXPECT_EQ(flag->sceneItem->picture.width, 20);  // K K
  EXPECT_EQ(flag->textObjectMode, 1);
  // Without an object the text is an item of its own, named by it, at the overlay's depth.
  SceneItem* free = CreateTextObject(nullptr, 10, 10, 1, "K", 0, -1);
  ASSERT_NE(free, nullptr);
  EXPECT_STREQ(free->name, "K");
  EXPECT_EQ(free->depth, -9);
  // Font numbers end at 99, so 100 yields no item.
  EXPECT_EQ(CreateTextObject(nullptr, 10, 10, 1, "K", 100, -1), nullptr);
}

TEST_F(EffectsTest, RainShadowBoxesAndLights) {
  Box(10, 20, 100, 50);
  CmdAddRain(proc, "");
  SceneItem* rain = lamp->sceneItem;
  ASSERT_NE(rain, nullptr);
  EXPECT_EQ(rain->picture.kind, PK_RAIN);
  EXPECT_EQ(rain->depth, -1);
  EXPECT_EQ(rain->picture.x, 10);
  EXPECT_EQ(rain->picture.width, 100);
  EXPECT_STREQ(rain->name, "lamp");
  // This object has no picture of its own, so the refusal below can only come from the rain the
  // lamp already holds.
  PutObject("post", "body {\nstop\n}");
  ScreenObject* post = AddObject("post", CurrentScreen(), 1, 1);
  ASSERT_NE(post, nullptr);
  Process* other = P(CreateProcess(post, 0, 0));
  // The second process asks for the same box, which leaves the object as the one difference
  // between the two calls.
  other->attr = proc->attr;
  CmdAddRain(other, "");
  EXPECT_EQ(LastError(), "Cannot insert second rain picture in (post,lamp).");
  EXPECT_EQ(post->sceneItem, nullptr);
  // Each call breaks one limit at a time: here the change rate is over 100, in the next the
  // density is below 0.
  CmdSetRainDensity(50, 101);
  EXPECT_EQ(LastError(), "Rain speed density change must be in (0, 100)");
  CmdSetRainDensity(-1, 10);
  EXPECT_EQ(LastError(), "Rain density must be in (0, 100)");
  CmdSetRainDensity(40, 10);
  EXPECT_EQ(Rain.density, 40);
  EXPECT_EQ(Rain.changeRate, 10);
  // A volume of 100 gives a solid fill, 50 and 1 give darkening with the volume kept in the bits
  // field, and 0 and 101, just outside the range, give a dithered box.
  struct Case { int volume; uint8_t kind; int bits; } cases[] = {
      {100, PK_FILL, 16}, {50, PK_DARKEN, 50}, {1, PK_DARKEN, 1}, {0, PK_DITHER, 16}, {101, PK_DITHER, 16}};
  for (const Case& c : cases) {
    proc->attr.volume = c.volume;
    CmdCreateShadowBox(proc, "");
    SceneItem* box = Item("shbox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->picture.kind, c.kind) << c.volume;
    EXPECT_EQ(box->picture.bits, c.bits) << c.volume;
    EXPECT_EQ(box->picture.height, 50);
    // The lamp's item and the one found by name must be the same, so each new box has taken the
    // place of the picture before it, the first one that of the rain.
    EXPECT_EQ(lamp->sceneItem, box);
  }
  // Clears the box and volume left from above, so that w and h are 0 for the light.
  proc->attr = ProcessAttributes{};
  proc->attr.x = 5, proc->attr.y = 6, proc->attr.z = 7;
  CmdSetObjectLight(proc, 0x12345678, 90);
  EXPECT_EQ(lamp->lightOn, 1);
  // The colour keeps its low 24 bits; the top byte 0x12 is dropped.
  EXPECT_EQ(lamp->lightColour, 0x345678);
  EXPECT_EQ(lamp->lightRadius, 90);
  EXPECT_EQ(lamp->lightX, 5);
  EXPECT_EQ(lamp->lightDepth, 7);
  EXPECT_EQ(lamp->lightDepthMultiplier, 100);  // w and h 0 are taken as 100
  EXPECT_EQ(lamp->lightDepthDivisor, 100);
}

TEST_F(EffectsTest, FogAndFilterPictures) {
  Screen* s = CurrentScreen();
  CmdSetFog("nofog", 1, 2);
  EXPECT_EQ(LastError(), "Cannot find fog picture name nofog.");
  // This name is in the table but its file does not exist, which is reported differently from an
  // unknown name.
  PutText("lostfog", "lost.bmp");
  CmdSetFog("lostfog", 1, 2);
  EXPECT_EQ(LastError(), "Cannot find filename lost.bmp for fog picture lostfog.");
  EXPECT_EQ(s->fogPicture, nullptr);
  CmdSetFog("fogpic", 3, 4);
  ASSERT_NE(s->fogPicture, nullptr);
  EXPECT_EQ(s->fogPicture->bits, 16);
  EXPECT_EQ(s->fogPicture->width, 64);
  // The picture has pixels of its own instead of pointing into the shared load buffer, which the
  // next load may overwrite.
  EXPECT_NE(s->fogPicture->pixels, LoadArea);
  EXPECT_EQ(s->fogNear, 3);
  EXPECT_EQ(s->fogFar, 4);
  CmdSetFog(nullptr, 0, 0);  // no name only removes the fog
  EXPECT_EQ(s->fogPicture, nullptr);
  CmdSetSceneFilter("nofilter", 9);
  EXPECT_EQ(LastError(), "Cannot find scene_filter picture name nofilter.");
  // The strength is stored even though the picture was not found.
  EXPECT_EQ(s->filterStrength, 9);
  CmdSetSceneFilter("fogpic", 30);
  ASSERT_NE(s->filterPicture, nullptr);
  EXPECT_EQ(s->filterStrength, 30);
  CmdSetSceneFilter("", 5);
  EXPECT_EQ(s->filterPicture, nullptr);
  EXPECT_EQ(s->filterStrength, 5);
}

}  // namespace
