// Sound groups through their builtins, and the CD device over track files of the game folder.
#include <algorithm>
#include <cstring>
#include <functional>

#include "characters/character.h"
#include "media/cd_audio.h"
#include "platform/host/audio.h"
#include "tests/characters/char_fixture.h"
#include "tests/media/sound_fixture.h"

namespace {

// Drives sound groups, footstep sounds and the CD device through their Cmd calls, then checks what
// those calls leave in shared engine state: group members, active mixer channels, the error ring
// and the captured log. The group tests fill a group before playing from it and read the result
// off the member samples. The CD tests write track files, reset the game folder cache, open the
// device and then pull its output by hand through MixCdInto.
struct GroupsTest : SoundFixture {
  static Sample* Member(int group, int index) {
    return const_cast<Sample*>(&GetSoundGroupMember(group, index)->sample);
  }
  static int MemberPlays(int group, int index) { return ReadPlayCount(Member(group, index)) > 0; }
};

TEST_F(GroupsTest, AddingClearingAndTheirMessages) {
  CmdAddToSoundGroup(3, "snd");
  EXPECT_EQ(GetSoundGroupCount(3), 1);
  EXPECT_EQ(GetSoundGroupMember(3, 0)->channel, -1);
  EXPECT_EQ(GetSoundGroupMember(3, 0)->sample.type, SAMPLE_SOUND);
  // One member is already in, so counting from 1 fills the group exactly and the next add is the
  // first one refused.
  for (int i = 1; i < SOUND_GROUP_SIZE; ++i) CmdAddToSoundGroup(3, "other");
  ClearErrorRing();
  CmdAddToSoundGroup(3, "snd");
  EXPECT_EQ(LastError(), "Sound group ID(3) is full. Cannot add snd");
  EXPECT_EQ(GetSoundGroupCount(3), SOUND_GROUP_SIZE);
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { CmdAddToSoundGroup(11, "snd"); }, "Sound group ID out of range"},
      {[] { CmdAddToSoundGroup(-1, "snd"); }, "Sound group ID out of range"},
      {[] { CmdAddToSoundGroup(0, "nothing"); }, "Cannot find sample name nothing for sound group."},
      {[] { CmdClearSoundGroup(11); }, "Sound group ID out of range"},
  };
  for (const Case& c : cases) {
    // Two neighbouring cases expect the same text, so a message left by one would let the next
    // pass without reporting anything.
    ClearErrorRing();
    c.call();
    EXPECT_EQ(LastError(), c.message);
  }
  // The add with the unknown sample name must leave no member behind in group 0.
  EXPECT_EQ(GetSoundGroupCount(0), 0);
  PlayFromSoundGroup(3, 100, 100);
  EXPECT_EQ(GetActiveChannelCount(), 1);
  CmdClearSoundGroup(3);
  EXPECT_EQ(GetSoundGroupCount(3), 0);
  EXPECT_EQ(GetActiveChannelCount(), 0);  // its playing member was stopped first
}

TEST_F(GroupsTest, PlaysAnIdleMemberFromARandomStart) {
  for (int i = 0; i < 3; ++i) CmdAddToSoundGroup(5, "snd");
  // The generator's first draw is 41 (state 1 * 214013 + 2531011, bits 16 to 30): 41 % 3 = 2.
  StartSample(Member(5, 2), nullptr);
  PlayFromSoundGroup(5, 30, 70);
  EXPECT_TRUE(MemberPlays(5, 0));  // the picked one plays: the walk wraps to the first
  EXPECT_FALSE(MemberPlays(5, 1));
  EXPECT_EQ(Member(5, 0)->leftVolume, 30);
  EXPECT_EQ(Member(5, 0)->rightVolume, 70);
  EXPECT_EQ(Member(5, 0)->priority, 100);
  // The busy member was started directly and holds channel 0, so the picked one gets the next free
  // channel.
  EXPECT_EQ(GetSoundGroupMember(5, 0)->channel, 1);
  // With a single member every draw modulo 1 is 0, so this part does not depend on the generator's
  // state.
  CmdAddToSoundGroup(6, "snd");
  PlayFromSoundGroup(6, 100, 100);
  int before = GetActiveChannelCount();
  PlayFromSoundGroup(6, 100, 100);  // its one member still plays
  EXPECT_EQ(GetActiveChannelCount(), before);
  PlayFromSoundGroup(11, 100, 100);
  PlayFromSoundGroup(-1, 100, 100);
  PlayFromSoundGroup(7, 100, 100);  // empty
  EXPECT_EQ(GetActiveChannelCount(), before);
}

