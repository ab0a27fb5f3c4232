#pragma once
// A node's look as GTK's CSS, on the widget that shows it. Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

std::string cssColor(const UiColor& c);

// One provider per widget, replaced on each update.
void styleWidget(GtkWidget* widget, const std::string& rules);

// GTK's theme pads buttons and check boxes beyond the small frames of the
// screens; their text gets the whole frame but for a small inset.
constexpr const char* kCompactRules = "padding:0 4px;min-height:0;min-width:0;";

// The node's font, text colour, weight and line-through.
std::string textRules(const UiNode& node);

// The node's round corners as a CSS rule (empty when it has none): top
// left, top right, bottom right, bottom left.
std::string cssCornerRadius(const UiNode& node);

// Texts of GTK's own buttons and rows cut with an ellipsis in their frame.
void ellipsizeLabelOf(GtkWidget* widget);

// The colour as cairo's source, its alpha times alpha.
void setSource(cairo_t* cr, const UiColor& c, double alpha = 1);

}  // namespace vorel::gtkui
