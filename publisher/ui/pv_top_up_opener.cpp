/*
 * Holds one replaceable callback; opening hands it the owner and the request, or logs and returns
 * false while none is set.
 */
#include "publisher/ui/pv_top_up_opener.h"

#include "platform/foundation/log.h"

namespace vorel::publisher {

namespace {

// Built on first use, so start-up order does not matter.
PVTopUpOpener& opener() {
  static PVTopUpOpener slot;
  return slot;
}

}  // namespace

void setPVTopUpOpener(PVTopUpOpener open) { opener() = std::move(open); }

bool openPVTopUp(UiScreen& owner, PVTopUpRequest request) {
  if (!opener()) {
    logMessage(LOG_WARNING, "the platform-coin top-up is not installed");
    return false;
  }
  opener()(owner, std::move(request));
  return true;
}

}  // namespace vorel::publisher
