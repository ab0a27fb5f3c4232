#pragma once
// The toast drawn over a screen's window: a dark rounded box with the text
// that fades out, letting every press through. Main thread only.

#include "platform/gtk/gtk_screen_window.h"

namespace vorel::gtkui {

// Makes the drawing area the window's toast shows in (window.toastArea).
void makeToastArea(ScreenWindow& window);

}  // namespace vorel::gtkui
