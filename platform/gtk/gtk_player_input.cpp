// The keyboard and the pointer as a player uses them, for window tests:
// events made here go through GTK's and the presenter's own handling.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/gtk/gtk_node_place.h"
#include "platform/gtk/gtk_screen_presenter.h"
#include "platform/gtk/gtk_screens.h"

namespace vorel {

namespace {

// A press and release of the key to the toplevel window, through GTK's own
// key handling (the window hands it to its focus); the fallback keycode
// serves where the keymap has none for the key.
void pressKey(GdkWindow* shown, guint keyval, guint16 fallbackKeycode = 0) {
  GdkDisplay* display = gdk_window_get_display(shown);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(shown));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : fallbackKeycode;
    if (keyboard) gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

}  // namespace

bool pressGtkReturnIn(UiScreen& screen, const std::string& nodeName) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  if (!window) return false;
  GtkWidget* field = gtkui::findNamedWidget(window->layer ? window->layer : window->window, nodeName);
  if (!field || !GTK_IS_ENTRY(field) || !gtk_widget_is_sensitive(field)) return false;
  gtk_window_present(GTK_WINDOW(window->window));
  gtk_widget_grab_focus(field);
  pressKey(gtk_widget_get_window(window->window), GDK_KEY_Return, 36);
  return true;
}

bool pressGtkEscape(UiScreen& screen) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  if (!window || !gtk_widget_get_window(window->window)) return false;
  pressKey(gtk_widget_get_window(window->window), GDK_KEY_Escape, 9);
  return true;
}

bool closeGtkWindow(UiScreen& screen) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  GdkWindow* shown = window ? gtk_widget_get_window(window->window) : nullptr;
  if (!shown) return false;
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(shown));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
  return true;
}

bool pressGtkBackButton(UiScreen& screen) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  if (!window || !gtk_widget_is_visible(window->backButton)) return false;
  gtk_button_clicked(GTK_BUTTON(window->backButton));
  return true;
}

bool pressGtkAlertKey(Screens& screens, const std::string& keyName) {
  gtkui::GtkScreenPresenter* presenter = gtkui::presenterOf(screens);
  GtkWidget* dialog = presenter ? presenter->alertDialog() : nullptr;
  GdkWindow* shown = dialog ? gtk_widget_get_window(dialog) : nullptr;
  const guint keyval = gdk_keyval_from_name(keyName.c_str());
  if (!shown || keyval == GDK_KEY_VoidSymbol) return false;
  pressKey(shown, keyval);
  return true;
}

namespace {

// The deepest shown GDK window under a point of the parent (the point is
// made the found window's own); the topmost child wins.
GdkWindow* windowAt(GdkWindow* parent, double* x, double* y) {
  for (GList* l = gdk_window_peek_children(parent); l; l = l->next) {
    auto* child = GDK_WINDOW(l->data);
    // Windows that let the pointer through (the toast's) are looked past.
    if (!gdk_window_is_visible(child) || gdk_window_get_pass_through(child)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(child, &cx, &cy);
    double lx = *x - cx, ly = *y - cy;
    if (lx < 0 || ly < 0 || lx >= gdk_window_get_width(child) || ly >= gdk_window_get_height(child)) continue;
    *x = lx;
    *y = ly;
    return windowAt(child, x, y);
  }
  return parent;
}

// Where a pointer event at x,y of a screen's top page goes: the deepest
// GDK window there, the point in its own and the root's coordinates.
struct PointerPlace {
  GdkWindow* target = nullptr;
  double x = 0, y = 0;
  int rootX = 0, rootY = 0;
  GdkDevice* pointer = nullptr;
};

bool placePointer(UiScreen& screen, double x, double y, PointerPlace* place) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  if (!window || !window->page || !gtk_widget_get_mapped(window->page)) return false;
  int wx = 0, wy = 0;
  if (!gtk_widget_translate_coordinates(window->page, window->window, static_cast<int>(x), static_cast<int>(y), &wx,
                                        &wy)) {
    return false;
  }
  GdkWindow* top = gtk_widget_get_window(window->window);
  place->x = wx;
  place->y = wy;
  place->target = windowAt(top, &place->x, &place->y);
  gdk_window_get_root_coords(top, wx, wy, &place->rootX, &place->rootY);
  place->pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(top)));
  return true;
}

// One event of the first button's tap at a place; the caller frees it.
GdkEvent* pointerEvent(GdkEventType type, const PointerPlace& at) {
  GdkEvent* event = gdk_event_new(type);
  // Each kind of event carries the place in its own fields.
  auto place = [&](auto& e) {
    e.window = GDK_WINDOW(g_object_ref(at.target));
    e.time = GDK_CURRENT_TIME;
    e.x = at.x;
    e.y = at.y;
    e.x_root = at.rootX;
    e.y_root = at.rootY;
  };
  if (type == GDK_ENTER_NOTIFY) {
    place(event->crossing);
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
  } else if (type == GDK_MOTION_NOTIFY) {
    place(event->motion);
  } else {
    place(event->button);
    event->button.button = 1;
    if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
  }
  if (at.pointer) {
    gdk_event_set_device(event, at.pointer);
    gdk_event_set_source_device(event, at.pointer);
  }
  return event;
}

