#include "platform/ui/ui_screen.h"

#include "platform/foundation/run_loop.h"
#include "platform/ui/screen_host.h"

namespace vorel {

UiScreen::UiScreen(std::string screenName, UiSize screenSize)
    : name(std::move(screenName)), size(screenSize) {}

UiScreen::~UiScreen() = default;

UiPage& UiScreen::push(std::string title, std::unique_ptr<UiNode> root) {
  UiPage page;
  page.title = std::move(title);
  // The first page has nothing to go back to.
  page.showsBackButton = !pages_.empty();
  if (root && root->frame.width == 0 && root->frame.height == 0) {
    const UiSize room = page.showsNavigationBar() ? pageSize() : size;
    root->frame = {0, 0, room.width, room.height};
  }
  page.root = std::move(root);
  pages_.push_back(std::move(page));
  if (showing_) update();
  return pages_.back();
}

bool UiScreen::pop() {
  if (pages_.size() <= 1) return false;
  // The page may be running one of its own handlers: keep it alive until
  // the host has redrawn.
  auto gone = std::make_shared<UiPage>(std::move(pages_.back()));
  pages_.pop_back();
  if (showing_) update();
  RunLoop::main().post([gone] {});
  if (onPop) onPop(*this);
  return true;
}

void UiScreen::back() {
  UiPage* page = top();
  if (page && page->onBack && page->onBack()) return;
  if (!pop()) close();
}

std::string UiScreen::windowTitle() const {
  if (!title.empty()) return title;
  for (auto page = pages_.rbegin(); page != pages_.rend(); ++page) {
    if (!page->title.empty()) return page->title;
  }
  return std::string();
}

UiPage* UiScreen::top() { return pages_.empty() ? nullptr : &pages_.back(); }

UiNode* UiScreen::find(const std::string& nodeName) {
  UiPage* page = top();
  return page && page->root ? page->root->find(nodeName) : nullptr;
}

void UiScreen::show(Screens& host) {
  // The host holds shown screens; one made on the stack is not shared.
  host.show(std::shared_ptr<UiScreen>(this, [](UiScreen*) {}));
}

void UiScreen::update() {
  if (showing_ && host_) host_->update(*this);
}

void UiScreen::close() {
  if (showing_ && host_) host_->close(*this);
}

}  // namespace vorel
