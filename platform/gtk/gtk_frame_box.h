#pragma once
// The container of a node's children: a GtkFixed that is exactly as large
// as its size request and gives each child exactly its own size request at
// its place, whatever the child's text would like, and clips the children
// to its bounds. A long title or name then cuts inside its frame instead
// of widening the window. Main thread only.

#include <gtk/gtk.h>

namespace vorel {

GtkWidget* frameBoxNew();
bool isFrameBox(GtkWidget* widget);

}  // namespace vorel
