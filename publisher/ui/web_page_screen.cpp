/*
 * Shows one web page in three ways: pushed, presented or embedded. Each sets screen_ first, since
 * back and the page size depend on it, then makes the nodes, which sets webView_, and only then
 * loads the url. Back and link taps return to this object through callbacks.
 */
#include "publisher/ui/web_page_screen.h"

#include "platform/foundation/log.h"
#include "platform/ui/screen_host.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/ui/floating_button.h"

namespace vorel::publisher {

std::unique_ptr<UiNode> WebPageScreen::makePage() {
  // Always under the navigation bar: pushed, or first with its title.
  UiSize size = screen_ ? screen_->pageSize() : UiSize{375, 667};
  return makePage({0, 0, size.width, size.height});
}

std::unique_ptr<UiNode> WebPageScreen::makePage(UiRect frame) {
  auto root = makeView("WebPageScreen", {}, UiColor::white());
  root->frame = frame;
  auto web = std::make_unique<UiWebView>("webView");
  web->frame = {0, 0, frame.width, frame.height};
  if (isShowMore) {
    // Leaves a strip for the button: a 667-high page gets a web view of 623.
    web->frame.height -= 44;
    root->add(makeButton("moreBtn", {frame.width - 44, frame.height - 44, 44, 44}, "\u2197",
                         [weak = weak_from_this()](UiNode&) {
                           if (auto self = weak.lock()) self->goToSafari();
                         }));
  }
  // The box link's scheme reaches the filter; it never loads.
  web->allowedAppSchemes = {"melbix"};
  // Weak, because the node tree may outlive this object; from then on each address the filter is
  // asked about is cancelled.
  std::weak_ptr<WebPageScreen> weak = weak_from_this();
  web->decidePolicy = [weak](const std::string& address) {
    auto self = weak.lock();
    return self ? self->shouldStartLoad(address) : UiWebView::Policy::Cancel;
  };
  web->onStartLoad = [](UiWebView&) { logMessage(LOG_INFO, "开始加载"); };
  web->onFailLoad = [](UiWebView&, const std::string&) { logMessage(LOG_WARNING, "加载失败"); };
  webView_ = root->add(std::move(web));
  return root;
}

UiWebView::Policy WebPageScreen::shouldStartLoad(const std::string& address) {
  // Matches the link anywhere in the address, not just at its start.
  if (address.find(kBoxLink) == std::string::npos) return UiWebView::Policy::Allow;
  std::string box = parts_.session.gameBoxUrl;
  if (!box.empty()) parts_.screens.openUrl(box);
  return UiWebView::Policy::Cancel;
}

void WebPageScreen::pushOnto(UiScreen& screen) {
  pushedOnOwner = true;
  screen_ = &screen;
  UiPage& page = screen.push(name, makePage());
  page.showsBackButton = true;
  // The strong pointer keeps this object alive as long as the page holds its back action, so the
  // opener need not store it.
  page.onBack = [self = shared_from_this()] {
    self->goBack();
    return true;
  };
  webView_->load(url);
  screen.update();
}

// Nothing in the returned tree owns this object, so the caller has to keep it for as long as the
// page is used.
std::unique_ptr<UiNode> WebPageScreen::embedIn(UiScreen& screen, UiRect frame) {
  screen_ = &screen;
  std::unique_ptr<UiNode> root = makePage(frame);
  webView_->load(url);
  return root;
}

std::shared_ptr<UiScreen> WebPageScreen::presentScreen(FloatingButton& floatingButton, UiSize size) {
  auto screen = std::make_shared<UiScreen>("WebPageScreen", size);
  screen->slides = true;
  screen_ = screen.get();
  floatingButton_ = &floatingButton;
  UiPage& page = screen->push(name, makePage());
  page.showsBackButton = true;
  page.onBack = [self = shared_from_this()] {
    self->goBack();
    return true;
  };
  parts_.screens.show(screen);
  webView_->load(url);
  screen->update();
  return screen;
}

void WebPageScreen::goBack() {
  if (!screen_) return;
  if (webView_ && webView_->goBack()) {
    screen_->update();
    return;
  }
  // A pop that fails falls through to closing the screen.
  if (pushedOnOwner && screen_->pop()) return;
  screen_->close();
  // Null unless presentScreen was used, so other pages skip this.
  if (floatingButton_ && !parts_.session.floatingButtonHidden) floatingButton_->show();
}

void WebPageScreen::goToSafari() { parts_.screens.openUrl(url); }

}  // namespace vorel::publisher
