// vorel-pay-probe: the pay centre in a real window against a publisher API
// (the local stand-ins), for the window tests.
//
//   vorel-pay-probe --publisher HOST:PORT [--user NAME] [--resume 1] [--top-up 1] [--tap NODE]...
//                   [--click NODE]... [--wait-panel TEXT]... [--back 1]... [--escape 1]...
//                   [--close 1]... [--back-button 1]... [--wait-request PATH]... [--wait-game N]...
//                   [--shot FILE]... [--kill 1] [--film PREFIX] [--wait-web 1] [--settle-ms N] --screenshot FILE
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
//
// What the game hears of its order is said on a line: "game heard: paid
// MONEY MESSAGE" or "game heard: failed CODE MESSAGE", and of an order of an
// earlier run (--resume 1 asks about them at start, as a sign-in does):
// "game heard: recovered CHANNEL-ORDER GAME-ORDER MONEY paid|failed". More steps, as a player's:
// Escape in the window (--escape 1), the window's close (--close 1), the
// navigation bar's back button (--back-button 1); --wait-request PATH waits
// until the stand-ins at the publisher host were sent so many requests to
// PATH as the count of earlier --wait-request steps of that path plus one
// (read from their record), --wait-game N until N outcomes were heard,
// --kill 1 ends the program with SIGKILL there, --shot FILE writes the
// window as PNG there and prints the screen's tree. --user names the
// account. --provider-returns 0 makes the provider's app never come back,
// and --provider-wait-ms N is how long the pay centre waits for it.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/net/url_session.h"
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
  std::string publisher, screenshot, filmPrefix, user;
  bool resume = false;
  bool providerReturns = true;
  int providerWaitMs = 0;
  int settleMs = 400;
  bool waitWeb = false, topUp = false;
  // The steps, in order: a node to tap (through the node or with the
  // pointer in the window), or the text the result panel must come to.
  enum class Step { Tap, Click, WaitPanel, Back, Escape, Close, BackButton, WaitRequest, WaitGame, Kill, Shot };
  std::vector<std::pair<std::string, Step>> taps;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--publisher") publisher = value;
    else if (arg == "--screenshot") screenshot = value;
    else if (arg == "--tap") taps.emplace_back(value, Step::Tap);
    else if (arg == "--click") taps.emplace_back(value, Step::Click);
    else if (arg == "--wait-panel") taps.emplace_back(value, Step::WaitPanel);
    else if (arg == "--back") taps.emplace_back(value, Step::Back);
    else if (arg == "--escape") taps.emplace_back(value, Step::Escape);
    else if (arg == "--close") taps.emplace_back(value, Step::Close);
    else if (arg == "--back-button") taps.emplace_back(value, Step::BackButton);
    else if (arg == "--wait-request") taps.emplace_back(value, Step::WaitRequest);
    else if (arg == "--wait-game") taps.emplace_back(value, Step::WaitGame);
    else if (arg == "--kill") taps.emplace_back(value, Step::Kill);
    else if (arg == "--shot") taps.emplace_back(value, Step::Shot);
    else if (arg == "--user") user = value;
    else if (arg == "--resume") resume = value == "1";
    else if (arg == "--provider-returns") providerReturns = value != "0";
    else if (arg == "--provider-wait-ms") providerWaitMs = std::atoi(value.c_str());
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
  if (!user.empty()) parts.session.setUserName(user);
  publisher::PaymentProviderBridge payments(parts.session);
  payments.setProvider(&provider);
  if (!providerReturns) provider.setBehaviour({payprovider::kStatusPaid, "", false});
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
  // What the game hears of its orders, as the channel's recharge results.
  int heard = 0;
  auto paid = [&heard](const std::string& message, const std::string& money) {
    ++heard;
    std::printf("game heard: paid %s %s\n", money.c_str(), message.c_str());
    std::fflush(stdout);
  };
  auto failed = [&heard](const std::string& message, const std::string& code, const std::string&) {
    ++heard;
    std::printf("game heard: failed %s %s\n", code.c_str(), message.c_str());
    std::fflush(stdout);
  };
  parts.payOrders.onRecovered = [&heard](const publisher::UnsettledOrder& order, bool paidOrder) {
    ++heard;
    std::printf("game heard: recovered %s %s %s %s\n", order.channelOrderId.c_str(), order.gameOrderId.c_str(),
                order.money.c_str(), paidOrder ? "paid" : "failed");
    std::fflush(stdout);
  };
  if (resume) parts.payOrders.resume(parts);
  // How many requests to a path the stand-ins recorded, from their record.
  UrlSession records("pay-probe-records", nullptr, nullptr);
  auto requestsTo = [&](const std::string& path) {
    UrlRequest request;
    request.url = "http://" + publisher + "/_requests";
    request.timeoutSeconds = 10;
    int count = -1;
    bool done = false;
    auto task = records.dataTask(request, [&](const UrlResponse& response, const std::string& body,
                                              const std::optional<UrlError>& failure) {
      done = true;
      const std::string needle = "\"path\": \"" + path + "\"";
      if (failure || response.status != 200) return;
      count = 0;
      for (size_t at = body.find(needle); at != std::string::npos; at = body.find(needle, at + 1)) ++count;
    });
    task->resume();
    loop.runUntil([&] { return done; }, std::chrono::seconds(15));
    return count;
  };
  std::map<std::string, int> requestsWaited;
  std::shared_ptr<publisher::PayCentre> centre;
  std::shared_ptr<publisher::CoinTopUp> topUpScreen;
  if (topUp) {
    topUpScreen = std::make_shared<publisher::CoinTopUp>(payments, parts);
    topUpScreen->pushOnto(nullptr);
  } else {
    centre = publisher::PayCentre::open(payments, floatingButton, parts, nullptr,
                                        {"r9", "6.00", "s1", "60钻石", "钻石", "ch-1", "OP000001"}, paid, failed);
    if (centre && providerWaitMs > 0) centre->providerWait = std::chrono::milliseconds(providerWaitMs);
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
    if (step == Step::WaitGame) {
      const int wanted = std::atoi(name.c_str());
      if (!loop.runUntil([&] { return heard >= wanted; }, std::chrono::seconds(120))) {
        std::fprintf(stderr, "vorel-pay-probe: the game heard %d outcomes, not %d\n", heard, wanted);
        status = 1;
      }
      continue;
    }
    if (step == Step::WaitRequest) {
      const int wanted = ++requestsWaited[name];
      // Asked again each time the loop has run a while: the record is the
      // stand-ins', read over HTTP.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (requestsTo(name) < wanted && std::chrono::steady_clock::now() < deadline) {
        loop.runFor(std::chrono::milliseconds(100));
      }
      if (requestsTo(name) < wanted) {
        std::fprintf(stderr, "vorel-pay-probe: no request %d to %s\n", wanted, name.c_str());
        status = 1;
      }
      continue;
    }
    if (step == Step::Shot) {
      settle();
      RgbaImage image;
      if (!screen || !captureGtkScreen(*screen, &image) || !writePng(name, image, &error)) {
        std::fprintf(stderr, "vorel-pay-probe: no screenshot %s\n", name.c_str());
        status = 1;
      }
      if (screen) std::printf("%s", describeScreen(*screen).c_str());
      continue;
    }
    if (step == Step::Kill) {
      std::fflush(stdout);
      raise(SIGKILL);
    }
    if (step == Step::Escape || step == Step::Close || step == Step::BackButton) {
      const bool done = screen && (step == Step::Escape  ? pressGtkEscape(*screen)
                                   : step == Step::Close ? closeGtkWindow(*screen)
                                                         : pressGtkBackButton(*screen));
      if (!done) {
        std::fprintf(stderr, "vorel-pay-probe: the window took no %s\n", name.c_str());
        status = 1;
      }
      settle();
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
  if (screen && !screen->showing()) {
    std::printf("the pay centre is closed\n");
  } else if (!screen || !captureGtkScreen(*screen, &image) || !writePng(screenshot, image, &error)) {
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
