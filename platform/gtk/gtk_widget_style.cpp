/*
 * Turns a node's colours, font and corners into CSS declarations and puts such text on a widget.
 * The builders return declarations without a selector, so callers can join them before styleWidget
 * wraps them in one rule and loads it, replacing the widget's earlier rules.
 */
#include "platform/gtk/gtk_widget_style.h"

#include <cmath>
#include <cstdio>

namespace vorel::gtkui {

std::string cssColor(const UiColor& c) {
  // Channels are rounded, not cut: 0.5 * 255 = 127.5 gives 128. Alpha stays a fraction.
  char text[80];
  snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", static_cast<int>(std::lround(c.red * 255)),
           static_cast<int>(std::lround(c.green * 255)), static_cast<int>(std::lround(c.blue * 255)), c.alpha);
  return text;
}

void styleWidget(GtkWidget* widget, const std::string& rules) {
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), "vorel-css"));
  if (!provider) {
    provider = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // The widget's data keeps the provider's first reference and drops it with the widget; later
    // calls find the provider here.
    g_object_set_data_full(G_OBJECT(widget), "vorel-css", provider, g_object_unref);
  }
  std::string css = "* {" + rules + "}";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
}

std::string textRules(const UiNode& node) {
  char size[48];
  snprintf(size, sizeof size, "font-size:%.1fpx;", node.fontSize);
  return std::string(size) + "color:" + cssColor(node.textColor) + ";" +
         (node.bold ? "font-weight:bold;" : "font-weight:normal;") +
         (node.strikethrough ? "text-decoration-line:line-through;" : "text-decoration-line:none;");
}

std::string cssCornerRadius(const UiNode& node) {
  if (node.cornerRadius <= 0) return {};
  std::string rule = "border-radius:";
  for (unsigned corner : {kUiCornerTopLeft, kUiCornerTopRight, kUiCornerBottomRight, kUiCornerBottomLeft}) {
    // Radius 14 on the top right and bottom left gives "0px 14px 0px 14px", the last space then
    // becoming the semicolon.
    rule += std::to_string(node.roundedCorners & corner ? static_cast<int>(node.cornerRadius) : 0) + "px ";
  }
  rule.back() = ';';
  return rule;
}

void ellipsizeLabelOf(GtkWidget* widget) {
  GtkWidget* child = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
  if (child && GTK_IS_LABEL(child)) gtk_label_set_ellipsize(GTK_LABEL(child), PANGO_ELLIPSIZE_END);
}

void setSource(cairo_t* cr, const UiColor& c, double alpha) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

}  // namespace vorel::gtkui
