// vorel-pay-probe: the pay centre in a real window against a publisher API
// (the local stand-ins), for the window tests.
//
//   vorel-pay-probe --publisher HOST:PORT [--top-up 1] [--tap NODE]...
//                   [--click NODE]... [--wait-panel TEXT]... [--back 1]... [--film PREFIX]
//                   [--wait-web 1] [--settle-ms N] --screenshot FILE
//
// Opens the pay centre for a 6.00 yuan order and waits until its pay ways
// show (or with --top-up 1 the platform-coin top-up in a window of its
// own), then, in the order given, taps the nodes (each followed by the
// settle time; --tap through the node, --click with the pointer in the
// window; both on the coupon picker while it lies over the pay centre) and
// waits until the result panel reads TEXT (--wait-panel) or goes back from
// the top page as its navigation bar's back does (--back 1), then with
// --wait-web 1 until a
// web page pushed on top has loaded, writes the window as PNG and
// prints the screen's tree. With --film, each tap's change is captured
// frame by frame as the window paints it, until what it set moving has
// arrived, and once more settled: PREFIX-<tap>-<frame>.png, and a line
// "film <tap>: <frames> frames, title <the window's title>". The payment provider stand-in returns through
// the payment bridge as the application's URL road would.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/payprovider/pay_provider.h"
#include "platform/ui/gl_view.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/ui_motion.h"
#include "platform/ui/ui_web_view.h"
#include "publisher/pay/payment_provider_bridge.h"
#include "publisher/pay/pay_centre.h"
#include "publisher/pay/coin_top_up.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

