#pragma once
// A tab of the user centre that pages sideways between a few pages under a
// rounded strip of titles (the welfare tab, the strategy tab). A page is
// made, and its first request sent, only when it first shows: the first
// page when the tab first shows, the others when the pager first stops on
// them; after that a page keeps its rows while the user pages away and
// back.
//
// Tapping another title selects it and scrolls to its page (the page slides
// in from its side in 0.3 s, and is made when it has arrived); tapping the
// selected title again does nothing. A swipe that stops on a page selects
// its title. Back leaves the screen the tab was presented as and shows the
// floating button it was given again, unless it is to stay hidden (in the
// user centre, back is the centre's). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_motion.h"
#include "platform/ui/ui_screen.h"

namespace vorel::publisher {

class FloatingButton;
class SessionStore;

class StripPager : public std::enable_shared_from_this<StripPager> {
 public:
  static constexpr double kStripTop = 21;
  static constexpr double kStripHeight = 36;
  static constexpr double kPagesGap = 21;
  static constexpr const char* kStripColor = "#6137E7";
  static constexpr double kScrollSeconds = 0.3;

  struct Page {
    std::string title;
    // Makes the page's view at that size; the screen is where it shows.
    std::function<std::unique_ptr<UiNode>(UiScreen* screen, UiSize size)> load;
  };

  // stripWidth 0: the view's width less 64. Whether the floating button
  // stays hidden comes from the session store, which outlives the tab.
  static std::shared_ptr<StripPager> make(SessionStore& session, std::string name, std::string title,
                                          std::vector<Page> pages, double stripWidth = 0);

  // The tab as the first page of a screen of its own, shown on the host
  // given; back out of it shows the floating button again.
  std::shared_ptr<UiScreen> presentScreen(Screens& screens, FloatingButton& floatingButton,
                                          UiSize size = {375, 667});
  // The tab's view for a host that shows it in its screen (the user
  // centre's tab bar); its first page is made by the first showPage().
  std::unique_ptr<UiNode> makeView(UiScreen* screen, UiSize size);
  // The tab shows: the page the pager stands on is made if it is new.
  void showPage();

  const std::string& name() const { return name_; }
  const std::string& title() const { return title_; }
  UiTabStrip* topView() const { return strip_; }
  UiPager* scrollView() const { return pager_; }
  size_t selectedIndex() const { return now_; }
  bool isPageLoaded(size_t page) const { return page < loaded_.size() && loaded_[page]; }
  // The view of a page made so far, else null.
  UiNode* pageView(size_t page) const;

  // A title tapped.
  void selectPage(size_t index);
  // The back button of the presented screen: it closes.
  void goBack();

 private:
  StripPager(SessionStore& session, std::string name, std::string title, std::vector<Page> pages,
             double stripWidth);
  void scrollViewDidEndScrollingAnimation();
  void scrollViewDidEndDecelerating();

  SessionStore& session_;
  std::string name_, title_;
  std::vector<Page> pages_;
  std::vector<bool> loaded_;
  double stripWidth_;
  UiScreen* screen_ = nullptr;
  // Given by presentScreen.
  FloatingButton* floatingButton_ = nullptr;
  UiTabStrip* strip_ = nullptr;
  UiPager* pager_ = nullptr;
  size_t now_ = 0;
  UiMotions motions_;
};

}  // namespace vorel::publisher
