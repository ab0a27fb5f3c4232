// Installing the GTK presenters: the display, WebKit set up before the
// game's scripts, the GLib drain in the main run loop's pass and GDK's
// event handler, once for the display; a presenter of its own for each
// host installed on, which measures its screens' text with Pango.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/gl/platform_gl_context.h"
#include "platform/gtk/gtk_screen_presenter.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/gtk/webkit_library.h"
#include "platform/ui/ui_text.h"

namespace vorel {

namespace {

// The presenters installed on the display, oldest first: GDK has one event
// handler for the display, which hands each event to one of them. The
// display's object keeps the list (under kPresentersKey) while any
// presenter is installed.
struct DisplayPresenters {
  std::vector<std::shared_ptr<gtkui::GtkScreenPresenter>> installed;
};

constexpr const char* kPresentersKey = "vorel-screen-presenters";

DisplayPresenters* displayPresenters() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? static_cast<DisplayPresenters*>(g_object_get_data(G_OBJECT(display), kPresentersKey)) : nullptr;
}

// GDK's event handler while presenters are installed.
void handleGdkEvent(GdkEvent* event, gpointer) { gtkui::dispatchGdkEvent(event); }

UiSize pangoTextSize(const std::string& text, double fontSize, bool bold, double maxWidth) {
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
}

// The display's side, once: false with the reason when it cannot open.
bool openDisplay(std::string* error) {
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
  auto* presenters = new DisplayPresenters();
  g_object_set_data_full(G_OBJECT(gdk_display_get_default()), kPresentersKey, presenters,
                         [](gpointer p) { delete static_cast<DisplayPresenters*>(p); });
  RunLoop::main().setPassHook([] { drainGlibEvents(); });
  gdk_event_handler_set(handleGdkEvent, nullptr, nullptr);
  return true;
}

}  // namespace

namespace gtkui {

UiTextMeasurer GtkScreenPresenter::textMeasurer() const { return pangoTextSize; }

// The presenter is held through the event: a click may uninstall it.
void dispatchGdkEvent(GdkEvent* event) {
  DisplayPresenters* presenters = displayPresenters();
  std::shared_ptr<GtkScreenPresenter> presenter;
  if (presenters && presenters->installed.size() == 1) {
    presenter = presenters->installed.front();  // nothing to choose between
  } else if (presenters) {
    for (const auto& candidate : presenters->installed) {
      if (candidate->takes(event)) {
        presenter = candidate;
        break;
      }
    }
    if (!presenter && !presenters->installed.empty()) presenter = presenters->installed.front();
  }
  if (presenter) presenter->handleEvent(event);
  else gtk_main_do_event(event);
}

}  // namespace gtkui

bool installGtkScreens(Screens& screens, std::string* error) {
  if (gtkui::presenterOf(screens)) return true;
  DisplayPresenters* presenters = displayPresenters();
  if (!presenters) {
    if (!openDisplay(error)) return false;
    presenters = displayPresenters();
  }
  auto presenter = std::make_shared<gtkui::GtkScreenPresenter>(screens);
  presenters->installed.push_back(presenter);
  screens.setPresenter(presenter);
  return true;
}

void uninstallGtkScreens(Screens& screens) {
  DisplayPresenters* presenters = displayPresenters();
  gtkui::GtkScreenPresenter* presenter = gtkui::presenterOf(screens);
  if (!presenters || !presenter) return;
  auto& installed = presenters->installed;
  installed.erase(std::remove_if(installed.begin(), installed.end(),
                                 [&](const auto& p) { return p.get() == presenter; }),
                  installed.end());
  if (installed.empty()) {
    RunLoop::main().setPassHook(nullptr);
    // GTK's own handler again, as gtk_init set it.
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  }
  screens.reset();
  if (installed.empty()) g_object_set_data(G_OBJECT(gdk_display_get_default()), kPresentersKey, nullptr);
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

void setGtkGameWindow(Screens& screens, uint64_t x11Window) {
  if (gtkui::GtkScreenPresenter* presenter = gtkui::presenterOf(screens)) presenter->setGameWindow(x11Window);
}

}  // namespace vorel
