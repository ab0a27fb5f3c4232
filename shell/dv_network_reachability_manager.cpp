/*
 * Holds one network status for the whole process and posts a change through the default
 * notification center.
 */
#include "shell/dv_network_reachability_manager.h"

#include "platform/foundation/notification_center.h"

namespace vorel {

DVNetworkReachabilityManager& DVNetworkReachabilityManager::shareManager() {
  static DVNetworkReachabilityManager* shared = new DVNetworkReachabilityManager();  // lives for the process
  return *shared;
}

void DVNetworkReachabilityManager::setNetworkReachabilityStatus(int status) {
  // Threads that set the same new status together announce it once.
  if (status_.exchange(status) == status) return;
  NotificationCenter::defaultCenter().post(DVNetworkingReachabilityDidChangeNotification, this,
                                           UserInfo{{"object", int64_t{status}}});
}

}  // namespace vorel
