// The GTK presenter: one GtkWindow per screen, a widget per node placed at
// the node's frame in a GtkFixed, a GtkMessageDialog per alert and a toast
// drawn over the window. Widgets keep a weak reference to their node, so a
// signal that arrives after the node is gone does nothing.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/platform_gl_context.h"
#include "platform/gtk/gtk_frame_box.h"
#include "platform/gtk/gtk_press_cover.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/gtk/gtk_web_driver.h"
#include "platform/gtk/webkit_library.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/ui_motion.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/ui_web_view.h"

namespace vorel {

namespace {

constexpr int kNavBarHeight = static_cast<int>(UiScreen::kNavigationBarHeight);
// A title picture in the navigation bar: its side, and the room between it
// and the title.
constexpr int kNavPictureSide = 20, kNavPictureGap = 5;
// How long a screen takes to slide up or down, and a page in or out; and
// a screen laid over another to cross-dissolve in or out.
constexpr double kPresentSeconds = 0.35, kPushSeconds = 0.3, kDissolveSeconds = 0.3;
// How far the page under a pushed one moves aside with it (of the width).
constexpr double kUnderPageShift = 0.3;

struct NodeRef {
  UiNode* node;
  std::weak_ptr<void> alive;
  UiNode* get() const { return alive.expired() ? nullptr : node; }
};

NodeRef* refTo(UiNode& node) { return new NodeRef{&node, node.lifeToken()}; }
void freeRef(gpointer data, GClosure*) { delete static_cast<NodeRef*>(data); }

template <typename Handler>
void connectNode(GtkWidget* widget, const char* signal, UiNode& node, Handler handler) {
  g_signal_connect_data(widget, signal, G_CALLBACK(handler), refTo(node), freeRef, GConnectFlags(0));
}

std::string cssColor(const UiColor& c) {
  char text[80];
  snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", static_cast<int>(std::lround(c.red * 255)),
           static_cast<int>(std::lround(c.green * 255)), static_cast<int>(std::lround(c.blue * 255)), c.alpha);
  return text;
}

// One provider per widget, replaced on each update.
void styleWidget(GtkWidget* widget, const std::string& rules) {
  auto* provider = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), "vorel-css"));
  if (!provider) {
    provider = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_set_data_full(G_OBJECT(widget), "vorel-css", provider, g_object_unref);
  }
  std::string css = "* {" + rules + "}";
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
}

// GTK's theme pads buttons and check boxes beyond the small frames of the
// screens; their text gets the whole frame but for a small inset.
constexpr const char* kCompactRules = "padding:0 4px;min-height:0;min-width:0;";

std::string textRules(const UiNode& node) {
  char size[48];
  snprintf(size, sizeof size, "font-size:%.1fpx;", node.fontSize);
  return std::string(size) + "color:" + cssColor(node.textColor) + ";" +
         (node.bold ? "font-weight:bold;" : "font-weight:normal;") +
         (node.strikethrough ? "text-decoration-line:line-through;" : "text-decoration-line:none;");
}

// The node's round corners as a CSS rule (empty when it has none): top
// left, top right, bottom right, bottom left.
std::string cssCornerRadius(const UiNode& node) {
  if (node.cornerRadius <= 0) return {};
  std::string rule = "border-radius:";
  for (unsigned corner : {kUiCornerTopLeft, kUiCornerTopRight, kUiCornerBottomRight, kUiCornerBottomLeft}) {
    rule += std::to_string(node.roundedCorners & corner ? static_cast<int>(node.cornerRadius) : 0) + "px ";
  }
  rule.back() = ';';
  return rule;
}

void setSource(cairo_t* cr, const UiColor& c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

// What a box paints under its children; a copy, so drawing never reads a
// node.
struct BoxPaint {
  UiColor background;
  double cornerRadius = 0;
  unsigned corners = kUiAllCorners;
  UiColor borderColor;
  double borderWidth = 0;
  UiColor shadowColor;
  double shadowRadius = 0;
  UiSize shadowOffset;
  std::vector<UiRect> dividers;  // tab strips
  UiColor dividerColor;
};

gboolean drawBox(GtkWidget* widget, cairo_t* cr, gpointer) {
  auto* paint = static_cast<BoxPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-paint"));
  if (!paint) return FALSE;
  double w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  // The shadow first: the box covers its middle.
  paintSoftShadow(cr, w, h, paint->cornerRadius, paint->corners, paint->shadowColor, paint->shadowRadius,
                  paint->shadowOffset.width, paint->shadowOffset.height);
  if (paint->background.alpha > 0) {
    addRoundedRect(cr, 0, 0, w, h, paint->cornerRadius, paint->corners);
    setSource(cr, paint->background);
    cairo_fill(cr);
  }
  return FALSE;
}

// A box whose background shows stops the presses that land on it.
bool paintsBackground(GtkWidget* widget) {
  auto* paint = static_cast<BoxPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-paint"));
  return paint && paint->background.alpha > 0;
}

// Over the children: dividers and the border.
gboolean drawDividers(GtkWidget* widget, cairo_t* cr, gpointer) {
  auto* paint = static_cast<BoxPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-paint"));
  if (!paint) return FALSE;
  double w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  setSource(cr, paint->dividerColor);
  for (const UiRect& d : paint->dividers) cairo_rectangle(cr, d.x, d.y, d.width, d.height);
  cairo_fill(cr);
  if (paint->borderWidth > 0 && paint->borderColor.alpha > 0) {
    double half = paint->borderWidth / 2;
    addRoundedRect(cr, half, half, w - paint->borderWidth, h - paint->borderWidth, paint->cornerRadius,
                   paint->corners);
    cairo_set_line_width(cr, paint->borderWidth);
    setSource(cr, paint->borderColor);
    cairo_stroke(cr);
  }
  return FALSE;
}

// The background of a label with round corners or turned: its upright
// frame, rounded at its corners and turned about the widget's centre (the
// widget is the box around the turned frame).
struct TurnedPaint {
  UiColor background;
  double cornerRadius = 0, width = 0, height = 0, rotation = 0;
  unsigned corners = kUiAllCorners;
};

gboolean drawTurnedBackground(GtkWidget* widget, cairo_t* cr, gpointer) {
  auto* paint = static_cast<TurnedPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-turned"));
  if (!paint || paint->background.alpha <= 0) return FALSE;
  cairo_translate(cr, gtk_widget_get_allocated_width(widget) / 2.0, gtk_widget_get_allocated_height(widget) / 2.0);
  cairo_rotate(cr, paint->rotation * M_PI / 180);
  addRoundedRect(cr, -paint->width / 2, -paint->height / 2, paint->width, paint->height, paint->cornerRadius,
                 paint->corners);
  setSource(cr, paint->background);
  cairo_fill(cr);
  return FALSE;
}

// Where a box's children go: the box itself, or the content of a box
// that scrolls.
GtkWidget* contentOf(GtkWidget* widget) {
  auto* content = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "vorel-content"));
  return content ? content : widget;
}

// How far down a box's shown children reach.
double contentBottom(const UiNode& node) {
  double bottom = node.frame.height;
  for (auto& child : node.children()) {
    if (!child->hidden) bottom = std::max(bottom, child->frame.bottom());
  }
  return bottom;
}

GtkWidget* makeBox(const UiNode& node) {
  GtkWidget* fixed = frameBoxNew();
  auto* paint = new BoxPaint;
  g_object_set_data_full(G_OBJECT(fixed), "vorel-paint", paint, [](gpointer p) { delete static_cast<BoxPaint*>(p); });
  g_signal_connect(fixed, "draw", G_CALLBACK(drawBox), nullptr);
  g_signal_connect_after(fixed, "draw", G_CALLBACK(drawDividers), nullptr);
  if (!node.scrollsContent) return fixed;
  // Children reaching below the frame scroll up and down inside it.
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroller), fixed);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(scroller))), GTK_SHADOW_NONE);
  g_object_set_data(G_OBJECT(scroller), "vorel-content", fixed);
  return scroller;
}

// The shown widget of the node with that name under top (widgets carry
// their node's name); null when there is none.
GtkWidget* findNamedWidget(GtkWidget* top, const std::string& name) {
  if (gtk_widget_get_visible(top) && name == gtk_widget_get_name(top)) return top;
  if (!GTK_IS_CONTAINER(top)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(top));
  for (GList* l = children; l && !found; l = l->next) found = findNamedWidget(GTK_WIDGET(l->data), name);
  g_list_free(children);
  return found;
}

// Texts of GTK's own buttons and rows cut with an ellipsis in their frame.
void ellipsizeLabelOf(GtkWidget* widget) {
  GtkWidget* child = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
  if (child && GTK_IS_LABEL(child)) gtk_label_set_ellipsize(GTK_LABEL(child), PANGO_ELLIPSIZE_END);
}

void paintBox(GtkWidget* widget, const UiNode& node) {
  GtkWidget* fixed = contentOf(widget);
  if (fixed != widget) {
    gtk_widget_set_size_request(fixed, std::max(0, static_cast<int>(node.frame.width)),
                                static_cast<int>(std::ceil(contentBottom(node))));
  }
  auto* paint = static_cast<BoxPaint*>(g_object_get_data(G_OBJECT(fixed), "vorel-paint"));
  if (!paint) return;
  paint->background = node.background;
  paint->cornerRadius = node.cornerRadius;
  paint->corners = node.roundedCorners;
  paint->borderColor = node.borderColor;
  paint->borderWidth = node.borderWidth;
  paint->shadowColor = node.shadowColor;
  paint->shadowRadius = node.shadowRadius;
  paint->shadowOffset = node.shadowOffset;
  // The shadow reaches about three radii beyond the box, and its offset.
  const bool shadow = node.shadowColor.alpha > 0;
  frameBoxSetOverhang(fixed, shadow ? static_cast<int>(std::ceil(3 * node.shadowRadius + 1 +
                                                                  std::max(std::fabs(node.shadowOffset.width),
                                                                           std::fabs(node.shadowOffset.height))))
                                    : 0);
  if (node.kind() == UiKind::TabStrip) {
    auto& strip = static_cast<const UiTabStrip&>(node);
    paint->dividers = strip.dividerFrames();
    paint->dividerColor = strip.lineColor;
    // A strip without lines of its own keeps the node's border.
    if (strip.lineWidth > 0) {
      paint->borderColor = strip.lineColor;
      paint->borderWidth = strip.lineWidth;
    }
    // The items are drawn inside the rounded corners.
    frameBoxSetCornerRadius(fixed, node.cornerRadius, node.roundedCorners);
  }
  gtk_widget_queue_draw(fixed);
}

// Where a node's widget goes: its frame, or for a turned node the box
// around the turned frame, with the same centre.
UiRect placedFrame(const UiNode& node) {
  if (node.rotation == 0) return node.frame;
  double angle = node.rotation * M_PI / 180;
  double c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
  double w = node.frame.width * c + node.frame.height * s, h = node.frame.width * s + node.frame.height * c;
  return {node.frame.centerX() - w / 2, node.frame.centerY() - h / 2, w, h};
}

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

// The picture of an image node scaled (or stretched between its caps)
// into its frame; null when neither the picture nor the placeholder reads.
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

// A small picture from a file scaled to fit a square of that side (tab
// items, arrows); null when it does not read.
GdkPixbuf* loadIcon(const std::string& path, int side, bool upsideDown = false) {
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

// The widget that shows a node's content: a tappable picture or label sits
// in an event box.
GtkWidget* innerOf(GtkWidget* widget) {
  auto* inner = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "vorel-inner"));
  return inner ? inner : widget;
}

