// The presenter's widget for each node: made by its kind (a file per
// control kind), placed at the node's frame in its parent's frame box, and
// brought up to date with the node.

#include <algorithm>
#include <memory>
#include <string>

#include "platform/gtk/gtk_box_widget.h"
#include "platform/gtk/gtk_button_widget.h"
#include "platform/gtk/gtk_check_box.h"
#include "platform/gtk/gtk_drop_down.h"
#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_label_widget.h"
#include "platform/gtk/gtk_list_widget.h"
#include "platform/gtk/gtk_loading_view.h"
#include "platform/gtk/gtk_node_place.h"
#include "platform/gtk/gtk_node_ref.h"
#include "platform/gtk/gtk_pictures.h"
#include "platform/gtk/gtk_screen_presenter.h"
#include "platform/gtk/gtk_tab_strip.h"
#include "platform/gtk/gtk_text_field.h"
#include "platform/gtk/gtk_widget_style.h"
#include "platform/ui/ui_web_view.h"

namespace vorel::gtkui {

// Builds the widget and, by recursion, those of its children, entering each in the given map. The
// result has no parent yet: the caller puts it in place, as the loop below does for children.
GtkWidget* GtkScreenPresenter::buildNode(ScreenWindow& window, UiNode& node, WidgetMap& widgets) {
  GtkWidget* widget = nullptr;
  switch (node.kind()) {
    case UiKind::View:
    case UiKind::Pager:
    case UiKind::TabStrip:
      widget = makeBox(node);
      break;
    case UiKind::Label:
      widget = gtk_label_new("");
      break;
    case UiKind::Button:
    case UiKind::CountDownButton:
      widget = makeButton(node, window.screen);
      break;
    case UiKind::TextField:
      widget = makeTextField(node);
      break;
    case UiKind::CheckBox:
      widget = makeCheckBox(node);
      break;
    case UiKind::Image:
      widget = gtk_image_new();
      break;
    case UiKind::List:
      widget = makeList(node);
      break;
    case UiKind::LoadingView:
      widget = makeLoadingView(node);
      break;
    case UiKind::WebView: {
      auto& web = static_cast<UiWebView&>(node);
      auto driver = std::make_unique<GtkWebDriver>(web);
      widget = driver->widget();
      // The window takes over the driver, which would otherwise be destroyed at the end of this
      // case; its widget is fetched before the move.
      window.webDrivers.push_back(std::move(driver));
      break;
    }
    case UiKind::DropDown:
      widget = makeDropDown(node);
      break;
  }
  // A picture or label that answers taps gets them through an event box
  // (which also keeps the tap from selecting the list row under it).
  if ((node.kind() == UiKind::Image || node.kind() == UiKind::Label) && node.onActivate) {
    GtkWidget* box = gtk_event_box_new();
    // The box only catches input and paints no background of its own over what lies behind.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_container_add(GTK_CONTAINER(box), widget);
    // innerOf follows this link, so applyNode styles the picture or label and not the box around
    // it.
    g_object_set_data(G_OBJECT(box), "vorel-inner", widget);
    g_signal_connect(box, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return TRUE; }),
                     nullptr);
    // TRUE ends the handling of the release whichever button it was, but only the first button
    // taps, and only while the node lives.
    connectNode(box, "button-release-event", node, +[](GtkWidget*, GdkEventButton* event, NodeRef* ref) {
      UiNode* n = ref->get();
      if (n && event->button == 1) n->userTap();
      return TRUE;
    });
    widget = box;
  }
  const UiRect placed = placedFrame(node);
  // Clamped because GTK reads -1 as no request and rejects anything lower; the casts cut
  // fractions, so 10.9 becomes 10.
  gtk_widget_set_size_request(widget, std::max(0, static_cast<int>(placed.width)),
                              std::max(0, static_cast<int>(placed.height)));
  // Named for its node: Return finds the next field by it.
  if (!node.name.empty()) gtk_widget_set_name(widget, node.name.c_str());
  // The map holds the outer widget, event box included, since that is the one to be moved, dimmed
  // or disabled.
  widgets[&node] = widget;
  // Child nodes are built only where the content is a frame box, which can place them at fixed
  // points; for other widgets they are passed over here.
  if (isFrameBox(contentOf(widget))) {
    for (auto& child : node.children()) {
      GtkWidget* childWidget = buildNode(window, *child, widgets);
      const UiRect at = placedFrame(*child);
      gtk_fixed_put(GTK_FIXED(contentOf(widget)), childWidget, static_cast<int>(at.x), static_cast<int>(at.y));
    }
    // Comes before applyNode below, whose TabStrip case calls applyTabItems.
    if (node.kind() == UiKind::TabStrip) buildTabItems(static_cast<UiTabStrip&>(node), contentOf(widget));
  }
  // Called with the widget itself, because the map being filled need not be window.widgets, where
  // the two-argument form looks. There is no parent yet, so nothing is moved.
  applyNode(window, node, widget);
  return widget;
}

