// Reachability: the status of reachability flags, the flags of a routing
// table, and change reports on the main run loop (only on real changes) to
// the player's callback, to observers and to the shell's monitor, each
// from the monitor it was given.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "runtime/net/reachability.h"
#include "shell/shell_reachability_monitor.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

// Checks the path from network flags to a reported status in three layers. Pure functions turn
// flags into a status and a printable form; a monitor derives its status from a routing table or
// from forced flags; listeners, observers and the shell's monitor pass changes on. The status can
// be read as soon as the source changes, but reports arrive only when the main run loop turns, so
// the tests change the source, run the loop, then compare recorded lists. Most monitor tests first
// force a known status and clear what was heard.
TEST(Reachability, StatusOfFlags) {
  struct Case {
    uint32_t flags;
    NetworkStatus status;
    // Doubles as the expected text and as the label of a failing status check. Each flag has a
    // fixed column, in the order W, R, a space, then t, c, C, i, D, l, d, with a dash where the
    // flag is unset.
    const char* shown;
  };
  // The rows pin down the rule. Without the reachable flag the status is NotReachable, even with
  // WWAN set. A required connection also blocks it unless it can come up by itself: on-traffic
  // gives ReachableViaWiFi, while on-demand together with intervention gives NotReachable.
  // Intervention without a required connection does not matter.
  const Case cases[] = {
      {0, NotReachable, "-- -------"},
      {kReachReachable | kReachIsWWAN, ReachableViaWWAN, "WR -------"},
      {kReachReachable, ReachableViaWiFi, "-R -------"},
      {kReachReachable | kReachConnectionRequired, NotReachable, "-R -c-----"},
      {kReachReachable | kReachConnectionRequired | kReachConnectionOnTraffic, ReachableViaWiFi, "-R -cC----"},
      {kReachReachable | kReachConnectionRequired | kReachConnectionOnDemand | kReachInterventionRequired,
       NotReachable, "-R -c-iD--"},
      {kReachReachable | kReachInterventionRequired, ReachableViaWiFi, "-R ---i---"},
      {kReachIsWWAN, NotReachable, "W- -------"},
      {kReachReachable | kReachIsDirect | kReachIsLocalAddress | kReachTransientConnection, ReachableViaWiFi,
       "-R t----ld"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(networkStatusForFlags(c.flags), c.status) << c.shown;
    EXPECT_EQ(describeReachabilityFlags(c.flags), c.shown);
  }
  EXPECT_STREQ(networkStatusName(0), "NotReachable");
  EXPECT_STREQ(networkStatusName(1), "ReachableViaWWAN");
  EXPECT_STREQ(networkStatusName(2), "ReachableViaWiFi");
  // A number outside the three statuses gets a fixed name instead of failing.
  EXPECT_STREQ(networkStatusName(7), "Error");
}

// Each test watches a monitor of its own, which reads a routing table the
// test writes, or flags the test forces.
class ReachabilityMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_.setNetworkStatusChangeCallback([this](NetworkStatus status) { heard_.push_back(status); });
  }
  // The callback writes to heard_, which is declared after listener_ and so is destroyed before
  // it. Clearing the callback first, then turning the loop, lets reports still queued from the
  // test run out while the fixture is alive.
  void TearDown() override {
    listener_.setNetworkStatusChangeCallback(nullptr);
    RunLoop::main().runFor(10ms);
  }
  // A fixed wait, for showing that nothing more arrives: an absent report gives no condition to
  // wait for.
  void settle() { RunLoop::main().runFor(20ms); }
  // Rewrites the same path each time, so readRoutesFrom must read the file again even when the
  // path has not changed. The header row is always there, which makes the "empty table" case a
  // header without routes.
  void writeRoutes(const std::string& rows) {
    test::writeFile(routes_.file("route"),
                    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n" + rows);
    monitor_->readRoutesFrom(routes_.file("route"));
  }

  // Declaration order matters here: monitor_ is built from a path in routes_, and listener_ from
  // monitor_.
  test::TempDir routes_;
  std::shared_ptr<ReachabilityMonitor> monitor_ =
      std::make_shared<ReachabilityMonitor>(ReachabilitySource::table(routes_.file("missing")));
  NetworkStateListener listener_{monitor_};
  std::vector<NetworkStatus> heard_;
};

TEST_F(ReachabilityMonitorTest, ChangesAreReportedOnceOnTheMainLoop) {
  // Sets a known starting status; any report this causes is delivered and dropped before the part
  // under test.
  monitor_->forceFlags(0);
  settle();
  heard_.clear();
  monitor_->forceFlags(kReachReachable);
  EXPECT_EQ(listener_.getNetworkStatus(), ReachableViaWiFi);
  EXPECT_TRUE(heard_.empty()) << "reported on the main loop, not at once";
  settle();
  ASSERT_EQ(heard_, std::vector<NetworkStatus>{ReachableViaWiFi});
  // Other flags with the same status: no call.
  monitor_->forceFlags(kReachReachable | kReachIsDirect);
  // Asking for a check when nothing has changed must not add a report either.
  monitor_->checkNow();
  settle();
  EXPECT_EQ(heard_.size(), 1u);
  monitor_->forceFlags(kReachReachable | kReachIsWWAN);
  // Turning the loop between the two changes gives each its own delivery, so the list below does
  // not depend on how two quick changes would be reported.
  settle();
  monitor_->forceFlags(0);
  settle();
  EXPECT_EQ(heard_, (std::vector<NetworkStatus>{ReachableViaWiFi, ReachableViaWWAN, NotReachable}));
  EXPECT_EQ(listener_.getNetworkStatus(), NotReachable);
}

