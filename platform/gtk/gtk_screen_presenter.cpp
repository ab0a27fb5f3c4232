#include "platform/gtk/gtk_screen_presenter.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/gtk/gtk_box_widget.h"
#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_navigation_bar.h"
#include "platform/gtk/gtk_screen_pages.h"
#include "platform/gtk/gtk_toast.h"
#include "platform/gtk/gtk_window_frame.h"

namespace vorel::gtkui {

namespace {

// How long a screen takes to slide up or down, and a screen laid over
// another to cross-dissolve in or out.
constexpr double kPresentSeconds = 0.35, kDissolveSeconds = 0.3;

}  // namespace

GtkScreenPresenter::GtkScreenPresenter(Screens& screens) : screens_(screens) {
  listWatch_ = g_timeout_add(kListWatchMs, watchLists, this);
}

GtkScreenPresenter::~GtkScreenPresenter() {
  g_source_remove(listWatch_);
  if (watchedGame_) g_object_unref(watchedGame_);
  for (auto& [screen, window] : windows_) destroyWindow(*window);
  for (auto& window : closing_) destroyWindow(*window);
  closeAlert();
}

void GtkScreenPresenter::showScreen(UiScreen& screen) {
  auto window = std::make_unique<ScreenWindow>();
  window->presenter = this;
  window->screen = &screen;
  ScreenWindow* beneath = screen.shownOver() ? windowOf(*screen.shownOver()) : nullptr;
  window->overlay = gtk_overlay_new();
  if (beneath) {
    // Laid over the screen beneath, in its window: a layer as large as
    // that window paints the surround, the screen's own sheet in its
    // middle.
    window->window = GTK_WIDGET(g_object_ref(beneath->window));
    window->layer = GTK_WIDGET(g_object_ref_sink(frameBoxNew()));
    const int width = static_cast<int>(beneath->screen->size.width), height = sheetHeight(*beneath);
    gtk_widget_set_size_request(window->layer, width, height);
    paintBackgroundUnder(window->layer, screen.background);
    gtk_fixed_put(GTK_FIXED(window->layer), window->overlay, (width - static_cast<int>(screen.size.width)) / 2,
                  std::max(0, (height - static_cast<int>(screen.size.height)) / 2));
    gtk_overlay_add_overlay(GTK_OVERLAY(windowOverlay(beneath->window)), window->layer);
    // It dissolves in from nothing.
    window->fadePlace.frame.x = 0;
    gtk_widget_set_opacity(window->layer, 0);
  } else {
    window->window = makeScreenToplevel(screen, window->overlay);
  }
  gtk_window_set_title(GTK_WINDOW(window->window), screen.windowTitle().c_str());
  window->sheet = frameBoxNew();
  gtk_container_add(GTK_CONTAINER(window->overlay), window->sheet);
  window->column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_fixed_put(GTK_FIXED(window->sheet), window->column, 0, 0);
  makeNavigationBar(*window);
  gtk_box_pack_start(GTK_BOX(window->column), window->navBar, FALSE, FALSE, 0);
  window->stage = frameBoxNew();
  gtk_widget_set_size_request(window->stage, static_cast<int>(screen.size.width),
                              static_cast<int>(screen.size.height));
  gtk_box_pack_start(GTK_BOX(window->column), window->stage, FALSE, FALSE, 0);
  window->slides = screen.slides;
  window->slidePlace.frame = {0, 0, screen.size.width, 0};
  window->motions = std::make_unique<UiMotions>();
  window->motions->redraw = [raw = window.get()] { placeMoving(*raw); };
  makeToastArea(*window);
  g_signal_connect(window->backButton, "clicked", G_CALLBACK(onBackClicked), window.get());
  if (!window->layer) {
    g_signal_connect(window->window, "delete-event", G_CALLBACK(onDelete), window.get());
    g_signal_connect(window->window, "key-press-event", G_CALLBACK(onKey), window.get());
    if (gameWindow_) setTransientFor(window->window, gameWindow_);
  }
  ScreenWindow* raw = window.get();
  windows_[&screen] = std::move(window);
  rebuild(*raw);
  // The window takes the sheet's size from the start.
  gtk_widget_set_size_request(raw->sheet, static_cast<int>(screen.size.width), sheetHeight(*raw));
  if (!raw->layer) placeOverGame(raw->window, gameWindow_, static_cast<int>(screen.size.width), sheetHeight(*raw));
  if (raw->slides) raw->columnPlace.frame.y = sheetHeight(*raw);
  placeMoving(*raw);
  gtk_widget_show_all(rootOf(*raw));
  applyVisibility(*raw);
  // It opens from the bottom of its window, or dissolves in over the
  // screen beneath.
  if (raw->slides) raw->motions->move(raw->columnPlace, {}, kPresentSeconds, UiCurve::easeOut());
  if (raw->layer) raw->motions->move(raw->fadePlace, {1, 0, 0, 0}, kDissolveSeconds);
}

void GtkScreenPresenter::updateScreen(UiScreen& screen) {
  auto it = windows_.find(&screen);
  if (it == windows_.end()) return;
  ScreenWindow& window = *it->second;
  // Every list is filled again below (or built anew), or waits again.
  window.rowsDue = false;
  std::vector<const UiNode*> structure;
  UiPage* page = screen.top();
  if (page && page->root) collectStructure(*page->root, &structure);
  if (page != window.shownPage || structure != window.structure) {
    // Rebuilt once the button or finger held down is let go (see
    // handleEvent); until then the old widgets stay as they are, their
    // nodes may be gone.
    if (window.held()) {
      window.rebuildDue = true;
    } else {
      rebuild(window);
      gtk_widget_show_all(gtk_widget_get_parent(window.page));
    }
  } else {
    for (const UiNode* node : structure) applyNode(window, *node);
    applyNavBar(window);
  }
  if (!window.rebuildDue) applyVisibility(window);
  if (topOn(window.window) == &window) {
    gtk_window_set_title(GTK_WINDOW(window.window), screen.windowTitle().c_str());
  }
}

void GtkScreenPresenter::closeScreen(UiScreen& screen) {
  auto it = windows_.find(&screen);
  if (it == windows_.end()) return;
  std::unique_ptr<ScreenWindow> window = std::move(it->second);
  windows_.erase(it);
  if (window->layer) {
    // The window beneath shows its own title again.
    if (ScreenWindow* beneath = topOn(window->window)) {
      gtk_window_set_title(GTK_WINDOW(beneath->window), beneath->screen->windowTitle().c_str());
    }
    if (!gtk_widget_get_mapped(window->layer)) {
      destroyWindow(*window);
      return;
    }
    // It dissolves out over the screen beneath, then goes. The screen
    // beneath shows through it and is the player's again at once: a press
    // passes through the fading layer to it, as it would once the layer has
    // gone (its own window would otherwise take the press and drop it).
    ScreenWindow* raw = window.get();
    raw->screen = nullptr;
    gtk_widget_set_sensitive(raw->layer, FALSE);
    if (GtkWidget* holder = gtk_widget_get_parent(raw->layer); holder && GTK_IS_OVERLAY(holder)) {
      gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(holder), raw->layer, TRUE);
    }
    closing_.push_back(std::move(window));
    raw->motions->move(raw->fadePlace, {}, kDissolveSeconds, {}, [raw] {
      raw->closed = true;
      gtk_widget_hide(raw->layer);
    });
    return;
  }
  if (!window->slides || !gtk_widget_get_mapped(window->window)) {
    destroyWindow(*window);
    return;
  }
  // It slides down out of its window, which then goes. The screen may be
  // gone by then: the window keeps nothing of it and takes no more input.
  ScreenWindow* raw = window.get();
  const double height = sheetHeight(*raw);
  raw->screen = nullptr;
  gtk_widget_set_sensitive(raw->column, FALSE);
  closing_.push_back(std::move(window));
  raw->motions->move(raw->columnPlace, {0, height, 0, 0}, kPresentSeconds,
                     UiCurve::easeIn(), [raw] {
                       // Destroyed on the next watch tick, not inside its own motion.
                       raw->closed = true;
                       gtk_widget_hide(raw->window);
                     });
}