gboolean drawLoading(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* ref = static_cast<NodeRef*>(data);
  auto* loading = static_cast<UiLoadingView*>(ref->get());
  if (!loading) return FALSE;
  double w = gtk_widget_get_allocated_width(widget);
  gint64 start = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(widget), "vorel-start"));
  auto since = std::chrono::milliseconds((g_get_monotonic_time() - start) / 1000);
  // A ring of nine dots around a centre 10 points below the top plus the
  // ring's radius; each dot's size follows the model's timing.
  const double radius = 20, cx = w / 2, cy = 10 + radius;
  for (int i = 0; i < UiLoadingView::kDots; ++i) {
    double angle = -M_PI / 2 + i * 2 * M_PI / UiLoadingView::kDots;
    double scale = loading->running() ? UiLoadingView::dotScale(i, since) : 1;
    cairo_arc(cr, cx + radius * std::cos(angle), cy + radius * std::sin(angle), 6.5 * scale, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 1);
    cairo_fill(cr);
  }
  std::string title = loading->titleText();
  if (!title.empty()) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, title.c_str());
    PangoFontDescription* font = pango_font_description_from_string("Sans 15px");
    pango_layout_set_font_description(layout, font);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    cairo_move_to(cr, cx - tw / 2.0, cy + radius + 8 + 6.5);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 1);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
  }
  return FALSE;
}

