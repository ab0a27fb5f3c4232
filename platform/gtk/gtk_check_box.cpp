/*
 * Ties a check box node to a GtkCheckButton both ways: a toggle by the player reaches the node as
 * userTap, and applyCheckBox writes the node's state into the widget under a mark that keeps the
 * handler quiet.
 */
#include "platform/gtk/gtk_check_box.h"

#include "platform/gtk/gtk_node_ref.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

GtkWidget* makeCheckBox(UiNode& node) {
  GtkWidget* widget = gtk_check_button_new_with_label("");
  connectNode(widget, "toggled", node, +[](GtkToggleButton* toggle, NodeRef* ref) {
    auto* box = static_cast<UiCheckBox*>(ref->get());
    if (!box || g_object_get_data(G_OBJECT(toggle), "vorel-setting")) return;
    // Taps only when the widget and the node differ, so a toggle that ends at the node's own state
    // does nothing.
    if (box->checked != static_cast<bool>(gtk_toggle_button_get_active(toggle))) box->userTap();
  });
  return widget;
}

void applyCheckBox(GtkWidget* widget, const UiCheckBox& check) {
  gtk_button_set_label(GTK_BUTTON(widget), check.text.c_str());
  ellipsizeLabelOf(widget);
  g_object_set_data(G_OBJECT(widget), "vorel-setting", GINT_TO_POINTER(1));
  // GTK emits "toggled" from inside this call when the state changes, so the mark must be set
  // before it and cleared after it.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), check.checked);
  g_object_set_data(G_OBJECT(widget), "vorel-setting", nullptr);
  styleWidget(widget, textRules(check) + kCompactRules);
}

}  // namespace vorel::gtkui
