/*
 * Builds a list node's scroller and sends pulls, row taps and the reached end to the node; it also
 * writes what nodes, rows and lists show into signature strings. Comparing two signatures tells
 * whether the look changed, and the check for more rows uses them to ask once per content. That
 * check is queued by layout, mapping or a changed scroll range and runs when idle. The rows are
 * filled in elsewhere, through the "vorel-rows" data, and carry their index plus one as
 * "vorel-row".
 */
#include "platform/gtk/gtk_list_widget.h"

#include <cstdio>

#include "platform/gtk/gtk_node_ref.h"

namespace vorel::gtkui {

namespace {

// On a list's scroller: its node, whether a look at its end is due, and
// what the list showed when its end last asked for more.
constexpr const char* kListRefKey = "vorel-list";
constexpr const char* kEndCheckKey = "vorel-end-check";
constexpr const char* kEndAskedKey = "vorel-end-asked";

// Looks, once laid out, whether the list's end shows, and then loads more
// as the end reached does; once for what the list shows (a load that
// failed and changed nothing is not asked again by itself).
void loadMoreWhenTheEndShows(GtkWidget* scroller) {
  // One layout can send several of the connected signals; while a look is queued, the others add
  // nothing.
  if (g_object_get_data(G_OBJECT(scroller), kEndCheckKey)) return;
  g_object_set_data(G_OBJECT(scroller), kEndCheckKey, GINT_TO_POINTER(1));
  // Idle priority comes after GTK's resizing and drawing, so the scroll range is settled when it
  // is read. The queued call holds a reference to the scroller, so the widget outlasts the wait.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* widget = GTK_WIDGET(data);
        // Cleared before anything else, so that changes made by userReachEnd can queue another
        // look.
        g_object_set_data(G_OBJECT(widget), kEndCheckKey, nullptr);
        auto* ref = static_cast<NodeRef*>(g_object_get_data(G_OBJECT(widget), kListRefKey));
        auto* list = ref ? static_cast<UiList*>(ref->get()) : nullptr;
        // A list that is not on screen is not loaded for; its "map" signal brings it back here.
        if (!list || !list->footerMayLoadByItself() || !gtk_widget_is_drawable(widget)) {
          return G_SOURCE_REMOVE;
        }
        GtkAdjustment* along = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget));
        // One pixel of slack absorbs fractions: a page of 400 at value 0 counts as the end of
        // 400.5, but not of 900.
        if (gtk_adjustment_get_value(along) + gtk_adjustment_get_page_size(along) <
            gtk_adjustment_get_upper(along) - 1) {
          return G_SOURCE_REMOVE;
        }
        const std::string shown = listSignature(*list);
        auto* asked = static_cast<std::string*>(g_object_get_data(G_OBJECT(widget), kEndAskedKey));
        if (asked && *asked == shown) return G_SOURCE_REMOVE;
        // Recorded before the node is asked, so the record holds the content that led to the
        // request even if the answer changes the rows at once.
        g_object_set_data_full(G_OBJECT(widget), kEndAskedKey, new std::string(shown),
                               [](gpointer text) { delete static_cast<std::string*>(text); });
        list->userReachEnd();
        return G_SOURCE_REMOVE;
      },
      g_object_ref(scroller), g_object_unref);
}

}  // namespace

// Writes a node and then its children, depth first. The mark \x1e ends the node's own part and
// \x1f ends its children, so a child B inside A reads differently from a B that follows A.
void appendLook(const UiNode& node, std::string* out) {
  char numbers[256];
  auto color = [](const UiColor& c) { return static_cast<unsigned>(c.rgba8()); };
  // %g keeps six digits, so a move from 100 to 100.00001 does not count as a change. Bold and
  // strikethrough share one number: 2 for bold alone, 3 for both.
  snprintf(numbers, sizeof numbers, "%d %g %g %g %g %d%d %g %x %g/%x %x %g %x %g %d %d %g|",
           static_cast<int>(node.kind()), node.frame.x, node.frame.y, node.frame.width, node.frame.height, node.hidden,
           node.enabled, node.alpha, color(node.background), node.cornerRadius, node.roundedCorners,
           color(node.borderColor), node.borderWidth,
           color(node.textColor), node.fontSize, node.bold * 2 + node.strikethrough, node.maxLines, node.rotation);
  *out += numbers;
  snprintf(numbers, sizeof numbers, "%x %g %g %g|", color(node.shadowColor), node.shadowRadius,
           node.shadowOffset.width, node.shadowOffset.height);
  *out += numbers;
  *out += node.text;
  if (node.kind() == UiKind::Image) {
    const auto& image = static_cast<const UiImage&>(node);
    *out += '\x1d' + image.shownPath();
    snprintf(numbers, sizeof numbers, " %g %g %g %g", image.capInsets.top, image.capInsets.left,
             image.capInsets.bottom, image.capInsets.right);
    *out += numbers;
  }
  *out += '\x1e';
  for (const auto& child : node.children()) appendLook(*child, out);
  *out += '\x1f';
}

