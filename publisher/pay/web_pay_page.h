#pragma once
// The pay page of a WeChat web payment: a web view pushed on its owner's
// screen. It never decides whether the payment succeeded; it only tells
// its owner that the page has ended: each time the application becomes
// active again (the player is back from the payment app or the browser)
// and when the back button is used. The owner pops it and asks the server.
//
// As a WeChat web payment the address is escaped and loaded with GET, a
// 60-second time-out and the publisher's Referer, without which the pay
// provider refuses the page. The page may navigate only to http(s) and to
// the payment apps' schemes; those never load in the page, they are handed
// to the system. Main thread only.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/foundation/notification_bus.h"
#include "platform/ui/ui_screen.h"
#include "platform/ui/ui_web_view.h"

namespace vorel {
class RuntimeOptions;
}  // namespace vorel

namespace vorel::publisher {

class WebPayPage : public std::enable_shared_from_this<WebPayPage> {
 public:
  static constexpr double kTimeoutSeconds = 60;
  // The payment apps the page may hand the player to.
  static const std::set<std::string>& paymentAppSchemes();

  std::string url;
  bool sendsReferer = false;
  std::string title;
  std::function<void(WebPayPage& page)> onPaid;

  // The payment apps open through the host given (it outlives the page).
  // The settings name the Referer's host; they outlive the page.
  // It hears of the application becoming active again on the bus.
  WebPayPage(Screens& screens, const RuntimeOptions& settings, NotificationBus& bus)
      : screens_(screens), settings_(settings), bus_(bus) {}
  ~WebPayPage();

  // Pushes the page onto the screen, starts observing the application's
  // return and loads the page.
  void pushOnto(UiScreen& screen);
  // Pops the page off its screen (the owner's handler does this).
  void pop();
  // Tells the owner that the page has ended.
  void cancelPayment();
  void loadUrl();
  UiWebView* webView() const { return webView_; }
  UiLoadingView* activityIndicator() const { return avi_; }

  // The address escaped as UTF-8: bytes that may not stand in a URL become
  // %XX; the URL's own delimiters and existing escapes stay.
  static std::string escapedUrl(const std::string& address);

 private:
  UiWebView::Policy shouldStartLoad(const std::string& address);

  Screens& screens_;
  const RuntimeOptions& settings_;
  NotificationBus& bus_;
  UiScreen* screen_ = nullptr;
  std::weak_ptr<void> screenLife_;
  UiWebView* webView_ = nullptr;
  UiLoadingView* avi_ = nullptr;
  int activeObserver_ = 0;
  bool pushed_ = false;
};

}  // namespace vorel::publisher
