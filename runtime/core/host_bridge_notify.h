#pragma once
// Posts the bridge's traffic notification "VorelExCall2017N2" with the user
// information {"op","name","value"} on the bus, synchronously on the
// calling thread; nothing without a bus.

#include <string>

namespace vorel {

class NotificationBus;

void postExternalCallNotification(NotificationBus* bus, const std::string& op, const std::string& name,
                                  const std::string& value);

}  // namespace vorel
