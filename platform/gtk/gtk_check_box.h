#pragma once
// A check box node's GtkCheckButton: a toggle by the player taps the node;
// setting it from the node does not. Main thread only.

#include <gtk/gtk.h>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

GtkWidget* makeCheckBox(UiNode& node);
void applyCheckBox(GtkWidget* widget, const UiCheckBox& check);

}  // namespace vorel::gtkui
