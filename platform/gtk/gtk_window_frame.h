#pragma once
// A screen's own toplevel window: made scrolling where the screen is taller
// than the monitor's work area, kept above the game's window and inside
// the work area, placed over the middle of the game. Main thread only.

#include <gtk/gtk.h>

#include <cstdint>

#include "platform/ui/ui_screen.h"

namespace vorel::gtkui {

// The toplevel for a screen of its own: content (the screen's overlay)
// scrolls in it when the monitor is shorter than the screen.
GtkWidget* makeScreenToplevel(UiScreen& screen, GtkWidget* content);

// Keeps the window above the game's (an X11 window id; 0: none).
void setTransientFor(GtkWidget* window, uint64_t gameWindow);
// Over the middle of the game's window, where the player looks (with no
// window manager a new window would open at the screen's corner).
// The window is ownWidth x ownHeight.
void placeOverGame(GtkWidget* toplevel, uint64_t gameWindow, int ownWidth, int ownHeight);

// The game's window as GDK sees it, telling of its moves, resizes and
// showing again (GDK_CONFIGURE, GDK_MAP); referenced, null when none.
GdkWindow* watchGameWindow(uint64_t gameWindow);

// The overlay that holds a toplevel's own screen (under its scroller and
// the scroller's viewport).
GtkWidget* windowOverlay(GtkWidget* toplevel);

// The window's content, scrolling, is no taller than the work area of
// the monitor the window is on leaves it under the window manager's
// frame (known once the window shows; none before).
void fitInWorkArea(GtkWidget* toplevel);

// Moves the window (its frame, when the window manager gave it one)
// inside the work area of the monitor it is on, as far as it fits: a
// window placed over the game never reaches below the screen's bottom.
void keepInWorkArea(GtkWidget* shown, int width, int height);

}  // namespace vorel::gtkui
