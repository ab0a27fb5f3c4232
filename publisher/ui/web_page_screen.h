#pragma once
// The SDK's web page screen: one web view under a bar with a back button
// (and, when asked, a button that opens the page in the system browser).
//
// Back goes back in the page's own history first; with none, a page pushed
// onto another screen's stack pops back to its opener, and a page that is
// the screen's first closes the screen; one presented as a screen of its
// own then shows the floating button it was given again (unless the
// floating button is to stay hidden).
//
// Links are filtered: an address holding "melbix://rw" never loads; it
// opens the companion box's web page (from the login) instead, or nothing
// when there is none. Other schemes than http(s) are refused by the web
// view itself. The box's address and whether the floating button stays
// hidden come from the session store it is given, which outlives it. Main
// thread only.

#include <memory>
#include <string>

#include "platform/ui/ui_screen.h"
#include "platform/ui/ui_web_view.h"

namespace vorel::publisher {

class FloatingButton;
struct PublisherParts;

class WebPageScreen : public std::enable_shared_from_this<WebPageScreen> {
 public:
  static constexpr const char* kBoxLink = "melbix://rw";

  explicit WebPageScreen(PublisherParts& parts) : parts_(parts) {}

  std::string name;  // the bar's title
  std::string url;   // loaded as it is
  bool pushedOnOwner = false;
  bool isShowMore = false;

  // Pushes the page onto a screen's stack (pushedOnOwner is set).
  void pushOnto(UiScreen& screen);
  // The page as the first page of a screen of its own, shown; back out of
  // it shows the floating button again.
  std::shared_ptr<UiScreen> presentScreen(FloatingButton& floatingButton, UiSize size = {375, 667});

  // The page as part of another page (a tab of the user centre), laid out
  // in the frame and loading; back inside it is the owner's to route.
  std::unique_ptr<UiNode> embedIn(UiScreen& screen, UiRect frame);

  void goBack();
  void goToSafari();
  UiWebView* webView() const { return webView_; }

 private:
  std::unique_ptr<UiNode> makePage();
  std::unique_ptr<UiNode> makePage(UiRect frame);
  UiWebView::Policy shouldStartLoad(const std::string& address);

  PublisherParts& parts_;
  UiScreen* screen_ = nullptr;
  UiWebView* webView_ = nullptr;
  // Given by presentScreen: a pushed or embedded page leaves what shows
  // after its screen to the screen's owner.
  FloatingButton* floatingButton_ = nullptr;
};

}  // namespace vorel::publisher
