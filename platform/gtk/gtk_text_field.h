#pragma once
// A text field node's GtkEntry: typing goes to the node (which may cut or
// filter it), Return submits and moves on to the field the node names.
// Main thread only.

#include <gtk/gtk.h>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

GtkWidget* makeTextField(UiNode& node);
void applyTextField(GtkWidget* widget, const UiTextField& field);

}  // namespace vorel::gtkui
