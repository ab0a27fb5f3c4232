#pragma once
// The container of a node's children: a GtkFixed that is exactly as large
// as its size request and gives each child exactly its own size request at
// its place, whatever the child's text would like, and clips the children
// to its bounds (rounded when asked). A long title or name then cuts inside its frame instead
// of widening the window. Main thread only.

#include <gtk/gtk.h>

#include "platform/ui/ui_node.h"

namespace vorel {

GtkWidget* frameBoxNew();
bool isFrameBox(GtkWidget* widget);
// Clips the children to the box's bounds, the given corners (UiCorner bits)
// rounded with that radius (0: square corners).
void frameBoxSetCornerRadius(GtkWidget* box, double radius, unsigned corners = kUiAllCorners);

// How far around its bounds the box draws (a shadow), in pixels; its
// children stay clipped to its bounds.
void frameBoxSetOverhang(GtkWidget* box, int pixels);

// Paints a soft shadow of a w x h box at the origin whose given corners are
// rounded with radius r: the shape blurred over blur points (a Gaussian's
// sigma), moved by dx, dy, in the colour.
void paintSoftShadow(cairo_t* cr, double w, double h, double r, unsigned corners, const UiColor& color, double blur,
                     double dx, double dy);

// Adds a rectangle to the path whose given corners (UiCorner bits) are
// rounded with radius r, the others square (all square when r is 0 or less;
// r no more than half a side).
void addRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r, unsigned corners = kUiAllCorners);

}  // namespace vorel
