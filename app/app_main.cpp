// vorel-app: the application as a player meets it. It installs the game
// shipped in its bundle (game.zip) and the operator's updates, starts the
// game, and carries the game's login, role, pay and logout commands to the
// channel SDK and the operator backend. `vorel-app --help` lists the flags
// and settings. A URL on the command line (the payment provider's or the
// companion app's return, as the desktop's URL handler passes it) is
// handed to the channel SDK once the application has launched.

#include <chrono>
#include <cstdio>
#include <string>

#include "app/app_delegate.h"
#include "app/app_settings.h"
#include "app/url_handoff.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/secret_keeper.h"
#include "platform/foundation/termination_signals.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/soft_keyboard.h"
#include "runtime/core/util/file_util.h"
#include "runtime/host/program/frame_loop.h"
#include "runtime/host/program/program_setup.h"
#include "runtime/host/runtime_facade.h"
#include "runtime/host/game_player.h"
#include "platform/device/device.h"
#include "runtime/net/reachability.h"
#include "runtime/assembly/runtime.h"

namespace {

constexpr const char* kProgram = "vorel-app";

}  // namespace

int main(int argc, char** argv) {
  // The runtime's layers, wired once before anything else runs; the
  // application's runtime makes its contexts of them.
  vorel::RuntimeParts runtime = vorel::assembleRuntime();
  // The application's notification bus: the runtime, the shell and the
  // publisher SDK post and listen there.
  runtime.bus = std::make_shared<vorel::NotificationBus>();
  // The application's device: its window reports the screen into it, the
  // game reads it and keeps the screen on through it.
  runtime.device = std::make_shared<vorel::device::Device>();
  // The machine's network reachability, watched once: the runtime's player
  // and the shell's installer both hear it.
  runtime.reachability = std::make_shared<vorel::ReachabilityMonitor>();
  // The keyboard the game's edit boxes bring up.
  vorel::SoftKeyboard keyboard(*runtime.bus);
  // What the application lays over the game's picture, and the host of
  // its screens and alerts, which show over it too.
  vorel::GameOverlays overlays;
  vorel::Screens screens;
  vorel::ScreensOverGame screensOverGame(screens, overlays);
  // Where the application keeps its files, as the environment says; the
  // bundle folder may change with the settings below. Its secrets go to the
  // session's Secret Service when it has one, probed once.
  vorel::AppFolders folders =
      vorel::AppFolders::fromEnvironment().withSecretKeeper(vorel::SecretKeeperChoice::sessionService());
  vorel::AppSettings settings;
  std::string error;
  // The command line first, for --help and a bad flag; then the file, and
  // the command line again so that it wins.
  if (!vorel::parseAppArguments(argc, argv, &settings, &error)) {
    fprintf(stderr, "vorel-app: %s\n%s", error.c_str(), vorel::appUsage(folders).c_str());
    return 2;
  }
  if (settings.help) {
    fputs(vorel::appUsage(folders).c_str(), stdout);
    return 0;
  }
  vorel::AppSettings fromFile;
  if (!vorel::applyAppSettingsFile(&fromFile, vorel::appSettingsPath(folders), &error) ||
      !vorel::parseAppArguments(argc, argv, &fromFile, &error)) {
    fprintf(stderr, "vorel-app: %s\n", error.c_str());
    return 2;
  }
  settings = fromFile;
  if (settings.logLevel >= 0) vorel::setLogLevel(settings.logLevel);
  if (!vorel::useBundleFolder(kProgram, settings.bundle, &folders) || !vorel::makeFramesFolder(kProgram, settings.framesDir)) {
    return 2;
  }
  // One application per data root: a later launch hands its URL to the
  // one running and ends.
  const std::string handoffPath = vorel::UrlHandoff::socketPath(folders);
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
  if (!vorel::makeDirectories(folders.root())) {
    fprintf(stderr, "vorel-app: cannot create the data folder %s (set VOREL_HOME to another)\n",
            folders.root().c_str());
    return 1;
  }
  vorel::UrlHandoff handoff;
  handoff.listen(handoffPath);

  vorel::ConsoleEcho console(settings.console);
  vorel::installTerminationSignals();

  vorel::FrameLoopOptions frames;
  frames.frames = settings.frames;
  frames.framesDir = settings.framesDir;
  frames.screenshot = settings.screenshot;
  int exitCode = 0;
  {
    vorel::AppDelegate app(settings, folders, runtime, keyboard, overlays, screens);
    vorel::GLViewOptions viewOptions;
    viewOptions.title = "vorel";
    if (settings.width > 0) viewOptions.width = settings.width;
    if (settings.height > 0) viewOptions.height = settings.height;
    if (!app.didFinishLaunching(viewOptions, vorel::wantsHeadless(settings.headless))) {
      fprintf(stderr, "vorel-app: the application could not launch\n");
      return 1;
    }
    vorel::GamePlayer* player = app.native()->player();
    // "@exit" asks through an alert: a real one in a window.
    vorel::WindowScreens windows(kProgram, player->view(), screens);
    // The new account's picture is the login window's own pixels.
    if (windows.shown()) app.publisherParts().captureScreen = vorel::captureGtkScreen;
    vorel::keepFramesFor(player->view(), frames);
    if (!vorel::replayTouches(kProgram, player, settings.touches)) {
      app.terminate();
      return 2;
    }
    if (!settings.openUrl.empty()) app.openURL(settings.openUrl);

    auto lastOverlayFrame = std::chrono::steady_clock::time_point();
    vorel::FrameLoopHooks hooks;
    hooks.ended = [&app] { return app.terminated(); };
    hooks.afterPass = [&] {
      for (const std::string& url : handoff.poll()) app.openURL(url);
      // Headless, "@exit" ends the run as the alert's button does in a
      // window (the alert is recorded in the log first).
      if (!windows.shown() && app.answerExitAlert()) return false;
      // Until the installer hands over to the game, the install progress
      // is all there is to see.
      auto now = std::chrono::steady_clock::now();
      if (!app.native()->gameStarted() && now - lastOverlayFrame >= std::chrono::milliseconds(16)) {
        lastOverlayFrame = now;
        app.presentInstallProgress();
      }
      return true;
    };
    vorel::FrameLoopEnd end = vorel::runFrameLoop(kProgram, player, frames, hooks);
    if (end == vorel::FrameLoopEnd::Signal || end == vorel::FrameLoopEnd::ViewClosed) app.terminate();
    if (end == vorel::FrameLoopEnd::WriteFailed) exitCode = 1;
    if (!app.terminated() && !vorel::writeScreenshot(kProgram, player, frames)) exitCode = 1;
    if (!app.terminated()) app.terminate();
    if (app.installFailed()) exitCode = 1;
  }
  return exitCode;
}
