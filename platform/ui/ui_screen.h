#pragma once
// A screen: one window of the application beside the game (a login window,
// a pay centre, a web page), as a model. It holds a navigation stack of
// pages; every page after the first gets a back button, and back asks the
// top page first (a web page goes back in its own history), then pops it,
// and on the first page closes the screen.
//
// Alerts are models too: a title, a message, buttons and an optional text
// entry; the one who asked gets the pressed button and the entry's text.
// Main thread only.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_node.h"

namespace vorel {

class Screens;

struct UiPage {
  std::string title;
  std::unique_ptr<UiNode> root;
  bool showsBackButton = false;
  // A small picture shown before the title in the navigation bar (a file
  // path; empty: none).
  std::string titleImagePath;
  // Back on this page: true when the page handled it itself.
  std::function<bool()> onBack;
  // A page with a title or a back button shows under the screen's
  // navigation bar.
  bool showsNavigationBar() const { return !title.empty() || showsBackButton; }
};

class UiScreen {
 public:
  explicit UiScreen(std::string name, UiSize size = {375, 667});
  ~UiScreen();
  UiScreen(const UiScreen&) = delete;
  UiScreen& operator=(const UiScreen&) = delete;

  // The navigation bar over a page that shows one, across the top of the
  // screen: the page takes the room under it.
  static constexpr double kNavigationBarHeight = 44;

  std::string name;  // what finds it (Screens::find); never shown
  // The window's title; empty: the top page's title, else the first one
  // that has a title.
  std::string title;
  // The window's size, whatever pages come and go in it.
  UiSize size;
  // The room of a page under the navigation bar (every page pushed over
  // the first, and a first page with a title); a page without the bar has
  // the whole size.
  UiSize pageSize() const { return {size.width, std::max(0.0, size.height - kNavigationBarHeight)}; }
  // Modal screens dim the game and keep its touches until they close.
  bool modal = true;
  // In a window, the screen slides up from the bottom when it opens and
  // down when it closes, and each page pushed slides in from the right over
  // the page under it (popped, back out to the right); otherwise every
  // change shows at once. Headless, nothing moves.
  bool slides = false;
  // In a window, the screen is laid over the screen shown before it, inside
  // that screen's window, instead of in a window of its own: its
  // background is the surround over the screen beneath (a translucent one
  // lets it show through), and it cross-dissolves in when it opens and out
  // when it closes. It closes when the screen beneath closes. Headless,
  // nothing moves.
  bool overlaysScreenBelow = false;
  UiColor background = UiColor::white();
  // Called once when the screen closes (by back, by close() or by the user
  // closing its window).
  std::function<void(UiScreen&)> onClose;
  // Called after a page was popped, when the page under it shows again (an
  // opener refreshes what the popped page may have changed).
  std::function<void(UiScreen&)> onPop;

  // Pushes a page; its root gets the room the page has (pageSize() under
  // the navigation bar) unless it has a frame.
  UiPage& push(std::string title, std::unique_ptr<UiNode> root);
  // Pops the top page (not the first); false when only one is left.
  bool pop();
  // The back button, or the Escape key in the window.
  void back();
  UiPage* top();
  // The page under all others (null when there is none).
  UiPage* first() { return pages_.empty() ? nullptr : &pages_.front(); }
  const std::vector<UiPage>& pages() const { return pages_; }
  // The top page's node of that name.
  UiNode* find(const std::string& nodeName);
  template <typename T>
  T* findAs(const std::string& nodeName) {
    return dynamic_cast<T*>(find(nodeName));
  }

  // Shows it through the screen host given (screen_host.h), which it keeps
  // for its update and close.
  void show(Screens& host);
  // Redraws it after the owner changed nodes (nothing while not shown).
  void update();
  void close();
  bool showing() const { return showing_; }
  // The host that shows it (null while it does not show).
  Screens* host() const { return host_; }
  // The title its window shows.
  std::string windowTitle() const;
  // The screen it is laid over while it shows (overlaysScreenBelow), or
  // null.
  UiScreen* shownOver() const { return shownOver_.lock().get(); }

 private:
  friend class Screens;
  std::vector<UiPage> pages_;
  bool showing_ = false;
  // The host that shows it; cleared when it closes or the host goes, so
  // it never outlives the host.
  Screens* host_ = nullptr;
  std::weak_ptr<UiScreen> shownOver_;
};

struct UiAlertButton {
  enum class Style { Default, Cancel, Destructive };
  std::string title;
  Style style = Style::Default;
};

struct UiAlert {
  std::string title;    // empty: none
  std::string message;  // empty: none
  std::vector<UiAlertButton> buttons;
  bool hasTextEntry = false;
  bool secureEntry = false;
  std::string placeholder;
  std::string entryText;  // what the entry starts with
  // The pressed button (its index) and the entry's text.
  std::function<void(size_t button, const std::string& entry)> onPress;
  // Who asked (empty: nobody in particular), so that it can take its
  // alerts back (Screens::withdrawAlerts).
  std::string owner;
};

}  // namespace vorel
