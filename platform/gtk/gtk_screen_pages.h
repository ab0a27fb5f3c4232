#pragma once
// The pages of a screen's window: the top page fitted under the
// navigation bar, and the motions that slide the column and pages.
// Main thread only.

#include <vector>

#include "platform/gtk/gtk_screen_window.h"

namespace vorel::gtkui {

// The node and every node under it, in order.
void collectStructure(const UiNode& node, std::vector<const UiNode*>* out);
// Puts what moves where its motion has it: the column in the sheet, and
// while a page slides, it and the page it covers or uncovers.
void placeMoving(ScreenWindow& window);
// The top page takes the room under the navigation bar when the bar
// shows, else the whole window; the window keeps its size.
void fitPage(ScreenWindow& window);
// The page fitted, the back button and each node's widget shown or hidden
// (a pager shows its current page only).
void applyVisibility(ScreenWindow& window);

}  // namespace vorel::gtkui
