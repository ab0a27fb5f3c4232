#pragma once
// The network status that the download manager consults: -1 undetermined,
// 0 not reachable, 1 cellular, 2 WiFi; 0 until monitoring starts. A change
// posts DVNetworkingReachabilityDidChangeNotification with the status in
// the user info under "object". Any thread.

#include <atomic>
#include <cstdint>

namespace vorel {

inline constexpr const char* DVNetworkingReachabilityDidChangeNotification =
    "DVNetworkingReachabilityDidChangeNotification";

class DVNetworkReachabilityManager {
 public:
  static DVNetworkReachabilityManager& shareManager();

  int networkReachabilityStatus() const { return status_; }
  // Stores a new status; a change is announced.
  void setNetworkReachabilityStatus(int status);
  // Follows the runtime's reachability monitor (checked once a second on
  // the main run loop) and logs the home folder.
  void monitorNetworkStatus();

 private:
  std::atomic<int> status_{0};
  std::atomic<bool> monitoring_{false};
};

}  // namespace vorel
