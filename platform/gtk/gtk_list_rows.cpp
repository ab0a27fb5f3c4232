// The presenter's lists: rows filled from the list node in place, a row
// drawn from nodes or from a title, detail and picture; and the watch that
// redraws lists (and pages) that changed without a redraw asked.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_list_widget.h"
#include "platform/gtk/gtk_node_place.h"
#include "platform/gtk/gtk_node_ref.h"
#include "platform/gtk/gtk_pictures.h"
#include "platform/gtk/gtk_screen_pages.h"
#include "platform/gtk/gtk_screen_presenter.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

gboolean GtkScreenPresenter::watchLists(gpointer data) {
  static_cast<GtkScreenPresenter*>(data)->redrawChangedLists();
  return G_SOURCE_CONTINUE;
}

void GtkScreenPresenter::redrawChangedLists() {
  for (auto& window : closing_) {
    if (window->closed) destroyWindow(*window);
  }
  std::erase_if(closing_, [](const std::unique_ptr<ScreenWindow>& window) { return window->closed; });
  for (auto& [screen, window] : windows_) {
    UiPage* page = screen->top();
    if (!page || !page->root) continue;
    std::vector<const UiNode*> structure;
    collectStructure(*page->root, &structure);
    if (page != window->shownPage || structure != window->structure) {
      updateScreen(*screen);
      continue;
    }
    for (const UiNode* node : structure) {
      if (node->kind() != UiKind::List) continue;
      auto widget = window->widgets.find(node);
      if (widget == window->widgets.end()) continue;
      const auto& list = static_cast<const UiList&>(*node);
      auto* shown = static_cast<std::string*>(g_object_get_data(G_OBJECT(widget->second), kShownRowsKey));
      if (!shown || *shown != listSignature(list)) fillList(*window, widget->second, list);
    }
  }
}

void GtkScreenPresenter::fillList(ScreenWindow& window, GtkWidget* scroller, const UiList& list) {
  auto* rows = GTK_WIDGET(g_object_get_data(G_OBJECT(scroller), "vorel-rows"));
  struct Wanted {
    std::string look;
    size_t index;      // 0: the header or the footer, else the row's + 1
    std::string mark;  // what the header or the footer shows
    const UiNode* view = nullptr;  // the nodes the row is drawn from
  };
  std::vector<Wanted> wanted;
  if (list.headerRefreshing()) wanted.push_back({"\x01header", 0, "\u21bb"});
  for (size_t i = 0; i < list.rows.size(); ++i) wanted.push_back({rowSignature(list.rows[i]), i + 1, "", list.rows[i].view.get()});
  if (list.showsFooter && list.footerState() == UiList::Footer::NoMoreData) {
    wanted.push_back({"\x01end" + list.noMoreDataText, 0, list.noMoreDataText});
  } else if (list.showsFooter && list.footerState() == UiList::Footer::Loading) {
    wanted.push_back({"\x01loading", 0, "\u2026"});
  }
  GList* children = gtk_container_get_children(GTK_CONTAINER(rows));
  std::vector<GtkWidget*> old;
  for (GList* l = children; l; l = l->next) old.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  // Whether the row widget at that place already shows what is wanted
  // there, from the same nodes: a row whose nodes were replaced by ones
  // that look the same (a reload bringing the same rows) is built again,
  // or its buttons would tap the nodes that are gone.
  auto keeps = [&](size_t at) {
    auto* look = static_cast<std::string*>(g_object_get_data(G_OBJECT(old[at]), kRowLookKey));
    auto* view = static_cast<NodeRef*>(g_object_get_data(G_OBJECT(old[at]), kRowViewKey));
    return look && *look == wanted[at].look && (view ? view->get() : nullptr) == wanted[at].view;
  };
  // The pressed widget may be in a row that would go: the rows are
  // redrawn once the release has been handled (see handleEvent), and
  // until then the old ones stay as they are.
  if (window.held()) {
    bool destroys = wanted.size() < old.size();
    for (size_t at = 0; at < std::min(old.size(), wanted.size()) && !destroys; ++at) destroys = !keeps(at);
    if (destroys) {
      window.rowsDue = true;
      return;
    }
  }
  for (size_t at = 0; at < wanted.size(); ++at) {
    const Wanted& want = wanted[at];
    if (at < old.size()) {
      if (keeps(at)) {
        g_object_set_data(G_OBJECT(old[at]), "vorel-row", GSIZE_TO_POINTER(want.index));
        continue;
      }
      gtk_widget_destroy(old[at]);
    }
    GtkWidget* row = buildRow(window, list, want.index, want.mark);
    g_object_set_data_full(G_OBJECT(row), kRowLookKey, new std::string(want.look),
                           [](gpointer look) { delete static_cast<std::string*>(look); });
    gtk_list_box_insert(GTK_LIST_BOX(rows), row, static_cast<gint>(at));
  }
  for (size_t at = wanted.size(); at < old.size(); ++at) gtk_widget_destroy(old[at]);
  g_object_set_data_full(G_OBJECT(scroller), kShownRowsKey, new std::string(listSignature(list)),
                         [](gpointer shown) { delete static_cast<std::string*>(shown); });
}

