#pragma once
// A label node's GtkLabel: its text, lines, alignment and turn; a
// background turned with it or with round corners is drawn, not styled.
// Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

// box: the CSS of the node's plain background.
void applyLabel(GtkWidget* widget, const UiNode& node, const std::string& box);

}  // namespace vorel::gtkui