gboolean tickLoading(GtkWidget* widget, GdkFrameClock*, gpointer) {
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

// The toast drawn over a window: a copy of its text and layout, and when it
// was first drawn (0 until then: a main loop held up by other work must not
// use up a toast's time before the player could see it).
struct ToastPaint {
  std::string text;
  UiToastLayout layout;
  gint64 shownAt = 0;
  double seconds = 2.3;
  bool active = false;
};

class GtkScreenPresenter;

struct ScreenWindow {
  GtkScreenPresenter* presenter = nullptr;
  UiScreen* screen = nullptr;
  std::weak_ptr<void> alive;  // the screen's first page root's token
  GtkWidget* window = nullptr;  // the toplevel (a laid-over screen's: the one beneath's, referenced)
  // A screen laid over another: what it shows in that screen's window,
  // over its whole size, painting the surround (referenced); null for a
  // screen in a window of its own.
  GtkWidget* layer = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* sheet = nullptr;   // holds the column, which slides in it
  GtkWidget* column = nullptr;  // the navigation bar over the stage
  GtkWidget* stage = nullptr;   // the pages: the top one, and while a page slides the one it covers
  GtkWidget* navBar = nullptr;
  GtkWidget* navTitle = nullptr;
  GtkWidget* navPicture = nullptr;  // the top page's title picture
  GtkWidget* backButton = nullptr;
  GtkWidget* page = nullptr;  // the top page's root widget
  GtkWidget* toastArea = nullptr;
  ToastPaint toast;
  std::vector<const UiNode*> structure;
  std::map<const UiNode*, GtkWidget*> widgets;
  std::vector<std::unique_ptr<GtkWebDriver>> webDrivers;
  const UiPage* shownPage = nullptr;
  size_t shownDepth = 0;  // pages on the screen's stack at the last build
  guint toastTick = 0;
  // Motions: the column's place in the sheet (its frame's y), and how far
  // a page slide has come (its frame's x, 0 to the width).
  bool slides = false;
  std::unique_ptr<UiMotions> motions;
  UiNode columnPlace, slidePlace;
  // How far a laid-over screen has dissolved in (its frame's x, 0 to 1).
  UiNode fadePlace;
  GtkWidget* leavingPage = nullptr;  // the page slid away from
  // How far down the window the shown page and the page slid away from
  // begin: under the navigation bar or at the top.
  int pageTop = 0, leavingTop = 0;
  bool pushing = false;
  bool closed = false;  // slid down after its screen closed; destroyed next
  // The buttons (GDK_BUTTONn_MASK) and fingers down in the window. While
  // any is, a rebuild (rebuildDue) and a list's redraw that would destroy
  // rows (rowsDue) wait: either may take the pressed widget away, the
  // release would reach a new one and the click would be lost.
  unsigned buttonsDown = 0;
  int touchesDown = 0;
  bool rebuildDue = false;
  bool rowsDue = false;
  bool held() const { return buttonsDown != 0 || touchesDown > 0; }
  bool updateDue() const { return rebuildDue || rowsDue; }
};

void collectStructure(const UiNode& node, std::vector<const UiNode*>* out) {
  out->push_back(&node);
  for (auto& child : node.children()) collectStructure(*child, out);
}

// Everything of a node tree that its widgets show, as text: a row drawn
// from nodes is drawn again when this changes (a like counted, a picture
// arrived).
void appendLook(const UiNode& node, std::string* out) {
  char numbers[256];
  auto color = [](const UiColor& c) { return static_cast<unsigned>(c.rgba8()); };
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

// What one row of a list shows.
std::string rowSignature(const UiListRow& row) {
  std::string signature = row.title + '\x1e' + row.detail + '\x1e' + row.imagePath;
  if (row.view) appendLook(*row.view, &signature);
  return signature;
}

// What a list's widget shows: its rows, the refresh header and the footer.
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

constexpr const char* kShownRowsKey = "vorel-shown-rows";
// On a screen window's scroller: the size of the screen it holds.
constexpr const char* kContentWidthKey = "vorel-content-width";
constexpr const char* kContentHeightKey = "vorel-content-height";
constexpr const char* kRowLookKey = "vorel-row-look";
// On a row drawn from nodes: the view it was built from (its widgets'
// taps reach those nodes).
constexpr const char* kRowViewKey = "vorel-row-view";
// On a list's scroller: its node, whether a look at its end is due, and
// what the list showed when its end last asked for more.
constexpr const char* kListRefKey = "vorel-list";
constexpr const char* kEndCheckKey = "vorel-end-check";
constexpr const char* kEndAskedKey = "vorel-end-asked";

using WidgetMap = std::map<const UiNode*, GtkWidget*>;

class GtkScreenPresenter : public ScreenPresenter {
 public:
  // Reports what the user did to the host it draws for (it outlives the
  // presenter's installation).
  explicit GtkScreenPresenter(Screens& screens) : screens_(screens) {
    listWatch_ = g_timeout_add(kListWatchMs, watchLists, this);
  }
  Screens& screens() { return screens_; }
  ~GtkScreenPresenter() override {
    g_source_remove(listWatch_);
    for (auto& [screen, window] : windows_) destroyWindow(*window);
    for (auto& window : closing_) destroyWindow(*window);
    closeAlert();
  }

  bool hasWindows() const override { return true; }

  void showScreen(UiScreen& screen) override {
    auto window = std::make_unique<ScreenWindow>();
    window->presenter = this;
    window->screen = &screen;
    ScreenWindow* beneath = screen.shownOver() ? windowOf(*screen.shownOver()) : nullptr;
    window->overlay = gtk_overlay_new();
    if (beneath) {
      // Laid over the screen beneath, in its window: a layer as large as
      // that window paints the surround, the screen's own sheet in its
      // middle.
      window->window = GTK_WIDGET(g_object_ref(beneath->window));
      window->layer = GTK_WIDGET(g_object_ref_sink(frameBoxNew()));
      const int width = static_cast<int>(beneath->screen->size.width), height = sheetHeight(*beneath);
      gtk_widget_set_size_request(window->layer, width, height);
      auto* paint = new BoxPaint;
      paint->background = screen.background;
      g_object_set_data_full(G_OBJECT(window->layer), "vorel-paint", paint,
                             [](gpointer p) { delete static_cast<BoxPaint*>(p); });
      g_signal_connect(window->layer, "draw", G_CALLBACK(drawBox), nullptr);
      gtk_fixed_put(GTK_FIXED(window->layer), window->overlay, (width - static_cast<int>(screen.size.width)) / 2,
                    std::max(0, (height - static_cast<int>(screen.size.height)) / 2));
      gtk_overlay_add_overlay(GTK_OVERLAY(windowOverlay(beneath->window)), window->layer);
      // It dissolves in from nothing.
      window->fadePlace.frame.x = 0;
      gtk_widget_set_opacity(window->layer, 0);
    } else {
      window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_resizable(GTK_WINDOW(window->window), FALSE);
      gtk_window_set_modal(GTK_WINDOW(window->window), screen.modal);
      // On a screen shorter than the window its content scrolls: every
      // control stays within reach.
      GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      gtk_container_add(GTK_CONTAINER(scroller), window->overlay);
      gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(scroller))), GTK_SHADOW_NONE);
      gtk_container_add(GTK_CONTAINER(window->window), scroller);
      g_object_set_data(G_OBJECT(scroller), kContentWidthKey, GINT_TO_POINTER(static_cast<int>(screen.size.width)));
      g_object_set_data(G_OBJECT(scroller), kContentHeightKey, GINT_TO_POINTER(static_cast<int>(screen.size.height)));
      fitInWorkArea(window->window);
    }
    gtk_window_set_title(GTK_WINDOW(window->window), screen.windowTitle().c_str());
    window->sheet = frameBoxNew();
    gtk_container_add(GTK_CONTAINER(window->overlay), window->sheet);
    window->column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_fixed_put(GTK_FIXED(window->sheet), window->column, 0, 0);
    window->navBar = frameBoxNew();
    gtk_widget_set_size_request(window->navBar, static_cast<int>(screen.size.width), kNavBarHeight);
    window->navTitle = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(window->navTitle), PANGO_ELLIPSIZE_END);
    styleWidget(window->navTitle, "font-size:18px;font-weight:500;color:black;");
    window->backButton = gtk_button_new_with_label("\u2039");
    gtk_widget_set_size_request(window->backButton, 36, 30);
    styleWidget(window->backButton, "font-size:22px;padding:0;");
    gtk_fixed_put(GTK_FIXED(window->navBar), window->backButton, 6, 7);
    gtk_fixed_put(GTK_FIXED(window->navBar), window->navTitle, 0, 0);
    window->navPicture = gtk_image_new();
    gtk_widget_set_no_show_all(window->navPicture, TRUE);
    gtk_fixed_put(GTK_FIXED(window->navBar), window->navPicture, 0, 0);
    gtk_box_pack_start(GTK_BOX(window->column), window->navBar, FALSE, FALSE, 0);
    window->stage = frameBoxNew();
    gtk_widget_set_size_request(window->stage, static_cast<int>(screen.size.width),
                                static_cast<int>(screen.size.height));
    gtk_box_pack_start(GTK_BOX(window->column), window->stage, FALSE, FALSE, 0);
    window->slides = screen.slides;
    window->slidePlace.frame = {0, 0, screen.size.width, 0};
    window->motions = std::make_unique<UiMotions>();
    window->motions->redraw = [raw = window.get()] { placeMoving(*raw); };
    window->toastArea = gtk_drawing_area_new();
    gtk_overlay_add_overlay(GTK_OVERLAY(window->overlay), window->toastArea);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(window->overlay), window->toastArea, TRUE);
    gtk_widget_set_no_show_all(window->toastArea, TRUE);
    // The overlay lets the pointer through its own window only; the drawing
    // area's window under it would still take every click while a toast
    // shows.
    g_signal_connect(window->toastArea, "realize", G_CALLBACK(+[](GtkWidget* area, gpointer) {
                       GdkWindow* own = gtk_widget_get_window(area);
                       gdk_window_set_pass_through(own, TRUE);
                       // And no input at all, should the window be a native one.
                       cairo_region_t* none = cairo_region_create();
                       gdk_window_input_shape_combine_region(own, none, 0, 0);
                       cairo_region_destroy(none);
                     }), nullptr);
    g_signal_connect(window->toastArea, "draw", G_CALLBACK(drawToast), window.get());
    g_signal_connect(window->backButton, "clicked", G_CALLBACK(onBackClicked), window.get());
    if (!window->layer) {
      g_signal_connect(window->window, "delete-event", G_CALLBACK(onDelete), window.get());
      g_signal_connect(window->window, "key-press-event", G_CALLBACK(onKey), window.get());
      if (gameWindow_) setTransient(window->window);
    }
    ScreenWindow* raw = window.get();
    windows_[&screen] = std::move(window);
    rebuild(*raw);
    // The window takes the sheet's size from the start.
    gtk_widget_set_size_request(raw->sheet, static_cast<int>(screen.size.width), sheetHeight(*raw));
    if (!raw->layer) placeOverGame(*raw);
    if (raw->slides) raw->columnPlace.frame.y = sheetHeight(*raw);
    placeMoving(*raw);
    gtk_widget_show_all(rootOf(*raw));
    applyVisibility(*raw);
    // It opens from the bottom of its window, or dissolves in over the
    // screen beneath.
    if (raw->slides) raw->motions->move(raw->columnPlace, {}, kPresentSeconds, UiCurve::easeOut());
    if (raw->layer) raw->motions->move(raw->fadePlace, {1, 0, 0, 0}, kDissolveSeconds);
  }

  void updateScreen(UiScreen& screen) override {
    auto it = windows_.find(&screen);
    if (it == windows_.end()) return;
    ScreenWindow& window = *it->second;
    // Every list is filled again below (or built anew), or waits again.
    window.rowsDue = false;
    std::vector<const UiNode*> structure;
    UiPage* page = screen.top();
    if (page && page->root) collectStructure(*page->root, &structure);
    if (page != window.shownPage || structure != window.structure) {
      // Rebuilt once the button or finger held down is let go (see
      // handleEvent); until then the old widgets stay as they are, their
      // nodes may be gone.
      if (window.held()) {
        window.rebuildDue = true;
      } else {
        rebuild(window);
        gtk_widget_show_all(gtk_widget_get_parent(window.page));
      }
    } else {
      for (const UiNode* node : structure) applyNode(window, *node);
      applyNavBar(window);
    }
    if (!window.rebuildDue) applyVisibility(window);
    if (topOn(window.window) == &window) {
      gtk_window_set_title(GTK_WINDOW(window.window), screen.windowTitle().c_str());
    }
  }

  void closeScreen(UiScreen& screen) override {
    auto it = windows_.find(&screen);
    if (it == windows_.end()) return;
    std::unique_ptr<ScreenWindow> window = std::move(it->second);
    windows_.erase(it);
    if (window->layer) {
      // The window beneath shows its own title again.
      if (ScreenWindow* beneath = topOn(window->window)) {
        gtk_window_set_title(GTK_WINDOW(beneath->window), beneath->screen->windowTitle().c_str());
      }
      if (!gtk_widget_get_mapped(window->layer)) {
        destroyWindow(*window);
        return;
      }
      // It dissolves out over the screen beneath, then goes; it takes no
      // more input meanwhile.
      ScreenWindow* raw = window.get();
      raw->screen = nullptr;
      gtk_widget_set_sensitive(raw->layer, FALSE);
      closing_.push_back(std::move(window));
      raw->motions->move(raw->fadePlace, {}, kDissolveSeconds, {}, [raw] {
        raw->closed = true;
        gtk_widget_hide(raw->layer);
      });
      return;
    }
    if (!window->slides || !gtk_widget_get_mapped(window->window)) {
      destroyWindow(*window);
      return;
    }
    // It slides down out of its window, which then goes. The screen may be
    // gone by then: the window keeps nothing of it and takes no more input.
    ScreenWindow* raw = window.get();
    const double height = sheetHeight(*raw);
    raw->screen = nullptr;
    gtk_widget_set_sensitive(raw->column, FALSE);
    closing_.push_back(std::move(window));
    raw->motions->move(raw->columnPlace, {0, height, 0, 0}, kPresentSeconds,
                       UiCurve::easeIn(), [raw] {
                         // Destroyed on the next watch tick, not inside its own motion.
                         raw->closed = true;
                         gtk_widget_hide(raw->window);
                       });
  }

  void showAlert(const UiAlert& alert) override {
    closeAlert();
    GtkWindow* parent = activeWindow();
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE,
                                               "%s", alert.title.c_str());
    if (alert.title.empty()) {
      gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), "");
    }
    // The window system names the dialog by what it says (a window manager
    // shows it in the frame).
    gtk_window_set_title(GTK_WINDOW(dialog), (alert.title.empty() ? alert.message : alert.title).c_str());
    if (!alert.message.empty()) {
      if (alert.title.empty()) {
        g_object_set(dialog, "text", alert.message.c_str(), nullptr);
      } else {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.message.c_str());
      }
    }
    alertEntry_ = nullptr;
    if (alert.hasTextEntry) {
      alertEntry_ = gtk_entry_new();
      gtk_entry_set_visibility(GTK_ENTRY(alertEntry_), !alert.secureEntry);
      gtk_entry_set_placeholder_text(GTK_ENTRY(alertEntry_), alert.placeholder.c_str());
      gtk_entry_set_text(GTK_ENTRY(alertEntry_), alert.entryText.c_str());
      gtk_entry_set_activates_default(GTK_ENTRY(alertEntry_), TRUE);
      GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
      gtk_box_pack_end(GTK_BOX(area), alertEntry_, FALSE, FALSE, 0);
    }
    cancelIndex_ = -1;
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
      GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].title.c_str(),
                                                static_cast<int>(i));
      if (alert.buttons[i].style == UiAlertButton::Style::Destructive) {
        gtk_style_context_add_class(gtk_widget_get_style_context(button), "destructive-action");
      }
      if (alert.buttons[i].style == UiAlertButton::Style::Cancel) cancelIndex_ = static_cast<int>(i);
    }
    if (!alert.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    g_signal_connect(dialog, "response", G_CALLBACK(onAlertResponse), this);
    alertDialog_ = dialog;
    gtk_widget_show_all(dialog);
    // The field would take the focus as the dialog opens, and a field with
    // the focus hides its hint: the player sees the hint until clicking in.
    if (alertEntry_) gtk_window_set_focus(GTK_WINDOW(dialog), nullptr);
  }

  void closeAlert() override {
    if (!alertDialog_) return;
    GtkWidget* dialog = alertDialog_;
    alertDialog_ = nullptr;
    alertEntry_ = nullptr;
    gtk_widget_destroy(dialog);
  }

  void showToast(UiScreen* screen, const std::string& text, double seconds) override {
    ScreenWindow* window = nullptr;
    if (screen && windows_.count(screen)) window = windows_[screen].get();
    if (!window && !windows_.empty()) window = lastWindow();
    if (!window) {
      // No window of ours is open: the game's overlay shows toasts.
      logMessage(LOG_INFO, "toast without a screen: %s", text.c_str());
      return;
    }
    window->toast.text = text;
    window->toast.layout = layoutToast(text, window->screen->size);
    window->toast.shownAt = 0;
    window->toast.seconds = seconds;
    window->toast.active = true;
    gtk_widget_show(window->toastArea);
    if (!window->toastTick) {
      window->toastTick = gtk_widget_add_tick_callback(window->toastArea, tickToast, window, nullptr);
    }
  }

  void setClipboardText(const std::string& text) override {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  }

  std::string clipboardText() override {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string result = text ? text : "";
    g_free(text);
    return result;
  }

  bool launchUrl(const std::string& url) override {
    GError* error = nullptr;
    bool ok = gtk_show_uri_on_window(activeWindow(), url.c_str(), GDK_CURRENT_TIME, &error);
    if (!ok) {
      logMessage(LOG_WARNING, "open URL %s: %s", url.c_str(), error ? error->message : "failed");
      if (error) g_error_free(error);
    }
    return ok;
  }

  void setGameWindow(uint64_t xid) {
    gameWindow_ = xid;
    for (auto& [screen, window] : windows_) setTransient(window->window);
  }

  ScreenWindow* windowOf(UiScreen& screen) {
    auto it = windows_.find(&screen);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  GtkWidget* alertDialog() const { return alertDialog_; }

  // Every event of the display, handed on to GTK here (installGtkScreens
  // chains GDK's handler). A press keeps its window's rebuilds waiting
  // until its release has been handled, so the pressed widget takes both
  // and its click runs; the page is rebuilt right after. The hold can never
  // stick: a broken grab, the window unmapped or destroyed, or a motion
  // with no button down ends it too.
  void handleEvent(GdkEvent* event) {
    const GdkEventType type = event->any.type;
    // A press on a cover (a dimming view, a panel's backdrop) is the
    // cover's, whatever lies under it; so is its release.
    if (pressLandsUnderCover(event, paintsBackground)) {
      if (type == GDK_TOUCH_BEGIN) coveredTouches_.insert(event->touch.sequence);
      else if (type == GDK_BUTTON_PRESS) coveredButtons_ |= buttonMask(event->button.button);
      return;
    }
    if (type == GDK_BUTTON_RELEASE && (coveredButtons_ & buttonMask(event->button.button))) {
      coveredButtons_ &= ~buttonMask(event->button.button);
      return;
    }
    if ((type == GDK_TOUCH_END || type == GDK_TOUCH_CANCEL) && coveredTouches_.erase(event->touch.sequence)) return;
    if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN) {
      for (ScreenWindow* window : windowsUnder(event)) {
        if (type == GDK_TOUCH_BEGIN) ++window->touchesDown;
        else window->buttonsDown |= buttonMask(event->button.button);
      }
    }
    gtk_main_do_event(event);
    // Looked for again: what GTK ran may have closed windows.
    for (ScreenWindow* window : windowsUnder(event)) {
      const bool ownWindow = event->any.window == gtk_widget_get_window(window->window);
      switch (type) {
        case GDK_BUTTON_RELEASE:
          // The buttons still down, as the event tells.
          window->buttonsDown = event->button.state & kButtonMasks & ~buttonMask(event->button.button);
          break;
        case GDK_TOUCH_END:
        case GDK_TOUCH_CANCEL:
          window->touchesDown = std::max(0, window->touchesDown - 1);
          break;
        case GDK_MOTION_NOTIFY:
          if (event->motion.state & kButtonMasks) break;
          [[fallthrough]];
        case GDK_GRAB_BROKEN:
          window->buttonsDown = 0;
          window->touchesDown = 0;
          break;
        case GDK_UNMAP:
        case GDK_DESTROY:
          if (!ownWindow) break;
          window->buttonsDown = 0;
          window->touchesDown = 0;
          break;
        default:
          break;
      }
      if (window->updateDue() && !window->held() && window->screen) updateScreen(*window->screen);
    }
  }

 private:
  static constexpr unsigned kButtonMasks =
      GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
  // The buttons and fingers whose press a cover took: their release is
  // the cover's too.
  unsigned coveredButtons_ = 0;
  std::set<GdkEventSequence*> coveredTouches_;
  static unsigned buttonMask(guint button) {
    return button >= 1 && button <= 5 ? GDK_BUTTON1_MASK << (button - 1) : 0;
  }
  // The screens shown in the toplevel window an event is for (a screen
  // laid over another shares its window).
  std::vector<ScreenWindow*> windowsUnder(const GdkEvent* event) {
    std::vector<ScreenWindow*> found;
    if (!event->any.window) return found;
    GdkWindow* top = gdk_window_get_toplevel(event->any.window);
    for (auto& [screen, window] : windows_) {
      if (gtk_widget_get_window(window->window) == top) found.push_back(window.get());
    }
    return found;
  }

  // Owners fill lists from replies that come after the screen showed, and
  // a list is what players wait on: a list whose rows, header or footer
  // differ from what its widget shows is redrawn within a watch tick,
  // whether or not the owner asked for a redraw. A page shown or a node
  // added or removed since the last build is built again the same way:
  // the player sees what the screen holds, not what it held at its last
  // update.
  static constexpr guint kListWatchMs = 100;
  static gboolean watchLists(gpointer data) {
    static_cast<GtkScreenPresenter*>(data)->redrawChangedLists();
    return G_SOURCE_CONTINUE;
  }
  void redrawChangedLists() {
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

  static gboolean tickToast(GtkWidget* widget, GdkFrameClock*, gpointer data) {
    auto* window = static_cast<ScreenWindow*>(data);
    gtk_widget_queue_draw(widget);
    if (!window->toast.shownAt) return G_SOURCE_CONTINUE;
    double t = (g_get_monotonic_time() - window->toast.shownAt) / 1e6;
    if (t > window->toast.seconds || toastAlpha(t * (UiToastLayout::kDelay + UiToastLayout::kFade) /
                                                std::max(window->toast.seconds, 0.01)) <= 0) {
      window->toast.active = false;
      gtk_widget_hide(widget);
      window->toastTick = 0;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean drawToast(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* window = static_cast<ScreenWindow*>(data);
    if (!window->toast.active) return FALSE;
    if (!window->toast.shownAt) window->toast.shownAt = g_get_monotonic_time();
    double t = (g_get_monotonic_time() - window->toast.shownAt) / 1e6;
    // The fade keeps its proportions when a caller asks for another length.
    double alpha = toastAlpha(t * (UiToastLayout::kDelay + UiToastLayout::kFade) /
                              std::max(window->toast.seconds, 0.01));
    const UiToastLayout& l = window->toast.layout;
    addRoundedRect(cr, l.box.x, l.box.y, l.box.width, l.box.height, 5);
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    cairo_fill(cr);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, window->toast.text.c_str());
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold 16px");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>(std::ceil(l.label.width)) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    cairo_move_to(cr, l.box.x + l.label.x, l.box.y + l.label.y);
    cairo_set_source_rgba(cr, 1, 1, 1, alpha);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    return FALSE;
  }

  static void onBackClicked(GtkButton*, gpointer data) {
    auto* window = static_cast<ScreenWindow*>(data);
    if (window->screen) window->screen->back();
  }

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<ScreenWindow*>(data);
    if (!window->screen) return TRUE;
    // The model closes it; the presenter then destroys the window. A
    // screen laid over this one (a picker, whose title the window shows
    // then) is what the close button closes: the screen beneath stays.
    ScreenWindow* top = window->presenter->topOn(window->window);
    window->presenter->screens_.close(top && top->screen ? *top->screen : *window->screen);
    return TRUE;
  }

  static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* window = static_cast<ScreenWindow*>(data);
    if (event->keyval != GDK_KEY_Escape || !window->screen) return FALSE;
    // A screen laid over this one takes the key first.
    ScreenWindow* top = window->presenter->topOn(window->window);
    (top && top->screen ? top->screen : window->screen)->back();
    return TRUE;
  }

  // The navigation bar and the page: the window's height, whatever page
  // shows.
  static int sheetHeight(const ScreenWindow& window) { return static_cast<int>(window.screen->size.height); }

 public:
  // The newest shown screen in that toplevel: a screen laid over another,
  // else the window's own; null when none.
  ScreenWindow* topOn(GtkWidget* toplevel) {
    const auto& shown = screens_.shownScreens();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
      ScreenWindow* window = windowOf(**it);
      if (window && window->window == toplevel) return window;
    }
    return nullptr;
  }

 private:
  // What a screen's window shows of it: its own toplevel, or its layer
  // over the screen beneath.
  static GtkWidget* rootOf(const ScreenWindow& window) { return window.layer ? window.layer : window.window; }

  // Puts what moves where its motion has it: the column in the sheet, and
  // while a page slides, it and the page it covers or uncovers.
  static void placeMoving(ScreenWindow& window) {
    if (window.layer) gtk_widget_set_opacity(window.layer, std::clamp(window.fadePlace.frame.x, 0.0, 1.0));
    gtk_fixed_move(GTK_FIXED(window.sheet), window.column, 0, static_cast<int>(std::lround(window.columnPlace.frame.y)));
    if (!window.page) return;
    const double width = window.slidePlace.frame.width;
    const double come = window.leavingPage ? window.slidePlace.frame.x : width;
    // Pushing: the new page comes in from the right over the one it covers,
    // which moves a little aside; popping: the top page leaves to the right
    // and the one under it comes back from aside.
    const double top = window.pushing ? width - come : come;
    const double under = -(window.pushing ? come : width - come) * kUnderPageShift;
    GtkWidget* shown = gtk_widget_get_parent(window.page);  // its holder
    GtkWidget* topPage = window.pushing || !window.leavingPage ? shown : window.leavingPage;
    GtkWidget* underPage = window.pushing ? window.leavingPage : shown;
    // The page left keeps its height in the window: under the bar or not,
    // as it was.
    auto down = [&](GtkWidget* page) { return page == window.leavingPage ? window.leavingTop - window.pageTop : 0; };
    gtk_fixed_move(GTK_FIXED(window.stage), topPage, static_cast<int>(std::lround(window.leavingPage ? top : 0)),
                   down(topPage));
    if (window.leavingPage && underPage) {
      gtk_fixed_move(GTK_FIXED(window.stage), underPage, static_cast<int>(std::lround(under)), down(underPage));
    }
  }

  static void onAlertResponse(GtkDialog* dialog, int response, gpointer data) {
    auto* self = static_cast<GtkScreenPresenter*>(data);
    if (dialog != GTK_DIALOG(self->alertDialog_)) return;
    std::string entry = self->alertEntry_ ? gtk_entry_get_text(GTK_ENTRY(self->alertEntry_)) : "";
    // Closing the dialog by the window system counts as its cancel button
    // (or the only one).
    if (response < 0) response = self->cancelIndex_ >= 0 ? self->cancelIndex_ : 0;
    self->screens_.pressAlertButton(static_cast<size_t>(response), entry);
  }

  void setTransient(GtkWidget* window) {
    GdkDisplay* display = gdk_display_get_default();
    if (!gameWindow_ || !display || !GDK_IS_X11_DISPLAY(display)) return;
    gtk_widget_realize(window);
    GdkWindow* game = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(gameWindow_));
    if (!game) return;
    gdk_window_set_transient_for(gtk_widget_get_window(window), game);
    g_object_unref(game);
  }

  // Over the middle of the game's window, where the player looks (with no
  // window manager a new window would open at the screen's corner).
  void placeOverGame(ScreenWindow& window) {
    GdkDisplay* display = gdk_display_get_default();
    if (!gameWindow_ || !display || !GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow* game = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(gameWindow_));
    if (!game) return;
    int x = 0, y = 0;
    gdk_window_get_origin(game, &x, &y);
    const int width = gdk_window_get_width(game), height = gdk_window_get_height(game);
    g_object_unref(game);
    const int ownWidth = static_cast<int>(window.screen->size.width);
    gtk_window_move(GTK_WINDOW(window.window), std::max(0, x + (width - ownWidth) / 2),
                    std::max(0, y + (height - sheetHeight(window)) / 2));
    keepInWorkArea(window.window, ownWidth, sheetHeight(window));
    // The window manager's frame is known once the window shows: the
    // whole frame is kept inside then.
    if (!g_object_get_data(G_OBJECT(window.window), "vorel-kept-in")) {
      g_object_set_data(G_OBJECT(window.window), "vorel-kept-in", GINT_TO_POINTER(1));
      g_signal_connect(window.window, "map-event", G_CALLBACK(+[](GtkWidget* shown, GdkEvent*, gpointer) {
                         fitInWorkArea(shown);
                         GtkAllocation own;
                         gtk_widget_get_allocation(shown, &own);
                         keepInWorkArea(shown, own.width, own.height);
                         return FALSE;
                       }), nullptr);
    }
  }

  // The overlay that holds a toplevel's own screen (under its scroller and
  // the scroller's viewport).
  static GtkWidget* windowOverlay(GtkWidget* toplevel) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(toplevel));
    while (child && !GTK_IS_OVERLAY(child) && GTK_IS_BIN(child)) child = gtk_bin_get_child(GTK_BIN(child));
    return child;
  }

  // The window's content, scrolling, is no taller than the work area of
  // the monitor the window is on leaves it under the window manager's
  // frame (known once the window shows; none before).
  static void fitInWorkArea(GtkWidget* toplevel) {
    GtkWidget* scroller = gtk_bin_get_child(GTK_BIN(toplevel));
    if (!scroller || !GTK_IS_SCROLLED_WINDOW(scroller)) return;
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    GdkWindow* own = gtk_widget_get_realized(toplevel) ? gtk_widget_get_window(toplevel) : nullptr;
    GdkMonitor* monitor = own ? gdk_display_get_monitor_at_window(display, own) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int frameRoom = 0;
    if (own && gtk_widget_get_mapped(toplevel)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(own, &frame);
      frameRoom = std::max(0, frame.height - gdk_window_get_height(own));
    }
    // The whole content where it fits, as much as fits where not: the
    // window takes no other size.
    const int width = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(scroller), kContentWidthKey));
    const int height = std::min(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(scroller), kContentHeightKey)),
                                std::max(1, area.height - frameRoom));
    auto* scrolled = GTK_SCROLLED_WINDOW(scroller);
    if (gtk_scrolled_window_get_min_content_height(scrolled) == height &&
        gtk_scrolled_window_get_max_content_height(scrolled) == height) {
      return;
    }
    // Min before max and max before min as they grow or shrink: GTK
    // refuses a minimum above the maximum.
    gtk_scrolled_window_set_min_content_width(scrolled, width);
    if (height > gtk_scrolled_window_get_max_content_height(scrolled)) {
      gtk_scrolled_window_set_max_content_height(scrolled, height);
      gtk_scrolled_window_set_min_content_height(scrolled, height);
    } else {
      gtk_scrolled_window_set_min_content_height(scrolled, height);
      gtk_scrolled_window_set_max_content_height(scrolled, height);
    }
  }

  // Moves the window (its frame, when the window manager gave it one)
  // inside the work area of the monitor it is on, as far as it fits: a
  // window placed over the game never reaches below the screen's bottom.
  static void keepInWorkArea(GtkWidget* shown, int width, int height) {
    GdkDisplay* display = gtk_widget_get_display(shown);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(shown), &x, &y);
    // The frame around the window: its size over the window's own.
    int frameWidth = width, frameHeight = height;
    if (GdkWindow* own = gtk_widget_get_window(shown); own && gtk_widget_get_mapped(shown)) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(own, &frame);
      frameWidth = std::max(width, frame.width);
      frameHeight = std::max(height, frame.height);
    }
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x + frameWidth / 2, y + frameHeight / 2);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const int left = std::max(area.x, std::min(x, area.x + area.width - frameWidth));
    const int top = std::max(area.y, std::min(y, area.y + area.height - frameHeight));
    if (left != x || top != y) gtk_window_move(GTK_WINDOW(shown), left, top);
  }

  GtkWindow* activeWindow() {
    ScreenWindow* window = lastWindow();
    return window ? GTK_WINDOW(window->window) : nullptr;
  }

  ScreenWindow* lastWindow() {
    const auto& shown = screens_.shownScreens();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
      if (ScreenWindow* window = windowOf(**it)) return window;
    }
    return nullptr;
  }

  static bool navBarShown(const ScreenWindow& window) {
    const UiPage* page = window.screen->top();
    return page && page->showsNavigationBar();
  }

  // The top page takes the room under the navigation bar when the bar
  // shows, else the whole window; the window keeps its size.
  static void fitPage(ScreenWindow& window) {
    const bool bar = navBarShown(window);
    const int width = static_cast<int>(window.screen->size.width);
    const int room = std::max(0, sheetHeight(window) - (bar ? kNavBarHeight : 0));
    gtk_widget_set_visible(window.navBar, bar);
    window.pageTop = bar ? kNavBarHeight : 0;
    gtk_widget_set_size_request(window.stage, width, room);
    if (!window.page) return;
    gtk_widget_set_size_request(gtk_widget_get_parent(window.page), width, room);
    gtk_widget_set_size_request(window.page, width, room);
    placeMoving(window);
  }

  void destroyWindow(ScreenWindow& window) {
    window.motions.reset();
    window.webDrivers.clear();
    if (window.toastTick) gtk_widget_remove_tick_callback(window.toastArea, window.toastTick);
    if (window.layer) {
      // The window beneath stays (it may have gone first: both were held).
      gtk_widget_destroy(window.layer);
      g_object_unref(window.layer);
      g_object_unref(window.window);
      return;
    }
    gtk_widget_destroy(window.window);
  }

  void applyNavBar(ScreenWindow& window) {
    UiPage* page = window.screen->top();
    gtk_label_set_text(GTK_LABEL(window.navTitle), page ? page->title.c_str() : "");
    // A title picture stands before the title; the two are centred together
    // and keep clear of the back button on both sides.
    GdkPixbuf* picture = page ? loadIcon(page->titleImagePath, kNavPictureSide) : nullptr;
    const int lead = picture ? kNavPictureSide + kNavPictureGap : 0;
    const int room = std::max(0, static_cast<int>(window.screen->size.width) - 2 * 48 - lead);
    int w = 0, h = 0;
    gtk_widget_set_size_request(window.navTitle, -1, -1);
    gtk_widget_get_preferred_width(window.navTitle, nullptr, &w);
    w = std::min(w, room);
    gtk_widget_set_size_request(window.navTitle, w, -1);
    gtk_widget_get_preferred_height(window.navTitle, nullptr, &h);
    const int x = static_cast<int>((window.screen->size.width - w - lead) / 2);
    gtk_fixed_move(GTK_FIXED(window.navBar), window.navTitle, x + lead, (kNavBarHeight - h) / 2);
    if (picture) {
      gtk_image_set_from_pixbuf(GTK_IMAGE(window.navPicture), picture);
      g_object_unref(picture);
      gtk_fixed_move(GTK_FIXED(window.navBar), window.navPicture, x, (kNavBarHeight - kNavPictureSide) / 2);
    } else {
      gtk_image_clear(GTK_IMAGE(window.navPicture));
    }
    gtk_widget_set_visible(window.navPicture, picture != nullptr);
  }

  void applyVisibility(ScreenWindow& window) {
    UiPage* page = window.screen->top();
    fitPage(window);
    gtk_widget_set_visible(window.backButton, page && page->showsBackButton);
    for (auto& [node, widget] : window.widgets) {
      bool visible = !node->hidden;
      if (node->parent() && node->parent()->kind() == UiKind::Pager) {
        auto* pager = static_cast<const UiPager*>(node->parent());
        const auto& pages = pager->children();
        visible = visible && pager->current < pages.size() && pages[pager->current].get() == node;
      }
      gtk_widget_set_visible(widget, visible);
    }
  }

  void rebuild(ScreenWindow& window) {
    window.rebuildDue = false;
    window.webDrivers.clear();
    window.widgets.clear();
    // A page pushed or popped on a shown screen slides; the page it leaves
    // stays until the slide ends (one slide at a time: a new one ends the
    // last at once).
    const size_t depth = window.screen->pages().size();
    const bool slide = window.slides && window.page && window.shownDepth > 0 && depth != window.shownDepth &&
                       gtk_widget_get_mapped(window.page);
    if (window.leavingPage) gtk_widget_destroy(window.leavingPage);
    window.leavingPage = nullptr;
    if (slide) {
      window.leavingPage = gtk_widget_get_parent(window.page);
      window.leavingTop = window.pageTop;
      window.pushing = depth > window.shownDepth;
    } else if (window.page) {
      gtk_widget_destroy(gtk_widget_get_parent(window.page));
    }
    window.shownDepth = depth;
    window.page = nullptr;
    window.structure.clear();
    UiPage* page = window.screen->top();
    window.shownPage = page;
    UiColor background = window.screen->background;
    if (page && page->root) {
      collectStructure(*page->root, &window.structure);
      window.page = buildNode(window, *page->root, window.widgets);
    } else {
      window.page = frameBoxNew();
    }
    // A laid-over screen's layer paints its background once, as the
    // surround.
    if (window.layer) background = UiColor::clear();
    else styleWidget(window.window, "background-color:" + cssColor(background) + ";");
    // Each page lies on the screen's background, so that a page without a
    // background of its own covers the page it slides over.
    GtkWidget* holder = frameBoxNew();
    auto* paint = new BoxPaint;
    paint->background = background;
    g_object_set_data_full(G_OBJECT(holder), "vorel-paint", paint, [](gpointer p) { delete static_cast<BoxPaint*>(p); });
    g_signal_connect(holder, "draw", G_CALLBACK(drawBox), nullptr);
    gtk_fixed_put(GTK_FIXED(holder), window.page, 0, 0);
    gtk_fixed_put(GTK_FIXED(window.stage), holder, 0, 0);
    if (window.leavingPage && !window.pushing) {
      // The popped page leaves over the page it uncovers.
      g_object_ref(window.leavingPage);
      gtk_container_remove(GTK_CONTAINER(window.stage), window.leavingPage);
      gtk_fixed_put(GTK_FIXED(window.stage), window.leavingPage, 0, 0);
      g_object_unref(window.leavingPage);
    }
    applyNavBar(window);
    fitPage(window);
    if (slide) {
      ScreenWindow* raw = &window;
      window.slidePlace.frame = {0, 0, window.screen->size.width, 0};
      window.motions->move(window.slidePlace, {window.screen->size.width, 0, window.screen->size.width, 0},
                           kPushSeconds, {}, [raw] {
                             if (raw->leavingPage) gtk_widget_destroy(raw->leavingPage);
                             raw->leavingPage = nullptr;
                             placeMoving(*raw);
                           });
    }
    placeMoving(window);
  }

  GtkWidget* buildNode(ScreenWindow& window, UiNode& node, WidgetMap& widgets) {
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
        widget = gtk_button_new_with_label("");
        if (node.kind() == UiKind::CountDownButton) {
          // Each second's title is drawn as it changes.
          UiScreen* screen = window.screen;
          static_cast<UiCountDownButton&>(node).onTick = [screen](UiCountDownButton&) { screen->update(); };
        }
        connectNode(widget, "clicked", node, +[](GtkButton*, NodeRef* ref) {
          if (UiNode* n = ref->get()) n->userTap();
        });
        break;
      case UiKind::TextField:
        widget = gtk_entry_new();
        // As narrow as its frame, however long its text or placeholder.
        gtk_entry_set_width_chars(GTK_ENTRY(widget), 0);
        connectNode(widget, "changed", node, +[](GtkEditable* editable, NodeRef* ref) {
          UiNode* n = ref->get();
          if (!n || g_object_get_data(G_OBJECT(editable), "vorel-setting")) return;
          n->userEditText(gtk_entry_get_text(GTK_ENTRY(editable)));
          // The model may have cut or filtered what was typed.
          if (n->text != gtk_entry_get_text(GTK_ENTRY(editable))) {
            g_object_set_data(G_OBJECT(editable), "vorel-setting", GINT_TO_POINTER(1));
            gtk_entry_set_text(GTK_ENTRY(editable), n->text.c_str());
            g_object_set_data(G_OBJECT(editable), "vorel-setting", nullptr);
          }
        });
        connectNode(widget, "activate", node, +[](GtkEntry* entry, NodeRef* ref) {
          auto* field = static_cast<UiTextField*>(ref->get());
          if (!field) return;
          // Copied first: the field's handler may take the page away.
          std::string next = field->returnMovesTo;
          bool ends = field->returnEndsTyping;
          field->userSubmit();
          GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(entry));
          if (!GTK_IS_WINDOW(top)) return;
          GtkWidget* target = next.empty() ? nullptr : findNamedWidget(top, next);
          if (target && gtk_widget_is_sensitive(target)) gtk_widget_grab_focus(target);
          else if (ends || !next.empty()) gtk_window_set_focus(GTK_WINDOW(top), nullptr);
        });
        break;
      case UiKind::CheckBox:
        widget = gtk_check_button_new_with_label("");
        connectNode(widget, "toggled", node, +[](GtkToggleButton* toggle, NodeRef* ref) {
          auto* box = static_cast<UiCheckBox*>(ref->get());
          if (!box || g_object_get_data(G_OBJECT(toggle), "vorel-setting")) return;
          if (box->checked != static_cast<bool>(gtk_toggle_button_get_active(toggle))) box->userTap();
        });
        break;
      case UiKind::Image:
        widget = gtk_image_new();
        break;
      case UiKind::List:
        widget = buildList(node);
        break;
      case UiKind::LoadingView: {
        widget = gtk_drawing_area_new();
        g_object_set_data(G_OBJECT(widget), "vorel-start", GSIZE_TO_POINTER(g_get_monotonic_time()));
        g_signal_connect_data(widget, "draw", G_CALLBACK(drawLoading), refTo(node), freeRef, GConnectFlags(0));
        gtk_widget_add_tick_callback(widget, tickLoading, nullptr, nullptr);
        break;
      }
      case UiKind::WebView: {
        auto& web = static_cast<UiWebView&>(node);
        auto driver = std::make_unique<GtkWebDriver>(web);
        widget = driver->widget();
        window.webDrivers.push_back(std::move(driver));
        break;
      }
      case UiKind::DropDown:
        widget = buildDropDown(node);
        break;
    }
    // A picture or label that answers taps gets them through an event box
    // (which also keeps the tap from selecting the list row under it).
    if ((node.kind() == UiKind::Image || node.kind() == UiKind::Label) && node.onActivate) {
      GtkWidget* box = gtk_event_box_new();
      gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
      gtk_container_add(GTK_CONTAINER(box), widget);
      g_object_set_data(G_OBJECT(box), "vorel-inner", widget);
      g_signal_connect(box, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return TRUE; }),
                       nullptr);
      connectNode(box, "button-release-event", node, +[](GtkWidget*, GdkEventButton* event, NodeRef* ref) {
        UiNode* n = ref->get();
        if (n && event->button == 1) n->userTap();
        return TRUE;
      });
      widget = box;
    }
    const UiRect placed = placedFrame(node);
    gtk_widget_set_size_request(widget, std::max(0, static_cast<int>(placed.width)),
                                std::max(0, static_cast<int>(placed.height)));
    // Named for its node: Return finds the next field by it.
    if (!node.name.empty()) gtk_widget_set_name(widget, node.name.c_str());
    widgets[&node] = widget;
    if (isFrameBox(contentOf(widget))) {
      for (auto& child : node.children()) {
        GtkWidget* childWidget = buildNode(window, *child, widgets);
        const UiRect at = placedFrame(*child);
        gtk_fixed_put(GTK_FIXED(contentOf(widget)), childWidget, static_cast<int>(at.x), static_cast<int>(at.y));
      }
      if (node.kind() == UiKind::TabStrip) buildTabItems(static_cast<UiTabStrip&>(node), contentOf(widget));
    }
    applyNode(window, node, widget);
    return widget;
  }

  static GtkWidget* buildDropDown(UiNode& node) {
    GtkWidget* button = gtk_button_new();
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    GtkWidget* title = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
    gtk_widget_set_margin_start(title, 11);  // with the button's own 4: 15 from the left
    GtkWidget* arrow = gtk_image_new();
    gtk_box_pack_start(GTK_BOX(row), title, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(row), arrow, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(button), row);
    GtkWidget* popover = gtk_popover_new(button);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    gtk_container_add(GTK_CONTAINER(popover), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    g_object_set_data(G_OBJECT(button), "vorel-title", title);
    g_object_set_data(G_OBJECT(button), "vorel-arrow", arrow);
    g_object_set_data(G_OBJECT(button), "vorel-popover", popover);
    connectNode(button, "clicked", node, +[](GtkButton* b, NodeRef* ref) {
      auto* menu = static_cast<UiDropDown*>(ref->get());
      if (!menu) return;
      menu->userTap();
      applyDropDown(GTK_WIDGET(b), *menu);
    });
    // A tap beside the open menu closes it without a choice.
    connectNode(popover, "closed", node, +[](GtkPopover* p, NodeRef* ref) {
      auto* menu = static_cast<UiDropDown*>(ref->get());
      if (!menu || !menu->opened()) return;
      menu->userDismiss();
      // The arrow turns back (not while the window goes away).
      GtkWidget* owner = gtk_popover_get_relative_to(p);
      if (owner && gtk_widget_get_mapped(owner) && g_object_get_data(G_OBJECT(owner), "vorel-title")) {
        applyDropDown(owner, *menu);
      }
    });
    return button;
  }

  static GtkWidget* buildList(UiNode& node) {
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    GtkWidget* rows = gtk_list_box_new();
    gtk_container_add(GTK_CONTAINER(scroller), rows);
    g_object_set_data(G_OBJECT(scroller), "vorel-rows", rows);
    // Pulling past the top refreshes; reaching the bottom loads more.
    connectNode(scroller, "edge-overshot", node, +[](GtkScrolledWindow*, GtkPositionType pos, NodeRef* ref) {
      auto* list = static_cast<UiList*>(ref->get());
      if (list && pos == GTK_POS_TOP) list->userPullDown();
    });
    connectNode(scroller, "edge-reached", node, +[](GtkScrolledWindow*, GtkPositionType pos, NodeRef* ref) {
      auto* list = static_cast<UiList*>(ref->get());
      if (list && pos == GTK_POS_BOTTOM) list->userReachEnd();
    });
    // Rows that do not fill the list leave its end in sight without any
    // scrolling: the footer loads then as when scrolled to.
    g_object_set_data_full(G_OBJECT(scroller), kListRefKey, refTo(node),
                           [](gpointer ref) { delete static_cast<NodeRef*>(ref); });
    g_signal_connect_swapped(rows, "size-allocate", G_CALLBACK(loadMoreWhenTheEndShows), scroller);
    g_signal_connect_swapped(scroller, "map", G_CALLBACK(loadMoreWhenTheEndShows), scroller);
    g_signal_connect_swapped(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)), "changed",
                             G_CALLBACK(loadMoreWhenTheEndShows), scroller);
    connectNode(rows, "row-activated", node, +[](GtkListBox*, GtkListBoxRow* row, NodeRef* ref) {
      auto* list = static_cast<UiList*>(ref->get());
      gpointer index = g_object_get_data(G_OBJECT(row), "vorel-row");
      if (list && index) list->userSelectRow(GPOINTER_TO_SIZE(index) - 1);
    });
    return scroller;
  }

  // Looks, once laid out, whether the list's end shows, and then loads more
  // as the end reached does; once for what the list shows (a load that
  // failed and changed nothing is not asked again by itself).
  static void loadMoreWhenTheEndShows(GtkWidget* scroller) {
    if (g_object_get_data(G_OBJECT(scroller), kEndCheckKey)) return;
    g_object_set_data(G_OBJECT(scroller), kEndCheckKey, GINT_TO_POINTER(1));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          auto* widget = GTK_WIDGET(data);
          g_object_set_data(G_OBJECT(widget), kEndCheckKey, nullptr);
          auto* ref = static_cast<NodeRef*>(g_object_get_data(G_OBJECT(widget), kListRefKey));
          auto* list = ref ? static_cast<UiList*>(ref->get()) : nullptr;
          if (!list || !list->footerMayLoadByItself() || !gtk_widget_is_drawable(widget)) {
            return G_SOURCE_REMOVE;
          }
          GtkAdjustment* along = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget));
          if (gtk_adjustment_get_value(along) + gtk_adjustment_get_page_size(along) <
              gtk_adjustment_get_upper(along) - 1) {
            return G_SOURCE_REMOVE;
          }
          const std::string shown = listSignature(*list);
          auto* asked = static_cast<std::string*>(g_object_get_data(G_OBJECT(widget), kEndAskedKey));
          if (asked && *asked == shown) return G_SOURCE_REMOVE;
          g_object_set_data_full(G_OBJECT(widget), kEndAskedKey, new std::string(shown),
                                 [](gpointer text) { delete static_cast<std::string*>(text); });
          list->userReachEnd();
          return G_SOURCE_REMOVE;
        },
        g_object_ref(scroller), g_object_unref);
  }

  // Redraws the rows that differ from what their widgets show, in place:
  // the others (and the scroll position) stay as they are.
  void fillList(ScreenWindow& window, GtkWidget* scroller, const UiList& list) {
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

  // One row of the list: the header's or footer's mark (index 0), a row's
  // title and detail, or the widgets of a row's view.
  GtkWidget* buildRow(ScreenWindow& window, const UiList& list, size_t index, const std::string& mark) {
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

  static void buildTabItems(UiTabStrip& strip, GtkWidget* fixed) {
    const bool pictures = !strip.images.empty() || !strip.selectedImages.empty();
    for (size_t i = 0; i < strip.titles.size(); ++i) {
      GtkWidget* button = nullptr;
      if (pictures) {
        // The picture above the title.
        button = gtk_button_new();
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        GtkWidget* image = gtk_image_new();
        GtkWidget* title = gtk_label_new(strip.titles[i].c_str());
        gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
        gtk_box_pack_start(GTK_BOX(column), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), title, FALSE, FALSE, 0);
        gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
        gtk_container_add(GTK_CONTAINER(button), column);
        g_object_set_data(G_OBJECT(button), "vorel-tab-image", image);
        g_object_set_data(G_OBJECT(button), "vorel-tab-title", title);
      } else {
        button = gtk_button_new_with_label(strip.titles[i].c_str());
        ellipsizeLabelOf(button);
      }
      UiRect frame = strip.itemFrame(i);
      gtk_widget_set_size_request(button, static_cast<int>(frame.width), static_cast<int>(frame.height));
      g_object_set_data(G_OBJECT(button), "vorel-item", GSIZE_TO_POINTER(i + 1));
      g_object_set_data(G_OBJECT(button), "vorel-tab-button", GINT_TO_POINTER(1));
      connectNode(button, "clicked", strip, +[](GtkButton* b, NodeRef* ref) {
        auto* s = static_cast<UiTabStrip*>(ref->get());
        if (!s) return;
        s->userSelect(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(b), "vorel-item")) - 1);
      });
      gtk_fixed_put(GTK_FIXED(fixed), button, static_cast<int>(frame.x), static_cast<int>(frame.y));
    }
  }

  void applyNode(ScreenWindow& window, const UiNode& node) {
    auto it = window.widgets.find(&node);
    if (it != window.widgets.end()) applyNode(window, node, it->second);
  }

  void applyNode(ScreenWindow& window, const UiNode& node, GtkWidget* outer) {
    gtk_widget_set_sensitive(outer, node.enabled);
    gtk_widget_set_opacity(outer, node.alpha);
    const UiRect placed = placedFrame(node);
    gtk_widget_set_size_request(outer, std::max(0, static_cast<int>(placed.width)),
                                std::max(0, static_cast<int>(placed.height)));
    GtkWidget* parent = gtk_widget_get_parent(outer);
    if (parent && isFrameBox(parent) && parent != window.navBar) {
      gtk_fixed_move(GTK_FIXED(parent), outer, static_cast<int>(placed.x), static_cast<int>(placed.y));
    }
    GtkWidget* widget = innerOf(outer);
    if (widget != outer) {
      gtk_widget_set_size_request(widget, std::max(0, static_cast<int>(placed.width)),
                                  std::max(0, static_cast<int>(placed.height)));
    }
    std::string box = "background-image:none;background-color:" + cssColor(node.background) + ";";
    switch (node.kind()) {
      case UiKind::View:
      case UiKind::Pager:
        paintBox(widget, node);
        break;
      case UiKind::TabStrip: {
        paintBox(widget, node);
        auto& strip = static_cast<const UiTabStrip&>(node);
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* l = children; l; l = l->next) {
          auto* button = GTK_WIDGET(l->data);
          if (!g_object_get_data(G_OBJECT(button), "vorel-tab-button")) continue;
          size_t item = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "vorel-item")) - 1;
          bool selected = item == strip.selected;
          char size[32];
          snprintf(size, sizeof size, "font-size:%.1fpx;", strip.fontSize);
          const std::string color = "color:" + cssColor(selected ? strip.selectTitleColor : strip.normalTitleColor) + ";";
          styleWidget(button, std::string(size) + kCompactRules + "border:none;border-radius:0;box-shadow:none;" +
                                  "background-image:none;background-color:" +
                                  cssColor(selected ? strip.selectItemColor : strip.normalItemColor) + ";" + color);
          if (auto* image = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "vorel-tab-image"))) {
            // As large as the item leaves above a line of the title.
            const int side = std::clamp(static_cast<int>(strip.itemFrame(item).height - strip.fontSize * 1.3 - 6), 8, 30);
            GdkPixbuf* picture = loadIcon(strip.imageAt(item), side);
            if (picture) {
              gtk_image_set_from_pixbuf(GTK_IMAGE(image), picture);
              g_object_unref(picture);
            } else {
              gtk_image_clear(GTK_IMAGE(image));
            }
            auto* title = GTK_WIDGET(g_object_get_data(G_OBJECT(button), "vorel-tab-title"));
            styleWidget(title, std::string(size) + color);
          }
        }
        g_list_free(children);
        break;
      }
      case UiKind::Label: {
        gtk_label_set_text(GTK_LABEL(widget), node.text.c_str());
        // GTK turns a label only on one line without an ellipsis; turned
        // about its centre, as the frame turns.
        const bool turned = node.rotation != 0;
        gtk_label_set_angle(GTK_LABEL(widget), -node.rotation);
        gtk_label_set_line_wrap(GTK_LABEL(widget), node.maxLines != 1 && !turned);
        gtk_label_set_lines(GTK_LABEL(widget), node.maxLines > 0 ? node.maxLines : -1);
        // GTK limits the lines of a wrapping label only when it ellipsizes.
        gtk_label_set_ellipsize(GTK_LABEL(widget),
                                node.maxLines >= 1 && !turned ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
        gtk_label_set_max_width_chars(GTK_LABEL(widget), 1);
        float x = node.textAlign == UiNode::Align::Left ? 0.f : node.textAlign == UiNode::Align::Center ? .5f : 1.f;
        gtk_label_set_xalign(GTK_LABEL(widget), turned ? .5f : x);
        gtk_label_set_justify(GTK_LABEL(widget), node.textAlign == UiNode::Align::Center ? GTK_JUSTIFY_CENTER
                                                                                          : GTK_JUSTIFY_LEFT);
        // A turned label's background turns with it, and round corners are
        // rounded as the node asks (drawTurnedBackground); CSS would fill the
        // upright box around it, with all corners alike.
        const bool drawn = turned || node.cornerRadius > 0;
        auto* paint = static_cast<TurnedPaint*>(g_object_get_data(G_OBJECT(widget), "vorel-turned"));
        if (drawn && !paint) {
          paint = new TurnedPaint;
          g_object_set_data_full(G_OBJECT(widget), "vorel-turned", paint,
                                 [](gpointer p) { delete static_cast<TurnedPaint*>(p); });
          g_signal_connect(widget, "draw", G_CALLBACK(drawTurnedBackground), nullptr);
        }
        if (paint) *paint = {drawn ? node.background : UiColor::clear(), node.cornerRadius, node.frame.width,
                             node.frame.height, node.rotation, node.roundedCorners};
        styleWidget(widget, textRules(node) + (drawn ? "background:none;" : box));
        break;
      }
      case UiKind::Button:
      case UiKind::CountDownButton: {
        gtk_button_set_label(GTK_BUTTON(widget), node.text.c_str());
        ellipsizeLabelOf(widget);
        std::string rules = textRules(node) + kCompactRules;
        if (node.background.alpha > 0) rules += box + "border:none;box-shadow:none;";
        // A border of its own replaces the theme's (a chosen amount's mark).
        if (node.borderWidth > 0 && node.borderColor.alpha > 0) {
          char border[96];
          snprintf(border, sizeof border, "border:%.1fpx solid %s;", node.borderWidth, cssColor(node.borderColor).c_str());
          rules += border;
        }
        // A button without a title, background or border is laid over
        // other controls to catch their taps: it draws nothing, in no state.
        if (node.text.empty() && node.background.alpha <= 0 && node.borderWidth <= 0) {
          rules += "background:none;border:none;box-shadow:none;outline-style:none;";
        }
        rules += cssCornerRadius(node);
        styleWidget(widget, rules);
        if (node.kind() == UiKind::CountDownButton) {
          gtk_widget_set_sensitive(widget, node.enabled && !static_cast<const UiCountDownButton&>(node).counting());
        }
        break;
      }
      case UiKind::TextField: {
        auto& field = static_cast<const UiTextField&>(node);
        if (field.text != gtk_entry_get_text(GTK_ENTRY(widget))) {
          g_object_set_data(G_OBJECT(widget), "vorel-setting", GINT_TO_POINTER(1));
          gtk_entry_set_text(GTK_ENTRY(widget), field.text.c_str());
          g_object_set_data(G_OBJECT(widget), "vorel-setting", nullptr);
        }
        gtk_entry_set_visibility(GTK_ENTRY(widget), !field.secure);
        gtk_entry_set_invisible_char(GTK_ENTRY(widget), 0x2022);
        gtk_entry_set_placeholder_text(GTK_ENTRY(widget), field.placeholder.c_str());
        gtk_entry_set_max_length(GTK_ENTRY(widget), static_cast<gint>(field.maxLength));
        gtk_entry_set_input_purpose(GTK_ENTRY(widget), field.secure       ? GTK_INPUT_PURPOSE_PASSWORD
                                                       : field.numbersOnly ? GTK_INPUT_PURPOSE_DIGITS
                                                                           : GTK_INPUT_PURPOSE_FREE_FORM);
        styleWidget(widget, textRules(node));
        break;
      }
      case UiKind::CheckBox: {
        auto& check = static_cast<const UiCheckBox&>(node);
        gtk_button_set_label(GTK_BUTTON(widget), node.text.c_str());
        ellipsizeLabelOf(widget);
        g_object_set_data(G_OBJECT(widget), "vorel-setting", GINT_TO_POINTER(1));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), check.checked);
        g_object_set_data(G_OBJECT(widget), "vorel-setting", nullptr);
        styleWidget(widget, textRules(node) + kCompactRules);
        break;
      }
      case UiKind::Image: {
        GdkPixbuf* pixbuf = loadPicture(static_cast<const UiImage&>(node));
        if (pixbuf) {
          gtk_image_set_from_pixbuf(GTK_IMAGE(widget), pixbuf);
          g_object_unref(pixbuf);
        } else {
          // Nothing reads: an empty grey box keeps the layout.
          gtk_image_clear(GTK_IMAGE(widget));
          styleWidget(widget, "background-color:rgb(224,224,224);");
        }
        break;
      }
      case UiKind::List:
        fillList(window, widget, static_cast<const UiList&>(node));
        break;
      case UiKind::LoadingView:
        gtk_widget_queue_draw(widget);
        break;
      case UiKind::WebView:
        break;
      case UiKind::DropDown:
        applyDropDown(widget, static_cast<const UiDropDown&>(node));
        break;
    }
  }

  // The drop-down's button: its title on the left, the arrow on the right
  // (upside down while open); its menu: one flat button per option.
  static void applyDropDown(GtkWidget* button, const UiDropDown& menu) {
    auto* title = GTK_WIDGET(g_object_get_data(G_OBJECT(button), "vorel-title"));
    auto* arrow = GTK_WIDGET(g_object_get_data(G_OBJECT(button), "vorel-arrow"));
    auto* popover = GTK_WIDGET(g_object_get_data(G_OBJECT(button), "vorel-popover"));
    gtk_label_set_text(GTK_LABEL(title), menu.text.c_str());
    float x = menu.textAlign == UiNode::Align::Left ? 0.f : menu.textAlign == UiNode::Align::Center ? .5f : 1.f;
    gtk_label_set_xalign(GTK_LABEL(title), x);
    styleWidget(title, textRules(menu));
    std::string rules = std::string(kCompactRules) + "background-image:none;border:none;box-shadow:none;"
                        "background-color:" + cssColor(menu.background) + ";";
    rules += cssCornerRadius(menu);
    styleWidget(button, rules);
    GdkPixbuf* picture = loadIcon(menu.arrowPath, 15, menu.opened());
    if (picture) {
      gtk_image_set_from_pixbuf(GTK_IMAGE(arrow), picture);
      g_object_unref(picture);
    } else {
      gtk_image_set_from_icon_name(GTK_IMAGE(arrow), menu.opened() ? "pan-up-symbolic" : "pan-down-symbolic",
                                   GTK_ICON_SIZE_MENU);
    }
    // The options are made again only when they changed (a choice leaves
    // them alone: its handler runs in one of them).
    std::string shown;
    for (const std::string& option : menu.options) shown += option + '\x1f';
    shown += std::to_string(menu.optionHeight) + cssColor(menu.optionBackground) + cssColor(menu.optionTextColor) +
             std::to_string(menu.frame.width) + std::to_string(menu.fontSize);
    auto* before = static_cast<std::string*>(g_object_get_data(G_OBJECT(button), "vorel-options"));
    if (!before || *before != shown) {
      g_object_set_data_full(G_OBJECT(button), "vorel-options", new std::string(shown),
                             [](gpointer p) { delete static_cast<std::string*>(p); });
      fillDropDownOptions(button, popover, menu);
    }
    if (menu.opened() != static_cast<bool>(gtk_widget_get_visible(popover))) {
      // Shown and hidden at once, without the slide: what the player sees
      // next is the menu as the model holds it.
      if (menu.opened()) gtk_widget_show(popover);
      else gtk_widget_hide(popover);
    }
  }

  static void fillDropDownOptions(GtkWidget* button, GtkWidget* popover, const UiDropDown& menu) {
    GtkWidget* options = gtk_bin_get_child(GTK_BIN(popover));
    GList* old = gtk_container_get_children(GTK_CONTAINER(options));
    for (GList* l = old; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(old);
    const int width = std::max(1, static_cast<int>(menu.frame.width));
    styleWidget(popover, "padding:0;border-radius:0;background-color:" + cssColor(menu.optionBackground) + ";");
    for (size_t i = 0; i < menu.options.size(); ++i) {
      if (i > 0) {
        GtkWidget* line = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
        styleWidget(line, "min-height:1px;background-color:" + cssColor(menu.separatorColor) + ";");
        gtk_box_pack_start(GTK_BOX(options), line, FALSE, FALSE, 0);
      }
      GtkWidget* option = gtk_button_new_with_label(menu.options[i].c_str());
      ellipsizeLabelOf(option);
      gtk_widget_set_size_request(option, width, static_cast<int>(menu.optionHeight));
      UiNode scratch;
      scratch.fontSize = menu.fontSize;
      scratch.textColor = menu.optionTextColor;
      styleWidget(option, textRules(scratch) + kCompactRules +
                              "background-image:none;border:none;border-radius:0;box-shadow:none;"
                              "background-color:" + cssColor(menu.optionBackground) + ";");
      g_object_set_data(G_OBJECT(option), "vorel-item", GSIZE_TO_POINTER(i + 1));
      g_object_set_data(G_OBJECT(option), "vorel-menu-button", button);
      connectNode(option, "clicked", const_cast<UiDropDown&>(menu), +[](GtkButton* b, NodeRef* ref) {
        auto* m = static_cast<UiDropDown*>(ref->get());
        auto* owner = GTK_WIDGET(g_object_get_data(G_OBJECT(b), "vorel-menu-button"));
        size_t item = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(b), "vorel-item")) - 1;
        auto* shownPopover = GTK_WIDGET(g_object_get_data(G_OBJECT(owner), "vorel-popover"));
        if (!m) {
          gtk_widget_hide(shownPopover);
          return;
        }
        // The title shows at once: the owner may redraw only once its load
        // is back.
        m->userChoose(item);
        applyDropDown(owner, *m);
      });
      gtk_box_pack_start(GTK_BOX(options), option, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(options);
  }

  std::map<UiScreen*, std::unique_ptr<ScreenWindow>> windows_;
  // Windows sliding down after their screen closed.
  std::vector<std::unique_ptr<ScreenWindow>> closing_;
  guint listWatch_ = 0;
  GtkWidget* alertDialog_ = nullptr;
  GtkWidget* alertEntry_ = nullptr;
  int cancelIndex_ = -1;
  uint64_t gameWindow_ = 0;
  Screens& screens_;
};

