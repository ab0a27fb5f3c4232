#include "platform/gtk/gtk_frame_box.h"

#include <algorithm>
#include <cmath>

namespace vorel {

struct VorelFrameBox {
  GtkFixed parent;
  double cornerRadius;
};
struct VorelFrameBoxClass {
  GtkFixedClass parentClass;
};

G_DEFINE_TYPE(VorelFrameBox, vorel_frame_box, GTK_TYPE_FIXED)

namespace {

// GTK widens a widget's answer to its size request, so answering nothing
// makes the request both the least and the natural size.
void frameBoxPreferNothing(GtkWidget*, gint* minimum, gint* natural) {
  *minimum = 0;
  *natural = 0;
}

void frameBoxAllocateChild(GtkWidget* child, gpointer data) {
  if (!gtk_widget_get_visible(child)) return;
  auto* box = static_cast<GtkWidget*>(data);
  GtkAllocation own;
  gtk_widget_get_allocation(box, &own);
  int x = 0, y = 0, width = -1, height = -1;
  gtk_container_child_get(GTK_CONTAINER(box), child, "x", &x, "y", &y, nullptr);
  GtkRequisition least, natural;
  gtk_widget_get_preferred_size(child, &least, &natural);
  gtk_widget_get_size_request(child, &width, &height);
  GtkAllocation place{own.x + x, own.y + y, width >= 0 ? width : natural.width, height >= 0 ? height : natural.height};
  gtk_widget_size_allocate(child, &place);
}

void frameBoxAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  gtk_container_forall(GTK_CONTAINER(widget), frameBoxAllocateChild, widget);
  // Nothing is drawn outside the box (see draw), so it needs no more.
  gtk_widget_set_clip(widget, allocation);
}

gboolean frameBoxDraw(GtkWidget* widget, cairo_t* cr) {
  cairo_save(cr);
  // Here, not in a draw handler: GTK restores the cairo state after each
  // handler, so only the class's own draw can clip the children.
  addRoundedRect(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                 reinterpret_cast<VorelFrameBox*>(widget)->cornerRadius);
  cairo_clip(cr);
  GTK_WIDGET_CLASS(vorel_frame_box_parent_class)->draw(widget, cr);
  cairo_restore(cr);
  return FALSE;
}

}  // namespace

static void vorel_frame_box_class_init(VorelFrameBoxClass* type) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  widget->get_preferred_width = frameBoxPreferNothing;
  widget->get_preferred_height = frameBoxPreferNothing;
  widget->size_allocate = frameBoxAllocate;
  widget->draw = frameBoxDraw;
}

static void vorel_frame_box_init(VorelFrameBox* box) {
  gtk_widget_set_has_window(GTK_WIDGET(box), FALSE);
  box->cornerRadius = 0;
}

GtkWidget* frameBoxNew() { return GTK_WIDGET(g_object_new(vorel_frame_box_get_type(), nullptr)); }

bool isFrameBox(GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_TYPE(widget, vorel_frame_box_get_type()); }

void frameBoxSetCornerRadius(GtkWidget* box, double radius) {
  if (!isFrameBox(box)) return;
  auto* own = reinterpret_cast<VorelFrameBox*>(box);
  if (own->cornerRadius == radius) return;
  own->cornerRadius = radius;
  gtk_widget_queue_draw(box);
}

void addRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace vorel
