// vorel-login-probe: the publisher's login window in a real window (GTK)
// against a publisher API (the tests' local stand-in), driven by acts and
// screenshotted.
//
//   vorel-login-probe --api-host HOST:PORT [--tap NODE]... [--type NODE=TEXT]...
//                     [--wait-for NODE] [--press-alert N] [--return NODE]... [--capture FILE]...
//                     [--settle-ms N] [--screenshot FILE]
//
// Acts run in the order given, each followed by the settle time unless a
// --capture follows it: that takes a screenshot at once, of what the act
// left (a toast before it fades);
// --wait-for waits (up to 30 s) until a node of that name shows;
// --press-alert waits (up to 30 s) for an alert and presses its button N,
// as the dialog does when clicked; --return presses Return in that field
// through GTK's key handling and prints where the typing went
// ("return in NODE: typing in NEXT", or "nowhere"). The window takes the new account's
// picture as vorel-app's does. With --screenshot the window is written as
// a PNG and the program ends. The window's tree is printed at the end.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/session_store.h"
#include "publisher/login/login_window.h"
#include "publisher/ui/floating_button.h"
#include "runtime/core/util/options.h"

namespace {

using namespace vorel;

struct Act {
  enum Kind { Tap, Type, WaitFor, PressAlert, Return, Capture } kind;
  std::string node;
  std::string text;
};

// Shows: the node is there, and it and every node above it are not hidden.
bool shows(const UiNode* node) {
  if (!node) return false;
  for (; node; node = node->parent()) {
    if (node->hidden) return false;
  }
  return true;
}

int usage() {
  fprintf(stderr,
          "usage: vorel-login-probe --api-host HOST:PORT [--tap NODE]... [--type NODE=TEXT]...\n"
          "                         [--wait-for NODE] [--press-alert N] [--return NODE]... [--capture FILE]...\n"
          "                         [--settle-ms N] [--screenshot FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host, screenshot;
  std::vector<Act> acts;
  int settleMs = 400;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (arg == "--api-host") host = value;
    else if (arg == "--screenshot") screenshot = value;
    else if (arg == "--settle-ms") settleMs = atoi(value.c_str());
    else if (arg == "--tap") acts.push_back({Act::Tap, value, ""});
    else if (arg == "--wait-for") acts.push_back({Act::WaitFor, value, ""});
    else if (arg == "--return") acts.push_back({Act::Return, value, ""});
    else if (arg == "--press-alert") acts.push_back({Act::PressAlert, "alert", value});
    else if (arg == "--capture") acts.push_back({Act::Capture, "", value});
    else if (arg == "--type" && value.find('=') != std::string::npos) {
      size_t eq = value.find('=');
      acts.push_back({Act::Type, value.substr(0, eq), value.substr(eq + 1)});
    } else {
      return usage();
    }
  }
  if (host.empty()) return usage();
  // The settings the publisher reads, as the application's.
  RuntimeOptions settings;
  settings.set(kApiHostOption, host);
  // The host of the screens, alerts and toasts, as the application makes it.
  Screens screens;
  // What the window's requests go through and the session store, as the
  // application makes them.
  publisher::PublisherParts parts{screens, AppFolders::fromEnvironment(), settings};
  publisher::SessionStore& session = parts.session;
  session.setAppID("11");
  session.setGameID("7");
  session.setChannelId("88");

  std::string error;
  bool windows = installGtkScreens(screens, &error);
  if (!windows) fprintf(stderr, "vorel-login-probe: %s; running headless\n", error.c_str());
  else parts.captureScreen = captureGtkScreen;
  int status = 0;
  // What the button is drawn on and the window dims; the screens show over
  // it too.
  GameOverlays overlays;
  ScreensOverGame screensOverGame(screens, overlays);
  {
    // Shown after a sign-in; it outlives the window.
    publisher::FloatingButton floatingButton(overlays);
    auto window = publisher::LoginWindow::open(
        floatingButton, parts, nullptr,
        [](const std::string&, const std::string& name, const std::string&, const std::string&) {
          printf("signed in as %s\n", name.c_str());
        },
        [](const std::string& message, const std::string& code) {
          printf("failed: %s (%s)\n", message.c_str(), code.c_str());
        });
    RunLoop& loop = RunLoop::main();
    UiScreen& screen = window->screen();
    // The register page's proposed name arrives first.
    loop.runUntil([&] { return !window->quickRegisterPage()->nameField->text.empty(); }, std::chrono::seconds(10));
    // The panel has sprung in before anything is done or looked at.
    loop.runUntil([&] { return !window->moving(); }, std::chrono::seconds(10));
    loop.runFor(std::chrono::milliseconds(settleMs));
    // The window as it shows now, written as a PNG.
    auto capture = [&](const std::string& file) {
      RgbaImage image;
      if (!windows || !captureGtkScreen(screen, &image)) {
        fprintf(stderr, "vorel-login-probe: no window to capture\n");
        return false;
      }
      if (!writePng(file, image, &error)) {
        fprintf(stderr, "vorel-login-probe: %s\n", error.c_str());
        return false;
      }
      return true;
    };
    for (size_t i = 0; i < acts.size(); ++i) {
      const Act& a = acts[i];
      UiNode* node = screen.find(a.node);
      bool done = false;
      if (a.kind == Act::Capture) {
        if (!capture(a.text)) status = 1;
        continue;
      }
      if (a.kind == Act::WaitFor) {
        done = loop.runUntil([&] { return shows(screen.find(a.node)); }, std::chrono::seconds(30));
      } else if (a.kind == Act::PressAlert) {
        done = loop.runUntil([&] { return screens.currentAlert() != nullptr; }, std::chrono::seconds(30));
        if (done) screens.pressAlertButton(static_cast<size_t>(atoi(a.text.c_str())));
      } else if (a.kind == Act::Return) {
        done = windows && pressGtkReturnIn(screen, a.node);
        loop.runFor(std::chrono::milliseconds(50));
        std::string focus = done ? gtkFocusedNode(screen) : "";
        printf("return in %s: typing in %s\n", a.node.c_str(), focus.empty() ? "nowhere" : focus.c_str());
      } else if (node && a.kind == Act::Tap) {
        done = node->userTap();
      } else if (node && a.kind == Act::Type) {
        done = node->userEditText(a.text);
      }
      if (!done) {
        fprintf(stderr, "vorel-login-probe: nothing to act on for %s\n", a.node.c_str());
        status = 1;
      }
      screen.update();
      if (i + 1 < acts.size() && acts[i + 1].kind == Act::Capture) continue;
      loop.runFor(std::chrono::milliseconds(settleMs));
    }
    loop.runUntil([&] { return !window->moving(); }, std::chrono::seconds(10));
    if (!screenshot.empty() && !capture(screenshot)) status = 1;
    printf("%s", describeScreen(screen).c_str());
    fflush(stdout);
    screen.close();
  }
  if (windows) uninstallGtkScreens(screens);
  else screens.reset();
  return status;
}