std::shared_ptr<GtkScreenPresenter>& installed() {
  static std::shared_ptr<GtkScreenPresenter> presenter;
  return presenter;
}

// The window's pixels as the display shows them now: what the player sees,
// with nothing drawn again for the picture. A toast shown over it and not
// yet drawn (`toast`) is waited for as a change not painted yet.
bool capture(GtkWidget* widget, RgbaImage* out, const ToastPaint* toast = nullptr) {
  if (!widget || !gtk_widget_get_visible(widget)) return false;
  GdkWindow* shown = gtk_widget_get_window(widget);
  GdkFrameClock* clock = shown ? gdk_window_get_frame_clock(shown) : nullptr;
  bool painted = false;
  gulong onPaint = clock ? g_signal_connect_swapped(clock, "after-paint",
                                                    G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted)
                         : 0;
  // What the loop has waiting (a resize, an expose) happens first, as it
  // would before the player looks: until nothing waits or a frame has been
  // painted. A window that paints frame after frame (a toast's fade) on a
  // busy machine always has the next frame waiting; draining them all
  // pictured the window only once the toast had faded.
  while (!painted && gtk_events_pending()) gtk_main_iteration_do(FALSE);
  if (!shown || !gdk_window_is_viewable(shown)) {
    if (onPaint) g_signal_handler_disconnect(clock, onPaint);
    return false;
  }
  // A change not painted yet (the frame clock paints on its own beat: a
  // toast just shown, a spinner just hidden) is painted first, a toast
  // once a frame has drawn it; a busy machine may take a while, a frozen
  // clock gives up after five seconds.
  if (clock) {
    bool late = false;
    guint timeout = g_timeout_add(5000, +[](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &late);
    auto toastWaiting = [toast] { return toast && toast->active && !toast->shownAt; };
    do {
      painted = false;
      gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
      while (!painted && !late) g_main_context_iteration(nullptr, TRUE);
    } while (!late && toastWaiting());
    if (!late) g_source_remove(timeout);
    g_signal_handler_disconnect(clock, onPaint);
  }
  gdk_display_sync(gdk_window_get_display(shown));
  int w = gdk_window_get_width(shown), h = gdk_window_get_height(shown);
  if (w <= 0 || h <= 0) return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(shown, 0, 0, w, h);
  if (!pixbuf) return false;
  out->width = gdk_pixbuf_get_width(pixbuf);
  out->height = gdk_pixbuf_get_height(pixbuf);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height * 4);
  const guchar* data = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  for (int y = 0; y < out->height; ++y) {
    for (int x = 0; x < out->width; ++x) {
      const guchar* p = data + y * stride + x * channels;
      uint8_t* o = &out->pixels[(static_cast<size_t>(y) * out->width + x) * 4];
      o[0] = p[0];
      o[1] = p[1];
      o[2] = p[2];
      o[3] = channels == 4 ? p[3] : 255;
    }
  }
  g_object_unref(pixbuf);
  return true;
}

