// Which keeper a program's secure store uses: settled at the first item
// asked for, then the same for the program's life.

#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/secret_keeper.h"

namespace vorel {

SecretKeeperChoice::SecretKeeperChoice(bool probeSession, std::shared_ptr<SecretKeeper> keeper)
    : probe_(probeSession), keeper_(std::move(keeper)) {}

std::shared_ptr<SecretKeeperChoice> SecretKeeperChoice::sessionService() {
  return std::shared_ptr<SecretKeeperChoice>(new SecretKeeperChoice(true, nullptr));
}

std::shared_ptr<SecretKeeperChoice> SecretKeeperChoice::given(std::shared_ptr<SecretKeeper> keeper) {
  return std::shared_ptr<SecretKeeperChoice>(new SecretKeeperChoice(false, std::move(keeper)));
}

SecretKeeper* SecretKeeperChoice::keeper() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (probe_) {
    probe_ = false;
    keeper_ = openSecretServiceKeeper();
    logMessage(LOG_INFO, "secure store: %s", keeper_ ? "the session's Secret Service" : "0600 files");
  }
  return keeper_.get();
}

}  // namespace vorel
