/*
 * Lays out a 300 by 310 panel around a web view and passes its setters on to the nodes. The
 * setters write to nodes that build creates, so they need a built panel. Going back only takes the
 * panel out of its parent, and the same object can be filled and added again.
 */
#include "publisher/login/login_web_page.h"

#include "platform/foundation/log.h"
#include "platform/ui/screen_host.h"
#include "publisher/core/text_checks.h"

namespace vorel::publisher {

std::shared_ptr<LoginWebPage> LoginWebPage::make(Screens& screens) {
  return makePanel<LoginWebPage>(screens);
}

LoginWebPage::LoginWebPage(Screens& screens) : SdkPanel("LoginWebPage", {0, 0, 300, 310}), screens_(screens) {}

void LoginWebPage::build() {
  UiNode* back = addButton("web.backBtn", {5, 5, 40, 30}, "‹", action(&LoginWebPage::goBack));
  back->background = UiColor::clear();
  back->textColor = UiColor::black();
  titleLabel = addLabel("web.titleL", {50, 5, 200, 30}, "", 16);
  titleLabel->textAlign = UiNode::Align::Center;
  moreButton = addButton("web.moreBtn", {255, 5, 40, 30}, "↗", action(&LoginWebPage::openInBrowser));
  moreButton->hidden = true;
  auto web = std::make_unique<UiWebView>("web.webView");
  web->frame = {0, 40, 300, 270};
  // Every load passes here; starts and failures are only logged.
  web->onStartLoad = [](UiWebView&) { logMessage(LOG_INFO, "开始加载"); };
  web->onFailLoad = [](UiWebView&, const std::string&) { logMessage(LOG_WARNING, "加载失败"); };
  webView = root()->add(std::move(web));
}

void LoginWebPage::setIsShowMore(bool show) {
  isShowMore_ = show;
  moreButton->hidden = !show;
  update();
}

void LoginWebPage::setName(const std::string& name) {
  name_ = name;
  titleLabel->text = name;
  update();
}

void LoginWebPage::setUrl(const std::string& url) {
  url_ = url;
  // Only the address given here is kept in url_, so openInBrowser opens that one and not a page
  // the player has since reached inside the view.
  webView->load(url);
  update();
}

void LoginWebPage::goBack() { removeFromSuperview(); }

void LoginWebPage::openInBrowser() {
  // A text that fails the check is dropped without a message to the player.
  if (textcheck::isURL(url_)) screens_.openUrl(url_);
}

}  // namespace vorel::publisher
