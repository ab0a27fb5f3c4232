// vorel-web-page-probe PAGE_FOLDER URL OUT_PREFIX: runs the page's game in a
// window with the screens in GTK windows, as the programs do, and opens a
// web page (URL, in a screen of its own) over the running game, then closes
// it. It prints "page: loaded URL" (or "not loaded") once the page loaded
// or 30 seconds passed. For each phase (before: the game alone; open: the
// web page shown; after: the page closed) it prints "PHASE: N frames", the
// frames the game presented in that phase (which ends after 20 frames or
// 20 seconds), and writes the game's last frame as OUT_PREFIX-PHASE.png;
// the web page's window, once the page's ground covers half of it (30
// seconds at most), is written as OUT_PREFIX-page.png.
// Exit 0 when every picture was written.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "platform/ui/ui_screen.h"
#include "platform/ui/ui_web_view.h"
#include "runtime/host/frame_files.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "runtime/render/text/font_library.h"
#include "runtime/assembly/runtime.h"

namespace {

// Whether the colour at the bottom middle of the picture, other than white,
// covers at least half of it.
bool groundCoversHalf(const vorel::RgbaImage& image) {
  const uint32_t ground = image.pixel(image.width / 2, image.height - 4);
  if (image.width <= 0 || (ground >> 8) == 0xFFFFFF) return false;
  long covered = 0;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) covered += image.pixel(x, y) == ground;
  }
  return covered * 2 >= static_cast<long>(image.width) * image.height;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorel;
  const RuntimeParts runtime = assembleRuntime();
  SoftKeyboard keyboard;
  GameOverlays overlays;
  Screens screens;
  ScreensOverGame screensOverGame(screens, overlays);
  using namespace std::chrono_literals;
  if (argc != 4) {
    fprintf(stderr, "usage: vorel-web-page-probe PAGE_FOLDER URL OUT_PREFIX\n");
    return 2;
  }
  const std::string folder = argv[1], url = argv[2], prefix = argv[3];
  bool failed = false;
  {
    RuntimeFacade facade(runtime, keyboard, overlays, screens);
    GLViewOptions options;
    options.width = 160;
    options.height = 120;
    facade.player()->setViewOptions(options, false);
    GLView* view = facade.createGameView();
    std::string error;
    if (!view || view->isHeadless() || !installGtkScreens(screens, &error)) {
      fprintf(stderr, "vorel-web-page-probe: no windows: %s\n", error.c_str());
      return 1;
    }
    setGtkGameWindow(screens, view->x11WindowId());
    shareFontconfigWithOthers();
    view->setKeepPresentedFrames(true);
    facade.config().preloadPath = folder;
    facade.config().showFPS = false;
    if (!facade.startGame("file://" + folder + "/index.html")) return 1;
    RunLoop& loop = RunLoop::main();
    TimerId pump = loop.addRepeatingTimer(4ms, [&] { facade.player()->processViewEvents(); });

    // Runs the loop until the game presented kPhaseFrames frames (at most
    // kPhaseLimit) and reports how many it presented.
    constexpr uint64_t kPhaseFrames = 20;
    constexpr auto kPhaseLimit = 20s;
    auto phase = [&](const char* name) {
      uint64_t first = facade.player()->view()->presentCount();
      loop.runUntil([&] { return facade.player()->view()->presentCount() - first >= kPhaseFrames; }, kPhaseLimit);
      GLView* now = facade.player()->view();
      printf("%s: %llu frames\n", name, static_cast<unsigned long long>(now->presentCount() - first));
      fflush(stdout);
      std::string frameError;
      if (!writePresentedFrame(now, prefix + "-" + name + ".png", &frameError)) {
        fprintf(stderr, "vorel-web-page-probe: %s frame not written: %s\n", name, frameError.c_str());
        failed = true;
      }
    };

    phase("before");
    auto screen = std::make_shared<UiScreen>("web", UiSize{320, 240});
    auto root = std::make_unique<UiNode>(UiKind::View, "root");
    auto web = std::make_unique<UiWebView>("web");
    web->frame = {0, 0, 320, 240};
    UiWebView* page = root->add(std::move(web));
    page->load(url);
    screen->push("Web page", std::move(root));
    screen->show(screens);
    // The web engine's own process starts on the first page: give it time
    // to load and draw.
    bool loaded = loop.runUntil([&] { return !page->loading() && !page->currentUrl().empty(); }, 30s);
    printf("page: %s %s\n", loaded ? "loaded" : "not loaded", page->currentUrl().c_str());
    phase("open");
    // The engine draws the page a while after it loaded: the window is
    // pictured until the page's ground (the colour at its bottom middle,
    // not the empty view's white) covers half of it, 30 seconds at most.
    RgbaImage image;
    bool captured = false;
    const auto drawnBy = std::chrono::steady_clock::now() + 30s;
    do {
      loop.runFor(100ms);
      captured = captureGtkScreen(*screen, &image);
    } while (captured && !groundCoversHalf(image) && std::chrono::steady_clock::now() < drawnBy);
    if (!captured || !writePng(prefix + "-page.png", image, &error)) {
      fprintf(stderr, "vorel-web-page-probe: the page was not captured %s\n", error.c_str());
      failed = true;
    }
    screen->close();
    phase("after");
    loop.cancelTimer(pump);
    facade.destroy();
    uninstallGtkScreens(screens);
  }
  return failed ? 1 : 0;
}
