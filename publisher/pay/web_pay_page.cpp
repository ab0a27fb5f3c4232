/*
 * Shows the payment address in a web view on the owner's screen and sorts its navigations: payment
 * app schemes go to the system through the host, the rest stay in the view. The application's
 * return and the back button both lead to cancelPayment, which calls onPaid and leaves the popping
 * to the owner. url, title and sendsReferer are read during pushOnto, so they must be set before
 * it.
 */
#include "publisher/pay/web_pay_page.h"

#include <cstring>

#include "platform/device/audio_session.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_bus.h"
#include "platform/foundation/percent_escape.h"
#include "platform/ui/screen_host.h"
#include "publisher/core/api_paths.h"

namespace vorel::publisher {

namespace {

bool keptInUrl(unsigned char c) {
  // Keeping "%" leaves an existing "%20" as it is instead of turning it into "%2520"; a space
  // still becomes "%20". The zero test is needed because strchr also finds the terminator of its
  // text.
  return isUrlUnreserved(c) || (c != 0 && std::strchr(":/?#[]@!$&'()*+,;=%", c) != nullptr);
}

}  // namespace

const std::set<std::string>& WebPayPage::paymentAppSchemes() {
  static const std::set<std::string> schemes = {"weixin", "alipay", "alipays"};
  return schemes;
}

std::string WebPayPage::escapedUrl(const std::string& address) { return percentEscape(address, keptInUrl); }

WebPayPage::~WebPayPage() {
  // Covers a page destroyed without pop, which otherwise removes the observer and clears its id.
  if (activeObserver_) bus_.removeObserver(activeObserver_);
  logMessage(LOG_INFO, "web销毁了");
}

void WebPayPage::pushOnto(UiScreen& screen) {
  screen_ = &screen;
  // The observer and the view's callbacks hold the page weakly; a strong hold would let the bus
  // keep it alive, and the destructor that removes the observer would not run.
  std::weak_ptr<WebPayPage> weak = weak_from_this();
  activeObserver_ = bus_.addObserver(device::kApplicationDidBecomeActiveNotification, [weak](const Notification&) {
    if (auto self = weak.lock()) self->cancelPayment();
  });
  const UiSize room = screen.pageSize();
  auto root = makeView("WebPayPage", {0, 0, room.width, room.height}, UiColor::white());
  auto web = std::make_unique<UiWebView>("webView");
  web->frame = root->frame;
  web->background = UiColor::white();
  web->allowedAppSchemes = paymentAppSchemes();
  web->decidePolicy = [weak](const std::string& address) {
    auto self = weak.lock();
    return self ? self->shouldStartLoad(address) : UiWebView::Policy::Cancel;
  };
  web->onStartLoad = [](UiWebView&) { logMessage(LOG_INFO, "开始加载"); };
  web->onFinishLoad = [weak](UiWebView&) {
    if (auto self = weak.lock(); self && self->avi_) {
      self->avi_->stop();
      self->avi_->hidden = true;
      // Told to the window: the page loaded while nothing else changed.
      if (self->screen_) self->screen_->update();
    }
  };
  web->onFailLoad = [](UiWebView&, const std::string&) { logMessage(LOG_WARNING, "加载失败"); };
  webView_ = root->add(std::move(web));
  auto avi = std::make_unique<UiLoadingView>("avi");
  avi->frame = {room.width / 2 - 50, room.height / 2 - 80, 100, 100};
  avi->hidden = true;
  avi_ = root->add(std::move(avi));
  UiPage& page = screen.push(title, std::move(root));
  page.showsBackButton = true;
  page.onBack = [weak] {
    // Back only tells the owner, which pops the page.
    if (auto self = weak.lock()) self->cancelPayment();
    return true;
  };
  pushed_ = true;
  // The schemes are allowed before loadUrl, so they are in place when the first navigation asks
  // for a payment app.
  for (const std::string& scheme : paymentAppSchemes()) screens_.allowAppScheme(scheme);
  loadUrl();
  screen.update();
}

void WebPayPage::pop() {
  // A second pop, or one before pushOnto, does nothing and so cannot take another page off the
  // screen.
  if (!pushed_ || !screen_) return;
  pushed_ = false;
  if (activeObserver_) {
    bus_.removeObserver(activeObserver_);
    activeObserver_ = 0;
  }
  // The members are cleared before the screen drops the page, so a late loadUrl finds no web view
  // and returns; the local copy carries the screen through the last two calls.
  UiScreen* screen = screen_;
  screen_ = nullptr;
  webView_ = nullptr;
  avi_ = nullptr;
  screen->pop();
  screen->update();
}

void WebPayPage::cancelPayment() {
  if (!onPaid) return;
  // The handler may release the owner's last reference, which would destroy onPaid while it runs;
  // keep holds the page until it returns. The page must therefore be owned by a shared_ptr. The
  // handler can be called more than once, as every return to the application leads here.
  auto keep = shared_from_this();
  onPaid(*this);
}

void WebPayPage::loadUrl() {
  if (!webView_) return;
  if (avi_) {
    avi_->hidden = false;
    avi_->start();
  }
  // Only the Referer road escapes the address; the other loads url exactly as given.
  if (sendsReferer) {
    webView_->load(escapedUrl(url), {{"Referer", payPageReferer(settings_)}});
  } else {
    webView_->load(url);
  }
}

UiWebView::Policy WebPayPage::shouldStartLoad(const std::string& address) {
  // An address of scheme "weixin" is opened by the system and cancelled here, while one of scheme
  // "https" is allowed to load.
  if (paymentAppSchemes().count(urlScheme(address))) {
    // The payment app takes over; the page stays where it is.
    screens_.openUrl(address);
    return UiWebView::Policy::Cancel;
  }
  return UiWebView::Policy::Allow;
}

}  // namespace vorel::publisher