// GDK's event handler while the presenter is installed. The presenter is
// held through the event: a click may uninstall it.
void handleGdkEvent(GdkEvent* event, gpointer) {
  std::shared_ptr<GtkScreenPresenter> presenter = installed();
  if (presenter) presenter->handleEvent(event);
  else gtk_main_do_event(event);
}

}  // namespace

bool installGtkScreens(Screens& screens, std::string* error) {
  if (installed()) return true;
  // WebKit's DMA-BUF renderer, deciding whether it can run, opens Mesa's
  // surfaceless display on the default device, reads its render node and
  // terminates it again. Mesa hands every caller the same display for the
  // same platform and device, so that terminates the game's display too:
  // every later eglMakeCurrent of the game fails (EGL_BAD_DISPLAY) and the
  // game stops drawing for good. Without that renderer WebKit draws pages
  // in shared memory and never touches the display. Set before WebKit
  // reads it (its first web view), whatever the environment said.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error) *error = "GTK cannot open the display";
    return false;
  }
  // WebKit and the runtime share one JavaScriptCore. When the runtime's
  // first script context starts JavaScriptCore on this thread before
  // WebKit set itself up, WebKit's later set-up finds it started and no
  // page ever finishes loading (web views stay white). Setting WebKit up
  // here, before the game's scripts, keeps both working.
  std::string why;
  const WebKitLibrary* webKit = webKitLibrary(&why);
  if (!webKit) {
    if (error) *error = "WebKitGTK cannot be opened: " + why;
    return false;
  }
  webKit->webkit_web_context_get_default();
  auto presenter = std::make_shared<GtkScreenPresenter>(screens);
  installed() = presenter;
  screens.setPresenter(presenter);
  setUiTextMeasurer([](const std::string& text, double fontSize, bool bold, double maxWidth) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    if (maxWidth > 0) {
      pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    return UiSize{std::ceil(static_cast<double>(logical.width) / PANGO_SCALE),
                  std::ceil(static_cast<double>(logical.height) / PANGO_SCALE)};
  });
  RunLoop::main().setPassHook([] { drainGlibEvents(); });
  gdk_event_handler_set(handleGdkEvent, nullptr, nullptr);
  return true;
}

