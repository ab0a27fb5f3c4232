#pragma once
// A drop-down node: a button with its title and an arrow, and a popover
// with one flat button per option. Main thread only.

#include <gtk/gtk.h>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

GtkWidget* makeDropDown(UiNode& node);
// The drop-down's button: its title on the left, the arrow on the right
// (upside down while open); its menu: one flat button per option.
void applyDropDown(GtkWidget* button, const UiDropDown& menu);

}  // namespace vorel::gtkui