TEST_F(ReachabilityMonitorTest, RoutingTableDecides) {
  struct Case {
    const char* name;
    std::string rows;
    NetworkStatus status;
  };
  // Only a default route (destination and mask zero) that is up counts. The lowest bit of the
  // hexadecimal flags means up: 0003 is up with a gateway, 0002 has the gateway but is down. The
  // interface name tells cellular from other links: wwan0 gives ReachableViaWWAN, eth0
  // ReachableViaWiFi.
  const Case cases[] = {
      {"default route via a gateway", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", ReachableViaWiFi},
      {"only a local network", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", NotReachable},
      {"cellular default route", "wwan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", ReachableViaWWAN},
      {"default route that is down", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", NotReachable},
      {"garbage lines", "this is not\na routing table\n", NotReachable},
      {"empty table", "", NotReachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeRoutes(c.rows);
    // Read without turning the loop, since the status is already updated when readRoutesFrom
    // returns.
    EXPECT_EQ(listener_.getNetworkStatus(), c.status);
  }
  // Goes back to a reachable table first, so that the missing file has to change the status rather
  // than leave the last case's NotReachable in place.
  writeRoutes("eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
  monitor_->readRoutesFrom(routes_.file("missing"));
  EXPECT_EQ(listener_.getNetworkStatus(), NotReachable);
}

// A monitor made on a table or on forced flags reads them from the start.
TEST_F(ReachabilityMonitorTest, AMonitorStartsWithTheStatusOfItsSource) {
  writeRoutes("wwan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
  EXPECT_EQ(ReachabilityMonitor(ReachabilitySource::table(routes_.file("route"))).status(), ReachableViaWWAN);
  // Forced flags of 0 are a real value, not "none": they hide the cellular route in the table.
  EXPECT_EQ(ReachabilityMonitor(ReachabilitySource{.routeFile = routes_.file("route"), .forcedFlags = 0}).status(),
            NotReachable);
  EXPECT_EQ(ReachabilityMonitor(ReachabilitySource{.routeFile = routes_.file("missing"),
                                                   .forcedFlags = kReachReachable})
                .status(),
            ReachableViaWiFi);
}

TEST_F(ReachabilityMonitorTest, ForcedFlagsWinOverTheTable) {
  writeRoutes("eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
  EXPECT_EQ(listener_.getNetworkStatus(), ReachableViaWiFi);
  monitor_->forceFlags(0);
  EXPECT_EQ(listener_.getNetworkStatus(), NotReachable);
  // An empty optional lifts the override, and the table read earlier counts again without being
  // rewritten.
  monitor_->forceFlags(std::nullopt);
  EXPECT_EQ(listener_.getNetworkStatus(), ReachableViaWiFi);
}

// Each listener (one per player) has its own callback: a second one does
// not replace the first's, a listener's new callback replaces its old one,
// and a listener that is gone is heard no more.
TEST_F(ReachabilityMonitorTest, EachListenerHearsThroughItsOwnCallback) {
  monitor_->forceFlags(0);
  settle();
  // Both lists are declared before the listener whose callbacks refer to them, so they outlive it.
  std::vector<NetworkStatus> second;
  std::vector<NetworkStatus> replaced;
  auto other = std::make_unique<NetworkStateListener>(monitor_);
  other->setNetworkStatusChangeCallback([&](NetworkStatus status) { replaced.push_back(status); });
  other->setNetworkStatusChangeCallback([&](NetworkStatus status) { second.push_back(status); });
  heard_.clear();
  monitor_->forceFlags(kReachReachable);
  settle();
  EXPECT_EQ(heard_, std::vector<NetworkStatus>{ReachableViaWiFi});
  EXPECT_EQ(second, std::vector<NetworkStatus>{ReachableViaWiFi});
  EXPECT_TRUE(replaced.empty());
  EXPECT_EQ(other->getNetworkStatus(), listener_.getNetworkStatus());
  // Destroying the listener is enough to end its reports; its callback is not cleared first.
  other.reset();
  monitor_->forceFlags(0);
  settle();
  EXPECT_EQ(heard_, (std::vector<NetworkStatus>{ReachableViaWiFi, NotReachable}));
  EXPECT_EQ(second, std::vector<NetworkStatus>{ReachableViaWiFi}) << "a listener that is gone";
}

// Two monitors in one process (two programs' worth of players, or a
// test's beside a player's) keep their own status and their own listeners.
TEST_F(ReachabilityMonitorTest, MonitorsKeepTheirStatusAndListenersApart) {
  monitor_->forceFlags(0);
  settle();
  heard_.clear();
  auto otherMonitor = std::make_shared<ReachabilityMonitor>(ReachabilitySource::flags(kReachReachable));
  NetworkStateListener other(otherMonitor);
  std::vector<NetworkStatus> otherHeard;
  other.setNetworkStatusChangeCallback([&](NetworkStatus status) { otherHeard.push_back(status); });
  EXPECT_EQ(other.getNetworkStatus(), ReachableViaWiFi);
  EXPECT_EQ(listener_.getNetworkStatus(), NotReachable);

  monitor_->forceFlags(kReachReachable | kReachIsWWAN);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return heard_.size() == 1; }));
  // Only the second monitor changes here, so heard_ must stay at one entry.
  otherMonitor->forceFlags(0);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return otherHeard.size() == 1; }));
  // Leaves time for a stray or repeated report to show up before the exact comparison.
  settle();
  EXPECT_EQ(heard_, std::vector<NetworkStatus>{ReachableViaWWAN});
  EXPECT_EQ(otherHeard, std::vector<NetworkStatus>{NotReachable});
  EXPECT_EQ(listener_.getNetworkStatus(), ReachableViaWWAN);
  EXPECT_EQ(other.getNetworkStatus(), NotReachable);
  // otherHeard is destroyed before the listener, so the callback that refers to it is taken away
  // first.
  other.setNetworkStatusChangeCallback(nullptr);
}

TEST_F(ReachabilityMonitorTest, ObserversHearChangesBesideTheCallback) {
  monitor_->forceFlags(0);
  settle();
  heard_.clear();
  std::vector<NetworkStatus> first, second;
  int firstToken = monitor_->addObserver([&](NetworkStatus status) { first.push_back(status); });
  int secondToken = monitor_->addObserver([&](NetworkStatus status) { second.push_back(status); });
  EXPECT_NE(firstToken, secondToken);
  monitor_->forceFlags(kReachReachable);
  EXPECT_TRUE(first.empty()) << "reported on the main loop, not at once";
  // Waits for all three receivers, so the test assumes no order among them.
  ASSERT_TRUE(test::runMainLoopUntil([&] { return first.size() == 1 && second.size() == 1 && heard_.size() == 1; }));
  EXPECT_EQ(first, std::vector<NetworkStatus>{ReachableViaWiFi});
  EXPECT_EQ(second, std::vector<NetworkStatus>{ReachableViaWiFi});
  EXPECT_EQ(heard_, std::vector<NetworkStatus>{ReachableViaWiFi});
  // A removed observer hears nothing more; the others go on.
  monitor_->removeObserver(firstToken);
  monitor_->forceFlags(kReachReachable | kReachIsWWAN);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return second.size() == 2 && heard_.size() == 2; }));
  // The monitor belongs to the fixture and outlives this test's local lists, so each observer must
  // be removed before they go out of scope.
  monitor_->removeObserver(secondToken);
  settle();
  EXPECT_EQ(first, std::vector<NetworkStatus>{ReachableViaWiFi});
  EXPECT_EQ(second, (std::vector<NetworkStatus>{ReachableViaWiFi, ReachableViaWWAN}));
}

