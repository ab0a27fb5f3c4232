/*
 * Moves the request into the installed opener, or logs a warning and returns false when there is
 * none.
 */
#include "publisher/core/top_up_opener.h"

#include "platform/foundation/log.h"

namespace vorel::publisher {

bool TopUpOpener::open(UiScreen& owner, TopUpRequest request) const {
  if (!open_) {
    logMessage(LOG_WARNING, "the platform-coin top-up is not installed");
    return false;
  }
  open_(owner, std::move(request));
  return true;
}

}  // namespace vorel::publisher
