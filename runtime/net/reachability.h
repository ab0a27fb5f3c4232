#pragma once
// Whether the device can reach the internet, and over which kind of link.
// One process-wide monitor watches the routing table (a default route means
// reachable) and keeps the current status; NetworkStateListener is the
// front to it: each listener's own replaceable callback (one per player),
// and observers that other parts (the shell) add and remove.

#include <cstdint>
#include <functional>
#include <string>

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

class NetworkStateListener {
 public:
  using ChangeCallback = std::function<void(NetworkStatus)>;

  // Creates the process-wide monitor on first use and reads the status.
  NetworkStateListener();
  // Its callback is heard no more.
  ~NetworkStateListener();
  NetworkStateListener(const NetworkStateListener&) = delete;
  NetworkStateListener& operator=(const NetworkStateListener&) = delete;
  void init() {}
  NetworkStatus getNetworkStatus() const;
  // Replaces this listener's change callback (null: none); every
  // listener's runs beside the others'. It runs on the main run loop
  // (RunLoop::main()), only when the status really changes. A call already
  // posted when it is replaced may still come.
  void setNetworkStatusChangeCallback(ChangeCallback callback);

  // Adds an observer called, like the callback, on the main run loop after
  // each change of status; the number given back removes it. A call already
  // posted when it is removed may still come.
  static int addChangeObserver(ChangeCallback observer);
  static void removeChangeObserver(int token);

  // Test hook: pretend the routing table gives these flags (a change is
  // reported as a real one would be). Clearing the hook returns to the
  // routing table at the next check.
  static void forceFlagsForTesting(uint32_t flags);
  static void clearForcedFlagsForTesting();
  // Test hook: read the routing table from another file.
  static void setRouteFileForTesting(const std::string& path);
  // Re-reads now instead of waiting for the next change or poll.
  static void checkNow();

 private:
  int callbackToken_ = 0;  // the callback's observer number; 0: none
};

}  // namespace vorel
