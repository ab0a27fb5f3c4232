/*
 * Keeps a table of tab factories by slot name, so a tab can be made without knowing its class, and
 * pushes pages that own their controller.
 */
#include "publisher/center/pv_su_tab.h"

#include <map>

namespace vorel::publisher {

namespace {

std::map<std::string, PVSuTabFactory>& factories() {
  static std::map<std::string, PVSuTabFactory> table;
  return table;
}

}  // namespace

void registerPVSuTab(const std::string& slot, PVSuTabFactory factory) {
  // A second factory for a slot replaces the first; an empty one removes the slot, so the table
  // holds no empty function.
  if (factory) factories()[slot] = std::move(factory);
  else factories().erase(slot);
}

std::shared_ptr<PVSuTab> makeRegisteredPVSuTab(const std::string& slot) {
  auto found = factories().find(slot);
  // A slot nobody registered gives null, which the caller has to expect.
  return found == factories().end() ? nullptr : found->second();
}

UiPage& pushPVSuPage(UiScreen& screen, std::string title, std::unique_ptr<UiNode> root,
                     std::shared_ptr<void> controller) {
  UiPage& page = screen.push(std::move(title), std::move(root));
  page.showsBackButton = true;
  // Not handled here: the screen pops the page, and with it the controller.
  page.onBack = [controller = std::move(controller)] { return false; };
  return page;
}

}  // namespace vorel::publisher
