// A screen written by qirntool asm: loaded from the database, its declarations run, its body
// in a process of its own that sleeps and asks the runner for an object, its handlers start
// as user actions, and a failing handler is reported with the object's name and address.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "data/database.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/script/script_fixture.h"

namespace {

const char* kSource = R"(object hall kind screen with 1
  info {
    preinc "looked"
    stop
  }
  use {
    drop
  }
  with "key" { stop }
  body {
    preinc "visits"
    sleep 1
    preinc "visits"
    AddObject "lamp"
    preinc "visits"
    L:
    yield
    jmp L
  }
  yield
end
)";

TEST(ScreenRecord, AssembledScreenRuns) {
  // The tests run in the build folder, beside the tool, when the environment does not name it.
  const char* tool = std::getenv("QIRNTOOL");
  if (!tool) tool = "./qirntool";
  TempFolder folder;
  const std::string src = folder / "hall.qs", db = folder / "hall.adb";
  std::ofstream(src) << kSource;
  std::string command = std::string(tool) + " asm " + src + " --db " + db;
  ASSERT_EQ(std::system(command.c_str()), 0);

  struct Fixture : ScriptFixture {
    void TestBody() override {}
  } f;
  f.SetUp();
  DbFile* file = OpenDbFile(db.c_str(), 10, 0, DB_OPEN_READ_ONLY);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(IsScreenRecord(file, "hall"), 1);
  Screen* hall = CreateScreen("hall", nullptr);  // its own object is named like the screen
  SetCurrentScreen(hall);
  ScreenObject* own = &hall->own;
  ASSERT_EQ(ReadObjectRecord(file, "hall", own, READ_OBJECT_CODE), 1);
  CloseDbFile(&file);
  own->alive = 1;
  own->runBody = 1;

  // The declarations run; the body starts at once in its own process.
  int decl = CreateProcess(own, 0, 0);
  RunProcess(decl);
  EXPECT_GT(own->infoEntry, 0);
  EXPECT_GT(own->useEntry, 0);
  ASSERT_NE(own->withTable, nullptr);
  EXPECT_STREQ(own->withTable[0].name, "key");
  Process* body = FindHandlerProcess(own, own->bodyEntry);
  ASSERT_NE(body, nullptr);
  EXPECT_NE(GetProcessIndex(body), decl);
  auto var = [](const char* n) { return GetGlobalVarValue(FindGlobalVar(n)); };
  EXPECT_EQ(var("visits"), 1);
  EXPECT_EQ(body->sleep, 1);

  InterpreterTick();  // the sleep count falls to 0
  EXPECT_EQ(var("visits"), 1);
  InterpreterTick();  // resumes, the runner serves the request, the body goes on to its yield
  EXPECT_EQ(var("visits"), 3);
  EXPECT_STREQ(Request.RequestName, "lamp");
  EXPECT_EQ(body->state, PS_ACTIVE);

  // A click's handler runs as a user action; a second one while it runs is skipped.
  int info = StartUserAction(own, own->infoEntry, 'I');
  ASSERT_GE(info, 0);
  EXPECT_EQ(StartUserAction(own, own->infoEntry, 'I'), -1);
  InterpreterTick();
  EXPECT_EQ(var("looked"), 1);
  EXPECT_EQ(f.P(info)->state, PS_FREE);

  int use = StartUserAction(own, own->useEntry, 'U');
  ASSERT_GE(use, 0);
  InterpreterTick();
  char expected[80];
  std::snprintf(expected, sizeof expected, "Error 2 encountered at addr %04x in object 'hall'", own->useEntry);
  EXPECT_EQ(f.LastError(), expected);
  EXPECT_EQ(f.P(use)->state, PS_FREE);
  EXPECT_EQ(body->state, PS_ACTIVE);  // the object's other processes go on
  FreeScreenProcesses(hall);
  SetCurrentScreen(f.screen);
  FreeScreen(hall);
  f.TearDown();
}

}  // namespace