void uninstallGtkScreens() {
  if (!installed()) return;
  RunLoop::main().setPassHook(nullptr);
  // GTK's own handler again, as gtk_init set it.
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  installed()->screens().reset();
  setUiTextMeasurer(nullptr);
  installed().reset();
  drainGlibEvents();
}

size_t drainGlibEvents(size_t maxDispatches) {
  PlatformGLContext* game = PlatformGLContext::currentContext();
  size_t ran = 0;
  while (ran < maxDispatches && g_main_context_iteration(nullptr, FALSE)) ++ran;
  // WebKit and GDK may have bound a GL context of their own.
  if (ran > 0 && game) PlatformGLContext::reassertCurrent();
  return ran;
}

void setGtkGameWindow(uint64_t x11Window) {
  if (installed()) installed()->setGameWindow(x11Window);
}

bool captureGtkScreen(UiScreen& screen, RgbaImage* out) {
  if (!installed()) return false;
  ScreenWindow* window = installed()->windowOf(screen);
  return window && capture(window->window, out, &window->toast);
}

bool pressGtkReturnIn(UiScreen& screen, const std::string& nodeName) {
  ScreenWindow* window = installed() ? installed()->windowOf(screen) : nullptr;
  if (!window) return false;
  GtkWidget* field = findNamedWidget(window->layer ? window->layer : window->window, nodeName);
  if (!field || !GTK_IS_ENTRY(field) || !gtk_widget_is_sensitive(field)) return false;
  gtk_window_present(GTK_WINDOW(window->window));
  gtk_widget_grab_focus(field);
  GdkWindow* shown = gtk_widget_get_window(window->window);
  GdkDisplay* display = gdk_window_get_display(shown);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Return, &keys, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(shown));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_Return;
    event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 36;
    if (keyboard) gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
  return true;
}

