#pragma once
// A button node's GtkButton (a count-down button's too): its tap, title and
// look. Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "platform/ui/ui_node.h"
#include "platform/ui/ui_screen.h"

namespace vorel::gtkui {

// screen: the screen the node shows on, redrawn on each count-down tick.
GtkWidget* makeButton(UiNode& node, UiScreen* screen);
// box: the CSS of the node's plain background.
void applyButton(GtkWidget* widget, const UiNode& node, const std::string& box);

}  // namespace vorel::gtkui
