/*
 * Keeps one program-wide ScreenOpener; readers get their own shared_ptr, so an opener in use
 * survives being replaced.
 */
#include "publisher/sdk/screen_opener.h"

namespace vorel::publisher {

namespace {
std::shared_ptr<ScreenOpener>& installed() {
  static std::shared_ptr<ScreenOpener> opener;
  return opener;
}
}  // namespace

void setScreenOpener(std::shared_ptr<ScreenOpener> opener) { installed() = std::move(opener); }

std::shared_ptr<ScreenOpener> screenOpener() { return installed(); }

}  // namespace vorel::publisher
