#include "platform/gtk/gtk_toast.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/log.h"
#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_screen_presenter.h"

namespace vorel::gtkui {

namespace {

// The toast's alpha t seconds after it was first drawn: the fade keeps its
// proportions when a caller asks for another length.
double fadeAt(const ToastPaint& toast, double t) {
  return toastAlpha(t * (UiToastLayout::kDelay + UiToastLayout::kFade) / std::max(toast.seconds, 0.01));
}

gboolean tickToast(GtkWidget* widget, GdkFrameClock*, gpointer data) {
  auto* window = static_cast<ScreenWindow*>(data);
  gtk_widget_queue_draw(widget);
  if (!window->toast.shownAt) return G_SOURCE_CONTINUE;
  double t = (g_get_monotonic_time() - window->toast.shownAt) / 1e6;
  if (t > window->toast.seconds || fadeAt(window->toast, t) <= 0) {
    window->toast.active = false;
    gtk_widget_hide(widget);
    window->toastTick = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean drawToast(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* window = static_cast<ScreenWindow*>(data);
  if (!window->toast.active) return FALSE;
  if (!window->toast.shownAt) window->toast.shownAt = g_get_monotonic_time();
  double t = (g_get_monotonic_time() - window->toast.shownAt) / 1e6;
  double alpha = fadeAt(window->toast, t);
  const UiToastLayout& l = window->toast.layout;
  addRoundedRect(cr, l.box.x, l.box.y, l.box.width, l.box.height, 5);
  cairo_set_source_rgba(cr, 0, 0, 0, alpha);
  cairo_fill(cr);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, window->toast.text.c_str());
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold 16px");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_width(layout, static_cast<int>(std::ceil(l.label.width)) * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  cairo_move_to(cr, l.box.x + l.label.x, l.box.y + l.label.y);
  cairo_set_source_rgba(cr, 1, 1, 1, alpha);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  return FALSE;
}

}  // namespace

void makeToastArea(ScreenWindow& window) {
  window.toastArea = gtk_drawing_area_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(window.overlay), window.toastArea);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(window.overlay), window.toastArea, TRUE);
  gtk_widget_set_no_show_all(window.toastArea, TRUE);
  // The overlay lets the pointer through its own window only; the drawing
  // area's window under it would still take every click while a toast
  // shows.
  g_signal_connect(window.toastArea, "realize", G_CALLBACK(+[](GtkWidget* area, gpointer) {
                     GdkWindow* own = gtk_widget_get_window(area);
                     gdk_window_set_pass_through(own, TRUE);
                     // And no input at all, should the window be a native one.
                     cairo_region_t* none = cairo_region_create();
                     gdk_window_input_shape_combine_region(own, none, 0, 0);
                     cairo_region_destroy(none);
                   }), nullptr);
  g_signal_connect(window.toastArea, "draw", G_CALLBACK(drawToast), &window);
}

void GtkScreenPresenter::showToast(UiScreen* screen, const std::string& text, double seconds) {
  ScreenWindow* window = nullptr;
  if (screen && windows_.count(screen)) window = windows_[screen].get();
  if (!window && !windows_.empty()) window = lastWindow();
  if (!window) {
    // No window of ours is open: the game's overlay shows toasts.
    logMessage(LOG_INFO, "toast without a screen: %s", text.c_str());
    return;
  }
  window->toast.text = text;
  window->toast.layout = layoutToast(textMeasurer(), text, window->screen->size);
  window->toast.shownAt = 0;
  window->toast.seconds = seconds;
  window->toast.active = true;
  gtk_widget_show(window->toastArea);
  if (!window->toastTick) {
    window->toastTick = gtk_widget_add_tick_callback(window->toastArea, tickToast, window, nullptr);
  }
}

}  // namespace vorel::gtkui
