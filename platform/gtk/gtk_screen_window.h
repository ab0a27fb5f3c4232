#pragma once
// What the presenter keeps of one shown screen: the widgets of its window,
// its toast, its motions and the press its updates wait on. Main thread
// only.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_web_driver.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/ui_motion.h"
#include "platform/ui/ui_screen.h"
#include "platform/ui/ui_text.h"

namespace vorel::gtkui {

inline constexpr int kNavBarHeight = static_cast<int>(UiScreen::kNavigationBarHeight);

// The toast drawn over a window: a copy of its text and layout, and when it
// was first drawn (0 until then: a main loop held up by other work must not
// use up a toast's time before the player could see it).
struct ToastPaint {
  std::string text;
  UiToastLayout layout;
  gint64 shownAt = 0;
  double seconds = 2.3;
  bool active = false;
};

class GtkScreenPresenter;

struct ScreenWindow {
  GtkScreenPresenter* presenter = nullptr;
  UiScreen* screen = nullptr;
  std::weak_ptr<void> alive;  // the screen's first page root's token
  GtkWidget* window = nullptr;  // the toplevel (a laid-over screen's: the one beneath's, referenced)
  // A screen laid over another: what it shows in that screen's window,
  // over its whole size, painting the surround (referenced); null for a
  // screen in a window of its own.
  GtkWidget* layer = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* sheet = nullptr;   // holds the column, which slides in it
  GtkWidget* column = nullptr;  // the navigation bar over the stage
  GtkWidget* stage = nullptr;   // the pages: the top one, and while a page slides the one it covers
  GtkWidget* navBar = nullptr;
  GtkWidget* navTitle = nullptr;
  GtkWidget* navPicture = nullptr;  // the top page's title picture
  GtkWidget* backButton = nullptr;
  GtkWidget* page = nullptr;  // the top page's root widget
  GtkWidget* toastArea = nullptr;
  ToastPaint toast;
  std::vector<const UiNode*> structure;
  std::map<const UiNode*, GtkWidget*> widgets;
  std::vector<std::unique_ptr<GtkWebDriver>> webDrivers;
  const UiPage* shownPage = nullptr;
  size_t shownDepth = 0;  // pages on the screen's stack at the last build
  guint toastTick = 0;
  // Motions: the column's place in the sheet (its frame's y), and how far
  // a page slide has come (its frame's x, 0 to the width).
  bool slides = false;
  std::unique_ptr<UiMotions> motions;
  UiNode columnPlace, slidePlace;
  // How far a laid-over screen has dissolved in (its frame's x, 0 to 1).
  UiNode fadePlace;
  GtkWidget* leavingPage = nullptr;  // the page slid away from
  // How far down the window the shown page and the page slid away from
  // begin: under the navigation bar or at the top.
  int pageTop = 0, leavingTop = 0;
  bool pushing = false;
  bool closed = false;  // slid down after its screen closed; destroyed next
  // The buttons (GDK_BUTTONn_MASK) and fingers down in the window. While
  // any is, a rebuild (rebuildDue) and a list's redraw that would destroy
  // rows (rowsDue) wait: either may take the pressed widget away, the
  // release would reach a new one and the click would be lost.
  unsigned buttonsDown = 0;
  int touchesDown = 0;
  bool rebuildDue = false;
  bool rowsDue = false;
  bool held() const { return buttonsDown != 0 || touchesDown > 0; }
  bool updateDue() const { return rebuildDue || rowsDue; }
};

using WidgetMap = std::map<const UiNode*, GtkWidget*>;

// The navigation bar and the page: the window's height, whatever page
// shows.
inline int sheetHeight(const ScreenWindow& window) { return static_cast<int>(window.screen->size.height); }

// What a screen's window shows of it: its own toplevel, or its layer
// over the screen beneath.
inline GtkWidget* rootOf(const ScreenWindow& window) { return window.layer ? window.layer : window.window; }

}  // namespace vorel::gtkui
