#pragma once
// The items of a tab strip node: a flat button each, with a picture above
// its title when the strip has pictures. Main thread only.

#include <gtk/gtk.h>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

// Puts the strip's items into its box (fixed).
void buildTabItems(UiTabStrip& strip, GtkWidget* fixed);
// Styles the items in the box for the selected one.
void applyTabItems(GtkWidget* fixed, const UiTabStrip& strip);

}  // namespace vorel::gtkui