TEST_F(GroupsTest, WalkSoundNeedsTheCharacterAndItsRanges) {
  ClearErrorRing();
  CmdSetWalkSound(nullptr, 80, 0, 1);
  EXPECT_EQ(LastError(), "Animation number 80 out of range (0,79)");
  // The animation number is valid here, so the call gets as far as the check for a loaded
  // character. Calls for lamp succeed further down, once hero.chr is loaded.
  CmdSetWalkSound(lamp, 3, 0, 1);
  EXPECT_EQ(LastError(), "Cannot set walk sound. Character not loaded.");

  BuildOneAnimCharacterIn(folder);  // four frames a direction
  ASSERT_EQ(LoadCharacter("hero.chr"), 0);
  Character* c = GetPlayerCharacter();
  // A null object addresses the player character's own animation frames; a named object such as
  // lamp gets an entry in a separate walk list instead.
  CmdSetWalkSound(nullptr, 0, 1, 4);
  EXPECT_EQ(GetSet(c, 0)->frames[1].footstepGroup, 4);
  // Group -1 passes the range check and means no sound: it resets the frame's field here, and for
  // lamp below it removes the list entry.
  CmdSetWalkSound(nullptr, 0, 1, -1);
  EXPECT_EQ(GetSet(c, 0)->frames[1].footstepGroup, -1);
  CmdSetWalkSound(nullptr, 0, 4, 1);
  EXPECT_EQ(LastError(), "Frame number 4 out of range (0,3)");
  CmdSetWalkSound(nullptr, 0, 0, 11);
  EXPECT_EQ(LastError(), "Sound group ID out of range");
  CmdSetWalkSound(lamp, 2, 3, 7);
  ASSERT_NE(FindWalkListEntry(lamp, 2, 3), nullptr);
  EXPECT_EQ(FindWalkListEntry(lamp, 2, 3)->soundGroup, 7);
  CmdSetWalkSound(lamp, 2, 3, -1);
  EXPECT_EQ(FindWalkListEntry(lamp, 2, 3), nullptr);
  CmdSetStepVolume(40);
  EXPECT_EQ(Characters.stepVolume, 40);
  ResetCharacterState();
}

struct CdTest : SoundFixture {
  std::string log;
  TempFolder logs;
  void SetUp() override {
    SoundFixture::SetUp();
    log = StartLogCapture(logs, 5);
  }
  void TearDown() override {
    // The logs folder is a member and is destroyed only after TearDown returns, so logging ends
    // before that.
    ClearLogHandle();
    SoundFixture::TearDown();
  }
  // Searches everything logged since SetUp, so a line from an earlier step of the same test
  // matches too.
  bool Logged(const std::string& line) { return ReadLog(log).find(line) != std::string::npos; }
};

TEST_F(CdTest, WithoutTrackFilesThereIsNoDisc) {
  // Opening succeeds even with no tracks; the absent disc shows only in the log.
  ASSERT_EQ(OpenCdAudio(), 1);
  EXPECT_TRUE(Logged("CDROM Media not present.\n"));
  CmdPlayCdTrack(1);
  EXPECT_TRUE(Logged("Unknown error starting audio music track:1.\n"));
  EXPECT_FALSE(HostCdIsPlaying());
  CmdStopCd();
  CloseCdAudio();
  EXPECT_EQ(GetCdDevice(), 0);
  CmdPlayCdTrack(1);  // no device: nothing at all
}

TEST_F(CdTest, TracksPlayPauseAndStop) {
  MediaFixture::Run("mkdir -p '" + folder / "CDAudio" + "'");
  MediaFixture::Run("sox -n -r 44100 -c 2 -b 16 '" + folder / "CDAudio/Track01.wav" + "' synth 0.1 sine 300");
  // The source of the OGG track stays outside CDAudio, so it does not add to the track count of 2.
  MediaFixture::Run("sox -n -r 22050 -c 1 -b 16 '" + folder / "cd.wav" + "' synth 0.1 sine 300");
  MediaFixture::Run("oggenc -Q -o '" + folder / "CDAudio/track02.ogg" + "' '" + folder / "cd.wav" + "'");
  // The files were made by outside tools after SetUp reset the cache, so it is reset again before
  // the device looks for tracks.
  ResetGameFolderCache();
  ASSERT_EQ(OpenCdAudio(), 1);
  EXPECT_EQ(HostCdGetTrackCount(), 2);
  CmdPlayCdTrack(99);
  EXPECT_TRUE(Logged("CDROM track 99 out of range.\n"));
  CmdPlayCdTrack(2);
  EXPECT_TRUE(HostCdIsPlaying());
  CmdPauseCd();
  EXPECT_FALSE(HostCdIsPlaying());
  CmdResumeCd();
  EXPECT_TRUE(HostCdIsPlaying());
  // The track plays to its end on its own stream: 0.1 s is 4410 output frames.
  std::vector<int16_t> out(2 * 4410 + 200, 0);
  // The buffer holds 9020 values, or 4510 frames, 100 more than the track, so one call must reach
  // the end and leave the tail silent.
  MixCdInto(out.data(), static_cast<int>(out.size() / 2));
  EXPECT_FALSE(HostCdIsPlaying());
  EXPECT_NE(out[2 * 1000], 0);
  EXPECT_EQ(out[out.size() - 2], 0);
  CmdPlayCdTrack(1);
  CmdStopCd();
  EXPECT_FALSE(HostCdIsPlaying());
}