void GtkScreenPresenter::setClipboardText(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
  gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

std::string GtkScreenPresenter::clipboardText() {
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

bool GtkScreenPresenter::launchUrl(const std::string& url) {
  GError* error = nullptr;
  bool ok = gtk_show_uri_on_window(activeWindow(), url.c_str(), GDK_CURRENT_TIME, &error);
  if (!ok) {
    logMessage(LOG_WARNING, "open URL %s: %s", url.c_str(), error ? error->message : "failed");
    if (error) g_error_free(error);
  }
  return ok;
}

void GtkScreenPresenter::setGameWindow(uint64_t xid) {
  gameWindow_ = xid;
  for (auto& [screen, window] : windows_) setTransientFor(window->window, gameWindow_);
  if (watchedGame_) g_object_unref(watchedGame_);
  watchedGame_ = watchGameWindow(gameWindow_);
}

bool GtkScreenPresenter::keepsOverGame(const GdkEvent* event) {
  if (!watchedGame_ || event->any.window != watchedGame_) return false;
  if (event->any.type == GDK_CONFIGURE || event->any.type == GDK_MAP) {
    for (auto& [screen, window] : windows_) {
      if (window->layer || !gtk_widget_get_visible(window->window)) continue;
      placeOverGame(window->window, gameWindow_, static_cast<int>(screen->size.width), sheetHeight(*window));
    }
  }
  return true;
}

ScreenWindow* GtkScreenPresenter::windowOf(UiScreen& screen) {
  auto it = windows_.find(&screen);
  return it == windows_.end() ? nullptr : it->second.get();
}

ScreenWindow* GtkScreenPresenter::topOn(GtkWidget* toplevel) {
  const auto& shown = screens_.shownScreens();
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    ScreenWindow* window = windowOf(**it);
    if (window && window->window == toplevel) return window;
  }
  return nullptr;
}

GtkWindow* GtkScreenPresenter::activeWindow() {
  ScreenWindow* window = lastWindow();
  return window ? GTK_WINDOW(window->window) : nullptr;
}

ScreenWindow* GtkScreenPresenter::lastWindow() {
  const auto& shown = screens_.shownScreens();
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if (ScreenWindow* window = windowOf(**it)) return window;
  }
  return nullptr;
}

