// Processes: the table, user actions, handles, the runner's results and the tick's order.
#include "core/input.h"
#include "tests/script/script_fixture.h"

namespace {

// Adds two helpers to the script fixture: one reads a variable by name, the other fills a slot
// with a process that waits.
struct ProcessTest : ScriptFixture {
  // The variable must exist, because the index is not checked. Tests that expect a variable to be
  // absent ask FindGlobalVar for -1 instead.
  int32_t Var(const char* name) { return GetGlobalVarValue(FindGlobalVar(name)); }
  // Occupies a slot with a process that does not run.
  int Parked(ScreenObject* o) {
    int i = CreateProcess(o, 0, 0);
    // A passive process is passed over when processes are run, but its slot stays taken and it
    // still counts as a process of its object.
    P(i)->state = PS_PASSIVE;
    return i;
  }
};

TEST_F(ProcessTest, TableFillsAtOneHundred) {
  ScreenObject* o = Object("t", "yield");
  // Creation hands out slots from 0 upwards, so the loop also checks that the table starts empty.
  for (int i = 0; i < MAX_PROCESSES; ++i) ASSERT_EQ(CreateProcess(o, 0, 0), i);
  EXPECT_EQ(CreateProcess(o, 0, 0), -1);
  EXPECT_EQ(LastError(), "process table full");
  EXPECT_EQ(StartUserAction(o, 0, 'K'), -1);
  FreeProcess(P(37));
  EXPECT_EQ(CreateProcess(o, 0, 0), 37);  // the lowest free slot
}

TEST_F(ProcessTest, CreationFillsTheSlot) {
  ScreenObject* o = Object("t", "yield");
  int i = CreateProcess(o, 22, 1);
  Process* p = P(i);
  EXPECT_EQ(p->state, PS_ACTIVE);
  // The process starts at its entry. The ip moves as it runs while entry stays, which lets other
  // tests recognise a handler's process by it.
  EXPECT_EQ(p->ip, 22);
  EXPECT_EQ(p->entry, 22);
  EXPECT_EQ(p->object, o);
  EXPECT_EQ(p->screen, screen);
  EXPECT_EQ(p->parent, -1);
  EXPECT_EQ(p->userAction, 1);
  EXPECT_STREQ(GetProcessStateName(p->state), "PS_ACTIVE");
  // A number that is no state gives a fixed text, not a null pointer.
  EXPECT_STREQ(GetProcessStateName(9), "unknown");
}

// A handle must identify one particular process and not just its slot. Otherwise an animation that
// ends late could wake whichever process has taken the slot since.
TEST_F(ProcessTest, StaleHandlesWakeNothing) {
  ScreenObject* o = Object("t", "yield");
  int i = CreateProcess(o, 0, 0);
  ProcessHandle h = GetProcessHandle(P(i));
  SetProcessPassive(h);
  EXPECT_EQ(P(i)->state, PS_PASSIVE);
  FreeProcess(P(i));
  int j = CreateProcess(o, 0, 0);
  ASSERT_EQ(j, i);  // the same slot, taken again
  // Set to waiting so that a wrong wake would show: the state would change to active.
  P(j)->state = PS_PASSIVE;
  EXPECT_EQ(WakeProcessHandle(h), 0);
  WakeProcess(h);
  EXPECT_EQ(P(j)->state, PS_PASSIVE);
  EXPECT_EQ(GetProcessAttributes(h), nullptr);
  EXPECT_EQ(GetProcessAnimationRing(h), nullptr);
  ProcessHandle now = GetProcessHandle(P(j));
  EXPECT_EQ(WakeProcessHandle(now), 1);
  EXPECT_EQ(P(j)->state, PS_ACTIVE);
  EXPECT_EQ(WakeProcessHandle(now), 0);  // only a waiting process is woken
}

TEST_F(ProcessTest, WakingWithPendingRunRunsInTheSameFrame) {
  ScreenObject* o = Object("t", "SetStepVolume 1\nyield\npreinc \"woke\"\nyield");
  int i = CreateProcess(o, 0, 0);
  RunProcess(i);
  SetProcessPassive(GetProcessHandle(P(i)));  // as a builtin that starts an animation
  // The process is waiting, so this pass must skip it, and the variable is still missing
  // afterwards.
  RunPendingProcesses();
  EXPECT_EQ(FindGlobalVar("woke"), -1);
  WakeProcess(GetProcessHandle(P(i)));  // as the animation's end
  // Waking does not run the code itself. It marks the process, and the next pass over pending
  // processes runs it and clears the mark.
  EXPECT_EQ(P(i)->pendingRun, 1);
  RunPendingProcesses();
  EXPECT_EQ(Var("woke"), 1);
  EXPECT_EQ(P(i)->pendingRun, 0);
}

// RunProcess acts on what the interpreter returns. Some requests end the process, some are served
// and the code goes on within the same call, and saving a game leaves the process active but stops
// this run.
TEST_F(ProcessTest, RunnerServesResults) {
  struct Case {
    const char* what;
    const char* code;
    int32_t state;   // after one run
    // Each program raises this variable behind the instruction of interest or before its end, so 1
    // means that point was reached in the one run.
    int32_t after;   // the variable "after" (-1: never written)
  };
  const Case cases[] = {
      {"ended is freed", "preinc \"after\"\nstop", PS_FREE, 1},
      {"error is freed", "drop", PS_FREE, -1},
      {"yield stays", "yield\npreinc \"after\"", PS_ACTIVE, -1},
      {"load screen frees", "LoadScreen \"hall\"\npreinc \"after\"", PS_FREE, -1},
      {"sub-screen frees", "LoadSubScreen \"menu\"\npreinc \"after\"", PS_FREE, -1},
      {"add object goes on", "AddObject \"lamp\"\npreinc \"after\"\nyield", PS_ACTIVE, 1},
      {"add clone goes on", "AddClone \"lamp.2\" \"lamp\"\npreinc \"after\"\nyield", PS_ACTIVE, 1},
      {"inventory insert goes on", "InventoryInsert \"key\"\npreinc \"after\"\nyield", PS_ACTIVE, 1},
      {"mouse area goes on", "SetMouseAreaState 2 1\npreinc \"after\"\nyield", PS_ACTIVE, 1},
      {"new game goes on", "NewGame\npreinc \"after\"\nyield", PS_ACTIVE, 1},
      {"inventory disable goes on", "DisableInventory\npreinc \"after\"\nyield", PS_ACTIVE, 1},
      {"failed load game goes on", "LoadGame 3\npreinc \"after\"\nyield", PS_ACTIVE, 1},
      {"save game returns", "SaveGame 1\npreinc \"after\"", PS_ACTIVE, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a value from an earlier row would remain and the next increment would give 2
    // or hide a missing one.
    ClearGlobalVars();
    ResetProcessTable();
    ScreenObject* o = Object("t", c.code);
    int i = CreateProcess(o, 0, 0);
    RunProcess(i);
    EXPECT_EQ(P(i)->state, c.state);
    // The index is tested first because in several rows the variable was never created.
    EXPECT_EQ(FindGlobalVar("after") < 0 ? -1 : Var("after"), c.after);
    // The busy mark and the current process must be released on every way out of the runner,
    // including errors and screen changes.
    EXPECT_EQ(o->busy, 0);
    EXPECT_EQ(GetCurrentProcess(), nullptr);
  }
  // The 3 is the operand of the LoadGame row. The SaveGame row that runs after it leaves this
  // register as it was.
  EXPECT_EQ(Request.RequestValue1, 3);
}

TEST_F(ProcessTest, RequestRegistersCarryOperands) {
  ScreenObject* o = Object("t", "AddClone \"lamp.2\" \"lamp\"\nSetMouseAreaState 4 1\nyield");
  int i = CreateProcess(o, 0, 0);
  // The interpreter is called directly so that the request stays unserved and its registers can be
  // read. The next call resumes behind the AddClone instruction.
  EXPECT_EQ(InterpretProcess(P(i)), INTERP_ADD_CLONE);
  EXPECT_STREQ(Request.RequestName, "lamp.2");
  EXPECT_STREQ(Request.RequestName2, "lamp");
  EXPECT_EQ(InterpretProcess(P(i)), INTERP_MOUSE_AREA);
  EXPECT_EQ(Request.RequestValue1, 4);
  EXPECT_EQ(Request.RequestValue2, 1);
}

TEST_F(ProcessTest, YieldTakesThePointerAsArguments) {
  ScreenObject* o = Object("t", "L:\nyield\njmp L");
  int i = CreateProcess(o, 0, 0);
  Input.MouseX = 120;
  Input.MouseY = 45;
  RunProcess(i);
  EXPECT_EQ(P(i)->argX, 120);
  EXPECT_EQ(P(i)->argY, 45);
  // Just X moves. The process passes its yield a second time and must pick up the new position,
  // not keep the one from the first run.
  Input.MouseX = 7;
  RunProcess(i);
  EXPECT_EQ(P(i)->argX, 7);
}

// An object that is no longer alive is kept while a process still refers to it, and the end of the
// last such process removes it. After that the test looks it up by name and does not touch the old
// pointer.
TEST_F(ProcessTest, RemovedObjectGoesWhenItsLastProcessEnds) {
  ScreenObject* o = Object("gone", "stop");
  int parked = Parked(o);
  int i = CreateProcess(o, 0, 0);
  o->alive = 0;  // removed while its handler runs
  RunProcess(i);
  EXPECT_EQ(FindScreenObject(screen, "gone"), o);  // another process still waits
  P(parked)->state = PS_ACTIVE;
  RunProcess(parked);
  EXPECT_EQ(FindScreenObject(screen, "gone"), nullptr);
}

TEST_F(ProcessTest, TickRunsTheCurrentScreenInSlotOrder) {
  // Each process appends its own digit to "order": order = order * 10 + digit.
  ScreenObject* one = Object("one", "L:\nget \"order\"\npush 10\nmul\npush 1\nadd\npush \"order\"\nassign\nyield\njmp L");
  ScreenObject* two = Object("two", "L:\nget \"order\"\npush 10\nmul\npush 2\nadd\npush \"order\"\nassign\nyield\njmp L");
  ScreenObject* done = Object("done", "stop");
  // Starting from 0, two gives 0 * 10 + 2 = 2 and then one gives 2 * 10 + 1 = 21. The opposite
  // order would leave 12, and a run of the other screen's process would add a third digit.
  SetGlobalVarValue(AddGlobalVar("order"), 0);
  int x = CreateProcess(two, 0, 0);
  int y = CreateProcess(one, 0, 0);
  int z = CreateProcess(done, 0, 0);
  P(z)->state = PS_DONE;
  Screen* other = CreateScreen("elsewhere", nullptr);
  int w = CreateProcess(one, 0, 0);
  // A process belongs to a screen by address and generation together, so both are set to move it.
  P(w)->screen = other;
  P(w)->screenGeneration = other->generation;
  // A process left from an earlier screen at the current screen's address is not the current
  // screen's: it neither runs nor ends with it.
  int stale = CreateProcess(two, 0, 0);
  P(stale)->screenGeneration -= 1;
  InterpreterTick();
  EXPECT_EQ(P(stale)->state, PS_ACTIVE);
  // Released by hand, since its generation matches no screen and clearing a screen's processes
  // would pass it by.
  P(stale)->state = PS_FREE;
  EXPECT_EQ(Var("order"), 21);  // slot 0 (two) before slot 1 (one); the other screen's does not run
  EXPECT_EQ(P(z)->state, PS_FREE);
  EXPECT_EQ(P(w)->state, PS_ACTIVE);
  EXPECT_EQ(P(x)->state, PS_ACTIVE);
  EXPECT_EQ(P(y)->state, PS_ACTIVE);
  // Frees the other screen's process alone. It has to come before FreeScreen, so that no process
  // is left pointing at a freed screen.
  FreeScreenProcesses(other);
  EXPECT_EQ(P(w)->state, PS_FREE);
  EXPECT_EQ(P(x)->state, PS_ACTIVE);
  FreeScreen(other);
}

TEST_F(ProcessTest, BodyCreatedInALaterSlotRunsInTheSameTick) {
  // The body counts its runs; it is created by the declaration, which runs it at once.
  const char* code = "body {\nL:\npreinc \"runs\"\ndrop\nyield\njmp L\n}\nyield";
  for (bool lowerSlotFree : {false, true}) {
    SCOPED_TRACE(lowerSlotFree ? "lower slot free" : "only later slots free");
    ClearGlobalVars();
    ResetProcessTable();
    ScreenObject* park = Object("park", "yield");
    // Fills slots 0 to 4, which puts the maker in slot 5.
    for (int k = 0; k < 5; ++k) Parked(park);
    ScreenObject* o = Object("maker", code);
    // Lets the body declaration start a process when the maker reaches it.
    o->runBody = 1;
    int maker = CreateProcess(o, 0, 0);
    // Opens a slot below the maker. The body takes slot 1, which the tick has already passed,
    // instead of slot 6, which is still ahead.
    if (lowerSlotFree) FreeProcess(P(1));
    InterpreterTick();
    int body = -1;
    // The maker belongs to the same object, so the entry is needed to tell the two processes
    // apart.
    for (int k = 0; k < MAX_PROCESSES; ++k)
      if (P(k)->object == o && P(k)->entry == o->bodyEntry && P(k)->state != PS_FREE) body = k;
    ASSERT_GE(body, 0);
    EXPECT_EQ(body, lowerSlotFree ? 1 : maker + 1);
    EXPECT_EQ(P(body)->parent, maker);
    // The declaration accounts for one run. In slot 6 the same tick then reaches the body again,
    // which makes 2; in slot 1 the count stays at 1 until the next tick.
    EXPECT_EQ(Var("runs"), lowerSlotFree ? 1 : 2);
    InterpreterTick();
    EXPECT_EQ(Var("runs"), lowerSlotFree ? 2 : 3);
  }
}

TEST_F(ProcessTest, SecondUserActionOfTheSameKindIsSkipped) {
  ScreenObject* o = Object("t", "info {\nyield\n}\ndoubleinfo {\nyield\n}\nuse {\nyield\n}\nyield");
  // The handlers have no entries until this run has passed their declarations.
  RunProcess(CreateProcess(o, 0, 0));
  int first = StartUserAction(o, o->infoEntry, 'I');
  ASSERT_GE(first, 0);
  EXPECT_EQ(StartUserAction(o, o->infoEntry, 'I'), -1);
  P(first)->state = PS_PASSIVE;  // waiting counts as running
  EXPECT_EQ(StartUserAction(o, o->infoEntry, 'I'), -1);
  EXPECT_GE(StartUserAction(o, o->useEntry, 'U'), 0);  // another kind
  // The double click replaces the waiting single one.
  int dbl = StartDoubleAction(o, o->doubleInfoEntry, 'I');
  ASSERT_GE(dbl, 0);
  EXPECT_EQ(P(dbl)->entry, o->doubleInfoEntry);
  EXPECT_EQ(StartUserAction(o, o->infoEntry, 'I'), -1);  // the double-info handler runs
  FreeProcess(P(dbl));
  // A double action needs a waiting single one to replace. The earlier double click freed it, so
  // nothing is left to take over.
  EXPECT_EQ(StartDoubleAction(o, o->doubleInfoEntry, 'I'), -1);  // no single handler waits
  EXPECT_EQ(P(first)->state, PS_FREE);  // freed by the double click
  // Freeing a slot does not clear its user action mark, so the answer is still 1 here.
  EXPECT_EQ(IsUserActionProcess(P(dbl)), 1);
}

TEST_F(ProcessTest, KillEndsTheObjectsProcesses) {
  ScreenObject* a = Object("a", "yield");
  ScreenObject* b = Object("b", "yield");
  int i = CreateProcess(a, 0, 0);
  int j = CreateProcess(b, 0, 0);
  // Ended processes are marked done and not freed at once; the tick releases such slots later. A
  // null object, as below, drops the restriction to one object.
  KillProcesses(a);
  EXPECT_EQ(P(i)->state, PS_DONE);
  EXPECT_EQ(P(j)->state, PS_ACTIVE);
  KillProcesses(nullptr);
  EXPECT_EQ(P(j)->state, PS_DONE);
}

TEST_F(ProcessTest, StopToggleIsReportedByTheTick) {
  // One tick and a cleared ring first, so that the line read below can come just from the toggle.
  // The message is written by the next tick, not by the toggle.
  InterpreterTick();
  ClearErrorRing();
  ToggleInterpreterStop();
  InterpreterTick();
  EXPECT_EQ(LastError(), "Interpreter stopped.");
  ToggleInterpreterStop();
  InterpreterTick();
  EXPECT_EQ(LastError(), "Interpreter running.");
}

}  // namespace

#include "scenes/input_gate.h"

namespace {

TEST_F(ProcessTest, UserActionRunsOnlyWhenTheUserMayAct) {
  // The gate is global, so it is reset before and after; limited mode would otherwise carry over
  // into other tests.
  ResetInputGate();
  ScreenObject* o = Object("t", "setlimitedmode 1\nyield\ninfo {\npreinc \"ran\"\nstop\n}\nyield");
  int decl = CreateProcess(o, 0, 0);
  RunProcess(decl);
  EXPECT_EQ(InputGate.LimitedMode, 1);
  RunProcess(decl);  // the second run goes on past the yield and declares the handler
  ASSERT_GT(o->infoEntry, 0);
  // Limited mode: only marked objects take user actions.
  int i = StartUserAction(o, o->infoEntry, 'I');
  // Limited mode does not stop StartUserAction from taking a slot. The check comes when the
  // process is run, which frees it without executing the handler.
  RunProcess(i);
  EXPECT_EQ(P(i)->state, PS_FREE);
  EXPECT_EQ(FindGlobalVar("ran"), -1);
  o->limitedModeActive = 1;
  RunProcess(StartUserAction(o, o->infoEntry, 'I'));
  EXPECT_EQ(GetGlobalVarValue(FindGlobalVar("ran")), 1);
  // A process that is not a user action runs regardless.
  o->limitedModeActive = 0;
  // The last argument marks a user action. With 0 the gate is not consulted, although the entry is
  // the same handler and the object is unmarked again.
  RunProcess(CreateProcess(o, o->infoEntry, 0));
  EXPECT_EQ(GetGlobalVarValue(FindGlobalVar("ran")), 2);
  ResetInputGate();
}

}  // namespace