void GtkScreenPresenter::applyNode(ScreenWindow& window, const UiNode& node) {
  auto it = window.widgets.find(&node);
  // A node without a widget in this window is passed over.
  if (it != window.widgets.end()) applyNode(window, node, it->second);
}

// Brings the widget up to date: state, size and place go on the outer widget, the look of its kind
// on the inner one. It can be run again at any change, as it sets values from the node and builds
// on no earlier call.
void GtkScreenPresenter::applyNode(ScreenWindow& window, const UiNode& node, GtkWidget* outer) {
  gtk_widget_set_sensitive(outer, node.enabled);
  gtk_widget_set_opacity(outer, node.alpha);
  const UiRect placed = placedFrame(node);
  gtk_widget_set_size_request(outer, std::max(0, static_cast<int>(placed.width)),
                              std::max(0, static_cast<int>(placed.height)));
  GtkWidget* parent = gtk_widget_get_parent(outer);
  // Only a frame box can move its children to a point; widgets put straight into the navigation
  // bar keep the place the bar gave them.
  if (parent && isFrameBox(parent) && parent != window.navBar) {
    gtk_fixed_move(GTK_FIXED(parent), outer, static_cast<int>(placed.x), static_cast<int>(placed.y));
  }
  GtkWidget* widget = innerOf(outer);
  if (widget != outer) {
    // The picture or label gets the same size as its event box, so a changed frame reaches both.
    gtk_widget_set_size_request(widget, std::max(0, static_cast<int>(placed.width)),
                                std::max(0, static_cast<int>(placed.height)));
  }
  // Base style for labels and buttons only; the other kinds get their look without it.
  std::string box = "background-image:none;background-color:" + cssColor(node.background) + ";";
  switch (node.kind()) {
    case UiKind::View:
    case UiKind::Pager:
      paintBox(widget, node);
      break;
    case UiKind::TabStrip:
      paintBox(widget, node);
      applyTabItems(widget, static_cast<const UiTabStrip&>(node));
      break;
    case UiKind::Label:
      applyLabel(widget, node, box);
      break;
    case UiKind::Button:
    case UiKind::CountDownButton:
      applyButton(widget, node, box);
      break;
    case UiKind::TextField:
      applyTextField(widget, static_cast<const UiTextField&>(node));
      break;
    case UiKind::CheckBox:
      applyCheckBox(widget, static_cast<const UiCheckBox&>(node));
      break;
    case UiKind::Image:
      applyImage(widget, static_cast<const UiImage&>(node));
      break;
    case UiKind::List:
      fillList(window, widget, static_cast<const UiList&>(node));
      break;
    case UiKind::LoadingView:
      // Nothing is copied to the widget: its draw handler reads the node, so a redraw is enough.
      gtk_widget_queue_draw(widget);
      break;
    case UiKind::WebView:
      break;
    case UiKind::DropDown:
      applyDropDown(widget, static_cast<const UiDropDown&>(node));
      break;
  }
}

}  // namespace vorel::gtkui
