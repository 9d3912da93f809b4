// The character tool: its key slots, the walk region it puts over the view and gives back,
// the start points that follow the scroll, and the anchor keys.
#include <gtest/gtest.h>

#include "characters/char_tool.h"
#include "core/keys.h"
#include "tests/characters/char_fixture.h"

namespace {

struct ToolTest : CharFixture {};

TEST_F(ToolTest, StartsOverTheViewAndGivesTheRegionBack) {
  ResetInputState();
  ClearKeyBindings();
  EnableCharacterTool();
  EnableCharacterTool();  // a second set-up links the start node once
  EXPECT_EQ(KeyBindings[11], static_cast<uint32_t>(GetKeyCodeByName("C")));
  EXPECT_EQ(KeyBindings[24], static_cast<uint32_t>(GetKeyCodeByName("DOWN")));
  int nodes = 0;
  for (HandlerNode* n = GetInputRoot(ROOT_KEYBOARD)->firstChild; n && nodes < 10; n = n->next) nodes++;
  EXPECT_EQ(nodes, 1);
  StartCharacterTool();
  EXPECT_STREQ(GetErrorLine(GetErrorRingIndex()), "Character not found for chartool");
  BuildOneAnimCharacter();
  MakeRoom(1000, 480, "0 200 999 200 999 479 0 479,500 400");
  Character* c = ShowPlayer("hero.chr", 500, 400, 4);
  Region* own = screen->walkRegion;
  ASSERT_EQ(screen->scrollX, 180);
  StartCharacterTool();
  EXPECT_EQ(Characters.tool.active, 1);
  EXPECT_NE(screen->walkRegion, own);
  EXPECT_EQ(screen->walkRegion->minX, 185) << "5 pixels inside the view, scroll included";
  EXPECT_EQ(screen->walkRegion->refX, 215);
  EXPECT_EQ(KeyBindings[11], static_cast<uint32_t>(GetKeyCodeByName("ESCAPE")));
  // Direction mode 4 with planning "start": placed at (20, H / 2) of the view and walked.
  Characters.tool.directionMode = 4;
  Characters.tool.planningMode = 1;
  Characters.tool.replace = 1;
  RunCharacterTool();
  EXPECT_EQ(c->footX, 180 + 20);
  EXPECT_EQ(c->footY, 240);
  // The anchor keys nudge the shown frame's anchor.
  c->state = MS_STAND;
  const int before = c->sets[c->direction].frames[c->phase].anchorDx;
  HandleCharacterToolKey(21);
  EXPECT_EQ(c->sets[c->direction].frames[c->phase].anchorDx, before + 1);
  EndCharacterTool();
  EXPECT_EQ(screen->walkRegion, own);
  EXPECT_EQ(Characters.tool.active, 0);
  EXPECT_EQ(KeyBindings[11], static_cast<uint32_t>(GetKeyCodeByName("C")));
  ResetInputState();
}

// The status overlay of a five-animation walk (the fixture's start and closing steps carry the
// foot 6 pixels, anchors 0, 2, 4, 6), started while the character is hidden. Direction mode 4
// and planning "start" place it at (20, 480 / 2) and walk it by the start and a closing step:
// a target 6 + 6 = 12 pixels on. The expected lines follow printf's rules for the formats.
TEST_F(ToolTest, StatusLinesOfAWalkStartedHidden) {
  BuildFiveAnimCharacterIn(folder);
  MakeRoom(640, 480, "0 200 639 200 639 479 0 479,320 400");
  Character* c = ShowPlayer("five.chr", 300, 400, 4);
  ReleaseCharacter(c);
  ASSERT_EQ(c->sceneItem, nullptr);
  StartCharacterTool();
  ASSERT_EQ(Characters.tool.active, 1);
  EXPECT_NE(c->sceneItem, nullptr) << "the tool shows the hidden character";
  EXPECT_EQ(c->referenceCount, 1);
  Characters.tool.directionMode = 4;
  Characters.tool.planningMode = 1;
  Characters.tool.replace = 1;
  RunCharacterTool();
  ASSERT_EQ(c->state, MS_WALK);
  EXPECT_EQ(c->footX, 20);
  EXPECT_EQ(c->footY, 240);
  char line[TOOL_STATUS_LINES][TOOL_STATUS_LINE_SIZE];
  ASSERT_EQ(FormatCharacterToolStatus(line), 9);
  EXPECT_STREQ(line[1], "Character tool mode: direction 4");
  EXPECT_STREQ(line[2], "Planning mode:     start   0,  0");
  EXPECT_STREQ(line[8], "phase shift x=  +0  y=  +0; dist_to_shift= +12,  +0") << "frame 0 against 0";
  CharacterTick(c);
  ASSERT_EQ(c->phase, 1);
  FormatCharacterToolStatus(line);
  EXPECT_STREQ(line[6], "Correction  x= +2 y= +0 ");
  EXPECT_STREQ(line[8], "phase shift x=  +2  y=  +0; dist_to_shift= +12,  +0");
  Characters.tool.planningMode = 4;
  Characters.tool.distanceX = 3;
  Characters.tool.distanceY = -2;
  FormatCharacterToolStatus(line);
  EXPECT_STREQ(line[2], "Planning mode:  distance   3, -2 ");
  EndCharacterTool();
}

}  // namespace
