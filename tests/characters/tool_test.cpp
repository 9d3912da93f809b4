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

}  // namespace
