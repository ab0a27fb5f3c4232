// The bridge's traffic notification, posted through the application's
// notification centre so that host components can observe the traffic.

#include "runtime/core/host_bridge_notify.h"

#include "platform/foundation/notification_bus.h"
#include "runtime/core/host_bridge.h"

namespace vorel {

void postExternalCallNotification(const std::string& op, const std::string& name,
                                  const std::string& value) {
  NotificationBus::defaultCenter().post(kExternalCallNotification, nullptr,
                                           UserInfo{{"op", op}, {"name", name}, {"value", value}});
}

}  // namespace vorel
