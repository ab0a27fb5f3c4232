/*
 * Draws a ring of dots and an optional title with cairo. The start time is stored on the widget
 * when it is made, a tick callback queues a redraw each frame, and the draw handler works out each
 * dot's size from the time since that start, so nothing else is kept between frames.
 */
#include "platform/gtk/gtk_loading_view.h"

#include <chrono>
#include <cmath>
#include <string>

#include "platform/gtk/gtk_node_ref.h"

namespace vorel::gtkui {

namespace {

gboolean drawLoading(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* ref = static_cast<NodeRef*>(data);
  auto* loading = static_cast<UiLoadingView*>(ref->get());
  // The weak reference gives null once the node is gone; the widget then draws nothing, though its
  // ticks go on.
  if (!loading) return FALSE;
  double w = gtk_widget_get_allocated_width(widget);
  gint64 start = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(widget), "vorel-start"));
  // The monotonic clock counts microseconds: 1,500,000 since the start become 1500 ms.
  auto since = std::chrono::milliseconds((g_get_monotonic_time() - start) / 1000);
  // A ring of nine dots around a centre 10 points below the top plus the
  // ring's radius; each dot's size follows the model's timing.
  const double radius = 20, cx = w / 2, cy = 10 + radius;
  for (int i = 0; i < UiLoadingView::kDots; ++i) {
    // The first dot is at the top (-90 degrees) and the rest follow clockwise, since y grows
    // downwards; nine dots stand 40 degrees apart.
    double angle = -M_PI / 2 + i * 2 * M_PI / UiLoadingView::kDots;
    double scale = loading->running() ? UiLoadingView::dotScale(i, since) : 1;
    cairo_arc(cr, cx + radius * std::cos(angle), cy + radius * std::sin(angle), 6.5 * scale, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 1);
    cairo_fill(cr);
  }
  std::string title = loading->titleText();
  if (!title.empty()) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, title.c_str());
    PangoFontDescription* font = pango_font_description_from_string("Sans 15px");
    pango_layout_set_font_description(layout, font);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    cairo_move_to(cr, cx - tw / 2.0, cy + radius + 8 + 6.5);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 1);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
  }
  return FALSE;
}

gboolean tickLoading(GtkWidget* widget, GdkFrameClock*, gpointer) {
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

}  // namespace

GtkWidget* makeLoadingView(UiNode& node) {
  GtkWidget* widget = gtk_drawing_area_new();
  g_object_set_data(G_OBJECT(widget), "vorel-start", GSIZE_TO_POINTER(g_get_monotonic_time()));
  // The closure owns the NodeRef: freeRef deletes it when the handler is disconnected, at the
  // latest with the widget.
  g_signal_connect_data(widget, "draw", G_CALLBACK(drawLoading), refTo(node), freeRef, GConnectFlags(0));
  gtk_widget_add_tick_callback(widget, tickLoading, nullptr, nullptr);
  return widget;
}

}  // namespace vorel::gtkui
