#include "platform/gtk/gtk_label_widget.h"

#include <cmath>

#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

namespace {

// The background of a label with round corners or turned: its upright
// frame, rounded at its corners and turned about the widget's centre (the
// widget is the box around the turned frame).
struct TurnedPaint {
  UiColor background;
  double cornerRadius = 0, width = 0, height = 0, rotation = 0;
  unsigned corners = kUiAllCorners;
};

gboolean drawTurnedBackground(GtkWidget* widget, cairo_t* cr, gpointer) {
  auto* paint = static_cast<TurnedPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-turned"));
  if (!paint || paint->background.alpha <= 0) return FALSE;
  cairo_translate(cr, gtk_widget_get_allocated_width(widget) / 2.0, gtk_widget_get_allocated_height(widget) / 2.0);
  cairo_rotate(cr, paint->rotation * M_PI / 180);
  addRoundedRect(cr, -paint->width / 2, -paint->height / 2, paint->width, paint->height, paint->cornerRadius,
                 paint->corners);
  setSource(cr, paint->background);
  cairo_fill(cr);
  return FALSE;
}

}  // namespace

void applyLabel(GtkWidget* widget, const UiNode& node, const std::string& box) {
  gtk_label_set_text(GTK_LABEL(widget), node.text.c_str());
  // GTK turns a label only on one line without an ellipsis; turned
  // about its centre, as the frame turns.
  const bool turned = node.rotation != 0;
  gtk_label_set_angle(GTK_LABEL(widget), -node.rotation);
  gtk_label_set_line_wrap(GTK_LABEL(widget), node.maxLines != 1 && !turned);
  gtk_label_set_lines(GTK_LABEL(widget), node.maxLines > 0 ? node.maxLines : -1);
  // GTK limits the lines of a wrapping label only when it ellipsizes.
  gtk_label_set_ellipsize(GTK_LABEL(widget),
                          node.maxLines >= 1 && !turned ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
  gtk_label_set_max_width_chars(GTK_LABEL(widget), 1);
  float x = node.textAlign == UiNode::Align::Left ? 0.f : node.textAlign == UiNode::Align::Center ? .5f : 1.f;
  gtk_label_set_xalign(GTK_LABEL(widget), turned ? .5f : x);
  gtk_label_set_justify(GTK_LABEL(widget), node.textAlign == UiNode::Align::Center ? GTK_JUSTIFY_CENTER
                                                                                    : GTK_JUSTIFY_LEFT);
  // A turned label's background turns with it, and round corners are
  // rounded as the node asks (drawTurnedBackground); CSS would fill the
  // upright box around it, with all corners alike.
  const bool drawn = turned || node.cornerRadius > 0;
  auto* paint = static_cast<TurnedPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-turned"));
  if (drawn && !paint) {
    paint = new TurnedPaint;
    g_object_set_data_full(G_OBJECT(widget), "vorel-turned", paint,
                           [](gpointer p) { delete static_cast<TurnedPaint*>(p); });
    g_signal_connect(widget, "draw", G_CALLBACK(drawTurnedBackground), nullptr);
  }
  if (paint) *paint = {drawn ? node.background : UiColor::clear(), node.cornerRadius, node.frame.width,
                       node.frame.height, node.rotation, node.roundedCorners};
  styleWidget(widget, textRules(node) + (drawn ? "background:none;" : box));
}

}  // namespace vorel::gtkui
