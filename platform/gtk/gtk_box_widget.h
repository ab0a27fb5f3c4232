#pragma once
// The widget of a box node (a view, a pager, a tab strip): a frame box
// (gtk_frame_box.h) that paints the node's background, round corners,
// border and shadow, and a tab strip's dividers; inside a scroller when the
// node's children scroll. Main thread only.

#include <gtk/gtk.h>

#include "platform/ui/ui_color.h"
#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

GtkWidget* makeBox(const UiNode& node);
// Takes the node's look into the box's paint, and its size into the
// scrolled content.
void paintBox(GtkWidget* widget, const UiNode& node);
// A frame box that paints only a background under its children (a page's
// holder, a laid-over screen's surround).
void paintBackgroundUnder(GtkWidget* fixed, const UiColor& background);

// A box whose background shows stops the presses that land on it.
bool paintsBackground(GtkWidget* widget);

// Where a box's children go: the box itself, or the content of a box
// that scrolls.
GtkWidget* contentOf(GtkWidget* widget);

}  // namespace vorel::gtkui
