// vorel-app: the application as a player meets it. It installs the game
// shipped in its bundle (game.zip) and the operator's updates, starts the
// game, and carries the game's login, role, pay and logout commands to the
// channel SDK and the operator backend. `vorel-app --help` lists the flags
// and settings. A URL on the command line (the payment provider's or the
// companion app's return, as the desktop's URL handler passes it) is
// handed to the channel SDK once the application has launched.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_delegate.h"
#include "app/app_settings.h"
#include "app/url_handoff.h"
#include "platform/foundation/termination_signals.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/ui/gl_view.h"
#include "publisher/login/pv_album.h"
#include "rt2/core/util/file_util.h"
#include "rt2/core/util/log.h"
#include "rt2/iOS/frame_files.h"
#include "rt2/iOS/vorel_native_ios.h"
#include "rt2/iOS/vorel_native_player.h"
#include "rt2/iOS/vorel_render_ticker.h"
#include "rt2/render/text/font_library.h"
#include "rt2/runtime/runtime.h"

namespace {

bool writeFrame(vorel::GLView* view, const std::string& path) {
  std::string error;
  if (!vorel::writePresentedFrame(view, path, &error)) {
    fprintf(stderr, "vorel-app: could not write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The runtime's layers, wired once before anything else runs.
  vorel::assembleRuntime();
  vorel::AppSettings settings;
  std::string error;
  // The command line first, for --help and a bad flag; then the file, and
  // the command line again so that it wins.
  if (!vorel::parseAppArguments(argc, argv, &settings, &error)) {
    fprintf(stderr, "vorel-app: %s\n%s", error.c_str(), vorel::appUsage().c_str());
    return 2;
  }
  if (settings.help) {
    fputs(vorel::appUsage().c_str(), stdout);
    return 0;
  }
  vorel::AppSettings fromFile;
  if (!vorel::applyAppSettingsFile(&fromFile, vorel::appSettingsPath(), &error) ||
      !vorel::parseAppArguments(argc, argv, &fromFile, &error)) {
    fprintf(stderr, "vorel-app: %s\n", error.c_str());
    return 2;
  }
  settings = fromFile;
  if (!settings.bundle.empty()) {
    if (!vorel::directoryExists(settings.bundle)) {
      fprintf(stderr, "vorel-app: bundle folder %s does not exist\n", settings.bundle.c_str());
      return 2;
    }
    char* real = realpath(settings.bundle.c_str(), nullptr);
    vorel::setBundleDir(real ? real : settings.bundle);
    free(real);
  }
  if (!settings.framesDir.empty() && !vorel::directoryExists(settings.framesDir) && mkdir(settings.framesDir.c_str(), 0755) != 0) {
    fprintf(stderr, "vorel-app: cannot create %s: %s\n", settings.framesDir.c_str(), strerror(errno));
    return 2;
  }
  // One application per data root: a later launch hands its URL to the
  // one running and ends.
  const std::string handoffPath = vorel::UrlHandoff::socketPath();
  if (vorel::UrlHandoff::someoneListens(handoffPath)) {
    if (settings.openUrl.empty()) {
      fprintf(stderr, "vorel-app: the application is already running for this data folder\n");
      return 1;
    }
    if (vorel::UrlHandoff::handOver(handoffPath, settings.openUrl)) {
      fputs("vorel-app: the URL went to the running application\n", stdout);
      return 0;
    }
  }
  if (!vorel::makeDirectories(vorel::dataRootDir())) {
    fprintf(stderr, "vorel-app: cannot create the data folder %s (set VOREL_HOME to another)\n",
            vorel::dataRootDir().c_str());
    return 1;
  }
  vorel::UrlHandoff handoff;
  handoff.listen(handoffPath);

  int consoleToken = 0;
  if (settings.console) {
    consoleToken = vorel::addLogObserver([](int32_t level, std::string_view text) {
      if (level >= vorel::LOG_JS_DEBUG) {
        fwrite(text.data(), 1, text.size(), stdout);
        fputc('\n', stdout);
        fflush(stdout);
      }
    });
  }
  vorel::installTerminationSignals();

  int exitCode = 0;
  {
    vorel::AppDelegate app(settings);
    vorel::GLViewOptions viewOptions;
    viewOptions.title = "vorel";
    if (settings.width > 0) viewOptions.width = settings.width;
    if (settings.height > 0) viewOptions.height = settings.height;
    bool headless = settings.headless || (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr);
    if (!app.didFinishLaunching(viewOptions, headless)) {
      fprintf(stderr, "vorel-app: the application could not launch\n");
      return 1;
    }
    vorel::VorelNativePlayer_ios* player = app.native()->player();
    vorel::GLView* view = player->view();
    // In a window, alerts ("@exit" asks through one) and the SDK's screens
    // are real windows beside the game's, kept above it; headless they are
    // recorded.
    bool screens = false;
    if (view && !view->isHeadless()) {
      std::string screenError;
      screens = vorel::installGtkScreens(&screenError);
      if (screens) {
        vorel::setGtkGameWindow(view->x11WindowId());
        vorel::publisher::PVAlbum::setCapture(vorel::captureGtkScreen);  // the new account's picture
        vorel::shareFontconfigWithOthers();
      } else {
        fprintf(stderr, "vorel-app: alerts are not shown in windows: %s\n", screenError.c_str());
      }
    }
    if (view) view->setKeepPresentedFrames(!settings.screenshot.empty() || !settings.framesDir.empty());
    if (!settings.openUrl.empty()) app.openURL(settings.openUrl);

    vorel::RunLoop& loop = vorel::RunLoop::main();
    vorel::VorelRenderTicker* ticker = player->getDirectorCaller();
    uint64_t savedPresents = view ? view->presentCount() : 0;
    long written = 0;
    auto lastOverlayFrame = std::chrono::steady_clock::time_point();
    while (!app.terminated()) {
      if (vorel::terminationRequested()) {
        app.terminate();
        break;
      }
      if (settings.frames >= 0 && ticker && ticker->tickCount() >= static_cast<uint64_t>(settings.frames)) break;
      loop.runOnce(std::chrono::milliseconds(4));
      if (app.terminated()) break;
      for (const std::string& url : handoff.poll()) app.openURL(url);
      // Headless, "@exit" ends the run as the alert's button does in a
      // window (the alert is recorded in the log first).
      if (!screens && app.answerExitAlert()) break;
      // Until the installer hands over to the game, the install progress
      // is all there is to see.
      auto now = std::chrono::steady_clock::now();
      if (!app.native()->gameStarted() && now - lastOverlayFrame >= std::chrono::milliseconds(16)) {
        lastOverlayFrame = now;
        app.presentInstallProgress();
      }
      if (!player->processViewEvents()) {
        app.terminate();
        break;
      }
      view = player->view();
      if (view && !settings.framesDir.empty() && view->presentCount() != savedPresents) {
        savedPresents = view->presentCount();
        char name[32];
        snprintf(name, sizeof name, "/frame_%05ld.png", written++);
        if (!writeFrame(view, settings.framesDir + name)) {
          exitCode = 1;
          break;
        }
      }
    }
    if (!settings.screenshot.empty() && !app.terminated()) {
      view = player->view();
      if (!view || !writeFrame(view, settings.screenshot)) exitCode = 1;
    }
    if (!app.terminated()) app.terminate();
    if (app.installFailed()) exitCode = 1;
    if (screens) vorel::uninstallGtkScreens();
  }
  if (consoleToken) vorel::removeLogObserver(consoleToken);
  return exitCode;
}
