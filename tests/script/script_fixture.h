// A screen with script objects assembled from text, and the interpreter's state reset.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/sysvars.h"
#include "builtins/tell.h"
#include "graphics/fonts.h"
#include "script/curtain.h"
#include "script/dialog.h"
#include "core/diagnostics.h"
#include "core/engine.h"
#include "scenes/screen.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "script/object_code.h"
#include "script/process.h"
#include "tests/scenes/scene_fixture.h"
#include "tools/qirntool/asm.h"

// Builds on the scene fixture to let a test write a script object as text and run it on the real
// interpreter. Set-up clears the interpreter, process, dialog, variable and error state that is
// shared between tests. Object code then goes from text through the assembler into record bytes,
// and from there onto the current screen. The remaining helpers read back what a run left behind:
// processes, their stacks and the reported errors.
struct ScriptFixture : SceneFixture {
  void SetUp() override {
    SceneFixture::SetUp();
    ResetInterpreter();
    ResetProcessTable();
    ResetCurtainState();
    ResetDialogState();
    ResetTellState();
    ResetFontState();
    ClearGlobalVars();
    ResetSysVars();
    ResetRandom();
    ClearErrorRing();
  }
  void TearDown() override {
    ResetTellState();
    ResetFontState();
    // Processes are cleared before the base fixture's tear-down, the reverse of the set-up order.
    ResetProcessTable();
    SceneFixture::TearDown();
  }

  // The record of one object assembled from its statements.
  static std::vector<uint8_t> Record(const std::string& name, const std::string& body, int withCount = 0,
                                     const char* kind = "object") {
    std::vector<AsmObject> objects;
    std::string error;
    std::string text = "object " + name + " kind " + kind + " with " + std::to_string(withCount) + "\n" + body + "\nend\n";
    EXPECT_TRUE(AssembleText(text, "test", &objects, &error)) << error;
    std::vector<uint8_t> record;
    if (objects.size() == 1) {
      EXPECT_TRUE(BuildObjectRecordBytes(objects[0], &record, &error)) << error;
    }
    // The checks above do not stop the test: if the text did not give exactly one object, the
    // record comes back empty.
    return record;
  }

  // A live object of the current screen with that code.
  ScreenObject* Object(const std::string& name, const std::string& body, int withCount = 0) {
    std::vector<uint8_t> record = Record(name, body, withCount);
    ScreenObject* o = AddScreenObject(screen, name.c_str(), OT_OBJECT);
    EXPECT_EQ(LoadObjectRecord(o, name.c_str(), record.data(), record.size(), READ_OBJECT_CODE), 1);
    // Only marks the object as live; no process is started here, so its declarations have not run
    // yet.
    o->alive = 1;
    return o;
  }

  static Process* P(int index) { return GetProcessByIndex(index); }

  // The error lines reported since the set-up, oldest first (at most the ring's ten).
  static std::vector<std::string> Errors() {
    std::vector<std::string> lines;
    int newest = GetErrorRingIndex();
    for (int k = ERROR_RING_SIZE - 1; k >= 0; --k) {
      // Adding the size keeps the slot from going negative: with ten slots and the newest at 3, k
      // = 9 gives -6, then slot 4, the oldest, and k = 0 ends at slot 3.
      int i = ((newest - k) % ERROR_RING_SIZE + ERROR_RING_SIZE) % ERROR_RING_SIZE;
      const char* line = GetErrorLine(i);
      if (line && *line) lines.push_back(line);
    }
    return lines;
  }
  static std::string LastError() {
    std::vector<std::string> e = Errors();
    return e.empty() ? "" : e.back();
  }
  // A copy of the used part of the stack, bottom first, so the last element is the top.
  static std::vector<int32_t> Stack(const Process* p) { return std::vector<int32_t>(p->stack, p->stack + p->depth); }
};
