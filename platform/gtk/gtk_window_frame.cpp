/*
 * Builds a screen's toplevel window and works out its size and place from the game's X11 window
 * and the monitor's work area. The content size stored on the scroller at creation is what
 * fitInWorkArea later cuts down to the room there is. placeOverGame centres the window and moves
 * it inside the work area, and repeats both fitting and moving once the window is mapped and its
 * frame can be measured. The functions that take a game window do nothing without a window id or
 * on a display that is not X11.
 */
#include <gdk/gdkx.h>

#include "platform/gtk/gtk_window_frame.h"

#include <algorithm>

namespace vorel::gtkui {

namespace {

// On a screen window's scroller: the size of the screen it holds.
constexpr const char* kContentWidthKey = "vorel-content-width";
constexpr const char* kContentHeightKey = "vorel-content-height";

}  // namespace

GtkWidget* makeScreenToplevel(UiScreen& screen, GtkWidget* content) {
  GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A window that cannot be resized follows its content's size request, so the scroller's content
  // height decides the window's height.
  gtk_window_set_resizable(GTK_WINDOW(toplevel), FALSE);
  gtk_window_set_modal(GTK_WINDOW(toplevel), screen.modal);
  // On a screen shorter than the window its content scrolls: every
  // control stays within reach.
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // The overlay cannot scroll by itself, so GTK puts a viewport between it and the scroller; the
  // next line reaches that viewport.
  gtk_container_add(GTK_CONTAINER(scroller), content);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(scroller))), GTK_SHADOW_NONE);
  gtk_container_add(GTK_CONTAINER(toplevel), scroller);
  // The sizes are kept as integers inside the pointers, so there is nothing to free.
  g_object_set_data(G_OBJECT(scroller), kContentWidthKey, GINT_TO_POINTER(static_cast<int>(screen.size.width)));
  g_object_set_data(G_OBJECT(scroller), kContentHeightKey, GINT_TO_POINTER(static_cast<int>(screen.size.height)));
  fitInWorkArea(toplevel);
  return toplevel;
}

void setTransientFor(GtkWidget* window, uint64_t gameWindow) {
  GdkDisplay* display = gdk_display_get_default();
  if (!gameWindow || !display || !GDK_IS_X11_DISPLAY(display)) return;
  // Realizing creates the GdkWindow, which the transient hint needs, before the window is shown.
  gtk_widget_realize(window);
  GdkWindow* game = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(gameWindow));
  if (!game) return;
  gdk_window_set_transient_for(gtk_widget_get_window(window), game);
  g_object_unref(game);
}

GdkWindow* watchGameWindow(uint64_t gameWindow) {
  GdkDisplay* display = gdk_display_get_default();
  if (!gameWindow || !display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  GdkWindow* game = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(gameWindow));
  // Added to the events already selected, which would otherwise be lost.
  if (game) gdk_window_set_events(game, static_cast<GdkEventMask>(gdk_window_get_events(game) | GDK_STRUCTURE_MASK));
  return game;
}

void placeOverGame(GtkWidget* toplevel, uint64_t gameWindow, int ownWidth, int ownHeight) {
  GdkDisplay* display = gdk_display_get_default();
  if (!gameWindow || !display || !GDK_IS_X11_DISPLAY(display)) return;
  GdkWindow* game = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(gameWindow));
  if (!game) return;
  int x = 0, y = 0;
  gdk_window_get_origin(game, &x, &y);
  const int width = gdk_window_get_width(game), height = gdk_window_get_height(game);
  g_object_unref(game);
  // A game at x 100, 800 wide, with a window 375 wide gives 100 + 425 / 2 = 312. A window wider
  // than the game can come out negative, hence the floor of 0.
  gtk_window_move(GTK_WINDOW(toplevel), std::max(0, x + (width - ownWidth) / 2),
                  std::max(0, y + (height - ownHeight) / 2));
  keepInWorkArea(toplevel, ownWidth, ownHeight);
  // The window manager's frame is known once the window shows: the
  // whole frame is kept inside then.
  if (!g_object_get_data(G_OBJECT(toplevel), "vorel-kept-in")) {
    // The mark keeps repeated placing from connecting the handler again.
    g_object_set_data(G_OBJECT(toplevel), "vorel-kept-in", GINT_TO_POINTER(1));
    g_signal_connect(toplevel, "map-event", G_CALLBACK(+[](GtkWidget* shown, GdkEvent*, gpointer) {
                       // Height is fitted before the position is corrected, since a lower window
                       // needs less moving.
                       fitInWorkArea(shown);
                       GtkAllocation own;
                       gtk_widget_get_allocation(shown, &own);
                       keepInWorkArea(shown, own.width, own.height);
                       return FALSE;
                     }), nullptr);
  }
}

