// The animation builtins that start an animation or drive one through its phase variable.
#include "tests/fixtures/flic_writer.h"
#include "tests/media/sound_fixture.h"

namespace {

// Starts a three-frame animation that is preloaded and bound to the global variable "av", and
// finds its item through that variable. The base SetUp comes first, since the folder and the
// process are used here. The attributes must be set before CmdPlayAnimation, which acts on them.
struct AnimationBuiltinsTest : SoundFixture {
  int var = -1;
  AnimItem* item = nullptr;
  void SetUp() override {
    SoundFixture::SetUp();
    std::vector<flic::Bytes> frames;
    // Each frame is one solid colour index, 10, 11 or 12.
    for (int f = 0; f < 3; ++f) frames.push_back(flic::Bytes(16 * 8, static_cast<uint8_t>(10 + f)));
    uint8_t rgb[768] = {};
    for (int i = 0; i < 768; ++i) rgb[i] = static_cast<uint8_t>(i);
    WriteWholeFile(folder / "wave.flc", flic::Animation(frames, 16, 8, rgb));
    PutText("wave", "wave.flc");
    // The file was written after the fixture was set up, so cached folder contents must be dropped
    // before the name is looked up.
    ResetGameFolderCache();
    var = AddGlobalVar("av");
    proc->attr.preload = 1;
    proc->attr.phaseVar = var;
    CmdPlayAnimation(proc, "wave");
    item = FindAnimationByVariable(CurrentScreen(), var);
    ASSERT_NE(item, nullptr);
  }
};

// The variable mirrors the animation: the frame number while it runs, -1 once it has ended and -2
// after a stop. The steps build on each other, so their order matters.
TEST_F(AnimationBuiltinsTest, ShowStepHaltAndStopThroughTheVariable) {
  EXPECT_EQ(proc->state, PS_ACTIVE);  // bound to its variable: the process goes on
  EXPECT_EQ(item->shownItem, nullptr);  // preloaded: not shown until asked
  CmdShowAnimationByVar(var, "av");
  ASSERT_NE(item->shownItem, nullptr);
  EXPECT_STREQ(item->shownItem->name, "animation");
  EXPECT_EQ(GetGlobalVariable(var), 0);
  CmdStepAnimationByVar(var, "av");
  EXPECT_EQ(GetGlobalVariable(var), 1);
  CmdStepAnimationByVar(var, "av");
  EXPECT_EQ(GetGlobalVariable(var), 2);
  CmdStepAnimationByVar(var, "av");  // the last frame: ended, no wrap
  EXPECT_EQ(GetGlobalVariable(var), -1);
  EXPECT_EQ(item->animation.currentFrame, 2);
  CmdStepAnimationByVar(var, "av");  // -1: steps on from the last frame, round to the first
  EXPECT_EQ(GetGlobalVariable(var), 0);
  CmdStepAnimationByVar(var, "av");
  // The same value that the end of the animation leaves, but set here while frame 1 is current.
  SetGlobalVariable(var, -1);
  CmdShowAnimationByVar(var, "av");  // -1 and not halted: rewound
  EXPECT_EQ(item->animation.currentFrame, 0);
  EXPECT_EQ(GetGlobalVariable(var), 0);
  CmdStepAnimationByVar(var, "av");
  // Mode 2 hides the animation and also rewinds it, from frame 1 to 0, along with its variable.
  CmdHaltAnimationByVar(var, "av", 2);
  EXPECT_EQ(item->stopped, 1);
  EXPECT_EQ(item->shownItem, nullptr);
  EXPECT_EQ(item->animation.currentFrame, 0);
  EXPECT_EQ(GetGlobalVariable(var), 0);
  SetGlobalVariable(var, -5);
  CmdStepAnimationByVar(var, "av");  // below -1: nothing
  EXPECT_EQ(GetGlobalVariable(var), -5);
  // Showing a halted animation clears the halt and puts it back on the screen, even with the
  // variable at -5.
  CmdShowAnimationByVar(var, "av");
  EXPECT_EQ(item->stopped, 0);
  EXPECT_NE(item->shownItem, nullptr);
  CmdHaltAnimationByVar(var, "av", 1);
  EXPECT_EQ(item->shownItem, nullptr);
  CmdStopAnimationByVar(var, "av");
  EXPECT_EQ(GetGlobalVariable(var), -2);
}

TEST_F(AnimationBuiltinsTest, MissingBindingsAndNames) {
  int other = AddGlobalVar("none");
  ClearErrorRing();
  CmdShowAnimationByVar(other, "none");
  EXPECT_EQ(LastError(), "Cannot find animation associated with phase_var none.");
  EXPECT_EQ(GetGlobalVariable(other), -1);
  // Showing reports the missing animation and sets the variable to -1; stepping, halting and
  // stopping leave it alone, so the 7 must survive all three.
  SetGlobalVariable(other, 7);
  CmdStepAnimationByVar(other, "none");
  CmdHaltAnimationByVar(other, "none", 2);
  CmdStopAnimationByVar(other, "none");
  EXPECT_EQ(GetGlobalVariable(other), 7);
  Process* p = NewProcess();
  ClearErrorRing();
  CmdPlayAnimation(p, "nothing");
  EXPECT_EQ(LastError(), "Cannot find animation name nothing.");
  // A preloaded animation is not shown until a command names its variable, so without one it could
  // not be reached. It is refused, and the process goes on.
  p->attr.preload = 1;
  CmdPlayAnimation(p, "wave");
  EXPECT_EQ(LastError(), "Preloaded animation wave without phase_var.");
  EXPECT_EQ(p->state, PS_ACTIVE);
  // Drops the preload flag set above, so that this call plays at once.
  p->attr = ProcessAttributes{};
  CmdPlayAnimation(p, "wave");  // without a variable the process waits for the end
  EXPECT_EQ(p->state, PS_PASSIVE);
}

}  // namespace
