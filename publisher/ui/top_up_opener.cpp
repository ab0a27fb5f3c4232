/*
 * Keeps a single callback for the whole program; opening moves the request into it, or logs and
 * returns false while it is null.
 */
#include "publisher/ui/top_up_opener.h"

#include "platform/foundation/log.h"

namespace vorel::publisher {

namespace {

// Created by the first caller, whichever that is.
TopUpOpener& opener() {
  static TopUpOpener slot;
  return slot;
}

}  // namespace

void setTopUpOpener(TopUpOpener open) { opener() = std::move(open); }

bool openTopUp(UiScreen& owner, TopUpRequest request) {
  if (!opener()) {
    logMessage(LOG_WARNING, "the platform-coin top-up is not installed");
    return false;
  }
  opener()(owner, std::move(request));
  return true;
}

}  // namespace vorel::publisher
