#pragma once
// Widgets keep a weak reference to their node, so a signal that arrives
// after the node is gone does nothing. Main thread only.

#include <gtk/gtk.h>

#include <memory>

#include "platform/ui/ui_node.h"

namespace vorel::gtkui {

struct NodeRef {
  UiNode* node;
  std::weak_ptr<void> alive;
  UiNode* get() const { return alive.expired() ? nullptr : node; }
};

inline NodeRef* refTo(UiNode& node) { return new NodeRef{&node, node.lifeToken()}; }
inline void freeRef(gpointer data, GClosure*) { delete static_cast<NodeRef*>(data); }

template <typename Handler>
void connectNode(GtkWidget* widget, const char* signal, UiNode& node, Handler handler) {
  g_signal_connect_data(widget, signal, G_CALLBACK(handler), refTo(node), freeRef, GConnectFlags(0));
}

}  // namespace vorel::gtkui
