// The bridge's traffic notification. Host components observe it through the
// application's notification centre.

#include "rt2/core/host_bridge_notify.h"

namespace vorel {

void postExternalCallNotification(const std::string& op, const std::string& name,
                                  const std::string& value) {
  // Posted through the notification centre of platform/foundation once it
  // is part of the tree; until then the traffic has no observers.
  (void)op;
  (void)name;
  (void)value;
}

}  // namespace vorel
