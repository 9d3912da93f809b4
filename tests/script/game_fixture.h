// A game of the test's own: "data.adb" and "patch.adb" in a scratch folder, objects and
// screens assembled from text into it, and no current screen until one is loaded.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "data/database.h"
#include "scenes/patch.h"
#include "scenes/region.h"
#include "script/globals.h"
#include "script/curtain.h"
#include "script/lifetime.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/script/script_fixture.h"

struct GameFixture : ScriptFixture {
  TempFolder folder;

  void SetUp() override {
    ScriptFixture::SetUp();
    FreeScreen(screen);  // the game builds its own screens
    screen = nullptr;
    SetCurrentScreen(nullptr);
    ObjectsDb = CreateDbFile((folder / "data.adb").c_str(), 100, 100, 0);
    ASSERT_NE(ObjectsDb, nullptr);
    TextsDb = FileNamesDb = RegionsDb = ObjectsDb;
    PatchDb = CreateDbFile((folder / "patch.adb").c_str(), 100, 100, 0);
    ASSERT_NE(PatchDb, nullptr);
    ResetPatches();
    ResetScreenSwitch();
    ClearPendingScreenName();
  }
  void TearDown() override {
    FreeScreen(CurrentScreen());
    ResetProcessTable();
    DiscardDbFile(&PatchDb);
    DiscardDbFile(&ObjectsDb);
    TextsDb = FileNamesDb = RegionsDb = nullptr;
    ClearPendingScreenName();
    ScriptFixture::TearDown();
  }

  // Puts an object (or screen) record assembled from its declarations into "data.adb"; the
  // declarations end with a stop, as compiled objects do.
  void PutObject(const std::string& name, const std::string& code, const char* kind = "object", int withCount = 0) {
    std::vector<uint8_t> record = Record(name, code + "\nstop", withCount, kind);
    ASSERT_FALSE(record.empty());
    ASSERT_GE(PutDbItem(ObjectsDb, name.c_str(), record.data(), static_cast<uint32_t>(record.size())), 0);
  }
  void PutScreen(const std::string& name, const std::string& code) { PutObject(name, code, "screen"); }
  void PutText(const std::string& name, const std::string& text) {
    ASSERT_GE(PutDbItem(ObjectsDb, name.c_str(), text.data(), static_cast<uint32_t>(text.size())), 0);
  }
  // A region record made from the region text form.
  void PutRegion(const std::string& name, const char* text) {
    Region* r = ParseRegionText(text);
    ASSERT_EQ(PutRegionToDb(ObjectsDb, name.c_str(), r), 1);
    FreeRegion(r);
  }
  void PutPatch(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_GE(PutDbItem(PatchDb, name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  }
  std::vector<uint8_t> GetPatch(const std::string& name) {
    int found = 0;
    int row = FindDbItem(PatchDb, name.c_str(), &found);
    if (!found) return {};
    std::vector<uint8_t> b(PatchDb->index[row].size);
    if (!b.empty()) {
      EXPECT_GE(ReadDbItem(PatchDb, name.c_str(), b.data(), static_cast<int64_t>(b.size())), 0);
    }
    return b;
  }

  // The frame's pending-screen step, as the frame loop runs it.
  void StartPending() {
    int guard = 0;
    while (HasPendingScreen() && ++guard < 10) {
      char name[SCREEN_NAME_SIZE];
      std::snprintf(name, sizeof name, "%s", GetPendingScreenName());
      ClearPendingScreenName();
      FreeScreenProcesses(CurrentScreen());
      LoadScreen(name, 1);
    }
  }
  // Loads the screen; the curtain that opens it is run to its end at once.
  void Go(const char* name) {
    RequestScreen(name);
    StartPending();
    FinishCurtain();
  }
  static int Var(const char* name) {
    int i = FindGlobalVar(name);
    return i < 0 ? 0 : GetGlobalVarValue(i);
  }
  ScreenObject* Find(const char* name) { return CurrentScreen() ? FindScreenObject(CurrentScreen(), name) : nullptr; }
  static int ObjectCount(Screen* s) { return s ? s->objects.busy : -1; }
};

// Record bytes at their offsets in the stored layout, for fixtures.
inline void PutLe(std::vector<uint8_t>& b, size_t at, int64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
inline int64_t GetLe(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{b.at(at + i)} << (8 * i);
  if (bytes < 8 && (v >> (8 * bytes - 1)) & 1) v |= ~uint64_t{0} << (8 * bytes);
  return static_cast<int64_t>(v);
}
inline void PutField(std::vector<uint8_t>& b, size_t at, const std::string& s) {
  for (size_t i = 0; i < 32; ++i) b[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}
inline std::string GetField(const std::vector<uint8_t>& b, size_t at) {
  std::string s;
  for (size_t i = 0; i < 32 && b.at(at + i); ++i) s += static_cast<char>(b[at + i]);
  return s;
}
// A screen patch of 889 + 34 n bytes (offsets in the record: valid 0, region 1, count 85, entries 889).
inline std::vector<uint8_t> ScreenPatchBytes(bool valid, const std::string& region,
                                             const std::vector<std::pair<int, std::string>>& entries) {
  std::vector<uint8_t> b(889 + 34 * entries.size(), 0);
  b[0] = valid ? 1 : 0;
  PutField(b, 1, region);
  PutLe(b, 85, static_cast<int64_t>(entries.size()), 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    PutLe(b, 889 + 34 * i, entries[i].first, 2);
    PutField(b, 889 + 34 * i + 2, entries[i].second);
  }
  return b;
}
