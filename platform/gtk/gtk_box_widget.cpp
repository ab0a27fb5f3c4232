/*
 * Copies a node's look into a BoxPaint hung on its frame box and paints from that copy in two draw
 * handlers, one before the children and one after them. makeBox builds the widgets; paintBox later
 * refreshes the copy, sizes scrolled content and asks for a redraw. When the node scrolls, the
 * outer widget is a scrolled window and the paint sits on the frame box inside it, which contentOf
 * finds.
 */
#include "platform/gtk/gtk_box_widget.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_widget_style.h"
#include "platform/ui/ui_screen.h"

namespace vorel::gtkui {

namespace {

// What a box paints under its children; a copy, so drawing never reads a
// node.
struct BoxPaint {
  UiColor background;
  double cornerRadius = 0;
  unsigned corners = kUiAllCorners;
  UiColor borderColor;
  double borderWidth = 0;
  UiColor shadowColor;
  double shadowRadius = 0;
  UiSize shadowOffset;
  std::vector<UiRect> dividers;  // tab strips
  UiColor dividerColor;
};

// Connected in the ordinary way, so it runs ahead of the widget's own draw. Returning FALSE lets
// the emission go on to the children and then to drawDividers.
gboolean drawBox(GtkWidget* widget, cairo_t* cr, gpointer) {
  auto* paint = static_cast<BoxPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-paint"));
  if (!paint) return FALSE;
  double w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  // The shadow first: the box covers its middle.
  paintSoftShadow(cr, w, h, paint->cornerRadius, paint->corners, paint->shadowColor, paint->shadowRadius,
                  paint->shadowOffset.width, paint->shadowOffset.height);
  if (paint->background.alpha > 0) {
    addRoundedRect(cr, 0, 0, w, h, paint->cornerRadius, paint->corners);
    setSource(cr, paint->background);
    cairo_fill(cr);
  }
  return FALSE;
}


// Over the children: dividers and the border.
gboolean drawDividers(GtkWidget* widget, cairo_t* cr, gpointer) {
  auto* paint = static_cast<BoxPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-paint"));
  if (!paint) return FALSE;
  double w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  setSource(cr, paint->dividerColor);
  // The rectangles form one path, filled in one go before the border, which therefore lies over
  // them.
  for (const UiRect& d : paint->dividers) cairo_rectangle(cr, d.x, d.y, d.width, d.height);
  cairo_fill(cr);
  if (paint->borderWidth > 0 && paint->borderColor.alpha > 0) {
    // A stroke is centred on its path, so the path is inset by half the width: with a width of 100
    // and a border of 4 it runs from 2 to 98 and the line covers 0 to 4 and 96 to 100.
    double half = paint->borderWidth / 2;
    addRoundedRect(cr, half, half, w - paint->borderWidth, h - paint->borderWidth, paint->cornerRadius,
                   paint->corners);
    cairo_set_line_width(cr, paint->borderWidth);
    setSource(cr, paint->borderColor);
    cairo_stroke(cr);
  }
  return FALSE;
}

// The paint a frame box draws under its children, made with the box.
BoxPaint* attachPaint(GtkWidget* fixed) {
  auto* paint = new BoxPaint;
  // The widget owns the paint and deletes it when it goes, so the pointer handed back is good only
  // as long as the box.
  g_object_set_data_full(G_OBJECT(fixed), "vorel-paint", paint, [](gpointer p) { delete static_cast<BoxPaint*>(p); });
  g_signal_connect(fixed, "draw", G_CALLBACK(drawBox), nullptr);
  return paint;
}

// How far down a box's shown children reach.
double contentBottom(const UiNode& node) {
  // Starts from the box's own height, so the content is never shorter than the frame: a height of
  // 200 with children ending at 150 and 260 gives 260, or 200 if the second is hidden.
  double bottom = node.frame.height;
  for (auto& child : node.children()) {
    if (!child->hidden) bottom = std::max(bottom, child->frame.bottom());
  }
  return bottom;
}

}  // namespace

bool paintsBackground(GtkWidget* widget) {
  // Looks at the very widget given. A scroller carries no paint and gives false, so ask with
  // contentOf(widget) for a box that scrolls.
  auto* paint = static_cast<BoxPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-paint"));
  return paint && paint->background.alpha > 0;
}

GtkWidget* makeBox(const UiNode& node) {
  GtkWidget* fixed = frameBoxNew();
  attachPaint(fixed);
  // Connected after the widget's own handler, which puts dividers and border on top of the
  // children.
  g_signal_connect_after(fixed, "draw", G_CALLBACK(drawDividers), nullptr);
  if (!node.scrollsContent) return fixed;
  // Children reaching below the frame scroll up and down inside it.
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // A frame box cannot scroll by itself, so GTK wraps it in a viewport; that is the child whose
  // shadow is taken off next.
  gtk_container_add(GTK_CONTAINER(scroller), fixed);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(scroller))), GTK_SHADOW_NONE);
  // A plain pointer without a reference: the box lives as a descendant of the scroller.
  g_object_set_data(G_OBJECT(scroller), "vorel-content", fixed);
  return scroller;
}

