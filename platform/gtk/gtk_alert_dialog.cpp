// The presenter's alerts: a GtkMessageDialog with the alert's title,
// message, buttons and text field, modal over the newest screen's window.

#include <string>

#include "platform/gtk/gtk_screen_presenter.h"

namespace vorel::gtkui {

void GtkScreenPresenter::showAlert(const UiAlert& alert) {
  closeAlert();
  GtkWindow* parent = activeWindow();
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE,
                                             "%s", alert.title.c_str());
  if (alert.title.empty()) {
    gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), "");
  }
  // The window system names the dialog by what it says (a window manager
  // shows it in the frame).
  gtk_window_set_title(GTK_WINDOW(dialog), (alert.title.empty() ? alert.message : alert.title).c_str());
  if (!alert.message.empty()) {
    if (alert.title.empty()) {
      g_object_set(dialog, "text", alert.message.c_str(), nullptr);
    } else {
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.message.c_str());
    }
  }
  alertEntry_ = nullptr;
  if (alert.hasTextEntry) {
    alertEntry_ = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(alertEntry_), !alert.secureEntry);
    gtk_entry_set_placeholder_text(GTK_ENTRY(alertEntry_), alert.placeholder.c_str());
    gtk_entry_set_text(GTK_ENTRY(alertEntry_), alert.entryText.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(alertEntry_), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_pack_end(GTK_BOX(area), alertEntry_, FALSE, FALSE, 0);
  }
  cancelIndex_ = -1;
  for (size_t i = 0; i < alert.buttons.size(); ++i) {
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].title.c_str(),
                                              static_cast<int>(i));
    if (alert.buttons[i].style == UiAlertButton::Style::Destructive) {
      gtk_style_context_add_class(gtk_widget_get_style_context(button), "destructive-action");
    }
    if (alert.buttons[i].style == UiAlertButton::Style::Cancel) cancelIndex_ = static_cast<int>(i);
  }
  // Enter takes the confirming button: the last of the default style (the
  // right one of 取消 / 确认), else the first. Escape and the window's close
  // take the cancel button (onAlertResponse).
  if (!alert.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), confirmingButton(alert));
  g_signal_connect(dialog, "response", G_CALLBACK(onAlertResponse), this);
  alertDialog_ = dialog;
  gtk_widget_show_all(dialog);
  if (alertEntry_) {
    // The field would take the focus as the dialog opens, and a field with
    // the focus hides its hint: the player sees the hint, and the first
    // key typed gives the field the keyboard (onAlertKey).
    gtk_window_set_focus(GTK_WINDOW(dialog), nullptr);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(onAlertKey), this);
  }
}

int GtkScreenPresenter::confirmingButton(const UiAlert& alert) {
  for (size_t i = alert.buttons.size(); i-- > 0;) {
    if (alert.buttons[i].style == UiAlertButton::Style::Default) return static_cast<int>(i);
  }
  return 0;
}

gboolean GtkScreenPresenter::onAlertKey(GtkWidget* dialog, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkScreenPresenter*>(data);
  GtkWidget* field = self->alertEntry_;
  if (!field || gtk_window_get_focus(GTK_WINDOW(dialog))) return FALSE;
  // Enter, Escape and moving the focus keep their meaning in the dialog.
  switch (event->keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: case GDK_KEY_Escape:
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: case GDK_KEY_KP_Tab:
      return FALSE;
    default:
      break;
  }
  // The window hands the key on to the field, now the focus.
  gtk_entry_grab_focus_without_selecting(GTK_ENTRY(field));
  return FALSE;
}

void GtkScreenPresenter::closeAlert() {
  if (!alertDialog_) return;
  GtkWidget* dialog = alertDialog_;
  alertDialog_ = nullptr;
  alertEntry_ = nullptr;
  gtk_widget_destroy(dialog);
}

void GtkScreenPresenter::onAlertResponse(GtkDialog* dialog, int response, gpointer data) {
  auto* self = static_cast<GtkScreenPresenter*>(data);
  if (dialog != GTK_DIALOG(self->alertDialog_)) return;
  std::string entry = self->alertEntry_ ? gtk_entry_get_text(GTK_ENTRY(self->alertEntry_)) : "";
  // Closing the dialog by the window system counts as its cancel button
  // (or the only one).
  if (response < 0) response = self->cancelIndex_ >= 0 ? self->cancelIndex_ : 0;
  self->screens_.pressAlertButton(static_cast<size_t>(response), entry);
}

}  // namespace vorel::gtkui
