#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os_services.h"
#include "tests/platform/platform_fixture.h"

namespace {

class OsServices : public PlatformTest {};

TEST_F(OsServices, PerfCounterInMilliseconds) {
  EXPECT_EQ(PerfCounterToMs(10000000, 10000000), 1000);
  EXPECT_EQ(PerfCounterToMs(3579545, 3579545), 1000);
  EXPECT_EQ(PerfCounterToMs(1999, 1000000), 1);  // truncated
  // The product is formed in 64 bits: exact while the counter stays below 2^63 / 1000.
  EXPECT_EQ(PerfCounterToMs(int64_t{1} << 52, 10000000000), 450359962);
  // Past 32 bits of milliseconds the result wraps: 2^62 ticks at 10 MHz are
  // 461168601842738 ms, whose low 32 bits are 783402034.
  EXPECT_EQ(PerfCounterToMs(int64_t{1} << 62, 10000000), 783402034);
  EXPECT_EQ(PerfCounterToMs(123, 0), 0);
}

TEST_F(OsServices, HeadlessClockAdvancesOnlyAsTheEngineSleeps) {
  int64_t frequency = GetPerfFrequency();
  ASSERT_GT(frequency, 0);
  int64_t start = GetPerfCounter();
  uint32_t ticks = GetTicks();
  uint64_t fileTime;
  GetSystemFileTime(&fileTime);
  EXPECT_EQ(GetPerfCounter(), start);  // reading the clock takes no time
  SleepMs(40);
  EXPECT_EQ(GetPerfCounter() - start, frequency * 40 / 1000);
  EXPECT_EQ(GetTicks() - ticks, 40u);
  uint64_t later;
  GetSystemFileTime(&later);
  EXPECT_EQ(later - fileTime, 400000u);  // 40 ms in 100-nanosecond units

  // A zero-length sleep moves the clock a little, so a busy wait for a 25th of a second
  // ends after a bounded number of turns.
  int64_t now = GetPerfCounter();
  SleepMs(0);
  int64_t step = GetPerfCounter() - now;
  EXPECT_GT(step, 0);
  EXPECT_LE(step, frequency / 1000);
  int64_t target = GetPerfCounter() + frequency / 25;
  int turns = 0;
  while (GetPerfCounter() < target && turns < 1000000) {
    SleepMs(0);
    turns++;
  }
  EXPECT_EQ(turns, (frequency / 25 + step - 1) / step);
}

TEST_F(OsServices, CdromTestAsksForTheDriveRoot) {
  EXPECT_EQ(IsCdromPath("/work/games/qirn"), 0);
  setenv("QIRN_CDROM", "D:\\", 1);
  ResetHost();
  EXPECT_EQ(IsCdromPath("D:\\games\\qirn.exe"), 1);
  EXPECT_EQ(IsCdromPath("D:\\"), 1);
  EXPECT_EQ(IsCdromPath("D:"), 0);  // shorter than a root: taken whole
  EXPECT_EQ(IsCdromPath(""), 0);
  EXPECT_EQ(IsCdromPath("E:\\games"), 0);
}

TEST_F(OsServices, TempDirectoryEndsWithASlash) {
  const char* saved = std::getenv("TMPDIR");
  std::string keep = saved ? saved : "";
  setenv("TMPDIR", "/tmp/qirn-temp-test", 1);
  char buffer[300];
  GetTempDirectory(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "/tmp/qirn-temp-test/");
  setenv("TMPDIR", "/tmp/", 1);
  GetTempDirectory(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "/tmp/");
  char tiny[4];
  GetTempDirectory(tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "/tm");
  if (saved) setenv("TMPDIR", keep.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST_F(OsServices, MemoryFiguresAreConsistent) {
  HostMemoryStatus s;
  HostGetMemoryStatus(&s);
  EXPECT_GT(s.totalPhys, 0);
  EXPECT_GE(s.totalPhys, s.availPhys);
  EXPECT_GE(s.memoryLoad, 0);
  EXPECT_LE(s.memoryLoad, 100);
  EXPECT_GE(s.totalPageFile, s.totalPhys);
  EXPECT_GT(GetUsedVirtualMemory(), 0);
  EXPECT_EQ(GetUsedVirtualMemory(), s.totalVirtual - s.availVirtual);
}

TEST_F(OsServices, PointerCountAndWarp) {
  OpenWindow(1);
  ShowCursorOff();
  ShowCursorOff();
  ShowCursorOn();
  EXPECT_EQ(HostGetCursorCount(), -1);
  SetCursorClientPos(123, 45);
  int x, y;
  HostGetPointerPos(&x, &y);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 45);
  DrawMainWindowText(0, 0, "Loading...", 1);
  EXPECT_STREQ(HostGetStatusText(), "Loading...");
}

// The start-up shows its status texts before the main window exists: they still appear.
TEST_F(OsServices, StatusTextBeforeTheWindowIsShown) {
  ASSERT_EQ(Entry.MainWindow, 0);
  DrawMainWindowText(0, 28, "Running main screen process ...", 1);
  EXPECT_STREQ(HostGetStatusText(), "Running main screen process ...");
}

// One instance per game folder: a second process in the same folder is refused, one in
// another folder is not.
TEST_F(OsServices, SingleInstancePerGameFolder) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("qirn-instance-" + std::to_string(getpid()));
  fs::create_directories(base / "a");
  fs::create_directories(base / "b");
  fs::path saved = fs::current_path();
  fs::current_path(base / "a");
  ASSERT_EQ(HostAcquireInstanceLock(), 1);
  auto childResult = [&](const fs::path& folder) {
    pid_t pid = fork();
    if (pid == 0) {
      ResetHost();  // forgets the parent's lock; the parent still holds it
      fs::current_path(folder);
      _exit(HostAcquireInstanceLock());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(childResult(base / "a"), 0);
  EXPECT_EQ(childResult(base / "b"), 1);
  HostReleaseInstanceLock();
  EXPECT_EQ(childResult(base / "a"), 1);
  fs::current_path(saved);
  fs::remove_all(base);
}

// The lock's file lives in the temporary folder while the lock is held, and goes with it.
TEST_F(OsServices, InstanceLockFileIsRemovedWithTheLock) {
  namespace fs = std::filesystem;
  fs::path temp = fs::temp_directory_path() / ("qirn-lockfile-" + std::to_string(getpid()));
  fs::create_directories(temp);
  const char* saved = std::getenv("TMPDIR");
  std::string keep = saved ? saved : "";
  setenv("TMPDIR", temp.c_str(), 1);
  auto files = [&] { return std::distance(fs::directory_iterator(temp), fs::directory_iterator()); };
  ASSERT_EQ(HostAcquireInstanceLock(), 1);
  EXPECT_EQ(files(), 1);
  HostReleaseInstanceLock();
  EXPECT_EQ(files(), 0);
  ASSERT_EQ(HostAcquireInstanceLock(), 1);
  HostStop();  // the program's end
  EXPECT_EQ(files(), 0);
  HostStart();
  if (saved) setenv("TMPDIR", keep.c_str(), 1);
  else unsetenv("TMPDIR");
  fs::remove_all(temp);
}

}  // namespace
