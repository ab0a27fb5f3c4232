// The memory warning from the memory figures: a limited control group
// (v2 and v1 files) near its limit, stalls on memory, or little available
// memory without a limit; one warning per pressed period, posted on the
// watcher's bus.

#include "platform/device/memory_pressure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/notification_bus.h"
#include "tests/support/test_support.h"

namespace vorel::device {
namespace {

// The type is long long so that the products in bytes() are 64-bit: 5000 MiB is 5242880000, more
// than 32 bits can hold.
constexpr long long kMiB = 1024 * 1024;

// One row of a table: the contents of the files to fake and the verdict expected from them. Rows
// are filled by position, so the order of the fields matters.
struct Figures {
  const char* name;
  std::string maxV2, currentV2;    // "" : file absent
  std::string limitV1, usageV1;    // "" : file absent
  std::string pressure;            // "" : file absent
  long long availableKiB;          // MemAvailable; -1: line absent
  bool pressed;
};

std::string bytes(long long mib) { return std::to_string(mib * kMiB) + "\n"; }

// Both lines follow the kernel's pressure format. All averages are zero here, so with this text
// only the usage or the available memory can press.
const char* kCalmPressure = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
const char* kStalledPressure = "some avg10=12.50 avg60=3.00 avg300=1.00 total=99\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=9\n";

class MemoryPressureTest : public ::testing::Test {
 protected:
  void write(const Figures& f) {
    // The folder is cleared first because put() skips empty texts: a v2 limit left from the
    // previous row would otherwise still be there when a v1 row is read.
    std::filesystem::remove_all(dir.file("cg"));
    // This file carries no memory figure; it keeps the group folder present even for rows that
    // write nothing else.
    test::writeFile(dir.file("cg/cgroup.procs"), "1\n");
    auto put = [&](const char* file, const std::string& text) {
      if (!text.empty()) test::writeFile(dir.file(std::string("cg/") + file), text);
    };
    put("memory.max", f.maxV2);
    put("memory.current", f.currentV2);
    put("memory.limit_in_bytes", f.limitV1);
    put("memory.usage_in_bytes", f.usageV1);
    put("memory.pressure", f.pressure);
    std::string meminfo = "MemTotal:       16000000 kB\nMemFree:          100000 kB\n";
    // The line stands between others, as in a real meminfo, so it must be found by its name. With
    // -1 it is left out, which is not the same as zero available.
    if (f.availableKiB >= 0) meminfo += "MemAvailable:   " + std::to_string(f.availableKiB) + " kB\n";
    test::writeFile(dir.file("meminfo"), meminfo + "Buffers:            1000 kB\n");
  }
  MemoryPressureSources sources() {
    MemoryPressureSources s;
    s.cgroupDir = dir.file("cg");
    s.meminfo = dir.file("meminfo");
    // The rows without a limit are set around this value: 199, 150 and 100 MiB available are
    // pressed, 250 and 300 are not.
    s.thresholdMiB = 200;
    return s;
  }
  test::TempDir dir;
  NotificationBus bus;  // where the watchers post their warnings
};

TEST_F(MemoryPressureTest, FiguresDecideWhetherMemoryIsPressed) {
  // Limited rows leave 8000000 KiB available, far above the threshold, so the group alone decides:
  // 950 of 1000 is 95 percent and pressed, 899 is 89.9 and not. The stall row uses only 1 percent,
  // so its pressure file must be the cause. The huge v1 number stands for no limit and hands the
  // decision to the available memory. Missing or unreadable figures must not count as pressed.
  const Figures cases[] = {
      {"v2 near the limit", bytes(1000), bytes(950), "", "", kCalmPressure, 8000000, true},
      {"v2 below 90 %", bytes(1000), bytes(899), "", "", kCalmPressure, 8000000, false},
      {"v2 without a limit, little available", "max\n", bytes(5000), "", "", kCalmPressure, 100 * 1024, true},
      {"v2 without a limit, enough available", "max\n", bytes(5000), "", "", kCalmPressure, 300 * 1024, false},
      {"v2 stalls on memory", bytes(1000), bytes(10), "", "", kStalledPressure, 8000000, true},
      {"v1 near the limit", "", "", bytes(2000), bytes(1900), "", 8000000, true},
      {"v1 unlimited, little available", "", "", "9223372036854771712\n", bytes(1900), "", 150 * 1024, true},
      {"v1 unlimited, enough available", "", "", "9223372036854771712\n", bytes(1900), "", 250 * 1024, false},
      {"no group files, little available", "", "", "", "", "", 199 * 1024, true},
      {"nothing readable", "", "", "", "", "", -1, false},
      {"garbage", "lots\n", bytes(1), "", "", "some avg10=x\n", -1, false},
  };
  for (const Figures& f : cases) {
    write(f);
    // Each row gets a new watcher, so no pressed state carries over from the row before.
    MemoryPressureWatcher watcher(bus, sources());
    EXPECT_EQ(watcher.isPressed(watcher.read()), f.pressed) << f.name;
  }
}

TEST_F(MemoryPressureTest, OneWarningPerPressedPeriod) {
  int warnings = 0;
  int token = bus.addObserver(kMemoryWarningNotification, [&](const Notification&) { ++warnings; });
  Figures calm{"calm", bytes(1000), bytes(100), "", "", kCalmPressure, 8000000, false};
  Figures pressed{"pressed", bytes(1000), bytes(990), "", "", kCalmPressure, 8000000, true};
  // The watcher is made before the files exist and they change under it later, so the figures must
  // be read anew at each check.
  MemoryPressureWatcher watcher(bus, sources());
  write(calm);
  EXPECT_FALSE(watcher.check());
  write(pressed);
  EXPECT_TRUE(watcher.check());
  EXPECT_FALSE(watcher.check());  // still pressed: no second warning
  EXPECT_EQ(warnings, 1);
  // A calm check ends the period. Without it the next pressed check would count as the same period
  // and stay silent.
  write(calm);
  EXPECT_FALSE(watcher.check());
  write(pressed);
  EXPECT_TRUE(watcher.check());
  EXPECT_EQ(warnings, 2);
  bus.removeObserver(token);
}

TEST_F(MemoryPressureTest, ChecksRunOnTheRunLoopUntilStopped) {
  int warnings = 0;
  int token = bus.addObserver(kMemoryWarningNotification, [&](const Notification&) { ++warnings; });
  write({"pressed", bytes(1000), bytes(990), "", "", kCalmPressure, 8000000, true});
  RunLoop loop;
  {
    // The watcher is declared after the loop and in an inner scope, so it goes first and can still
    // take its timer off a living loop.
    MemoryPressureWatcher watcher(bus, sources());
    watcher.start(loop, 0.001);
    // The wait ends at the first warning; 30 seconds is only the ceiling for a slow machine.
    EXPECT_TRUE(loop.runUntil([&] { return warnings == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(watcher.pressed());
  }
  // The watcher is gone and took its timer with it.
  EXPECT_EQ(loop.timerCount(), 0u);
  bus.removeObserver(token);
}

TEST(MemoryPressureCgroup, TheProcessGroupFolderComesFromItsCgroupLines) {
  struct Case {
    const char* text;
    const char* dir;
  } cases[] = {
      {"0::/user.slice/session-2.scope\n", "/sys/fs/cgroup/user.slice/session-2.scope"},
      {"0::/\n", "/sys/fs/cgroup"},
      {"4:memory:/docker/abc\n1:cpu:/\n0::/\n", "/sys/fs/cgroup/memory/docker/abc"},
      {"5:cpuacct,memory:/job\n", "/sys/fs/cgroup/memory/job"},
      {"0::/../../etc\n", ""},
      {"garbage\n", ""},
      {"", ""},
  };
  // A line naming the memory controller wins over the "0::" line and leads below "memory", also
  // when the controller is one of several ("cpuacct,memory"). A root path adds nothing to the
  // mount folder. A path with ".." gives no folder, so the result cannot leave the mount.
  for (const Case& c : cases) {
    EXPECT_EQ(MemoryPressureWatcher::cgroupDirFromText(c.text, "/sys/fs/cgroup"), c.dir) << c.text;
  }
}

}  // namespace
}  // namespace vorel::device
