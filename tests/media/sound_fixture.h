// A game with a current screen, a running object and its process, and samples named by the
// file-name table, with sound available (the mixer without a device) unless a test turns it off.
#pragma once
#include "builtins/media_builtins.h"
#include "core/input.h"
#include "media/mixer.h"
#include "media/screen_sounds.h"
#include "media/sound_groups.h"
#include "media/sound_state.h"
#include "tests/builtins/builtins_fixture.h"
#include "tests/media/media_fixture.h"

struct SoundFixture : BuiltinsFixture {
  ScreenObject* lamp = nullptr;
  Process* proc = nullptr;
  EngineOptions savedOptions;

  void SetUp() override {
    BuiltinsFixture::SetUp();
    savedOptions = Options;
    ResetSoundState();
    InitSoundGroups();
    ResetAmbientSound();
    PutScreen("hall", "body {\nAddObject \"lamp\"\nstop\n}");
    PutScreen("yard", "body {\nAddObject \"lamp\"\nstop\n}");
    PutObject("lamp", "body {\nstop\n}");
    Go("hall");
    lamp = Find("lamp");
    ASSERT_NE(lamp, nullptr);
    proc = NewProcess();
    InitMixer();
    // Four stereo frames at 44100 Hz: one mix of 16 bytes plays it whole.
    Wav("snd", "snd.wav", {1000, 1000, 2000, 2000, 3000, 3000, 4000, 4000});
    Wav("other", "other.wav", {500, 500, 500, 500});
  }
  void TearDown() override {
    FreeScreen(CurrentScreen());
    SetCurrentScreen(nullptr);
    ResetSoundState();
    Options = savedOptions;
    BuiltinsFixture::TearDown();
  }
  Process* NewProcess() {
    lamp = Find("lamp");  // the current screen's
    int i = CreateProcess(lamp, 0, 0);
    EXPECT_GE(i, 0);
    P(i)->attr = ProcessAttributes{};  // a slot taken again keeps the attributes it had
    return P(i);
  }
  void Wav(const std::string& scriptName, const std::string& file, const std::vector<int16_t>& values,
           int rate = 44100, int channels = 2) {
    WriteWholeFile(folder / file, MakeWav(values, rate, channels));
    PutText(scriptName, file);
    ResetGameFolderCache();
  }
  // The sound thread's refill of `bytes` bytes: samples that fit end in it.
  static void Mix(uint32_t bytes = 64) {
    std::vector<uint8_t> out(bytes);
    LockMixerChannels();
    MixChannels(out.data(), bytes);
    UnlockMixerChannels();
  }
  static void Frame() { UpdateScreenSounds(CurrentScreen()); }
  static SoundItem* Bound(int var) { return FindSoundByVariable(CurrentScreen(), var); }
  static int Plays(const SoundItem* item) { return item && ReadPlayCount(&item->sample) > 0; }
  static int SoundCount() { return CurrentScreen()->sounds.busy; }
  static SoundItem* FirstSound() { return static_cast<SoundItem*>(ListFirst(&CurrentScreen()->sounds)); }
};
