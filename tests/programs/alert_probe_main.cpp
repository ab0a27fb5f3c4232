// vorel-alert-probe PAGE_FOLDER SHOT_PREFIX: runs the page's game in a
// window with the screens in GTK windows, as vorel-player does, and for
// each alert the page raises writes the dialog as SHOT_PREFIX<N>.png,
// prints "alert N: <message>" and presses its button, until no alert comes
// within ten seconds of the start or three of the last press. Exit 0 when at least one alert showed.

#include <cstdio>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/soft_keyboard.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "runtime/render/text/font_library.h"
#include "runtime/assembly/runtime.h"

int main(int argc, char** argv) {
  const vorel::RuntimeParts runtime = vorel::assembleRuntime();
  vorel::SoftKeyboard keyboard;
  vorel::GameOverlays overlays;
  vorel::Screens screens;
  vorel::ScreensOverGame screensOverGame(screens, overlays);
  using namespace vorel;
  if (argc != 3) {
    fprintf(stderr, "usage: vorel-alert-probe PAGE_FOLDER SHOT_PREFIX\n");
    return 2;
  }
  const std::string folder = argv[1], prefix = argv[2];
  int shown = 0;
  bool failed = false;
  {
    RuntimeFacade facade(runtime, keyboard, overlays, screens);
    GLViewOptions options;
    options.width = 240;
    options.height = 160;
    facade.player()->setViewOptions(options, false);
    GLView* view = facade.createGameView();
    std::string error;
    if (!view || view->isHeadless() || !installGtkScreens(screens, &error)) {
      fprintf(stderr, "vorel-alert-probe: no windows: %s\n", error.c_str());
      return 1;
    }
    setGtkGameWindow(screens, view->x11WindowId());
    shareFontconfigWithOthers();
    facade.config().preloadPath = folder;
    facade.config().showFPS = false;
    if (!facade.startGame("file://" + folder + "/index.html")) return 1;
    RunLoop& loop = RunLoop::main();
    auto frames = [&] { facade.player()->processViewEvents(); };
    TimerId pump = loop.addRepeatingTimer(std::chrono::milliseconds(4), frames);
    while (loop.runUntil([&] { return screens.currentAlert() != nullptr; },
                         std::chrono::seconds(shown == 0 ? 10 : 3))) {
      // Let the dialog map and draw before it is captured.
      loop.runFor(std::chrono::milliseconds(400));
      RgbaImage image;
      const std::string shot = prefix + std::to_string(++shown) + ".png";
      if (!captureGtkAlert(screens, &image) || !writePng(shot, image, &error)) {
        fprintf(stderr, "vorel-alert-probe: alert %d not captured %s\n", shown, error.c_str());
        failed = true;
      }
      printf("alert %d: %s\n", shown, screens.currentAlert()->message.c_str());
      fflush(stdout);
      screens.pressAlertButton(0);
    }
    loop.cancelTimer(pump);
    facade.destroy();
    uninstallGtkScreens(screens);
  }
  return shown > 0 && !failed ? 0 : 1;
}
