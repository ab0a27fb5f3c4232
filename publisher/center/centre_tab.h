#pragma once
// What a tab of the user centre is to the tab bar.
//
// The tab bar (user_centre.h) owns one screen: its first page holds
// every tab's view in a pager above the bar of titles, and each screen a
// tab opens is pushed onto that screen's stack, over the bar (a pushed page
// hides the bar, and back pops it).
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ui_node.h"
#include "platform/ui/ui_screen.h"

namespace vorel::publisher {

// What a tab may ask of the user centre around it.
class CentreTabHost {
 public:
  virtual ~CentreTabHost() = default;
  // The centre's screen (push pages onto it; toasts go over it).
  virtual UiScreen& screen() = 0;
  // Closes the user centre as its own close button does: the floating
  // button shows again unless it is to stay hidden.
  virtual void closeCentre() = 0;
  // The account logged out in the centre: the presenter hears it and the
  // centre closes.
  virtual void logout() = 0;
};

class CentreTab {
 public:
  virtual ~CentreTab() = default;
  // The tab's view, laid out in the frame given (the area above the bar);
  // called once, when the tab bar is built.
  virtual std::unique_ptr<UiNode> makeView(CentreTabHost& host, UiRect frame) = 0;
  // The tab shows: chosen in the bar after another (its first choice too),
  // or uncovered when a page pushed over the centre was popped. Not called
  // for the tab shown when the centre opens.
  virtual void didReappear() {}
  // Back (Escape, or the bar's back) while the tab shows: true when the tab
  // handled it; false lets the centre close.
  virtual bool handleBack() { return false; }
  // The tab draws its own header instead of the navigation bar (the Mine
  // tab); every other tab shows its title and a back button that closes
  // the centre.
  virtual bool hidesNavigationBar() const { return false; }
};

// Pushes a page onto the centre's screen whose controller lives as long as
// the page does (the page's back handler holds it). Returns the page.
UiPage& pushCentrePage(UiScreen& screen, std::string title, std::unique_ptr<UiNode> root,
                     std::shared_ptr<void> controller);

}  // namespace vorel::publisher
