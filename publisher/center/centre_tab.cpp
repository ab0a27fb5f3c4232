#include "publisher/center/centre_tab.h"

namespace vorel::publisher {

UiPage& pushCentrePage(UiScreen& screen, std::string title, std::unique_ptr<UiNode> root,
                     std::shared_ptr<void> controller) {
  UiPage& page = screen.push(std::move(title), std::move(root));
  page.showsBackButton = true;
  // Not handled here: the screen pops the page, and with it the controller.
  page.onBack = [controller = std::move(controller)] { return false; };
  return page;
}

}  // namespace vorel::publisher
