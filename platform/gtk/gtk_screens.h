#pragma once
// Screens in real windows: the GTK 3 presenter of the screen layer
// (platform/ui/screen_host.h), with WebKitGTK 4.1 for web views, beside the
// game's window. A program that has a display installs it; headless runs
// keep the recording presenter.
//
// Rules:
// - Main thread only; no other thread touches GTK.
// - One loop: installing sets the main run loop's pass hook to drain GLib's
//   default context without blocking (at most kMaxDispatches per pass), so
//   GTK needs no loop of its own. The drain then makes the runtime's GL
//   context current again (WebKit and GDK may bind their own).
// - Only this folder includes GTK headers.
// - Installing chains GDK's event handler: while a button or finger is down
//   in a screen's window, a rebuild of its page, and a redraw of a list's
//   rows that would destroy rows, wait until the release has been handled,
//   so the pressed widget keeps its click; and a press that lands on a
//   cover (a box with a background drawn over the widget under the
//   pointer) is the cover's and reaches nothing (gtk_press_cover.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/gl_view.h"
#include "platform/ui/ui_screen.h"

namespace vorel {

class Screens;

// Makes a GTK presenter of its own the presenter of the screens given
// (they outlive the installation): two hosts in one process (two windows'
// screens) each have theirs, which measures those screens' text with
// Pango (Screens::measureText). The first installation opens the display
// (false and the reason when there is none) and installs the GLib drain
// and GDK's event handler, which hands each event to the presenter whose
// window it is for.
bool installGtkScreens(Screens& screens, std::string* error);
// The screens are reset, back to the recording presenter; once the last
// host is uninstalled the drain stops and GDK's handler is GTK's again.
void uninstallGtkScreens(Screens& screens);

// One non-blocking pass over GLib's default context: dispatches what is
// ready, at most maxDispatches sources; returns how many ran. Restores the
// current GL context when any ran.
constexpr size_t kMaxDispatches = 64;
size_t drainGlibEvents(size_t maxDispatches = kMaxDispatches);

// Keeps the host's screens above the game's window (an X11 window id; 0:
// none).
void setGtkGameWindow(Screens& screens, uint64_t x11Window);

// Draws the screen's window (or the shown alert's, when alert is true) as
// it looks now into an RGBA image. False when it is not shown.
bool captureGtkScreen(UiScreen& screen, RgbaImage* out);
bool captureGtkAlert(Screens& screens, RgbaImage* out);
// What the title bar of the screen's window says (a screen laid over
// another: the window it lies in); empty when it is not shown.
std::string gtkWindowTitle(UiScreen& screen);
// How many frames the screen's window has painted since the first call of
// this for that window (0 then, and when it is not shown): a program that
// captures a change frame by frame waits for the next one.
uint64_t gtkFramesShown(UiScreen& screen);
// Gives the shown alert's dialog the keyboard, as a window manager does
// when it opens (window tests run without one); false when none shows.
bool focusGtkAlert(Screens& screens);
// A key (its X name: "a", "7", "Return", "Escape") pressed and let go in
// the shown alert's dialog, through GTK's own key handling; false when no
// alert shows or the name is none.
bool pressGtkAlertKey(Screens& screens, const std::string& keyName);

// The keyboard as a player uses it, for window tests: puts the typing into
// the shown field of that name and presses Return there, through GTK's own
// key handling; false when no such field shows.
bool pressGtkReturnIn(UiScreen& screen, const std::string& nodeName);
// Escape pressed in the screen's window; the close a window manager asks
// for (its close button, alt+F4); the navigation bar's back button pressed.
// False when the window (or the button) does not show.
bool pressGtkEscape(UiScreen& screen);
bool closeGtkWindow(UiScreen& screen);
bool pressGtkBackButton(UiScreen& screen);
// The pointer as a player uses it, for window tests: a tap (press and
// release of the first button) at x,y of the screen's top page, in points,
// through the same handling as the display's events (a cover over the
// point takes it); false when the screen shows no page.
bool tapGtkAt(UiScreen& screen, double x, double y);
// The same tap at the middle of the first shown widget of the node of that
// name (rows included, top first); false, sending nothing, when none shows
// or it is not laid out yet.
bool tapGtkNamed(UiScreen& screen, const std::string& nodeName);
// Two such taps at that widget back to back, as a quick double click.
bool doubleClickGtkNamed(UiScreen& screen, const std::string& nodeName);
// A tap on the same widget whose press and release come through the
// display's event queue and GDK's event handling, as a player's do;
// whileHeld runs between them (the screen changing under a held button).
// The release goes to whatever shows at that point then. False when the
// widget does not show or the events were not handled within 5 s.
bool tapGtkNamedAround(UiScreen& screen, const std::string& nodeName, const std::function<void()>& whileHeld);
// The name of the node the window's typing goes to; empty: none.
std::string gtkFocusedNode(UiScreen& screen);

}  // namespace vorel
