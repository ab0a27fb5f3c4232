// The low-memory state from /proc figures, with injected warnings.

#include "runtime/host/memory_usage_info.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/memory_pressure.h"
#include "platform/foundation/log.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

class MemoryUsageInfoTest : public ::testing::Test {
 protected:
  // Physical memory 1000 MiB; the process's resident size in MiB.
  void setUsed(int mib) {
    test::writeFile(status, "Name:\tgame\nVmPeak:\t  999 kB\nVmRSS:\t  " +
                                std::to_string(mib * 1024) + " kB\nThreads:\t4\n");
  }
  void SetUp() override {
    test::writeFile(meminfo, "MemTotal:        1024000 kB\nMemFree:          512000 kB\n");
    setUsed(100);
    token = addLogObserver([this](int32_t, std::string_view text) { lines.emplace_back(text); });
  }
  void TearDown() override { removeLogObserver(token); }
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const auto& l : lines) n += l == text;
    return n;
  }

  NotificationBus bus;  // where the system's warnings would come
  test::TempDir dir;
  std::string meminfo = dir.file("meminfo");
  std::string status = dir.file("status");
  std::vector<std::string> lines;
  int token = 0;
};

TEST_F(MemoryUsageInfoTest, ReadsTotalAndUsedFromTheProcFiles) {
  MemoryUsageInfo info(bus, meminfo, status);
  EXPECT_DOUBLE_EQ(info.getTotalMemorySize(), 1000.0);
  EXPECT_DOUBLE_EQ(info.usedMemory(), 100.0);
}

TEST_F(MemoryUsageInfoTest, WarningTurnsLowMemoryOnOnceAndAQuietCheckEndsIt) {
  MemoryUsageInfo info(bus, meminfo, status);
  EXPECT_FALSE(info.lowMemory());
  info.handleMemoryWarning();
  EXPECT_TRUE(info.lowMemory());
  EXPECT_EQ(count("_lowMemory = true;"), 1u);
  // Used memory 100 of 1000 is below 40 %: the next quiet check ends it.
  EXPECT_FALSE(info.lowMemory());
  EXPECT_EQ(count("_lowMemory = false;"), 1u);
}

TEST_F(MemoryUsageInfoTest, HighUsageKeepsLowMemoryOnUntilItDrops) {
  MemoryUsageInfo info(bus, meminfo, status);
  setUsed(400);  // exactly 40 %: not below
  info.handleMemoryWarning();
  EXPECT_TRUE(info.lowMemory());
  EXPECT_TRUE(info.lowMemory());
  EXPECT_TRUE(info.lowMemory());
  EXPECT_EQ(count("_lowMemory = true;"), 1u);
  setUsed(399);
  EXPECT_FALSE(info.lowMemory());
}

TEST_F(MemoryUsageInfoTest, WarningDuringLowMemoryIsConsumedSoLowMemoryCanEnd) {
  MemoryUsageInfo info(bus, meminfo, status);
  info.handleMemoryWarning();
  EXPECT_TRUE(info.lowMemory());
  info.handleMemoryWarning();  // arrives while low memory is on
  EXPECT_TRUE(info.lowMemory());   // keeps it on for this check
  EXPECT_FALSE(info.lowMemory());  // and is gone afterwards
  EXPECT_EQ(count("_lowMemory = true;"), 1u);
  EXPECT_EQ(count("_lowMemory = false;"), 1u);
}

TEST_F(MemoryUsageInfoTest, UnreadableFiguresGiveZeroAndEndLowMemory) {
  MemoryUsageInfo info(bus, meminfo, dir.file("missing"));
  EXPECT_EQ(info.usedMemory(), 0.0);
  info.handleMemoryWarning();
  EXPECT_TRUE(info.lowMemory());
  EXPECT_FALSE(info.lowMemory());
}

struct FieldCase {
  const char* content;
  const char* key;
  double mib;
};

TEST_F(MemoryUsageInfoTest, KilobyteFieldsAreReadStrictly) {
  const FieldCase cases[] = {
      {"MemTotal: 2048 kB\n", "MemTotal", 2.0},
      {"MemTotalX: 2048 kB\nMemTotal: 1024 kB\n", "MemTotal", 1.0},  // whole key only
      {"MemTotal: lots kB\n", "MemTotal", -1},
      {"MemTotal: -5 kB\n", "MemTotal", -1},
      {"", "MemTotal", -1},
      {"VmRSS:\t0 kB\n", "VmRSS", 0.0},
  };
  std::string path = dir.file("field");
  for (const auto& c : cases) {
    test::writeFile(path, c.content);
    EXPECT_DOUBLE_EQ(MemoryUsageInfo::readKilobyteField(path, c.key), c.mib) << c.content;
  }
  EXPECT_EQ(MemoryUsageInfo::readKilobyteField(dir.file("nope"), "MemTotal"), -1);
}

// Each hears the warnings of its own bus only: two players' monitors in
// one process are not both turned low by one player's warning.
TEST_F(MemoryUsageInfoTest, HearsTheWarningsOfItsOwnBusOnly) {
  NotificationBus otherBus;
  MemoryUsageInfo info(bus, meminfo, status);
  MemoryUsageInfo other(otherBus, meminfo, status);
  Notification warning;
  warning.name = device::kMemoryWarningNotification;
  otherBus.post(warning);
  EXPECT_FALSE(info.takeWarningForScripts());
  EXPECT_FALSE(info.lowMemory());
  EXPECT_TRUE(other.takeWarningForScripts());
  bus.post(warning);
  EXPECT_TRUE(info.takeWarningForScripts());
  EXPECT_TRUE(info.lowMemory());
}

TEST(MemoryUsageInfoLive, RealProcFilesGiveAPlausibleProcess) {
  NotificationBus bus;
  MemoryUsageInfo info(bus);
  EXPECT_GT(info.getTotalMemorySize(), 0.0);
  EXPECT_GT(info.usedMemory(), 0.0);
  EXPECT_LT(info.usedMemory(), info.getTotalMemorySize());
}

}  // namespace
}  // namespace vorel