void GtkScreenPresenter::destroyWindow(ScreenWindow& window) {
  window.motions.reset();
  window.webDrivers.clear();
  if (window.toastTick) gtk_widget_remove_tick_callback(window.toastArea, window.toastTick);
  if (window.layer) {
    // The window beneath stays (it may have gone first: both were held).
    gtk_widget_destroy(window.layer);
    g_object_unref(window.layer);
    g_object_unref(window.window);
    return;
  }
  gtk_widget_destroy(window.window);
}

void GtkScreenPresenter::onBackClicked(GtkButton*, gpointer data) {
  auto* window = static_cast<ScreenWindow*>(data);
  if (window->screen) window->screen->back();
}

gboolean GtkScreenPresenter::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<ScreenWindow*>(data);
  if (!window->screen) return TRUE;
  // The model closes it; the presenter then destroys the window. A
  // screen laid over this one (a picker, whose title the window shows
  // then) is what the close button closes: the screen beneath stays.
  ScreenWindow* top = window->presenter->topOn(window->window);
  window->presenter->screens_.close(top && top->screen ? *top->screen : *window->screen);
  return TRUE;
}

gboolean GtkScreenPresenter::onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* window = static_cast<ScreenWindow*>(data);
  if (event->keyval != GDK_KEY_Escape || !window->screen) return FALSE;
  // A screen laid over this one takes the key first.
  ScreenWindow* top = window->presenter->topOn(window->window);
  (top && top->screen ? top->screen : window->screen)->back();
  return TRUE;
}

GtkScreenPresenter* presenterOf(Screens& screens) {
  return dynamic_cast<GtkScreenPresenter*>(&screens.presenter());
}

ScreenWindow* windowOf(UiScreen& screen) {
  GtkScreenPresenter* presenter = screen.host() ? presenterOf(*screen.host()) : nullptr;
  return presenter ? presenter->windowOf(screen) : nullptr;
}

}  // namespace vorel::gtkui
