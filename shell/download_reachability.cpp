/*
 * Stores the network status and posts a notification only when the atomic exchange returns a
 * different old value.
 */
#include "shell/download_reachability.h"

#include "platform/foundation/notification_bus.h"

namespace vorel {

void DownloadReachability::setNetworkReachabilityStatus(int status) {
  if (status_.exchange(status) == status) return;
  bus_.post(ReachabilityDidChangeNotification, this, UserInfo{{"object", int64_t{status}}});
}

}  // namespace vorel
