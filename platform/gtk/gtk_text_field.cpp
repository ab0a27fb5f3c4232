/*
 * Ties a GTK entry to a text field node in both directions. Typing goes to the node, and the text
 * the node settles on is written back if it differs; changes made on the node's side arrive
 * through applyTextField. Both writes hold the vorel-setting mark on the entry, because setting
 * text emits "changed" and the handler would take it for typing.
 */
#include "platform/gtk/gtk_text_field.h"

#include <string>

#include "platform/gtk/gtk_node_place.h"
#include "platform/gtk/gtk_node_ref.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

// The node must be a UiTextField, as the Return handler casts it to one. The entry starts blank
// until applyTextField fills it.
GtkWidget* makeTextField(UiNode& node) {
  GtkWidget* widget = gtk_entry_new();
  // As narrow as its frame, however long its text or placeholder.
  gtk_entry_set_width_chars(GTK_ENTRY(widget), 0);
  connectNode(widget, "changed", node, +[](GtkEditable* editable, NodeRef* ref) {
    UiNode* n = ref->get();
    if (!n || g_object_get_data(G_OBJECT(editable), "vorel-setting")) return;
    n->userEditText(gtk_entry_get_text(GTK_ENTRY(editable)));
    // The model may have cut or filtered what was typed.
    if (n->text != gtk_entry_get_text(GTK_ENTRY(editable))) {
      g_object_set_data(G_OBJECT(editable), "vorel-setting", GINT_TO_POINTER(1));
      gtk_entry_set_text(GTK_ENTRY(editable), n->text.c_str());
      g_object_set_data(G_OBJECT(editable), "vorel-setting", nullptr);
    }
  });
  connectNode(widget, "activate", node, +[](GtkEntry* entry, NodeRef* ref) {
    auto* field = static_cast<UiTextField*>(ref->get());
    if (!field) return;
    // Copied first: the field's handler may take the page away.
    std::string next = field->returnMovesTo;
    bool ends = field->returnEndsTyping;
    field->userSubmit();
    // If the handler took the entry out of its window, the topmost widget found is no window and
    // the focus is left alone.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(entry));
    if (!GTK_IS_WINDOW(top)) return;
    GtkWidget* target = next.empty() ? nullptr : findNamedWidget(top, next);
    // A named field that is missing or insensitive clears the focus, just as returnEndsTyping
    // does; with neither set, the entry keeps it.
    if (target && gtk_widget_is_sensitive(target)) gtk_widget_grab_focus(target);
    else if (ends || !next.empty()) gtk_window_set_focus(GTK_WINDOW(top), nullptr);
  });
  return widget;
}

void applyTextField(GtkWidget* widget, const UiTextField& field) {
  // Written only on a difference, since setting the text would throw the cursor back while the
  // player types.
  if (field.text != gtk_entry_get_text(GTK_ENTRY(widget))) {
    g_object_set_data(G_OBJECT(widget), "vorel-setting", GINT_TO_POINTER(1));
    gtk_entry_set_text(GTK_ENTRY(widget), field.text.c_str());
    g_object_set_data(G_OBJECT(widget), "vorel-setting", nullptr);
  }
  gtk_entry_set_visibility(GTK_ENTRY(widget), !field.secure);
  gtk_entry_set_invisible_char(GTK_ENTRY(widget), 0x2022);
  gtk_entry_set_placeholder_text(GTK_ENTRY(widget), field.placeholder.c_str());
  // GTK takes 0 as no limit.
  gtk_entry_set_max_length(GTK_ENTRY(widget), static_cast<gint>(field.maxLength));
  // Only a hint to input methods such as on-screen keyboards; it filters nothing. A field both
  // secure and numbersOnly counts as a password.
  gtk_entry_set_input_purpose(GTK_ENTRY(widget), field.secure       ? GTK_INPUT_PURPOSE_PASSWORD
                                                 : field.numbersOnly ? GTK_INPUT_PURPOSE_DIGITS
                                                                     : GTK_INPUT_PURPOSE_FREE_FORM);
  styleWidget(widget, textRules(field));
}

}  // namespace vorel::gtkui
