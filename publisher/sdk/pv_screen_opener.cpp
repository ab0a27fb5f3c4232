/*
 * Keeps one program-wide PVScreenOpener in a function-local static, created on first use and null
 * until setPVScreenOpener stores one.
 */
#include "publisher/sdk/pv_screen_opener.h"

namespace vorel::publisher {

namespace {
std::shared_ptr<PVScreenOpener>& installed() {
  static std::shared_ptr<PVScreenOpener> opener;
  return opener;
}
}  // namespace

void setPVScreenOpener(std::shared_ptr<PVScreenOpener> opener) { installed() = std::move(opener); }

std::shared_ptr<PVScreenOpener> pvScreenOpener() { return installed(); }

}  // namespace vorel::publisher