GtkWidget* GtkScreenPresenter::buildRow(ScreenWindow& window, const UiList& list, size_t index, const std::string& mark) {
  GtkWidget* row = gtk_list_box_row_new();
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), index > 0);
  g_object_set_data(G_OBJECT(row), "vorel-row", GSIZE_TO_POINTER(index));
  const UiListRow* shown = index > 0 ? &list.rows[index - 1] : nullptr;
  if (shown && shown->view) {
    // The view at its place in the row's own points; its nodes keep
    // their own taps.
    UiNode& view = *shown->view;
    g_object_set_data_full(G_OBJECT(row), kRowViewKey, refTo(view),
                           [](gpointer ref) { delete static_cast<NodeRef*>(ref); });
    const int height = static_cast<int>(std::ceil(list.rowHeightAt(index - 1)));
    GtkWidget* box = frameBoxNew();
    gtk_widget_set_size_request(box, std::max(0, static_cast<int>(list.frame.width)), height);
    WidgetMap widgets;
    GtkWidget* content = buildNode(window, view, widgets);
    const UiRect at = placedFrame(view);
    gtk_fixed_put(GTK_FIXED(box), content, static_cast<int>(at.x), static_cast<int>(at.y));
    gtk_container_add(GTK_CONTAINER(row), box);
    styleWidget(row, "padding:0;background-color:transparent;");
    gtk_widget_show_all(row);
    for (auto& [node, widget] : widgets) {
      if (node->hidden) gtk_widget_hide(widget);
    }
    return row;
  }
  const std::string& text = shown ? shown->title : mark;
  const std::string detail = shown ? shown->detail : "";
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  GtkWidget* title = gtk_label_new(text.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  gtk_widget_set_halign(title, index ? GTK_ALIGN_START : GTK_ALIGN_CENTER);
  styleWidget(title, textRules(list));
  gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
  if (!detail.empty()) {
    GtkWidget* sub = gtk_label_new(detail.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(sub), PANGO_ELLIPSIZE_END);
    gtk_widget_set_halign(sub, GTK_ALIGN_START);
    styleWidget(sub, "font-size:12px;color:rgb(128,128,128);");
    gtk_box_pack_start(GTK_BOX(box), sub, FALSE, FALSE, 0);
  }
  gtk_widget_set_size_request(row, -1, static_cast<int>(list.rowHeight));
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  // A row's picture stands before its texts, as high as the row leaves
  // room for (a pay way's icon).
  const int side = std::clamp(static_cast<int>(list.rowHeight) - 20, 16, 30);
  GdkPixbuf* picture = shown ? loadIcon(shown->imagePath, side) : nullptr;
  if (picture) {
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    GtkWidget* image = gtk_image_new_from_pixbuf(picture);
    g_object_unref(picture);
    gtk_widget_set_size_request(image, side, side);
    gtk_widget_set_valign(image, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(line), image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), box, TRUE, TRUE, 0);
    gtk_widget_set_margin_start(line, 15);
    gtk_container_add(GTK_CONTAINER(row), line);
  } else {
    gtk_widget_set_margin_start(box, 12);
    gtk_container_add(GTK_CONTAINER(row), box);
  }
  gtk_widget_show_all(row);
  return row;
}

}  // namespace vorel::gtkui
