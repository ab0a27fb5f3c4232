#include "platform/gtk/gtk_screen_pages.h"

#include <algorithm>
#include <cmath>

#include "platform/gtk/gtk_box_widget.h"
#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_navigation_bar.h"
#include "platform/gtk/gtk_screen_presenter.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

namespace {

// How long a page takes to slide in or out, and how far the page under a
// pushed one moves aside with it (of the width).
constexpr double kPushSeconds = 0.3;
constexpr double kUnderPageShift = 0.3;

}  // namespace

void collectStructure(const UiNode& node, std::vector<const UiNode*>* out) {
  out->push_back(&node);
  for (auto& child : node.children()) collectStructure(*child, out);
}

void placeMoving(ScreenWindow& window) {
  if (window.layer) gtk_widget_set_opacity(window.layer, std::clamp(window.fadePlace.frame.x, 0.0, 1.0));
  gtk_fixed_move(GTK_FIXED(window.sheet), window.column, 0, static_cast<int>(std::lround(window.columnPlace.frame.y)));
  if (!window.page) return;
  const double width = window.slidePlace.frame.width;
  const double come = window.leavingPage ? window.slidePlace.frame.x : width;
  // Pushing: the new page comes in from the right over the one it covers,
  // which moves a little aside; popping: the top page leaves to the right
  // and the one under it comes back from aside.
  const double top = window.pushing ? width - come : come;
  const double under = -(window.pushing ? come : width - come) * kUnderPageShift;
  GtkWidget* shown = gtk_widget_get_parent(window.page);  // its holder
  GtkWidget* topPage = window.pushing || !window.leavingPage ? shown : window.leavingPage;
  GtkWidget* underPage = window.pushing ? window.leavingPage : shown;
  // The page left keeps its height in the window: under the bar or not,
  // as it was.
  auto down = [&](GtkWidget* page) { return page == window.leavingPage ? window.leavingTop - window.pageTop : 0; };
  gtk_fixed_move(GTK_FIXED(window.stage), topPage, static_cast<int>(std::lround(window.leavingPage ? top : 0)),
                 down(topPage));
  if (window.leavingPage && underPage) {
    gtk_fixed_move(GTK_FIXED(window.stage), underPage, static_cast<int>(std::lround(under)), down(underPage));
  }
}

void fitPage(ScreenWindow& window) {
  const bool bar = navBarShown(window);
  const int width = static_cast<int>(window.screen->size.width);
  const int room = std::max(0, sheetHeight(window) - (bar ? kNavBarHeight : 0));
  gtk_widget_set_visible(window.navBar, bar);
  window.pageTop = bar ? kNavBarHeight : 0;
  gtk_widget_set_size_request(window.stage, width, room);
  if (!window.page) return;
  gtk_widget_set_size_request(gtk_widget_get_parent(window.page), width, room);
  gtk_widget_set_size_request(window.page, width, room);
  placeMoving(window);
}

void applyVisibility(ScreenWindow& window) {
  UiPage* page = window.screen->top();
  fitPage(window);
  gtk_widget_set_visible(window.backButton, page && page->showsBackButton);
  for (auto& [node, widget] : window.widgets) {
    bool visible = !node->hidden;
    if (node->parent() && node->parent()->kind() == UiKind::Pager) {
      auto* pager = static_cast<const UiPager*>(node->parent());
      const auto& pages = pager->children();
      visible = visible && pager->current < pages.size() && pages[pager->current].get() == node;
    }
    gtk_widget_set_visible(widget, visible);
  }
}

void GtkScreenPresenter::rebuild(ScreenWindow& window) {
  window.rebuildDue = false;
  window.webDrivers.clear();
  window.widgets.clear();
  // A page pushed or popped on a shown screen slides; the page it leaves
  // stays until the slide ends (one slide at a time: a new one ends the
  // last at once).
  const size_t depth = window.screen->pages().size();
  const bool slide = window.slides && window.page && window.shownDepth > 0 && depth != window.shownDepth &&
                     gtk_widget_get_mapped(window.page);
  if (window.leavingPage) gtk_widget_destroy(window.leavingPage);
  window.leavingPage = nullptr;
  if (slide) {
    window.leavingPage = gtk_widget_get_parent(window.page);
    window.leavingTop = window.pageTop;
    window.pushing = depth > window.shownDepth;
  } else if (window.page) {
    gtk_widget_destroy(gtk_widget_get_parent(window.page));
  }
  window.shownDepth = depth;
  window.page = nullptr;
  window.structure.clear();
  UiPage* page = window.screen->top();
  window.shownPage = page;
  UiColor background = window.screen->background;
  if (page && page->root) {
    collectStructure(*page->root, &window.structure);
    window.page = buildNode(window, *page->root, window.widgets);
  } else {
    window.page = frameBoxNew();
  }
  // A laid-over screen's layer paints its background once, as the
  // surround.
  if (window.layer) background = UiColor::clear();
  else styleWidget(window.window, "background-color:" + cssColor(background) + ";");
  // Each page lies on the screen's background, so that a page without a
  // background of its own covers the page it slides over.
  GtkWidget* holder = frameBoxNew();
  paintBackgroundUnder(holder, background);
  gtk_fixed_put(GTK_FIXED(holder), window.page, 0, 0);
  gtk_fixed_put(GTK_FIXED(window.stage), holder, 0, 0);
  if (window.leavingPage && !window.pushing) {
    // The popped page leaves over the page it uncovers.
    g_object_ref(window.leavingPage);
    gtk_container_remove(GTK_CONTAINER(window.stage), window.leavingPage);
    gtk_fixed_put(GTK_FIXED(window.stage), window.leavingPage, 0, 0);
    g_object_unref(window.leavingPage);
  }
  applyNavBar(window);
  fitPage(window);
  if (slide) {
    ScreenWindow* raw = &window;
    window.slidePlace.frame = {0, 0, window.screen->size.width, 0};
    window.motions->move(window.slidePlace, {window.screen->size.width, 0, window.screen->size.width, 0},
                         kPushSeconds, {}, [raw] {
                           if (raw->leavingPage) gtk_widget_destroy(raw->leavingPage);
                           raw->leavingPage = nullptr;
                           placeMoving(*raw);
                         });
  }
  placeMoving(window);
}

}  // namespace vorel::gtkui
