#pragma once
// Which widget a press lands on, as the player sees it. GTK hands a press
// to the widget whose input window lies under the pointer, and a box
// without a window of its own (a dimming cover, a panel's backdrop) has
// none: a button drawn beneath the cover still took the click. Here the
// press is matched against what is drawn topmost at its point: a box that
// paints a background, or a control (button, field, list, web view...);
// labels, pictures and boxes that paint nothing let it through to what lies
// under them. Main thread only.

#include <gtk/gtk.h>

namespace vorel {

// Whether the widget paints something a press should stop on (a box with
// a background).
using PaintsCover = bool (*)(GtkWidget* widget);

// True when the press event (a button press or a touch begin) would reach
// a widget that something drawn over it at the press's point covers: the
// press is for the cover then, which takes it and does nothing. False for
// presses on what shows topmost, on the cover itself, in popovers and menus
// (they hold the pointer), and for every other event.
bool pressLandsUnderCover(GdkEvent* event, PaintsCover paintsCover);

}  // namespace vorel