int main(int argc, char** argv) {
  using namespace vorel;
  std::string publisher, screenshot, filmPrefix;
  int settleMs = 400;
  bool waitWeb = false, topUp = false;
  // The steps, in order: a node to tap (through the node or with the
  // pointer in the window), or the text the result panel must come to.
  enum class Step { Tap, Click, WaitPanel, Back };
  std::vector<std::pair<std::string, Step>> taps;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--publisher") publisher = value;
    else if (arg == "--screenshot") screenshot = value;
    else if (arg == "--tap") taps.emplace_back(value, Step::Tap);
    else if (arg == "--click") taps.emplace_back(value, Step::Click);
    else if (arg == "--wait-panel") taps.emplace_back(value, Step::WaitPanel);
    else if (arg == "--back") taps.emplace_back(value, Step::Back);
    else if (arg == "--top-up") topUp = value == "1";
    else if (arg == "--film") filmPrefix = value;
    else if (arg == "--wait-web") waitWeb = value == "1";
    else if (arg == "--settle-ms") settleMs = std::atoi(value.c_str());
    else {
      std::fprintf(stderr, "vorel-pay-probe: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (publisher.empty() || screenshot.empty()) {
    std::fprintf(stderr, "usage: vorel-pay-probe --publisher HOST:PORT [--top-up 1] [--tap NODE]... [--click NODE]... "
                         "[--wait-panel TEXT]... [--back 1]... [--film PREFIX] [--wait-web 1] [--settle-ms N] --screenshot FILE\n");
    return 2;
  }
  // The host of the screens, alerts and toasts, as the application makes it.
  Screens screens;
  std::string error;
  if (!installGtkScreens(screens, &error)) {
    std::fprintf(stderr, "vorel-pay-probe: %s\n", error.c_str());
    return 1;
  }
  // The settings the publisher reads, as the application's.
  RuntimeOptions settings;
  settings.set(kApiHostOption, publisher);
  // The provider's library, handed to the payment bridge, returns
  // through the bridge's URL road.
  payprovider::PayProvider provider;
  publisher::PublisherParts parts{screens, AppFolders::fromEnvironment(), settings};
  publisher::PaymentProviderBridge payments(parts.session);
  payments.setProvider(&provider);
  provider.setUrlOpener([&payments](const std::string& url) { payments.handlePaymentResultUrl(url); });
  RunLoop& loop = RunLoop::main();
  // Each capture and tap comes once whatever moves (the centre rising
  // from the bottom, a page sliding in) has arrived; a loaded machine
  // slows the motions down.
  auto settle = [&] {
    if (!loop.runUntil([] { return UiMotions::movesUnderWay() == 0; }, std::chrono::seconds(30))) {
      std::fprintf(stderr, "vorel-pay-probe: the motions did not end\n");
    }
    loop.runFor(std::chrono::milliseconds(settleMs));
  };
  int status = 0;
  // What the button is drawn on; the screens show over it too.
  GameOverlays overlays;
  ScreensOverGame screensOverGame(screens, overlays);
  // Hidden while the pay centre shows; it outlives the centre.
  publisher::FloatingButton floatingButton(overlays);
  std::shared_ptr<publisher::PayCentre> centre;
  std::shared_ptr<publisher::CoinTopUp> topUpScreen;
  if (topUp) {
    topUpScreen = std::make_shared<publisher::CoinTopUp>(payments, parts);
    topUpScreen->pushOnto(nullptr);
  } else {
    centre = publisher::PayCentre::open(payments, floatingButton, parts, nullptr, "r9", "s1", "6.00", "ch-1",
                                        "60钻石", "钻石", nullptr, nullptr);
    if (!centre || !loop.runUntil([&] { return centre->payStyle != 0; }, std::chrono::seconds(30))) {
      std::fprintf(stderr, "vorel-pay-probe: the pay ways did not show\n");
      status = 1;
    }
  }
  UiScreen* screen = centre ? centre->screen() : topUpScreen ? topUpScreen->screen() : nullptr;
  // Counting the window's frames starts now.
  if (screen) gtkFramesShown(*screen);
  settle();
  // Frame by frame while anything moves (each wait bounded), then settled.
  auto film = [&](size_t tap) {
    std::vector<RgbaImage> frames;
    while (screen && UiMotions::movesUnderWay() > 0 && frames.size() < 200) {
      const uint64_t seen = gtkFramesShown(*screen);
      if (!loop.runUntil([&] { return gtkFramesShown(*screen) > seen; }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "vorel-pay-probe: no frame painted while moving\n");
        status = 1;
        break;
      }
      frames.emplace_back();
      if (!captureGtkScreen(*screen, &frames.back())) frames.pop_back();
    }
    settle();
    frames.emplace_back();
    if (!screen || !captureGtkScreen(*screen, &frames.back())) frames.pop_back();
    for (size_t i = 0; i < frames.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "-%zu-%03zu.png", tap, i);
      if (!writePng(filmPrefix + name, frames[i], &error)) status = 1;
    }
    std::printf("film %zu: %zu frames, title %s\n", tap, frames.size(), screen ? gtkWindowTitle(*screen).c_str() : "");
  };
  for (size_t i = 0; i < taps.size(); ++i) {
    const auto& [name, step] = taps[i];
    if (step == Step::WaitPanel) {
      if (!centre || !loop.runUntil(
                         [&] { return centre->noticeView().showing() && centre->noticeView().statusLabel()->text == name; },
                         std::chrono::seconds(30))) {
        std::fprintf(stderr, "vorel-pay-probe: the panel never read %s\n", name.c_str());
        status = 1;
      }
      continue;
    }
    if (step == Step::Back) {
      if (!screen || !screen->top() || !screen->top()->showsBackButton) {
        std::fprintf(stderr, "vorel-pay-probe: no back on the top page\n");
        status = 1;
      } else {
        screen->back();
      }
      settle();
      continue;
    }
    const bool withPointer = step == Step::Click;
    // The coupon picker takes the taps while it lies over the pay centre.
    auto picker = centre ? centre->couponPicker() : nullptr;
    UiScreen* target = picker && picker->screen() && picker->screen()->showing() ? picker->screen() : screen;
    UiNode* node = target != screen ? target->find(name)
                   : centre         ? centre->node(name)
                   : topUpScreen    ? topUpScreen->node(name)
                                    : nullptr;
    if (!target || !(withPointer ? tapGtkNamed(*target, name) : node && node->userTap())) {
      std::fprintf(stderr, "vorel-pay-probe: nothing to tap for %s\n", name.c_str());
      status = 1;
    }
    if (filmPrefix.empty()) settle();
    else film(i);
  }
  if (centre && waitWeb) {
    const bool loaded = loop.runUntil([&] {
      UiScreen* screen = centre->screen();
      auto* web = screen && screen->top() ? screen->top()->root->findAs<UiWebView>("webView") : nullptr;
      return web && !web->loading();
    }, std::chrono::seconds(30));
    if (!loaded) {
      std::fprintf(stderr, "vorel-pay-probe: no web page loaded\n");
      status = 1;
    }
  }
  settle();
  RgbaImage image;
  if (!screen || !captureGtkScreen(*screen, &image) || !writePng(screenshot, image, &error)) {
    std::fprintf(stderr, "vorel-pay-probe: no screenshot %s\n", error.c_str());
    status = 1;
  }
  if (screen) std::printf("%s", describeScreen(*screen).c_str());
  std::fflush(stdout);
  if (screen && screen->showing()) screen->close();
  centre.reset();
  topUpScreen.reset();
  uninstallGtkScreens(screens);
  return status;
}
