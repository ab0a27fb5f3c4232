#pragma once
// Where a node's widget is and what it holds. Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

// Where a node's widget goes: its frame, or for a turned node the box
// around the turned frame, with the same centre.
UiRect placedFrame(const UiNode& node);

// The widget that shows a node's content: a tappable picture or label sits
// in an event box.
GtkWidget* innerOf(GtkWidget* widget);

// The shown widget of the node with that name under top (widgets carry
// their node's name); null when there is none.
GtkWidget* findNamedWidget(GtkWidget* top, const std::string& name);

}  // namespace vorel::gtkui