// The middle of the first shown widget of a node, in points of the top
// page; false when none shows or it is not laid out yet.
bool middleOfNamed(UiScreen& screen, const std::string& nodeName, int* x, int* y) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  GtkWidget* widget = window && window->page ? gtkui::findNamedWidget(window->page, nodeName) : nullptr;
  if (!widget || !gtk_widget_get_mapped(widget)) return false;
  // A widget not laid out yet has GTK's first allocation, one pixel: its
  // middle is not where it will show.
  GtkAllocation placed;
  gtk_widget_get_allocation(widget, &placed);
  if (placed.width <= 1 && placed.height <= 1) return false;
  return gtk_widget_translate_coordinates(widget, window->page, gtk_widget_get_allocated_width(widget) / 2,
                                          gtk_widget_get_allocated_height(widget) / 2, x, y);
}

// Puts the events on the display's queue, as the display's own arrive,
// and runs the loop until GDK has handled them all (5 s at most).
bool queuePointerEvents(std::initializer_list<GdkEventType> types, const PointerPlace& at) {
  GdkDisplay* display = gdk_window_get_display(at.target);
  for (GdkEventType type : types) {
    GdkEvent* event = pointerEvent(type, at);
    gdk_display_put_event(display, event);
    gdk_event_free(event);
  }
  const gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < until) {
    GdkEvent* waiting = gdk_display_peek_event(display);
    if (!waiting) return true;
    gdk_event_free(waiting);
    g_main_context_iteration(nullptr, FALSE);
  }
  return false;
}

// The pointer comes in, then presses and lets go so many times back to
// back, each event handled before the next, as a player's taps reach the
// window (a double click's second press lands where the first did, before
// the window has shown what the first did).
void tapsAt(const PointerPlace& at, int times) {
  std::vector<GdkEventType> types = {GDK_ENTER_NOTIFY, GDK_MOTION_NOTIFY};
  for (int i = 0; i < times; ++i) types.insert(types.end(), {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE});
  for (GdkEventType type : types) {
    GdkEvent* event = pointerEvent(type, at);
    // Through the presenter's own handling of the display's events.
    gtkui::dispatchGdkEvent(event);
    gdk_event_free(event);
  }
}

}  // namespace

bool tapGtkAt(UiScreen& screen, double x, double y) {
  PointerPlace at;
  if (!placePointer(screen, x, y, &at)) return false;
  tapsAt(at, 1);
  return true;
}

bool doubleClickGtkNamed(UiScreen& screen, const std::string& nodeName) {
  int x = 0, y = 0;
  PointerPlace at;
  if (!middleOfNamed(screen, nodeName, &x, &y) || !placePointer(screen, x, y, &at)) return false;
  tapsAt(at, 2);
  return true;
}

bool tapGtkNamed(UiScreen& screen, const std::string& nodeName) {
  int x = 0, y = 0;
  return middleOfNamed(screen, nodeName, &x, &y) && tapGtkAt(screen, x, y);
}

bool tapGtkNamedAround(UiScreen& screen, const std::string& nodeName, const std::function<void()>& whileHeld) {
  int x = 0, y = 0;
  PointerPlace at;
  if (!middleOfNamed(screen, nodeName, &x, &y) || !placePointer(screen, x, y, &at)) return false;
  if (!queuePointerEvents({GDK_ENTER_NOTIFY, GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS}, at)) return false;
  whileHeld();
  // Let go where the pointer is, over whatever the window shows there now.
  return placePointer(screen, x, y, &at) && queuePointerEvents({GDK_BUTTON_RELEASE}, at);
}

std::string gtkFocusedNode(UiScreen& screen) {
  gtkui::ScreenWindow* window = gtkui::windowOf(screen);
  GtkWidget* focus = window ? gtk_window_get_focus(GTK_WINDOW(window->window)) : nullptr;
  if (!focus) return "";
  return gtk_widget_get_name(focus);
}

bool focusGtkAlert(Screens& screens) {
  gtkui::GtkScreenPresenter* presenter = gtkui::presenterOf(screens);
  GtkWidget* dialog = presenter ? presenter->alertDialog() : nullptr;
  GdkWindow* shown = dialog ? gtk_widget_get_window(dialog) : nullptr;
  if (!shown || !gdk_window_is_viewable(shown)) return false;
  gdk_window_focus(shown, GDK_CURRENT_TIME);
  gdk_display_sync(gdk_window_get_display(shown));
  // The focus arrives as an event; the dialog is active once it has.
  const gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!gtk_window_is_active(GTK_WINDOW(dialog)) && g_get_monotonic_time() < until) {
    g_main_context_iteration(nullptr, FALSE);
  }
  return gtk_window_is_active(GTK_WINDOW(dialog));
}

}  // namespace vorel
