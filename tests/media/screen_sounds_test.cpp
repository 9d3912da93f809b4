// Screen sounds, the background music and its savegame record, through the sample builtins.
#include <cstring>
#include <functional>

#include "tests/media/sound_fixture.h"

namespace {

struct ScreenSoundsTest : SoundFixture {
  // The ordinary sound items of the current screen (the background music's record aside).
  static std::vector<SoundItem*> Items() {
    std::vector<SoundItem*> v;
    for (SoundItem* i = static_cast<SoundItem*>(ListFirst(&CurrentScreen()->sounds)); i;
         i = static_cast<SoundItem*>(ListNext(i, &CurrentScreen()->sounds)))
      if (i != GetAmbientSound()) v.push_back(i);
    return v;
  }
};

TEST_F(ScreenSoundsTest, CyclesPlayInARowAndTheProcessWaitsForTheLast) {
  proc->attr.cycles = 3;
  CmdPlaySample(proc, "snd");
  ASSERT_EQ(Items().size(), 1u);
  SoundItem* item = Items()[0];
  EXPECT_EQ(proc->state, PS_PASSIVE);
  EXPECT_TRUE(Plays(item));
  EXPECT_EQ(item->channel, 0);
  for (int playing = 1; playing < 3; ++playing) {
    Mix();
    EXPECT_FALSE(Plays(item));
    EXPECT_EQ(item->channel, -1);
    Frame();
    EXPECT_TRUE(Plays(item)) << playing;
    EXPECT_EQ(proc->state, PS_PASSIVE);
  }
  Mix();
  Frame();  // the third has ended: the item goes and the process runs on in this frame
  EXPECT_TRUE(Items().empty());
  EXPECT_NE(proc->state, PS_PASSIVE);
}

TEST_F(ScreenSoundsTest, PeriodicPausesCountOnlyWhileSilent) {
  for (int delay : {-1, 0}) {
    SCOPED_TRACE(delay);
    Process* p = NewProcess();
    p->attr.periodic = 50;
    p->attr.delay = delay;
    CmdPlaySample(p, "snd");
    SoundItem* item = Items().back();
    EXPECT_EQ(Plays(item), delay == 0);
    Mix();
    for (int step = 1; step <= 50; ++step) {
      Frame();
      ASSERT_FALSE(Plays(item)) << step;
    }
    Frame();  // the 51st step after the call (or after the end) starts it
    EXPECT_TRUE(Plays(item));
    Mix();
    for (int step = 1; step <= 50; ++step) Frame();
    EXPECT_FALSE(Plays(item));
    Frame();
    EXPECT_TRUE(Plays(item));  // it repeats until stopped or its owner ends
    FreeProcess(p);
    EXPECT_TRUE(Items().empty());
  }
}

TEST_F(ScreenSoundsTest, DelayPutsOffTheFirstPlaying) {
  proc->attr.delay = 3;
  CmdPlaySample(proc, "snd");
  SoundItem* item = Items()[0];
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(Plays(item));
    Frame();
  }
  Frame();
  EXPECT_TRUE(Plays(item));
  Mix();
  Frame();
  EXPECT_TRUE(Items().empty());  // one playing, as cycles says
}

TEST_F(ScreenSoundsTest, PreloadedSampleFollowsItsVariable) {
  int var = AddGlobalVar("sv");
  proc->attr.preload = 1;
  proc->attr.phaseVar = var;
  CmdPlaySample(proc, "snd");
  SoundItem* item = Bound(var);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(proc->state, PS_ACTIVE);
  EXPECT_FALSE(Plays(item));
  Frame();
  EXPECT_EQ(GetGlobalVariable(var), 0);
  CmdStartSampleByVar(var, "sv");
  EXPECT_EQ(GetGlobalVariable(var), 2);
  Frame();
  EXPECT_EQ(GetGlobalVariable(var), 1);
  EXPECT_TRUE(Plays(item));
  Mix();
  Frame();
  EXPECT_EQ(GetGlobalVariable(var), 0);
  EXPECT_EQ(Bound(var), item);  // it stays for the next start request
  SetGlobalVariable(var, 0x104);
  CmdStartSampleByVar(var, "sv");
  EXPECT_EQ(GetGlobalVariable(var), 0x106);
  SetGlobalVariable(var, 4);
  Frame();
  EXPECT_EQ(Bound(var), nullptr);
  EXPECT_EQ(GetGlobalVariable(var), 0);

  Process* p = NewProcess();
  p->attr.preload = 1;
  p->attr.phaseVar = var;
  CmdPlaySample(p, "snd");
  SetGlobalVariable(var, 6);  // start and stop at once
  Frame();
  EXPECT_EQ(Bound(var), nullptr);
  EXPECT_EQ(GetGlobalVariable(var), 0);
  EXPECT_EQ(GetActiveChannelCount(), 0);
}

