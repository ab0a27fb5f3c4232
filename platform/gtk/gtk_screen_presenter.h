#pragma once
// The GTK presenter of the screens (gtk_screens.h): one GtkWindow per
// screen (or a layer in the window of the screen it is laid over), a widget
// per node placed at the node's frame in a GtkFixed, a GtkMessageDialog per
// alert and a toast drawn over the window. Its parts are in files named for
// them: the screens' windows here and in gtk_screen_pages.cpp, the node
// widgets (gtk_node_widgets.cpp and one file per control kind), lists
// (gtk_list_rows.cpp), alerts, toasts and the press hold
// (gtk_press_hold.cpp). Main thread only.

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gtk/gtk_screen_window.h"
#include "platform/ui/screen_host.h"

namespace vorel::gtkui {

class GtkScreenPresenter : public ScreenPresenter {
 public:
  // Reports what the user did to the host it draws for (it outlives the
  // presenter's installation).
  explicit GtkScreenPresenter(Screens& screens);
  ~GtkScreenPresenter() override;
  Screens& screens() { return screens_; }

  bool hasWindows() const override { return true; }
  void showScreen(UiScreen& screen) override;
  void updateScreen(UiScreen& screen) override;
  void closeScreen(UiScreen& screen) override;
  void showAlert(const UiAlert& alert) override;
  void closeAlert() override;
  void showToast(UiScreen* screen, const std::string& text, double seconds) override;
  void setClipboardText(const std::string& text) override;
  std::string clipboardText() override;
  bool launchUrl(const std::string& url) override;
  // Pango's layout of the screens' text (gtk_screens_install.cpp).
  UiTextMeasurer textMeasurer() const override;

  void setGameWindow(uint64_t xid);
  ScreenWindow* windowOf(UiScreen& screen);
  GtkWidget* alertDialog() const { return alertDialog_; }

  // Every event of the display, handed on to GTK here (installGtkScreens
  // chains GDK's handler). A press keeps its window's rebuilds waiting
  // until its release has been handled, so the pressed widget takes both
  // and its click runs; the page is rebuilt right after. The hold can never
  // stick: a broken grab, the window unmapped or destroyed, or a motion
  // with no button down ends it too.
  void handleEvent(GdkEvent* event);

  // The newest shown screen in that toplevel: a screen laid over another,
  // else the window's own; null when none.
  ScreenWindow* topOn(GtkWidget* toplevel);
  // Whether the event is this presenter's: it is for one of its windows,
  // or it ends a press one of its covers took.
  bool takes(const GdkEvent* event);

 private:
  // The screens shown in the toplevel window an event is for (a screen
  // laid over another shares its window).
  std::vector<ScreenWindow*> windowsUnder(const GdkEvent* event);
  // The event releases a button or ends a touch whose press a cover took.
  bool endsCoveredPress(const GdkEvent* event) const;
  // The event presses on a page that a push or pop slides away.
  bool pressLandsOnLeavingPage(GdkEvent* event);

  // Owners fill lists from replies that come after the screen showed, and
  // a list is what players wait on: a list whose rows, header or footer
  // differ from what its widget shows is redrawn within a watch tick,
  // whether or not the owner asked for a redraw. A page shown or a node
  // added or removed since the last build is built again the same way:
  // the player sees what the screen holds, not what it held at its last
  // update.
  static constexpr guint kListWatchMs = 100;
  static gboolean watchLists(gpointer data);
  void redrawChangedLists();
  // Redraws the rows that differ from what their widgets show, in place:
  // the others (and the scroll position) stay as they are.
  void fillList(ScreenWindow& window, GtkWidget* scroller, const UiList& list);
  // One row of the list: the header's or footer's mark (index 0), a row's
  // title and detail, or the widgets of a row's view.
  GtkWidget* buildRow(ScreenWindow& window, const UiList& list, size_t index, const std::string& mark);

  // The widget of a node and its children's, at their places; each goes
  // into widgets.
  GtkWidget* buildNode(ScreenWindow& window, UiNode& node, WidgetMap& widgets);
  // Takes the node's state into its widget.
  void applyNode(ScreenWindow& window, const UiNode& node);
  void applyNode(ScreenWindow& window, const UiNode& node, GtkWidget* outer);

  // The top page built anew (sliding when pages were pushed or popped).
  void rebuild(ScreenWindow& window);
  void destroyWindow(ScreenWindow& window);
  // The window of the newest shown screen that has one.
  GtkWindow* activeWindow();
  ScreenWindow* lastWindow();

  static void onBackClicked(GtkButton*, gpointer data);
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data);
  static void onAlertResponse(GtkDialog* dialog, int response, gpointer data);
  static gboolean onAlertKey(GtkWidget* dialog, GdkEventKey* event, gpointer data);
  // The alert's button Enter presses.
  static int confirmingButton(const UiAlert& alert);

  std::map<UiScreen*, std::unique_ptr<ScreenWindow>> windows_;
  // Windows sliding down after their screen closed.
  std::vector<std::unique_ptr<ScreenWindow>> closing_;
  guint listWatch_ = 0;
  GtkWidget* alertDialog_ = nullptr;
  GtkWidget* alertEntry_ = nullptr;
  int cancelIndex_ = -1;
  uint64_t gameWindow_ = 0;
  // The game's window, watched: when it moves, changes size or shows
  // again, the screens in windows of their own are placed over it again,
  // within the work area.
  GdkWindow* watchedGame_ = nullptr;
  bool keepsOverGame(const GdkEvent* event);
  Screens& screens_;
  // The buttons and fingers whose press a cover took: their release is
  // the cover's too.
  unsigned coveredButtons_ = 0;
  std::set<GdkEventSequence*> coveredTouches_;
};

// The GTK presenter installGtkScreens gave the host; null when it has
// another.
GtkScreenPresenter* presenterOf(Screens& screens);
// The window of a shown screen, from its host's GTK presenter; null when
// there is none.
ScreenWindow* windowOf(UiScreen& screen);
// Hands an event of the display to the presenter it is for, as GDK's event
// handler does (else to the oldest presenter, which hands it to GTK;
// none installed: to GTK).
void dispatchGdkEvent(GdkEvent* event);

}  // namespace vorel::gtkui
