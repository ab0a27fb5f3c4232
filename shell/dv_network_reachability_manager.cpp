#include "shell/dv_network_reachability_manager.h"

#include <chrono>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "rt2/io/reachability.h"
#include "shell/debug_log.h"

namespace vorel {

DVNetworkReachabilityManager& DVNetworkReachabilityManager::shareManager() {
  static DVNetworkReachabilityManager* shared = new DVNetworkReachabilityManager();  // lives for the process
  return *shared;
}

void DVNetworkReachabilityManager::setNetworkReachabilityStatus(int status) {
  if (status_.exchange(status) == status) return;
  NotificationCenter::defaultCenter().post(DVNetworkingReachabilityDidChangeNotification, this,
                                           UserInfo{{"object", int64_t{status}}});
}

void DVNetworkReachabilityManager::monitorNetworkStatus() {
  if (monitoring_.exchange(true)) return;
  // Polled rather than hooked: the runtime's monitor has one change
  // callback, and it belongs to the player.
  auto check = [this] { setNetworkReachabilityStatus(NetworkStateListener().getNetworkStatus()); };
  RunLoop::main().post(check);
  RunLoop::main().addRepeatingTimer(std::chrono::seconds(1), check);
  DV_LOG("%s", dataRootDir().c_str());
}

}  // namespace vorel