TEST_F(ReachabilityMonitorTest, ShellMonitorReportsTheCurrentStatusThenChanges) {
  monitor_->forceFlags(kReachReachable | kReachIsWWAN);
  settle();
  ShellReachabilityMonitor shell(*monitor_);
  std::vector<int> reported;
  shell.setReachabilityStatusChangeBlock([&](int status) { reported.push_back(status); });
  shell.startMonitoring();
  // Starting gives a report of the current status without any change: 1, ReachableViaWWAN.
  ASSERT_TRUE(test::runMainLoopUntil([&] { return reported.size() == 1; }));
  EXPECT_EQ(reported, std::vector<int>{1});
  monitor_->forceFlags(0);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return reported.size() == 2; }));
  // A status the tests give wins over the runtime's monitor.
  shell.setStatusForTesting(-1);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return reported.size() == 3; }));
  // Lifting the test status is itself reported, as the monitor's own status, still 0, takes the
  // place of -1.
  shell.setStatusForTesting(std::nullopt);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return reported.size() == 4; }));
  EXPECT_EQ(reported, (std::vector<int>{1, 0, -1, 0}));
  // Once stopped, changes are not reported.
  shell.stopMonitoring();
  EXPECT_FALSE(shell.monitoring());
  // A real change, from 0 to ReachableViaWiFi, which would add a fifth entry if the shell were
  // still listening.
  monitor_->forceFlags(kReachReachable);
  settle();
  shell.setReachabilityStatusChangeBlock(nullptr);
  EXPECT_EQ(reported.size(), 4u);
}

}  // namespace
}  // namespace vorel
