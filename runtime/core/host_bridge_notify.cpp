// The bridge's traffic notification, posted on the player's notification
// bus so that host components can observe the traffic.

#include "runtime/core/host_bridge_notify.h"

#include "platform/foundation/notification_bus.h"
#include "runtime/core/host_bridge.h"

namespace vorel {

void postExternalCallNotification(NotificationBus* bus, const std::string& op, const std::string& name,
                                  const std::string& value) {
  if (!bus) return;
  bus->post(kExternalCallNotification, nullptr, UserInfo{{"op", op}, {"name", name}, {"value", value}});
}

}  // namespace vorel