TEST_F(ScreenSoundsTest, VolumesByPan) {
  struct Case {
    int volume, pan, left, right;
  } cases[] = {{80, -50, 80, 40}, {80, 50, 40, 80}, {100, 0, 100, 100}, {60, -100, 60, 0}, {60, 100, 0, 60}};
  for (const Case& c : cases) {
    int32_t l, r;
    PanVolumes(c.volume, c.pan, &l, &r);
    EXPECT_EQ(l, c.left) << c.pan;
    EXPECT_EQ(r, c.right) << c.pan;
  }
  int var = AddGlobalVar("sv");
  proc->attr.phaseVar = var;
  proc->attr.volume = 80;
  proc->attr.pan = 50;
  CmdPlaySample(proc, "snd");
  SoundItem* item = Bound(var);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->sample.leftVolume, 40);
  EXPECT_EQ(item->sample.rightVolume, 80);
  CmdSetSampleVolume(var, 150, -120);  // clamped to 100 and -100
  EXPECT_EQ(item->sample.leftVolume, 100);
  EXPECT_EQ(item->sample.rightVolume, 0);
  EXPECT_EQ(CmdGetSampleVolume(var), 100);
  int other = AddGlobalVar("nobody");
  ClearErrorRing();
  EXPECT_EQ(CmdGetSampleVolume(other), -1);
  EXPECT_EQ(LastError(), "Cannot get sample volume");
  CmdSetSampleVolume(other, 50, 0);
  EXPECT_EQ(LastError(), "Cannot set volume");
  ClearErrorRing();
  EXPECT_EQ(CmdGetSampleVolume(-1), -1);
  CmdSetSampleVolume(-1, 50, 0);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ScreenSoundsTest, MessagesOfTheSampleBuiltins) {
  struct Case {
    const char* what;
    std::function<void(ScreenSoundsTest&, Process*)> call;
    std::vector<std::string> messages;
    int items;  // ordinary items made
  } cases[] = {
      {"unknown name", [](auto&, Process* p) { CmdPlaySample(p, "nothing"); }, {"Cannot find sample name nothing."}, 0},
      {"preload without variable",
       [](auto&, Process* p) {
         p->attr.preload = 1;
         CmdPlaySample(p, "snd");
       },
       {"Preloaded sample snd without phase_var."},
       0},
      {"preload with pauses",
       [](auto&, Process* p) {
         p->attr.preload = 1;
         p->attr.phaseVar = AddGlobalVar("pv");
         p->attr.cycles = 2;
         p->attr.periodic = 3;
         p->attr.random = 4;
         p->attr.delay = 5;
         CmdPlaySample(p, "snd");
       },
       {"Warning: Preloaded sample snd with periodic.", "Warning: Preloaded sample snd with cycles.",
        "Warning: Preloaded sample snd with random.", "Warning: Preloaded sample snd with delay."},
       1},
      {"file that does not load", [](auto& t, Process* p) {
         t.PutText("bad", "bad.wav");
         CmdPlaySample(p, "bad");
       }, {"Error: bad.wav not found in group file directories"}, 0},
      {"start request without a bound sample", [](auto&, Process*) { CmdStartSampleByVar(AddGlobalVar("x"), "x"); },
       {"Cannot find sample associated with phase_var x."}, 0},
      {"stop request without a bound sample", [](auto&, Process*) { CmdStopSampleByVar(AddGlobalVar("y"), "y"); },
       {"Cannot find sample associated with phase_var y."}, 0},
      {"request on a missing variable", [](auto&, Process*) { CmdStopSampleByVar(-1, "z"); }, {}, 0},
      {"step volume", [](auto&, Process*) { CmdSetStepVolume(101); }, {"Step volume (101) out of range (0,100)"}, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearErrorRing();
    Process* p = NewProcess();
    p->attr = ProcessAttributes{};  // a slot taken again keeps the attributes it had
    c.call(*this, p);
    EXPECT_EQ(Errors(), c.messages);
    EXPECT_EQ(static_cast<int>(Items().size()), c.items);
    EXPECT_EQ(p->state, PS_ACTIVE);  // nothing started that it could wait for
    if (c.items) {
      EXPECT_EQ(p->attr.cycles, 0);
      EXPECT_EQ(Items()[0]->countdown, 0);
    }
    FreeProcess(p);
  }
}

TEST_F(ScreenSoundsTest, SampleWithoutAChannelEndsInTheNextFrame) {
  std::vector<Sample> busy(MIXER_CHANNELS);
  for (Sample& s : busy) {
    ASSERT_EQ(LoadWavSample(&s, "snd.wav", SAMPLE_SOUND), 0);
    s.priority = 10;
    s.loop = 1;
    StartSample(&s, nullptr);
  }
  int var = AddGlobalVar("sv");
  Process* p = NewProcess();
  p->attr.phaseVar = var;
  p->attr.preload = 1;
  CmdPlaySample(proc, "snd");  // refused a channel: still an item, not playing
  CmdPlaySample(p, "snd");
  EXPECT_EQ(Items().size(), 2u);
  EXPECT_EQ(proc->state, PS_PASSIVE);
  SetGlobalVariable(var, 2);
  Frame();
  EXPECT_EQ(Items().size(), 1u);
  EXPECT_NE(proc->state, PS_PASSIVE);
  EXPECT_EQ(GetGlobalVariable(var), 1);
  Frame();
  EXPECT_EQ(GetGlobalVariable(var), 0);
  for (Sample& s : busy) {
    StopSampleChannels(&s);
    FreeSample(&s);
  }
}


// A sample of no length (an empty data chunk, or one value of a stereo frame, which the load
// trims away) has nothing to play: it takes no channel and its waiter goes on in the next step,
// also when it should loop.
TEST_F(ScreenSoundsTest, EmptySampleEndsAtOnceAndTakesNoChannel) {
  struct Case {
    const char* name;
    std::vector<int16_t> values;
    int loop, bound;
  } cases[] = {
      {"empty data", {}, 0, 0},
      {"half a frame", {1234}, 0, 0},
      {"looping", {}, 1, 0},
      {"with a variable", {1234}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wav("empty", "empty.wav", c.values);
    Process* p = NewProcess();
    p->attr.loop = c.loop;
    int var = c.bound ? AddGlobalVar("ev") : -1;
    p->attr.phaseVar = var;
    CmdPlaySample(p, "empty");
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_FALSE(Plays(Items()[0]));
    EXPECT_EQ(GetActiveChannelCount(), 0);
    Mix();
    Frame();
    EXPECT_TRUE(Items().empty());
    EXPECT_NE(p->state, PS_PASSIVE);
    if (c.bound) {
      EXPECT_EQ(GetGlobalVariable(var), 0);
    }
    FreeProcess(p);
  }
}
TEST_F(ScreenSoundsTest, WithSoundOffTheProcessSleepsForTheSamplesRealLength) {
  ResetMixerState();
  // 0.4 s of 22050 Hz mono: 10 frames at 25 a second.
  Wav("long", "long.wav", std::vector<int16_t>(8820, 100), 22050, 1);
  CmdPlaySample(proc, "long");
  EXPECT_EQ(proc->state, PS_ACTIVE);
  EXPECT_EQ(proc->sleep, 10);
  Frame();
  EXPECT_TRUE(Items().empty());  // nothing plays: it ends at the next step
  int var = AddGlobalVar("sv");
  Process* p = NewProcess();
  p->attr.phaseVar = var;
  CmdPlaySample(p, "long");
  EXPECT_EQ(GetGlobalVariable(var), 0);
  EXPECT_EQ(p->sleep, 0);
}

TEST_F(ScreenSoundsTest, FreeingTheOwnerOrTheScreenRemovesItsSounds) {
  CmdPlaySample(proc, "snd");
  Process* p = NewProcess();
  p->attr.loop = 1;
  CmdPlaySample(p, "other");
  EXPECT_EQ(GetActiveChannelCount(), 2);
  FreeProcess(proc);
  ASSERT_EQ(Items().size(), 1u);
  EXPECT_STREQ(Items()[0]->name, "other");
  EXPECT_EQ(GetActiveChannelCount(), 1);
  Process* music = NewProcess();
  music->attr.ambient = 1;
  music->attr.loop = 1;
  CmdPlaySample(music, "snd");
  FreeScreen(CurrentScreen());  // the ordinary item is stopped and freed, the music only unlinked
  SetCurrentScreen(nullptr);
  EXPECT_EQ(GetActiveChannelCount(), 1);
  EXPECT_TRUE(Plays(GetAmbientSound()));
  Go("yard");
  EXPECT_TRUE(Plays(GetAmbientSound()));
}

TEST_F(ScreenSoundsTest, BackgroundMusicSurvivesScreensAndIsReplaced) {
  int var = AddGlobalVar("mus");
  proc->attr.ambient = 1;
  proc->attr.loop = 1;
  proc->attr.phaseVar = var;
  proc->attr.volume = 70;
  proc->attr.pan = -80;  // the music is always centred
  CmdPlaySample(proc, "snd");
  const SoundItem* music = GetAmbientSound();
  EXPECT_EQ(proc->state, PS_ACTIVE);
  EXPECT_EQ(GetGlobalVariable(var), 1);
  EXPECT_TRUE(Plays(music));
  EXPECT_EQ(music->sample.type, SAMPLE_MUSIC);
  EXPECT_EQ(music->sample.leftVolume, 70);
  EXPECT_EQ(music->sample.rightVolume, 70);
  EXPECT_TRUE(IsNoProcess(music->owner));
  Go("yard");
  EXPECT_TRUE(Plays(music));
  EXPECT_EQ(Bound(var), music);
  // A new music replaces the old one, whose sample is freed first.
  Process* p = NewProcess();
  p->attr.ambient = 1;
  CmdPlaySample(p, "other");
  EXPECT_EQ(GetActiveChannelCount(), 1);
  EXPECT_STREQ(music->name, "other");
  EXPECT_EQ(p->state, PS_ACTIVE);  // no variable, but the music never ends by itself
  // The stop bit in its variable stops it when the next screen is loaded.
  Process* q = NewProcess();
  q->attr.ambient = 1;
  q->attr.loop = 1;
  q->attr.phaseVar = var;
  CmdPlaySample(q, "snd");
  SetGlobalVariable(var, 5);
  Go("hall");
  EXPECT_FALSE(Plays(music));
  EXPECT_EQ(music->sample.data, nullptr);
  EXPECT_EQ(Bound(var), nullptr);
  EXPECT_EQ(GetActiveChannelCount(), 0);
  // The stopped music's record comes along to the next screen empty: a start request through
  // its old variable finds nothing to play.
  Go("yard");
  SetGlobalVariable(var, 2);
  Frame();
  EXPECT_EQ(GetActiveChannelCount(), 0);
  EXPECT_EQ(GetGlobalVariable(var), 2);
}

TEST_F(ScreenSoundsTest, BackgroundMusicRecordRoundTrip) {
  SaveAmbientSound(PatchDb, "__qirn_a");
  EXPECT_EQ(GetPatch("__qirn_a"), std::vector<uint8_t>(72, 0));  // nothing plays
  int var = AddGlobalVar("mus");
  proc->attr.ambient = 1;
  proc->attr.loop = 1;
  proc->attr.phaseVar = var;
  proc->attr.volume = 60;
  proc->attr.priority = 30;
  CmdPlaySample(proc, "snd");
  SaveAmbientSound(PatchDb, "__qirn_a");
  std::vector<uint8_t> record = GetPatch("__qirn_a");
  ASSERT_EQ(record.size(), 72u);
  EXPECT_EQ(GetField(record, 0), "snd");
  EXPECT_EQ(GetField(record, 32), "mus");
  EXPECT_EQ(GetLe(record, 64, 4), 60);
  EXPECT_EQ(GetLe(record, 68, 4), 30);

  StopAmbientSound();
  EXPECT_FALSE(Plays(GetAmbientSound()));
  LoadAmbientSound(PatchDb, "__qirn_a");
  const SoundItem* music = GetAmbientSound();
  EXPECT_TRUE(Plays(music));
  EXPECT_STREQ(music->name, "snd");
  EXPECT_EQ(music->variable, var);
  EXPECT_EQ(music->sample.leftVolume, 60);
  EXPECT_EQ(music->priority, 30);
  EXPECT_EQ(music->sample.loop, 1);
  EXPECT_EQ(Bound(var), music);

  // An empty record, or none, leaves the music as it is.
  PutPatch("empty", std::vector<uint8_t>(72, 0));
  LoadAmbientSound(PatchDb, "empty");
  LoadAmbientSound(PatchDb, "missing");
  PutPatch("short", {'s', 'n', 'd', 0});
  LoadAmbientSound(PatchDb, "short");
  EXPECT_TRUE(Plays(music));
  EXPECT_EQ(GetActiveChannelCount(), 1);
}

}  // namespace