// Goes down through single-child containers. An overlay is such a container too, so it is tested
// for first, or the walk would pass through it.
GtkWidget* windowOverlay(GtkWidget* toplevel) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(toplevel));
  while (child && !GTK_IS_OVERLAY(child) && GTK_IS_BIN(child)) child = gtk_bin_get_child(GTK_BIN(child));
  return child;
}

void fitInWorkArea(GtkWidget* toplevel) {
  GtkWidget* scroller = gtk_bin_get_child(GTK_BIN(toplevel));
  if (!scroller || !GTK_IS_SCROLLED_WINDOW(scroller)) return;
  GdkDisplay* display = gtk_widget_get_display(toplevel);
  GdkWindow* own = gtk_widget_get_realized(toplevel) ? gtk_widget_get_window(toplevel) : nullptr;
  GdkMonitor* monitor = own ? gdk_display_get_monitor_at_window(display, own) : nullptr;
  // Before the window is realized the primary monitor stands in, then the first one, as a display
  // may name no primary.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int frameRoom = 0;
  if (own && gtk_widget_get_mapped(toplevel)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(own, &frame);
    // A frame 700 high around a window of 667 takes 33 from the work area.
    frameRoom = std::max(0, frame.height - gdk_window_get_height(own));
  }
  // The whole content where it fits, as much as fits where not: the
  // window takes no other size.
  const int width = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(scroller), kContentWidthKey));
  // Content 711 high in an area of 700 with 30 of frame gets min(711, 670) = 670 and scrolls. The
  // floor of 1 keeps the height positive.
  const int height = std::min(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(scroller), kContentHeightKey)),
                              std::max(1, area.height - frameRoom));
  auto* scrolled = GTK_SCROLLED_WINDOW(scroller);
  // Nothing changed, so no new layout is asked for.
  if (gtk_scrolled_window_get_min_content_height(scrolled) == height &&
      gtk_scrolled_window_get_max_content_height(scrolled) == height) {
    return;
  }
  // Min before max and max before min as they grow or shrink: GTK
  // refuses a minimum above the maximum.
  gtk_scrolled_window_set_min_content_width(scrolled, width);
  // An unset maximum is -1, so the first call takes this branch.
  if (height > gtk_scrolled_window_get_max_content_height(scrolled)) {
    gtk_scrolled_window_set_max_content_height(scrolled, height);
    gtk_scrolled_window_set_min_content_height(scrolled, height);
  } else {
    gtk_scrolled_window_set_min_content_height(scrolled, height);
    gtk_scrolled_window_set_max_content_height(scrolled, height);
  }
}

void keepInWorkArea(GtkWidget* shown, int width, int height) {
  GdkDisplay* display = gtk_widget_get_display(shown);
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(shown), &x, &y);
  // The frame around the window: its size over the window's own.
  int frameWidth = width, frameHeight = height;
  if (GdkWindow* own = gtk_widget_get_window(shown); own && gtk_widget_get_mapped(shown)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(own, &frame);
    frameWidth = std::max(width, frame.width);
    frameHeight = std::max(height, frame.height);
  }
  // The middle of the frame picks the monitor when a window lies across two.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x + frameWidth / 2, y + frameHeight / 2);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // In an area from 0 to 1920, a frame 400 wide at 1600 moves to 1520. The outer max is applied
  // last, so a frame larger than the area keeps its left and top edges visible.
  const int left = std::max(area.x, std::min(x, area.x + area.width - frameWidth));
  const int top = std::max(area.y, std::min(y, area.y + area.height - frameHeight));
  if (left != x || top != y) gtk_window_move(GTK_WINDOW(shown), left, top);
}

}  // namespace vorel::gtkui