// The marks keep the fields apart: title "ab" without a detail differs from title "a" with detail
// "b". A row with a view adds the look of its whole node tree.
std::string rowSignature(const UiListRow& row) {
  std::string signature = row.title + '\x1e' + row.detail + '\x1e' + row.imagePath;
  if (row.view) appendLook(*row.view, &signature);
  return signature;
}

// Covers the header, the footer, the width in whole pixels and then the rows. Each row starts with
// a mark, so even an added empty row changes the result.
std::string listSignature(const UiList& list) {
  std::string signature = std::to_string(list.headerRefreshing()) + std::to_string(static_cast<int>(list.footerState())) +
                          std::to_string(list.showsFooter) + list.noMoreDataText +
                          std::to_string(static_cast<int>(list.frame.width));
  for (const UiListRow& row : list.rows) {
    signature += '\x1f';
    signature += rowSignature(row);
  }
  return signature;
}

GtkWidget* makeList(UiNode& node) {
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  GtkWidget* rows = gtk_list_box_new();
  gtk_container_add(GTK_CONTAINER(scroller), rows);
  // The scrolled window puts a viewport around the list box, which cannot scroll by itself, so the
  // box is kept here by name and not looked up as the scroller's child.
  g_object_set_data(G_OBJECT(scroller), "vorel-rows", rows);
  // Pulling past the top refreshes; reaching the bottom loads more.
  connectNode(scroller, "edge-overshot", node, +[](GtkScrolledWindow*, GtkPositionType pos, NodeRef* ref) {
    auto* list = static_cast<UiList*>(ref->get());
    if (list && pos == GTK_POS_TOP) list->userPullDown();
  });
  connectNode(scroller, "edge-reached", node, +[](GtkScrolledWindow*, GtkPositionType pos, NodeRef* ref) {
    auto* list = static_cast<UiList*>(ref->get());
    // Scrolling to the bottom asks on each arrival, without the once per content rule of the idle
    // look.
    if (list && pos == GTK_POS_BOTTOM) list->userReachEnd();
  });
  // Rows that do not fill the list leave its end in sight without any
  // scrolling: the footer loads then as when scrolled to.
  g_object_set_data_full(G_OBJECT(scroller), kListRefKey, refTo(node),
                         [](gpointer ref) { delete static_cast<NodeRef*>(ref); });
  // Swapped, so the handler gets the scroller as its first argument and not the widget that sent
  // the signal.
  g_signal_connect_swapped(rows, "size-allocate", G_CALLBACK(loadMoreWhenTheEndShows), scroller);
  g_signal_connect_swapped(scroller, "map", G_CALLBACK(loadMoreWhenTheEndShows), scroller);
  // "changed" tells of a new range or page size, not of scrolling, so this catches rows being
  // added or removed.
  g_signal_connect_swapped(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)), "changed",
                           G_CALLBACK(loadMoreWhenTheEndShows), scroller);
  connectNode(rows, "row-activated", node, +[](GtkListBox*, GtkListBoxRow* row, NodeRef* ref) {
    auto* list = static_cast<UiList*>(ref->get());
    gpointer index = g_object_get_data(G_OBJECT(row), "vorel-row");
    // The header and footer rows carry 0 and are passed over; a stored 3 selects row 2.
    if (list && index) list->userSelectRow(GPOINTER_TO_SIZE(index) - 1);
  });
  return scroller;
}

}  // namespace vorel::gtkui
