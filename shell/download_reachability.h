#pragma once
// The network status that the download manager consults: -1 undetermined,
// 0 not reachable, 1 cellular, 2 WiFi; 0 until set. It watches nothing
// itself: the status stays as set (the installer watches the network through
// ShellReachabilityMonitor). A change posts
// ReachabilityDidChangeNotification from this object with the status in
// the user info under "object" on the bus given. One is made where the
// program is assembled and handed to the download manager. Any thread.

#include <atomic>
#include <cstdint>

#include "platform/foundation/notification_bus.h"

namespace vorel {

inline constexpr const char* ReachabilityDidChangeNotification =
    "DVNetworkingReachabilityDidChangeNotification";

class DownloadReachability {
 public:
  // The bus outlives it.
  explicit DownloadReachability(NotificationBus& bus) : bus_(bus) {}

  int networkReachabilityStatus() const { return status_; }
  // Stores a new status; a change is announced.
  void setNetworkReachabilityStatus(int status);

 private:
  NotificationBus& bus_;
  std::atomic<int> status_{0};
};

}  // namespace vorel
