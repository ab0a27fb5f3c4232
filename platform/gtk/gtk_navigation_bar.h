#pragma once
// The navigation bar over a screen's pages: the back button and the top
// page's title, with its title picture before it. Main thread only.

#include "platform/gtk/gtk_screen_window.h"

namespace vorel::gtkui {

// Makes the bar's widgets (window.navBar and its children).
void makeNavigationBar(ScreenWindow& window);
// Shows the top page's title and title picture, centred together.
void applyNavBar(ScreenWindow& window);
// Whether the top page shows the bar.
bool navBarShown(const ScreenWindow& window);

}  // namespace vorel::gtkui
