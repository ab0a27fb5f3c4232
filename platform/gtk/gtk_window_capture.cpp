// Pictures of the screens' windows and the alert as the display shows
// them, and what a window says and how often it painted: for window tests.

#include <cstdint>
#include <string>

#include "platform/gtk/gtk_screen_presenter.h"
#include "platform/gtk/gtk_screens.h"

namespace vorel {

namespace {

// The window's pixels as the display shows them now: what the player sees,
// with nothing drawn again for the picture. A toast shown over it and not
// yet drawn (`toast`) is waited for as a change not painted yet.
bool capture(GtkWidget* widget, RgbaImage* out, const gtkui::ToastPaint* toast = nullptr) {
  if (!widget || !gtk_widget_get_visible(widget)) return false;
  GdkWindow* shown = gtk_widget_get_window(widget);
  GdkFrameClock* clock = shown ? gdk_window_get_frame_clock(shown) : nullptr;
  bool painted = false;
  gulong onPaint = clock ? g_signal_connect_swapped(clock, "after-paint",
                                                    G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted)
                         : 0;
  // What the loop has waiting (a resize, an expose) happens first, as it
  // would before the player looks: until nothing waits or a frame has been
  // painted. A window that paints frame after frame (a toast's fade) on a
  // busy machine always has the next frame waiting; draining them all
  // pictured the window only once the toast had faded.
  while (!painted && gtk_events_pending()) gtk_main_iteration_do(FALSE);
  if (!shown || !gdk_window_is_viewable(shown)) {
    if (onPaint) g_signal_handler_disconnect(clock, onPaint);
    return false;
  }
  // A change not painted yet (the frame clock paints on its own beat: a
  // toast just shown, a spinner just hidden) is painted first, a toast
  // once a frame has drawn it; a busy machine may take a while, a frozen
  // clock gives up after five seconds.
  if (clock) {
    bool late = false;
    guint timeout = g_timeout_add(5000, +[](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &late);
    auto toastWaiting = [toast] { return toast && toast->active && !toast->shownAt; };
    do {
      painted = false;
      gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
      while (!painted && !late) g_main_context_iteration(nullptr, TRUE);
    } while (!late && toastWaiting());
    if (!late) g_source_remove(timeout);
    g_signal_handler_disconnect(clock, onPaint);
  }
  gdk_display_sync(gdk_window_get_display(shown));
  int w = gdk_window_get_width(shown), h = gdk_window_get_height(shown);
  if (w <= 0 || h <= 0) return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(shown, 0, 0, w, h);
  if (!pixbuf) return false;
  out->width = gdk_pixbuf_get_width(pixbuf);
  out->height = gdk_pixbuf_get_height(pixbuf);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height * 4);
  const guchar* data = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  for (int y = 0; y < out->height; ++y) {
    for (int x = 0; x < out->width; ++x) {
      const guchar* p = data + y * stride + x * channels;
      uint8_t* o = &out->pixels[(static_cast<size_t>(y) * out->width + x) * 4];
      o[0] = p[0];
      o[1] = p[1];
      o[2] = p[2];
      o[3] = channels == 4 ? p[3] : 255;
    }
  }
  g_object_unref(pixbuf);
  return true;
}

}  // namespace

bool captureGtkScreen(UiScreen& screen, RgbaImage* out) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  return window && capture(window->window, out, &window->toast);
}

std::string gtkWindowTitle(UiScreen& screen) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  const char* title = window ? gtk_window_get_title(GTK_WINDOW(window->window)) : nullptr;
  return title ? title : "";
}

uint64_t gtkFramesShown(UiScreen& screen) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  GdkFrameClock* clock = window ? gtk_widget_get_frame_clock(window->window) : nullptr;
  if (!clock) return 0;
  constexpr const char* kCountKey = "vorel-frames-shown";
  auto* count = static_cast<uint64_t*>(g_object_get_data(G_OBJECT(clock), kCountKey));
  if (!count) {
    count = new uint64_t(0);
    g_object_set_data_full(G_OBJECT(clock), kCountKey, count, [](gpointer p) { delete static_cast<uint64_t*>(p); });
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer) {
                       ++*static_cast<uint64_t*>(g_object_get_data(G_OBJECT(c), "vorel-frames-shown"));
                     }), nullptr);
  }
  return *count;
}

bool captureGtkAlert(Screens& screens, RgbaImage* out) {
  gtkui::GtkScreenPresenter* presenter = gtkui::presenterOf(screens);
  return presenter && capture(presenter->alertDialog(), out);
}

}  // namespace vorel
