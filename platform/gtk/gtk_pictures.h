#pragma once
// Pictures from files for image nodes, tab items, arrows and titles.
// Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

// The picture of an image node scaled (or stretched between its caps)
// into its frame; null when neither the picture nor the placeholder reads.
GdkPixbuf* loadPicture(const UiImage& image);

// A small picture from a file scaled to fit a square of that side (tab
// items, arrows); null when it does not read.
GdkPixbuf* loadIcon(const std::string& path, int side, bool upsideDown = false);

// Shows the image node's picture in its GtkImage; an empty grey box when
// nothing reads.
void applyImage(GtkWidget* widget, const UiImage& image);

}  // namespace vorel::gtkui
