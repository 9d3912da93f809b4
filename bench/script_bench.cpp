// The interpreter: nanoseconds per instruction of an arithmetic-and-jump loop, variable
// access among 10,000 variables against a hash-map lookup of the same names, and a tick
// of 100 processes that each yield.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graphics/pixels.h"
#include "scenes/screen.h"
#include "script/globals.h"
#include "script/interpreter.h"
#include "script/object_code.h"
#include "script/process.h"
#include "tools/qirntool/asm.h"

namespace {

struct ScriptWorld {
  Screen* screen = nullptr;
  ScriptWorld() {
    ResetScenes();  // before the pixels: a screen's overlay item shows the pixel areas
    ResetPixels();
    VideoMode = 1;
    AllocPixelAreas();
    screen = CreateScreen("bench", nullptr);
    SetCurrentScreen(screen);
    ResetInterpreter();
    ResetProcessTable();
    ClearGlobalVars();
  }
  ~ScriptWorld() {
    ResetProcessTable();
    FreeScreen(screen);
    ResetScenes();
    ResetPixels();
  }
  ScreenObject* Object(const char* name, const std::string& body) {
    std::vector<AsmObject> objects;
    std::string error;
    AssembleText(std::string("object ") + name + " kind object with 0\n" + body + "\nend\n", "bench", &objects, &error);
    std::vector<uint8_t> record;
    BuildObjectRecordBytes(objects.at(0), &record, &error);
    ScreenObject* o = AddScreenObject(screen, name, OT_OBJECT);
    LoadObjectRecord(o, name, record.data(), record.size(), READ_OBJECT_CODE);
    o->alive = 1;
    return o;
  }
};

// Wall time per item over the timed parts of the iterations.
struct Timed {
  std::chrono::steady_clock::time_point t0;
  double ns = 0;
  int64_t items = 0;
  void Start() { t0 = std::chrono::steady_clock::now(); }
  void Stop(int64_t n) {
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    items += n;
  }
  double PerItem() const { return items ? ns / static_cast<double>(items) : 0; }
};

std::string VarName(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "var_%05d", (i * 7919) % MAX_GLOBAL_VARS);
  return b;
}

// Counts down a value on the stack: dup, jz, push, sub, jmp per round.
void BM_ArithmeticLoop(benchmark::State& state) {
  ScriptWorld w;
  const int rounds = 100000;
  ScreenObject* o = w.Object("loop", "push " + std::to_string(rounds) + "\nL:\ndup\njz E\npush 1\nsub\njmp L\nE:\nyield");
  Timed timed;
  for (auto _ : state) {
    ResetProcessTable();
    Process* p = GetProcessByIndex(CreateProcess(o, 0, 0));
    timed.Start();
    InterpretProcess(p);
    timed.Stop(5LL * rounds + 4);
    benchmark::DoNotOptimize(p->depth);
  }
  state.counters["ns_per_instruction"] = timed.PerItem();
}
BENCHMARK(BM_ArithmeticLoop)->Unit(benchmark::kMicrosecond);

// Reads and writes variables among 10,000: per round a read (getvar8), a compound write
// (addassign with its push and drop) and the loop's own counting.
void BM_VariableLoop(benchmark::State& state) {
  ScriptWorld w;
  for (int i = 0; i < MAX_GLOBAL_VARS; ++i) SetGlobalVarValue(AddGlobalVar(VarName(i).c_str()), i);
  const int rounds = 20000;
  std::string a = VarName(1234), b = VarName(8765);
  ScreenObject* o = w.Object("vars", "push " + std::to_string(rounds) + "\nL:\ndup\njz E\nget \"" + a +
                                         "\"\npush \"" + b + "\"\naddassign\ndrop\npush 1\nsub\njmp L\nE:\nyield");
  Timed timed;
  for (auto _ : state) {
    ResetProcessTable();
    Process* p = GetProcessByIndex(CreateProcess(o, 0, 0));
    timed.Start();
    InterpretProcess(p);
    timed.Stop(9LL * rounds + 4);
  }
  state.counters["ns_per_instruction"] = timed.PerItem();
}
BENCHMARK(BM_VariableLoop)->Unit(benchmark::kMicrosecond);

// A hash of names that std::string and std::string_view share, so that the map is searched
// without building a std::string.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// One variable access by name (the binary search of the sorted index and the read) against
// an unordered_map lookup of the same name, in the same run. The map is searched with a
// std::string_view of the name (its length measured as FindGlobalVar must), through a
// transparent hash: no std::string is built per look-up. vs_hashmap: the map's time over ours.
void BM_VariableAccessVsHashMap(benchmark::State& state) {
  ScriptWorld w;
  std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> map;
  std::vector<std::string> names;
  for (int i = 0; i < MAX_GLOBAL_VARS; ++i) {
    names.push_back(VarName(i));
    SetGlobalVarValue(AddGlobalVar(names.back().c_str()), i);
    map[names.back()] = i;
  }
  std::vector<const char*> queries;
  for (int i = 0; i < 1024; ++i) queries.push_back(names[static_cast<size_t>((i * 31) % MAX_GLOBAL_VARS)].c_str());
  using Clock = std::chrono::steady_clock;
  double varNs = 0, mapNs = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int64_t sum = 0;
    for (const char* q : queries) sum += GetGlobalVarValue(FindGlobalVar(q));
    auto t1 = Clock::now();
    for (const char* q : queries) sum += map.find(std::string_view(q))->second;
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(sum);
    varNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    mapNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    n += static_cast<int64_t>(queries.size());
  }
  state.counters["var_ns"] = varNs / static_cast<double>(n);
  state.counters["map_ns"] = mapNs / static_cast<double>(n);
  state.counters["vs_hashmap"] = mapNs / varNs;
}
BENCHMARK(BM_VariableAccessVsHashMap)->Unit(benchmark::kMicrosecond);

// A tick of 100 processes that each yield and loop.
void BM_TickOfHundredYields(benchmark::State& state) {
  ScriptWorld w;
  ScreenObject* o = w.Object("idle", "L:\nyield\njmp L");
  for (int i = 0; i < MAX_PROCESSES; ++i) CreateProcess(o, 0, 0);
  Timed timed;
  for (auto _ : state) {
    timed.Start();
    InterpreterTick();
    timed.Stop(MAX_PROCESSES);
  }
  state.counters["ns_per_process"] = timed.PerItem();
}
BENCHMARK(BM_TickOfHundredYields)->Unit(benchmark::kMicrosecond);

}  // namespace
