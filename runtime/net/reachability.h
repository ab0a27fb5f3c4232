#pragma once
// Whether the device can reach the internet, and over which kind of link.
// A monitor watches the routing table (a default route means reachable) and
// keeps the current status; NetworkStateListener is a player's front to
// it, and other parts (the shell) add and remove observers of their own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorel {

enum NetworkStatus : int32_t {
  NotReachable = 0,
  ReachableViaWWAN = 1,
  ReachableViaWiFi = 2,
};

// "NotReachable", "ReachableViaWWAN", "ReachableViaWiFi"; any other value "Error".
const char* networkStatusName(int32_t status);

// Reachability flags of the link behind the default route.
enum ReachabilityFlag : uint32_t {
  kReachTransientConnection = 1u << 0,
  kReachReachable = 1u << 1,
  kReachConnectionRequired = 1u << 2,
  kReachConnectionOnTraffic = 1u << 3,
  kReachInterventionRequired = 1u << 4,
  kReachConnectionOnDemand = 1u << 5,
  kReachIsLocalAddress = 1u << 16,
  kReachIsDirect = 1u << 17,
  kReachIsWWAN = 1u << 18,
};

// The status for a set of flags; also logs them as
// "Reachability Flag Status: WR tcCiDld" ('-' for each clear flag).
NetworkStatus networkStatusForFlags(uint32_t flags);
std::string describeReachabilityFlags(uint32_t flags);

// Where a monitor reads the routing table, and flags that stand in for it.
struct ReachabilitySource {
  // A /proc/net/route table.
  std::string routeFile = "/proc/net/route";
  // When set, these flags are taken instead of the table's (a test's
  // network, or one a program pretends to have).
  std::optional<uint32_t> forcedFlags;

  // The table in this file.
  static ReachabilitySource table(std::string path) {
    ReachabilitySource source;
    source.routeFile = std::move(path);
    return source;
  }
  // These flags, whatever the table says.
  static ReachabilitySource flags(uint32_t flags) {
    ReachabilitySource source;
    source.forcedFlags = flags;
    return source;
  }
};

// Watches the machine's routing table and keeps the current status. Each
// program makes one where it is assembled and hands it to what listens (the
// player, the shell); tests make their own. A watcher thread listens for
// routing changes on a netlink socket (and looks again every few seconds in
// case that socket is not available); a change of status is reported on
// the main run loop (RunLoop::main()), only when the status really changes.
// Any thread.
class ReachabilityMonitor {
 public:
  using ChangeCallback = std::function<void(NetworkStatus)>;

  // Reads the status and starts watching.
  explicit ReachabilityMonitor(ReachabilitySource source = {});
  // Stops the watcher; calls already posted may still come.
  ~ReachabilityMonitor();
  ReachabilityMonitor(const ReachabilityMonitor&) = delete;
  ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

  NetworkStatus status() const { return status_.load(); }

  // Adds an observer called on the main run loop after each change of
  // status; the number given back removes it. A call already posted when
  // it is removed may still come.
  int addObserver(ChangeCallback observer);
  void removeObserver(int token);

  // Takes these flags instead of the routing table's from now on (nothing:
  // the table again); a change is reported as a real one would be.
  void forceFlags(std::optional<uint32_t> flags);
  // Reads the routing table from this file from now on (empty: the
  // machine's).
  void readRoutesFrom(const std::string& path);
  // Re-reads now instead of waiting for the next change or poll.
  void checkNow();

 private:
  void watch();

  mutable std::mutex mutex_;
  std::atomic<NetworkStatus> status_{NotReachable};
  std::vector<std::pair<int, ChangeCallback>> observers_;
  int lastToken_ = 0;
  ReachabilitySource source_;
  uint32_t lastFlags_ = 0;
  std::atomic<bool> stopping_{false};
  int stopFd_ = -1;
  int routeSocket_ = -1;
  std::thread watcher_;
};

// One player's front to a monitor: its own replaceable change callback
// beside the monitor's other observers.
class NetworkStateListener {
 public:
  using ChangeCallback = ReachabilityMonitor::ChangeCallback;

  // Listens to `monitor`, which it keeps.
  explicit NetworkStateListener(std::shared_ptr<ReachabilityMonitor> monitor);
  // Its callback is heard no more.
  ~NetworkStateListener();
  NetworkStateListener(const NetworkStateListener&) = delete;
  NetworkStateListener& operator=(const NetworkStateListener&) = delete;
  void init() {}
  NetworkStatus getNetworkStatus() const;
  // Replaces this listener's change callback (null: none); every
  // listener's runs beside the others'. It runs on the main run loop, only
  // when the status really changes. A call already posted when it is
  // replaced may still come.
  void setNetworkStatusChangeCallback(ChangeCallback callback);

 private:
  std::shared_ptr<ReachabilityMonitor> monitor_;
  int callbackToken_ = 0;  // the callback's observer number; 0: none
};

}  // namespace vorel
