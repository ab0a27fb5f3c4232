#include "platform/gtk/gtk_pictures.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/log.h"
#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_node_place.h"
#include "platform/gtk/gtk_widget_style.h"

namespace vorel::gtkui {

namespace {

// The picture drawn as the node shows it: inside its rounded corners and
// turned about its centre, on a transparent box of the placed frame.
GdkPixbuf* shapePicture(GdkPixbuf* picture, const UiNode& node) {
  if (node.cornerRadius <= 0 && node.rotation == 0) return picture;
  UiRect placed = placedFrame(node);
  int bw = std::max(1, static_cast<int>(std::ceil(placed.width)));
  int bh = std::max(1, static_cast<int>(std::ceil(placed.height)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bw, bh);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, bw / 2.0, bh / 2.0);
  cairo_rotate(cr, node.rotation * M_PI / 180);
  const double w = node.frame.width, h = node.frame.height;
  addRoundedRect(cr, -w / 2, -h / 2, w, h, node.cornerRadius, node.roundedCorners);
  cairo_clip(cr);
  const int pw = gdk_pixbuf_get_width(picture), ph = gdk_pixbuf_get_height(picture);
  gdk_cairo_set_source_pixbuf(cr, picture, -pw / 2.0, -ph / 2.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  GdkPixbuf* shaped = gdk_pixbuf_get_from_surface(surface, 0, 0, bw, bh);
  cairo_surface_destroy(surface);
  g_object_unref(picture);
  return shaped;
}

// Where the three parts of a side go: the two ends keep their size (both
// shrunk alike when they do not fit) and the middle takes the rest. Edges
// of the parts in the source (from) and in the result (to).
struct CapSpans {
  int from[4], to[4];
};

CapSpans capSpans(int source, int target, double startCap, double endCap) {
  int start = std::clamp(static_cast<int>(std::lround(startCap)), 0, source);
  int end = std::clamp(static_cast<int>(std::lround(endCap)), 0, source - start);
  CapSpans spans{{0, start, source - end, source}, {0, start, target - end, target}};
  if (start + end > target) {
    const double shrink = static_cast<double>(target) / (start + end);
    spans.to[1] = spans.to[2] = static_cast<int>(std::lround(start * shrink));
  }
  return spans;
}

// The picture stretched to w x h between its caps: nine parts, each corner
// kept, the edges stretched along them and the middle both ways.
GdkPixbuf* stretchBetweenCaps(GdkPixbuf* picture, int w, int h, const UiInsets& caps) {
  const CapSpans across = capSpans(gdk_pixbuf_get_width(picture), w, caps.left, caps.right);
  const CapSpans down = capSpans(gdk_pixbuf_get_height(picture), h, caps.top, caps.bottom);
  GdkPixbuf* out = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  gdk_pixbuf_fill(out, 0);
  GdkPixbuf* source = gdk_pixbuf_get_has_alpha(picture) ? GDK_PIXBUF(g_object_ref(picture))
                                                        : gdk_pixbuf_add_alpha(picture, FALSE, 0, 0, 0);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const int sx = across.from[column], sw = across.from[column + 1] - sx;
      const int sy = down.from[row], sh = down.from[row + 1] - sy;
      const int dx = across.to[column], dw = across.to[column + 1] - dx;
      const int dy = down.to[row], dh = down.to[row + 1] - dy;
      if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
      const double scaleX = static_cast<double>(dw) / sw, scaleY = static_cast<double>(dh) / sh;
      gdk_pixbuf_scale(source, out, dx, dy, dw, dh, dx - sx * scaleX, dy - sy * scaleY, scaleX, scaleY,
                       GDK_INTERP_BILINEAR);
    }
  }
  g_object_unref(source);
  return out;
}

}  // namespace

GdkPixbuf* loadPicture(const UiImage& image) {
  int w = std::max(1, static_cast<int>(image.frame.width)), h = std::max(1, static_cast<int>(image.frame.height));
  for (const std::string* path : {&image.shownPath(), &image.placeholderPath}) {
    if (path->empty()) continue;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = nullptr;
    if (image.capInsets.empty()) {
      pixbuf = gdk_pixbuf_new_from_file_at_scale(path->c_str(), w, h, image.aspectFit, &error);
    } else if (GdkPixbuf* whole = gdk_pixbuf_new_from_file(path->c_str(), &error)) {
      pixbuf = stretchBetweenCaps(whole, w, h, image.capInsets);
      g_object_unref(whole);
    }
    if (pixbuf) return shapePicture(pixbuf, image);
    logMessage(LOG_WARNING, "image %s: %s does not read: %s", image.name.c_str(), path->c_str(),
               error ? error->message : "?");
    if (error) g_error_free(error);
  }
  return nullptr;
}

GdkPixbuf* loadIcon(const std::string& path, int side, bool upsideDown) {
  if (path.empty()) return nullptr;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), side, side, TRUE, &error);
  if (!pixbuf) {
    logMessage(LOG_WARNING, "picture %s does not read: %s", path.c_str(), error ? error->message : "?");
    if (error) g_error_free(error);
    return nullptr;
  }
  if (!upsideDown) return pixbuf;
  GdkPixbuf* turned = gdk_pixbuf_rotate_simple(pixbuf, GDK_PIXBUF_ROTATE_UPSIDEDOWN);
  g_object_unref(pixbuf);
  return turned;
}

void applyImage(GtkWidget* widget, const UiImage& image) {
  GdkPixbuf* pixbuf = loadPicture(image);
  if (pixbuf) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(widget), pixbuf);
    g_object_unref(pixbuf);
  } else {
    // Nothing reads: an empty grey box keeps the layout.
    gtk_image_clear(GTK_IMAGE(widget));
    styleWidget(widget, "background-color:rgb(224,224,224);");
  }
}

}  // namespace vorel::gtkui
