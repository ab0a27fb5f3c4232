/*
 * Provides a GtkFixed subclass with its own measuring, allocation and drawing, and the cairo
 * helpers for rounded paths and blurred shadows. The setters only store values and queue work: the
 * next allocation turns the overhang into the widget's clip, and the next draw turns radius and
 * corners into a cairo clip around the children. addRoundedRect makes the path for that clip and
 * also the shape that paintSoftShadow blurs. paintSoftShadow sets no overhang itself, so a box
 * whose shadow reaches past its bounds needs frameBoxSetOverhang as well.
 */
#include "platform/gtk/gtk_frame_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorel {

// The parent must stay the first field: GObject uses one pointer both as a GtkFixed and as this
// struct.
struct VorelFrameBox {
  GtkFixed parent;
  double cornerRadius;
  unsigned corners;
  int overhang;
};
struct VorelFrameBoxClass {
  GtkFixedClass parentClass;
};

// Defines vorel_frame_box_get_type and vorel_frame_box_parent_class, and expects the class_init
// and init functions below under exactly these names.
G_DEFINE_TYPE(VorelFrameBox, vorel_frame_box, GTK_TYPE_FIXED)

namespace {

// GTK widens a widget's answer to its size request, so answering nothing
// makes the request both the least and the natural size.
void frameBoxPreferNothing(GtkWidget*, gint* minimum, gint* natural) {
  *minimum = 0;
  *natural = 0;
}

// Places one child at its own x and y, with its size request as its size; an axis without a
// request (-1) takes the natural size. In a box at 100, 50, a child at 8, 4 that requests 60 by -1
// and is naturally 18 high gets 108, 54 and 60 by 18.
void frameBoxAllocateChild(GtkWidget* child, gpointer data) {
  if (!gtk_widget_get_visible(child)) return;
  auto* box = static_cast<GtkWidget*>(data);
  GtkAllocation own;
  gtk_widget_get_allocation(box, &own);
  int x = 0, y = 0, width = -1, height = -1;
  gtk_container_child_get(GTK_CONTAINER(box), child, "x", &x, "y", &y, nullptr);
  GtkRequisition least, natural;
  // Asked even when the request decides both sides, because GTK expects a widget to be measured
  // before it is allocated.
  gtk_widget_get_preferred_size(child, &least, &natural);
  gtk_widget_get_size_request(child, &width, &height);
  GtkAllocation place{own.x + x, own.y + y, width >= 0 ? width : natural.width, height >= 0 ? height : natural.height};
  gtk_widget_size_allocate(child, &place);
}

void frameBoxAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  // Stored before the children are placed, since frameBoxAllocateChild reads the box's position
  // back from it.
  gtk_widget_set_allocation(widget, allocation);
  gtk_container_forall(GTK_CONTAINER(widget), frameBoxAllocateChild, widget);
  // Nothing but its shadow is drawn outside the box (see draw).
  const int overhang = reinterpret_cast<VorelFrameBox*>(widget)->overhang;
  // A box at 10, 20 of 100 by 40 with an overhang of 6 gets the clip 4, 14 of 112 by 52.
  GtkAllocation clip{allocation->x - overhang, allocation->y - overhang, allocation->width + 2 * overhang,
                     allocation->height + 2 * overhang};
  gtk_widget_set_clip(widget, &clip);
}

gboolean frameBoxDraw(GtkWidget* widget, cairo_t* cr) {
  cairo_save(cr);
  // Here, not in a draw handler: GTK restores the cairo state after each
  // handler, so only the class's own draw can clip the children.
  addRoundedRect(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                 reinterpret_cast<VorelFrameBox*>(widget)->cornerRadius, reinterpret_cast<VorelFrameBox*>(widget)->corners);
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
  // Without a window of its own the box shares its parent's coordinates, which is why the
  // children's places include the box's own position.
  gtk_widget_set_has_window(GTK_WIDGET(box), FALSE);
  box->cornerRadius = 0;
  box->corners = kUiAllCorners;
  box->overhang = 0;
}

GtkWidget* frameBoxNew() { return GTK_WIDGET(g_object_new(vorel_frame_box_get_type(), nullptr)); }

// Null gives false, so both setters ignore it, as they do any other kind of widget.
bool isFrameBox(GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_TYPE(widget, vorel_frame_box_get_type()); }