// Track files at rates other than 44100, 22050 and 11025 Hz are converted to 44100 Hz: the
// output follows what sox's rate conversion makes of the decoded track (within 1% of full
// scale: the device interpolates linearly, sox filters), and lasts as long, to a frame.
TEST_F(CdTest, TracksAtOtherRatesAreConverted) {
  struct Case {
    const char* file;
    const char* format;
  } cases[] = {{"track01.wav", "-r 48000 -c 2"}, {"track01.wav", "-r 8000 -c 1"}, {"track01.ogg", "-r 32000 -c 2"}};
  const std::string cd = folder / "CDAudio";
  MediaFixture::Run("mkdir -p '" + cd + "'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The pattern stands outside the quotes so that the shell expands it. Removing both extensions
    // keeps the previous round's WAV from competing with the OGG for track 1.
    MediaFixture::Run("rm -f '" + cd + "'/track01.*");
    const std::string source = folder / "source.wav", raw = folder / "source.raw", want = folder / "want.raw";
    MediaFixture::Run(std::string("sox -n ") + c.format + " -b 16 '" + source +
                      "' synth 0.2 sine 300 sine 450 vol 0.5 fade 0.01 0.2 0.01");
    bool ogg = std::strstr(c.file, ".ogg") != nullptr;
    if (ogg) {
      MediaFixture::Run("oggenc -Q -o '" + cd + "/" + c.file + "' '" + source + "'");
      // Vorbis is lossy, so the reference starts from the decoded track and not from the source,
      // which leaves rate conversion as the difference being measured.
      MediaFixture::Run("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + raw + "' '" + cd + "/" + c.file + "'");
    } else {
      MediaFixture::Run("cp '" + source + "' '" + cd + "/" + c.file + "'");
      MediaFixture::Run("sox '" + source + "' -t raw -e signed-integer -b 16 -L '" + raw + "'");
    }
    int channels = std::strstr(c.format, "-c 1") ? 1 : 2;
    // Skips the three characters of "-r " and reads up to the next space: "-r 8000 -c 1" has it at
    // index 7, giving the four characters "8000".
    std::string rate = std::string(c.format).substr(3, std::string(c.format).find(' ', 3) - 3);
    MediaFixture::Run("sox -t raw -e signed-integer -b 16 -L -c " + std::to_string(channels) + " -r " + rate + " '" +
                      raw + "' -t raw -r 44100 '" + want + "'");
    std::vector<int16_t> expected = MediaFixture::Values(ReadWholeFile(want));
    ResetGameFolderCache();
    ASSERT_EQ(OpenCdAudio(), 1);
    CmdPlayCdTrack(1);
    EXPECT_FALSE(Logged("Unknown error"));
    ASSERT_TRUE(HostCdIsPlaying());
    std::vector<int16_t> out;
    // Mixing one frame at a time finds the track's length to the frame. The guard ends the loop if
    // playback never stops; 0.2 s needs only about 8820 frames.
    for (int guard = 0; HostCdIsPlaying() && guard < 100000; ++guard) {
      int16_t frame[2] = {0, 0};
      MixCdInto(frame, 1);
      if (HostCdIsPlaying()) out.insert(out.end(), frame, frame + 2);
    }
    size_t frames = out.size() / 2, wantFrames = expected.size() / channels;
    // The sizes are unsigned, so the smaller is taken from the larger to avoid wrapping.
    EXPECT_LE(frames > wantFrames ? frames - wantFrames : wantFrames - frames, 1u);
    int worst = 0;
    for (size_t f = 0; f < std::min(frames, wantFrames); ++f)
      for (int side = 0; side < 2; ++side) {
        // A mono reference has one value per frame, compared with both output sides: frame 10
        // reads index 10, while in stereo its right side reads index 21.
        int w = expected[f * channels + (channels == 2 ? side : 0)];
        worst = std::max(worst, std::abs(out[2 * f + side] - w));
      }
    // One percent of 32768 is 327.68, rounded up.
    EXPECT_LT(worst, 328) << "largest difference from sox";
    CloseCdAudio();
  }
  // A rate of 0 cannot be played.
  MediaFixture::Run("rm -f '" + cd + "'/track01.*");
  auto wav = MakeWav({100, 200, 300, 400}, 44100, 2);
  // MakeWav puts the rate at bytes 24 to 27, after the 12-byte RIFF header, the 8-byte chunk
  // header and two 16-bit fields.
  std::fill(wav.begin() + 24, wav.begin() + 28, 0);
  WriteWholeFile(cd + "/track01.wav", wav);
  ResetGameFolderCache();
  ASSERT_EQ(OpenCdAudio(), 1);
  CmdPlayCdTrack(1);
  // Each round above required that no such line was logged, so this match can only come from the
  // track with rate 0.
  EXPECT_TRUE(Logged("Unknown error starting audio music track:1.\n"));
  EXPECT_FALSE(HostCdIsPlaying());
}

}  // namespace
