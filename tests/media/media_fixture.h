// Sound files made by sox and oggenc in a scratch folder that is also the current folder, with
// the PCM that sox and oggdec decode them to as the expected values.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "builtins/sysvars.h"
#include "core/options.h"
#include "data/files.h"
#include "data/groupfile.h"
#include "media/mixer.h"
#include "media/sample.h"
#include "tests/data/temp_folder.h"

struct MediaFixture : ::testing::Test {
  TempFolder folder;
  char saved[PATH_MAX] = {};
  EngineOptions savedOptions;

  void SetUp() override {
    savedOptions = Options;
    ResetMixerState();
    ResetSysVars();
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    FreeGroupFiles();
    ResetGameFolderCache();
  }
  void TearDown() override {
    ResetMixerState();
    Options = savedOptions;
    FreeGroupFiles();
    ResetGameFolderCache();
    ASSERT_EQ(chdir(saved), 0);
  }

  // The tests run in the build folder, beside the tool, when the environment does not name it.
  std::string Tool() const {
    const char* tool = std::getenv("QIRNTOOL");
    return tool ? tool : std::string(saved) + "/qirntool";
  }
  static void Run(const std::string& command) {
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
  }
  // A sound of two tones made by sox: `format` holds its format options (-r, -c, -b, -e).
  void MakeTone(const std::string& file, const std::string& format, double seconds = 0.05) {
    Run("sox -n " + format + " '" + folder / file + "' synth " + std::to_string(seconds) +
        " sine 440 sine 660 vol 0.4");
    ResetGameFolderCache();
  }
  // The file decoded by sox to signed 16-bit little-endian values.
  std::vector<int16_t> SoxPcm(const std::string& file) {
    std::string raw = folder / (file + ".raw");
    Run("sox '" + folder / file + "' -t raw -e signed-integer -b 16 -L '" + raw + "'");
    return Values(ReadWholeFile(raw));
  }
  std::vector<int16_t> OggdecPcm(const std::string& file) {
    std::string raw = folder / (file + ".raw");
    Run("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + raw + "' '" + folder / file + "'");
    return Values(ReadWholeFile(raw));
  }
  static std::vector<int16_t> Values(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return v;
  }
  static std::vector<int16_t> SampleValues(const Sample& s) {
    const int16_t* p = reinterpret_cast<const int16_t*>(s.data);
    return std::vector<int16_t>(p, p + s.bytes / 2);
  }
  // Sound is available without a device: the mixer only needs a destination.
  static void SoundOn() { InitMixer(); }
};

// A RIFF/WAVE file of 16-bit values written field by field.
inline std::vector<uint8_t> MakeWav(const std::vector<int16_t>& values, int rate, int channels) {
  std::vector<uint8_t> b;
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  auto u16 = [&](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  uint32_t dataBytes = static_cast<uint32_t>(values.size() * 2);
  tag("RIFF");
  AppendU32(b, 36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  AppendU32(b, 16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  AppendU32(b, static_cast<uint32_t>(rate));
  AppendU32(b, static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  tag("data");
  AppendU32(b, dataBytes);
  for (int16_t v : values) u16(static_cast<uint16_t>(v));
  return b;
}