namespace {

// The deepest shown GDK window under a point of the parent (the point is
// made the found window's own); the topmost child wins.
GdkWindow* windowAt(GdkWindow* parent, double* x, double* y) {
  for (GList* l = gdk_window_peek_children(parent); l; l = l->next) {
    auto* child = GDK_WINDOW(l->data);
    // Windows that let the pointer through (the toast's) are looked past.
    if (!gdk_window_is_visible(child) || gdk_window_get_pass_through(child)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(child, &cx, &cy);
    double lx = *x - cx, ly = *y - cy;
    if (lx < 0 || ly < 0 || lx >= gdk_window_get_width(child) || ly >= gdk_window_get_height(child)) continue;
    *x = lx;
    *y = ly;
    return windowAt(child, x, y);
  }
  return parent;
}

// Where a pointer event at x,y of a screen's top page goes: the deepest
// GDK window there, the point in its own and the root's coordinates.
struct PointerPlace {
  GdkWindow* target = nullptr;
  double x = 0, y = 0;
  int rootX = 0, rootY = 0;
  GdkDevice* pointer = nullptr;
};

bool placePointer(UiScreen& screen, double x, double y, PointerPlace* place) {
  ScreenWindow* window = installed() ? installed()->windowOf(screen) : nullptr;
  if (!window || !window->page || !gtk_widget_get_mapped(window->page)) return false;
  int wx = 0, wy = 0;
  if (!gtk_widget_translate_coordinates(window->page, window->window, static_cast<int>(x), static_cast<int>(y), &wx,
                                        &wy)) {
    return false;
  }
  GdkWindow* top = gtk_widget_get_window(window->window);
  place->x = wx;
  place->y = wy;
  place->target = windowAt(top, &place->x, &place->y);
  gdk_window_get_root_coords(top, wx, wy, &place->rootX, &place->rootY);
  place->pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(top)));
  return true;
}

