#pragma once
// A loading view node's drawing area: a ring of dots that swell in turn
// and the node's title under it, drawn again each frame. Main thread only.

#include <gtk/gtk.h>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

GtkWidget* makeLoadingView(UiNode& node);

}  // namespace vorel::gtkui
