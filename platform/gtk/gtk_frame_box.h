#pragma once
// The container of a node's children: a GtkFixed that is exactly as large
// as its size request and gives each child exactly its own size request at
// its place, whatever the child's text would like, and clips the children
// to its bounds (rounded when asked). A long title or name then cuts inside its frame instead
// of widening the window. Main thread only.

#include <gtk/gtk.h>

namespace vorel {

GtkWidget* frameBoxNew();
bool isFrameBox(GtkWidget* widget);
// Clips the children to the box's bounds with corners of that radius (0:
// square corners).
void frameBoxSetCornerRadius(GtkWidget* box, double radius);

// Adds a rectangle with corners of radius r to the path (square when r is
// 0 or less; r no more than half a side).
void addRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

}  // namespace vorel