void frameBoxSetCornerRadius(GtkWidget* box, double radius, unsigned corners) {
  if (!isFrameBox(box)) return;
  auto* own = reinterpret_cast<VorelFrameBox*>(box);
  if (own->cornerRadius == radius && own->corners == corners) return;
  own->cornerRadius = radius;
  own->corners = corners;
  // The radius matters only while drawing, so no new layout is asked for.
  gtk_widget_queue_draw(box);
}

void frameBoxSetOverhang(GtkWidget* box, int pixels) {
  if (!isFrameBox(box)) return;
  auto* own = reinterpret_cast<VorelFrameBox*>(box);
  if (own->overhang == pixels) return;
  own->overhang = std::max(0, pixels);
  // A redraw would not do: the clip is worked out in frameBoxAllocate, so a new allocation is
  // needed.
  gtk_widget_queue_resize(box);
}

namespace {

// One pass of a box blur of that half width along a line of count values
// step apart; the line continues with zeros on both sides.
void blurLine(unsigned char* line, int count, int step, int half, std::vector<int>* scratch) {
  // The sums are kept apart from the line, because the moving window still has to subtract old
  // values at places it has passed.
  scratch->assign(static_cast<size_t>(count), 0);
  const int width = 2 * half + 1;
  int sum = 0;
  for (int i = 0; i < half && i < count; ++i) sum += line[i * step];
  for (int i = 0; i < count; ++i) {
    if (i + half < count) sum += line[(i + half) * step];
    (*scratch)[static_cast<size_t>(i)] = sum;
    if (i - half >= 0) sum -= line[(i - half) * step];
  }
  for (int i = 0; i < count; ++i) {
    // Adding width / 2 rounds to the nearest value, and the result never passes 255, the largest
    // input.
    line[i * step] = static_cast<unsigned char>(((*scratch)[static_cast<size_t>(i)] + width / 2) / width);
  }
}

}  // namespace

void paintSoftShadow(cairo_t* cr, double w, double h, double r, unsigned corners, const UiColor& color, double blur,
                     double dx, double dy) {
  if (w <= 0 || h <= 0 || color.alpha <= 0) return;
  // Three box blurs of half width k come close to a Gaussian whose
  // variance is k (k + 1).
  const int half = std::max(0, static_cast<int>(std::lround((std::sqrt(1 + 4 * blur * blur) - 1) / 2)));
  // Each of the three passes spreads the shape by half, and one more pixel is spare. With half 4
  // the pad is 13, so a 100 wide box needs a mask 126 wide.
  const int pad = 3 * half + 1;
  const int sw = static_cast<int>(std::ceil(w)) + 2 * pad, sh = static_cast<int>(std::ceil(h)) + 2 * pad;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
  cairo_t* shape = cairo_create(mask);
  addRoundedRect(shape, pad, pad, w, h, r, corners);
  cairo_set_source_rgba(shape, 0, 0, 0, 1);
  cairo_fill(shape);
  cairo_destroy(shape);
  // Cairo must finish its drawing before the bytes are changed directly, and be told of the change
  // afterwards with mark_dirty.
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  std::vector<int> scratch;
  for (int pass = 0; half > 0 && pass < 3; ++pass) {
    for (int y = 0; y < sh; ++y) blurLine(data + y * stride, sw, 1, half, &scratch);
    // Columns step by the stride, not by sw, as cairo may pad each row.
    for (int x = 0; x < sw; ++x) blurLine(data + x, sh, stride, half, &scratch);
  }
  cairo_surface_mark_dirty(mask);
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  // The shape begins at pad, pad inside the mask, so taking pad off puts its corner at dx, dy.
  cairo_mask_surface(cr, mask, dx - pad, dy - pad);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void addRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r, unsigned corners) {
  // Keeps opposite corners from overlapping: a 100 by 20 box with radius 30 is rounded by 10.
  r = std::min({r, w / 2, h / 2});
  if (r <= 0 || (corners & kUiAllCorners) == 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Clockwise from the top right; a square corner is its point.
  cairo_new_sub_path(cr);
  // cairo_arc first draws a straight line from the current point, so the sides need no lines of
  // their own; closing the path adds the top one.
  if (corners & kUiCornerTopRight) cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  else cairo_line_to(cr, x + w, y);
  if (corners & kUiCornerBottomRight) cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  else cairo_line_to(cr, x + w, y + h);
  if (corners & kUiCornerBottomLeft) cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  else cairo_line_to(cr, x, y + h);
  if (corners & kUiCornerTopLeft) cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  else cairo_line_to(cr, x, y);
  cairo_close_path(cr);
}

}  // namespace vorel