// For a frame box that has no paint yet: attachPaint would replace the paint of one from makeBox
// and connect drawBox a second time. Without drawDividers such a box shows no border.
void paintBackgroundUnder(GtkWidget* fixed, const UiColor& background) { attachPaint(fixed)->background = background; }

GtkWidget* contentOf(GtkWidget* widget) {
  auto* content = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "vorel-content"));
  return content ? content : widget;
}

void paintBox(GtkWidget* widget, const UiNode& node) {
  GtkWidget* fixed = contentOf(widget);
  if (fixed != widget) {
    // A scroller learns its range from this request. The height is rounded up so that the last
    // fraction can be reached (260.4 asks for 261), and the width is kept from going negative,
    // which GTK reads as unset or refuses.
    gtk_widget_set_size_request(fixed, std::max(0, static_cast<int>(node.frame.width)),
                                static_cast<int>(std::ceil(contentBottom(node))));
  }
  auto* paint = static_cast<BoxPaint*>(g_object_get_data(G_OBJECT(fixed), "vorel-paint"));
  if (!paint) return;
  paint->background = node.background;
  paint->cornerRadius = node.cornerRadius;
  paint->corners = node.roundedCorners;
  paint->borderColor = node.borderColor;
  paint->borderWidth = node.borderWidth;
  paint->shadowColor = node.shadowColor;
  paint->shadowRadius = node.shadowRadius;
  paint->shadowOffset = node.shadowOffset;
  // The shadow reaches about three radii beyond the box, and its offset.
  const bool shadow = node.shadowColor.alpha > 0;
  // Takes the larger offset in either direction, as one number is passed for the box: radius 8
  // with offset (0, 4) gives 24 + 1 + 4 = 29.
  frameBoxSetOverhang(fixed, shadow ? static_cast<int>(std::ceil(3 * node.shadowRadius + 1 +
                                                                  std::max(std::fabs(node.shadowOffset.width),
                                                                           std::fabs(node.shadowOffset.height))))
                                    : 0);
  // Comes after the node's own border has been copied, so that a strip's line can replace it.
  // Other kinds never fill dividers, and drawDividers then has only the border to draw.
  if (node.kind() == UiKind::TabStrip) {
    auto& strip = static_cast<const UiTabStrip&>(node);
    paint->dividers = strip.dividerFrames();
    paint->dividerColor = strip.lineColor;
    // A strip without lines of its own keeps the node's border.
    if (strip.lineWidth > 0) {
      paint->borderColor = strip.lineColor;
      paint->borderWidth = strip.lineWidth;
    }
    // The items are drawn inside the rounded corners.
    frameBoxSetCornerRadius(fixed, node.cornerRadius, node.roundedCorners);
  }
  // GTK does not watch the paint, so without this the old look would stay until something else
  // caused a redraw.
  gtk_widget_queue_draw(fixed);
}

}  // namespace vorel::gtkui
