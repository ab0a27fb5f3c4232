#include "platform/gtk/gtk_button_widget.h"

#include <cstdio>

#include "platform/gtk/gtk_node_ref.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

GtkWidget* makeButton(UiNode& node, UiScreen* screen) {
  GtkWidget* widget = gtk_button_new_with_label("");
  if (node.kind() == UiKind::CountDownButton) {
    // Each second's title is drawn as it changes.
    static_cast<UiCountDownButton&>(node).onTick = [screen](UiCountDownButton&) { screen->update(); };
  }
  connectNode(widget, "clicked", node, +[](GtkButton*, NodeRef* ref) {
    if (UiNode* n = ref->get()) n->userTap();
  });
  return widget;
}

void applyButton(GtkWidget* widget, const UiNode& node, const std::string& box) {
  gtk_button_set_label(GTK_BUTTON(widget), node.text.c_str());
  ellipsizeLabelOf(widget);
  std::string rules = textRules(node) + kCompactRules;
  if (node.background.alpha > 0) rules += box + "border:none;box-shadow:none;";
  // A border of its own replaces the theme's (a chosen amount's mark).
  if (node.borderWidth > 0 && node.borderColor.alpha > 0) {
    char border[96];
    snprintf(border, sizeof border, "border:%.1fpx solid %s;", node.borderWidth, cssColor(node.borderColor).c_str());
    rules += border;
  }
  // A button without a title, background or border is laid over
  // other controls to catch their taps: it draws nothing, in no state.
  if (node.text.empty() && node.background.alpha <= 0 && node.borderWidth <= 0) {
    rules += "background:none;border:none;box-shadow:none;outline-style:none;";
  }
  rules += cssCornerRadius(node);
  styleWidget(widget, rules);
  if (node.kind() == UiKind::CountDownButton) {
    gtk_widget_set_sensitive(widget, node.enabled && !static_cast<const UiCountDownButton&>(node).counting());
  }
}

}  // namespace vorel::gtkui
