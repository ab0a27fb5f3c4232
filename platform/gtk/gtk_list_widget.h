#pragma once
// A list node's widget: a scroller over a GtkListBox whose rows the
// presenter fills (gtk_list_rows.cpp). Pulling past the top refreshes;
// reaching the end, or rows too few to scroll, loads more. Main thread only.

#include <gtk/gtk.h>

#include <string>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

// On a list's scroller: what its rows showed when last filled.
inline constexpr const char* kShownRowsKey = "vorel-shown-rows";
// On a row: what it shows (rowSignature or the header's or footer's mark).
inline constexpr const char* kRowLookKey = "vorel-row-look";
// On a row drawn from nodes: the view it was built from (its widgets'
// taps reach those nodes).
inline constexpr const char* kRowViewKey = "vorel-row-view";

GtkWidget* makeList(UiNode& node);

// Everything of a node tree that its widgets show, as text: a row drawn
// from nodes is drawn again when this changes (a like counted, a picture
// arrived).
void appendLook(const UiNode& node, std::string* out);
// What one row of a list shows.
std::string rowSignature(const UiListRow& row);
// What a list's widget shows: its rows, the refresh header and the footer.
std::string listSignature(const UiList& list);

}  // namespace vorel::gtkui
