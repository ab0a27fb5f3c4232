#include "platform/gtk/gtk_press_cover.h"

#include <cstring>

namespace vorel {

namespace {

// Widgets that take a press themselves.
bool takesPresses(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget) || GTK_IS_ENTRY(widget) || GTK_IS_EVENT_BOX(widget) || GTK_IS_LIST_BOX(widget) ||
      GTK_IS_RANGE(widget) || GTK_IS_TEXT_VIEW(widget) || GTK_IS_SWITCH(widget)) {
    return true;
  }
  const char* type = G_OBJECT_TYPE_NAME(widget);
  return type && std::strncmp(type, "WebKit", 6) == 0;
}

struct Search {
  GtkWidget* toplevel = nullptr;
  int x = 0, y = 0;  // in the toplevel's own coordinates
  PaintsCover paintsCover = nullptr;
  GtkWidget* topmost = nullptr;
};

void visit(GtkWidget* widget, gpointer data);

void visitChildren(GtkWidget* widget, Search* search) {
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), visit, search);
}

// Depth first in drawing order: a later sibling and a child are drawn over
// what came before, so the last one hit is the topmost.
void visit(GtkWidget* widget, gpointer data) {
  auto* search = static_cast<Search*>(data);
  // Popovers, what nothing shows and what takes no input (a disabled
  // control, a screen dissolving out over the one beneath) are looked
  // past: the press goes to what lies under them.
  if (GTK_IS_POPOVER(widget) || !gtk_widget_is_drawable(widget) || gtk_widget_get_opacity(widget) <= 0 ||
      !gtk_widget_get_sensitive(widget)) {
    return;
  }
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(search->toplevel, widget, search->x, search->y, &x, &y)) return;
  // Children outside their parent are not drawn there (boxes clip them).
  if (x < 0 || y < 0 || x >= gtk_widget_get_allocated_width(widget) || y >= gtk_widget_get_allocated_height(widget)) {
    return;
  }
  if (takesPresses(widget) || search->paintsCover(widget)) search->topmost = widget;
  visitChildren(widget, search);
}

bool isPress(GdkEventType type) {
  return type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS ||
         type == GDK_TOUCH_BEGIN;
}

}  // namespace

bool pressLandsUnderCover(GdkEvent* event, PaintsCover paintsCover) {
  if (!isPress(event->any.type) || !event->any.window) return false;
  // An open popover or menu holds the pointer: the press is its.
  GtkWidget* grab = gtk_grab_get_current();
  if (grab && !GTK_IS_WINDOW(grab)) return false;
  GtkWidget* target = gtk_get_event_widget(event);
  if (!target || gtk_widget_get_ancestor(target, GTK_TYPE_POPOVER)) return false;
  GtkWidget* toplevel = gtk_widget_get_toplevel(target);
  GdkWindow* topWindow = GTK_IS_WINDOW(toplevel) ? gtk_widget_get_window(toplevel) : nullptr;
  double rootX = 0, rootY = 0;
  if (!topWindow || !gdk_event_get_root_coords(event, &rootX, &rootY)) return false;
  int originX = 0, originY = 0;
  gdk_window_get_origin(topWindow, &originX, &originY);
  Search search;
  search.toplevel = toplevel;
  search.x = static_cast<int>(rootX) - originX;
  search.y = static_cast<int>(rootY) - originY;
  search.paintsCover = paintsCover;
  visitChildren(toplevel, &search);
  GtkWidget* topmost = search.topmost;
  // The press is for what shows there: that widget, a part of it, or a
  // widget it lies in (a blank spot of a row goes to its list).
  if (!topmost || topmost == target) return false;
  return !gtk_widget_is_ancestor(topmost, target) && !gtk_widget_is_ancestor(target, topmost);
}

}  // namespace vorel
