/*
 * Works out the box a node's widget takes up and finds widgets by wrapper link or by name.
 */
#include "platform/gtk/gtk_node_place.h"

#include <cmath>

namespace vorel::gtkui {

UiRect placedFrame(const UiNode& node) {
  if (node.rotation == 0) return node.frame;
  double angle = node.rotation * M_PI / 180;
  double c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
  // The box around the turned corners: a 100 x 40 frame at 0,0 turned by 90 degrees becomes 40 x
  // 100 at 30,-30, still centred on 50,20.
  double w = node.frame.width * c + node.frame.height * s, h = node.frame.width * s + node.frame.height * c;
  return {node.frame.centerX() - w / 2, node.frame.centerY() - h / 2, w, h};
}

GtkWidget* innerOf(GtkWidget* widget) {
  auto* inner = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "vorel-inner"));
  return inner ? inner : widget;
}

GtkWidget* findNamedWidget(GtkWidget* top, const std::string& name) {
  if (gtk_widget_get_visible(top) && name == gtk_widget_get_name(top)) return top;
  if (!GTK_IS_CONTAINER(top)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(top));
  // Depth first, stopping at the first match; only the list is freed, as the container owns the
  // children.
  for (GList* l = children; l && !found; l = l->next) found = findNamedWidget(GTK_WIDGET(l->data), name);
  g_list_free(children);
  return found;
}

}  // namespace vorel::gtkui