// One event of the first button's tap at a place; the caller frees it.
GdkEvent* pointerEvent(GdkEventType type, const PointerPlace& at) {
  GdkEvent* event = gdk_event_new(type);
  // Each kind of event carries the place in its own fields.
  auto place = [&](auto& e) {
    e.window = GDK_WINDOW(g_object_ref(at.target));
    e.time = GDK_CURRENT_TIME;
    e.x = at.x;
    e.y = at.y;
    e.x_root = at.rootX;
    e.y_root = at.rootY;
  };
  if (type == GDK_ENTER_NOTIFY) {
    place(event->crossing);
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
  } else if (type == GDK_MOTION_NOTIFY) {
    place(event->motion);
  } else {
    place(event->button);
    event->button.button = 1;
    if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
  }
  if (at.pointer) {
    gdk_event_set_device(event, at.pointer);
    gdk_event_set_source_device(event, at.pointer);
  }
  return event;
}

// The middle of the first shown widget of a node, in points of the top
// page; false when none shows or it is not laid out yet.
bool middleOfNamed(UiScreen& screen, const std::string& nodeName, int* x, int* y) {
  ScreenWindow* window = installed() ? installed()->windowOf(screen) : nullptr;
  GtkWidget* widget = window && window->page ? findNamedWidget(window->page, nodeName) : nullptr;
  if (!widget || !gtk_widget_get_mapped(widget)) return false;
  // A widget not laid out yet has GTK's first allocation, one pixel: its
  // middle is not where it will show.
  GtkAllocation placed;
  gtk_widget_get_allocation(widget, &placed);
  if (placed.width <= 1 && placed.height <= 1) return false;
  return gtk_widget_translate_coordinates(widget, window->page, gtk_widget_get_allocated_width(widget) / 2,
                                          gtk_widget_get_allocated_height(widget) / 2, x, y);
}

// Puts the events on the display's queue, as the display's own arrive,
// and runs the loop until GDK has handled them all (5 s at most).
bool queuePointerEvents(std::initializer_list<GdkEventType> types, const PointerPlace& at) {
  GdkDisplay* display = gdk_window_get_display(at.target);
  for (GdkEventType type : types) {
    GdkEvent* event = pointerEvent(type, at);
    gdk_display_put_event(display, event);
    gdk_event_free(event);
  }
  const gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < until) {
    GdkEvent* waiting = gdk_display_peek_event(display);
    if (!waiting) return true;
    gdk_event_free(waiting);
    g_main_context_iteration(nullptr, FALSE);
  }
  return false;
}

}  // namespace

bool tapGtkAt(UiScreen& screen, double x, double y) {
  PointerPlace at;
  if (!placePointer(screen, x, y, &at)) return false;
  // The pointer comes in, presses and lets go, as one tap of a player.
  for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = pointerEvent(type, at);
    // Through the presenter's own handling of the display's events.
    handleGdkEvent(event, nullptr);
    gdk_event_free(event);
  }
  return true;
}

bool tapGtkNamed(UiScreen& screen, const std::string& nodeName) {
  int x = 0, y = 0;
  return middleOfNamed(screen, nodeName, &x, &y) && tapGtkAt(screen, x, y);
}

bool tapGtkNamedAround(UiScreen& screen, const std::string& nodeName, const std::function<void()>& whileHeld) {
  int x = 0, y = 0;
  PointerPlace at;
  if (!middleOfNamed(screen, nodeName, &x, &y) || !placePointer(screen, x, y, &at)) return false;
  if (!queuePointerEvents({GDK_ENTER_NOTIFY, GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS}, at)) return false;
  whileHeld();
  // Let go where the pointer is, over whatever the window shows there now.
  return placePointer(screen, x, y, &at) && queuePointerEvents({GDK_BUTTON_RELEASE}, at);
}

std::string gtkFocusedNode(UiScreen& screen) {
  ScreenWindow* window = installed() ? installed()->windowOf(screen) : nullptr;
  GtkWidget* focus = window ? gtk_window_get_focus(GTK_WINDOW(window->window)) : nullptr;
  if (!focus) return "";
  return gtk_widget_get_name(focus);
}

std::string gtkWindowTitle(UiScreen& screen) {
  ScreenWindow* window = installed() ? installed()->windowOf(screen) : nullptr;
  const char* title = window ? gtk_window_get_title(GTK_WINDOW(window->window)) : nullptr;
  return title ? title : "";
}

uint64_t gtkFramesShown(UiScreen& screen) {
  ScreenWindow* window = installed() ? installed()->windowOf(screen) : nullptr;
  GdkFrameClock* clock = window ? gtk_widget_get_frame_clock(window->window) : nullptr;
  if (!clock) return 0;
  constexpr const char* kCountKey = "vorel-frames-shown";
  auto* count = static_cast<uint64_t*>(g_object_get_data(G_OBJECT(clock), kCountKey));
  if (!count) {
    count = new uint64_t(0);
    g_object_set_data_full(G_OBJECT(clock), kCountKey, count, [](gpointer p) { delete static_cast<uint64_t*>(p); });
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer) {
                       ++*static_cast<uint64_t*>(g_object_get_data(G_OBJECT(c), "vorel-frames-shown"));
                     }), nullptr);
  }
  return *count;
}

bool captureGtkAlert(RgbaImage* out) {
  return installed() && capture(installed()->alertDialog(), out);
}

bool focusGtkAlert() {
  GtkWidget* dialog = installed() ? installed()->alertDialog() : nullptr;
  GdkWindow* shown = dialog ? gtk_widget_get_window(dialog) : nullptr;
  if (!shown || !gdk_window_is_viewable(shown)) return false;
  gdk_window_focus(shown, GDK_CURRENT_TIME);
  gdk_display_sync(gdk_window_get_display(shown));
  // The focus arrives as an event; the dialog is active once it has.
  const gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!gtk_window_is_active(GTK_WINDOW(dialog)) && g_get_monotonic_time() < until) {
    g_main_context_iteration(nullptr, FALSE);
  }
  return gtk_window_is_active(GTK_WINDOW(dialog));
}

}  // namespace vorel
