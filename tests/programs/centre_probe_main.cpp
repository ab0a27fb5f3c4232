// vorel-centre-probe: the publisher's user centre in a real GTK window,
// against a publisher API (the local stand-in), driven by acts and
// captured, for the window tests.
//
//   vorel-centre-probe --api-host HOST:PORT [--user NAME] [--tab N]...
//                      [--tap NODE]... [--click NODE]... [--double-click NODE]... [--tap-row ROW NODE]... [--choose MENU OPTION]... [--strip N]...
//                      [--back] [--wait-end] [--wait-web] [--capture FILE]... [--capture-alert FILE] [--settle-ms N]
//                      --screenshot FILE
//
// Acts run in the order given, each followed by waiting (up to 30 s) for
// the lists and pictures of the top page to settle and every motion to
// end, then the settle time.
// --capture takes a screenshot between acts (several screens in one run);
// --capture-alert waits (up to 30 s) for an alert and writes its dialog as
// it opened, given the keyboard as a window manager would, before anything
// is typed or pressed; --alert-keys waits for one the same way and presses
// the keys named ("a,b,Return") in its dialog.
// --wait-web waits (up to 30 s) until the web page of the top page has
// loaded or failed to.
// --wait-end waits (up to 30 s) until the top page's list ("tableView")
// has loaded its last page by itself (its footer says there is no more).
// --tap acts on the node itself; --click clicks the middle of its widget
// with the pointer, as a player (what shows over it takes the click then);
// --double-click clicks it twice back to back, as a quick double click.
// --tap-row taps a node in a row of the top page's list ("tableView");
// --choose picks an option of a drop-down menu; --strip chooses a title of
// the top page's strip ("topView": the welfare and strategy tabs' pages).
// The screen's tree is printed at the end. Exit 0 when every act found its
// node and the screenshot was written.

#include <algorithm>
#include <chrono>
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
#include "platform/ui/ui_motion.h"
#include "platform/ui/ui_web_view.h"
#include "publisher/center/user_centre.h"
#include "publisher/ui/floating_button.h"
#include "publisher/core/session_store.h"
#include "publisher/pay/coin_top_up.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

namespace {

using namespace vorel;

struct Act {
  enum Kind { Tab, Tap, Click, DoubleClick, TapRow, Choose, Strip, Back, Capture, CaptureAlert, AlertKeys, WaitEnd, WaitWeb } kind;
  std::string node;
  size_t tab = 0;  // the tab, the row or the option
};

// Whether the node shows: neither it nor a node above it is hidden or a
// page of a pager other than the current one.
bool inSight(const UiNode& node) {
  for (const UiNode* at = &node; at; at = at->parent()) {
    if (at->hidden) return false;
    const UiNode* parent = at->parent();
    if (parent && parent->kind() == UiKind::Pager) {
      auto* pager = static_cast<const UiPager*>(parent);
      if (pager->current >= pager->children().size() || pager->children()[pager->current].get() != at) return false;
    }
  }
  return true;
}

bool settled(const UiNode& node) {
  if (node.kind() == UiKind::Image && static_cast<const UiImage&>(node).state == UiImage::State::Loading) return false;
  if (node.kind() == UiKind::List) {
    auto& list = static_cast<const UiList&>(node);
    if (list.headerRefreshing() || list.footerRefreshing()) return false;
    // A paged list shows its footer from its first reply on (even an empty
    // one): until then its first load is on its way, spinning or not.
    if (list.rows.empty() && !list.showsFooter) return false;
    // Rows that leave the end of the list in sight ask for the next page
    // as soon as they are drawn.
    double reach = 0;
    for (size_t i = 0; i < list.rows.size(); ++i) reach += list.rowHeightAt(i);
    if (list.showsFooter && list.footerState() == UiList::Footer::Idle && reach < list.frame.height && inSight(list)) {
      return false;
    }
    // The pictures of its rows too.
    for (const UiListRow& row : list.rows) {
      if (row.view && !settled(*row.view)) return false;
    }
  }
  for (auto& child : node.children()) {
    if (!settled(*child)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host, user = "player1", shot;
  int settleMs = 400;
  std::vector<Act> acts;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool more = i + 1 < argc;
    if (arg == "--api-host" && more) host = argv[++i];
    else if (arg == "--user" && more) user = argv[++i];
    else if (arg == "--screenshot" && more) shot = argv[++i];
    else if (arg == "--settle-ms" && more) settleMs = atoi(argv[++i]);
    else if (arg == "--tab" && more) acts.push_back({Act::Tab, std::string(), static_cast<size_t>(atoi(argv[++i]))});
    else if (arg == "--tap" && more) acts.push_back({Act::Tap, argv[++i], 0});
    else if (arg == "--click" && more) acts.push_back({Act::Click, argv[++i], 0});
    else if (arg == "--double-click" && more) acts.push_back({Act::DoubleClick, argv[++i], 0});
    else if (arg == "--strip" && more) acts.push_back({Act::Strip, "topView", static_cast<size_t>(atoi(argv[++i]))});
    else if ((arg == "--tap-row" || arg == "--choose") && i + 2 < argc) {
      size_t number = static_cast<size_t>(atoi(argv[i + (arg == "--tap-row" ? 1 : 2)]));
      acts.push_back({arg == "--tap-row" ? Act::TapRow : Act::Choose, argv[i + (arg == "--tap-row" ? 2 : 1)], number});
      i += 2;
    }
    else if (arg == "--back") acts.push_back({Act::Back, std::string(), 0});
    else if (arg == "--wait-end") acts.push_back({Act::WaitEnd, "tableView", 0});
    else if (arg == "--wait-web") acts.push_back({Act::WaitWeb, "webView", 0});
    else if (arg == "--capture" && more) acts.push_back({Act::Capture, argv[++i], 0});
    else if (arg == "--capture-alert" && more) acts.push_back({Act::CaptureAlert, argv[++i], 0});
    else if (arg == "--alert-keys" && more) acts.push_back({Act::AlertKeys, argv[++i], 0});
    else {
      fprintf(stderr, "usage: vorel-centre-probe --api-host HOST:PORT [--user NAME] [--tab N]... [--tap NODE]... [--click NODE]... [--double-click NODE]... "
                      "[--tap-row ROW NODE]... [--choose MENU OPTION]... [--strip N]... [--back] [--wait-end] [--wait-web] [--capture FILE]... "
                      "[--capture-alert FILE] [--alert-keys KEY,KEY...] "
                      "[--settle-ms N] --screenshot FILE\n");
      return 2;
    }
  }
  if (host.empty() || shot.empty()) {
    fprintf(stderr, "vorel-centre-probe: --api-host and --screenshot are needed\n");
    return 2;
  }
  // The host of the screens, alerts and toasts, as the application makes it.
  Screens screens;
  std::string error;
  if (!installGtkScreens(screens, &error)) {
    fprintf(stderr, "vorel-centre-probe: no windows: %s\n", error.c_str());
    return 1;
  }
  // The settings the publisher reads, as the application's.
  RuntimeOptions settings;
  settings.set(kApiHostOption, host);
  // As vorel-app assembles the SDK: the Mine tab reaches the top-up.
  publisher::PublisherParts parts{screens, AppFolders::fromEnvironment(), settings};
  publisher::PaymentProviderBridge payments(parts.session);
  publisher::installCoinTopUp(payments, parts);
  publisher::SessionStore& session = parts.session;
  session.setUserName(user);
  session.setGameID("7");
  session.setAppID("70");
  session.subAccountId = 11;
  session.subAccountNickname = "小号一";
  int status = 0;
  // What the button is drawn on; the screens show over it too.
  GameOverlays overlays;
  ScreensOverGame screensOverGame(screens, overlays);
  // Shown again when the centre closes; it outlives the centre.
  publisher::FloatingButton floatingButton(overlays);
  {
    auto centre = std::make_shared<publisher::UserCentre>(floatingButton, parts);
    centre->present();
    UiScreen& screen = *centre->centreScreen();
    RunLoop& loop = RunLoop::main();
    auto waitSettled = [&] {
      // What moves must have arrived too: a strip's page slides in and is
      // made when it has.
      auto still = [&] { return UiMotions::movesUnderWay() == 0 && (!screen.top() || settled(*screen.top()->root)); };
      if (!loop.runUntil(still, std::chrono::seconds(30))) {
        fprintf(stderr, "vorel-centre-probe: still loading or moving after 30 s\n");
      }
    };
    auto settle = [&] {
      waitSettled();
      loop.runFor(std::chrono::milliseconds(settleMs));
      // What the settle time started (rows laid out after a reply, their
      // pictures) ends too.
      waitSettled();
      loop.runFor(std::chrono::milliseconds(100));
    };
    // The Mine tab's card arrives with the first reply.
    loop.runUntil([&] {
      UiNode* name = screen.pages().front().root->find("nameL");
      return name && !name->text.empty();
    }, std::chrono::seconds(30));
    settle();
    auto captureTo = [&](const std::string& file) {
      RgbaImage image;
      if (captureGtkScreen(screen, &image) && writePng(file, image, &error)) return true;
      fprintf(stderr, "vorel-centre-probe: not captured %s %s\n", file.c_str(), error.c_str());
      return false;
    };
    // The tab shown (each tab's view is a page of "tabs"), or the page
    // pushed on top.
    auto shownRoot = [&]() -> UiNode* {
      UiNode* shown = screen.top()->root.get();
      auto* tabs = screen.pages().size() == 1 ? shown->findAs<UiPager>("tabs") : nullptr;
      if (tabs && tabs->current < tabs->children().size()) shown = tabs->children()[tabs->current].get();
      return shown;
    };
    for (const Act& act : acts) {
      bool done = false;
      if (act.kind == Act::Capture) {
        if (!captureTo(act.node)) status = 1;
        continue;
      }
      if (act.kind == Act::CaptureAlert) {
        RgbaImage image;
        if (!loop.runUntil([&] { return screens.currentAlert() != nullptr; }, std::chrono::seconds(30)) ||
            !focusGtkAlert(screens) || !captureGtkAlert(screens, &image) || !writePng(act.node, image, &error)) {
          fprintf(stderr, "vorel-centre-probe: no alert captured to %s %s\n", act.node.c_str(), error.c_str());
          status = 1;
        }
        continue;
      }
      if (act.kind == Act::AlertKeys) {
        // The dialog has the keyboard, as a window manager gives it.
        done = loop.runUntil([&] { return screens.currentAlert() != nullptr; }, std::chrono::seconds(30)) &&
               focusGtkAlert(screens);
        for (size_t start = 0; done && start <= act.node.size();) {
          const size_t end = std::min(act.node.find(',', start), act.node.size());
          done = pressGtkAlertKey(screens, act.node.substr(start, end - start));
          start = end + 1;
        }
      } else if (act.kind == Act::Tab) {
        done = centre->selectTab(act.tab);
      } else if (act.kind == Act::WaitEnd) {
        done = loop.runUntil([&] {
          auto* list = shownRoot()->findAs<UiList>(act.node);
          return list && list->showsFooter && list->footerState() == UiList::Footer::NoMoreData;
        }, std::chrono::seconds(30));
      } else if (act.kind == Act::WaitWeb) {
        done = loop.runUntil([&] {
          auto* web = screen.top() ? screen.top()->root->findAs<UiWebView>(act.node) : nullptr;
          return web && !web->loading();
        }, std::chrono::seconds(30));
      } else if (act.kind == Act::Click) {
        done = tapGtkNamed(screen, act.node);
      } else if (act.kind == Act::DoubleClick) {
        done = doubleClickGtkNamed(screen, act.node);
      } else if (act.kind == Act::Back) {
        screen.back();
        done = true;
      } else if (act.kind == Act::TapRow) {
        auto* list = shownRoot()->findAs<UiList>("tableView");
        UiNode* row = list ? list->rowView(act.tab) : nullptr;
        UiNode* node = row ? row->find(act.node) : nullptr;
        done = node && node->userTap();
        screen.update();
      } else if (act.kind == Act::Strip) {
        auto* strip = shownRoot()->findAs<UiTabStrip>(act.node);
        done = strip && strip->userSelect(act.tab);
        screen.update();
      } else if (act.kind == Act::Choose) {
        auto* menu = screen.findAs<UiDropDown>(act.node);
        done = menu && menu->userChoose(act.tab);
        screen.update();
      } else if (UiNode* node = screen.find(act.node)) {
        if (auto* list = dynamic_cast<UiList*>(node)) done = list->userReachEnd();
        else done = node->userTap();
        screen.update();
      }
      if (!done) {
        fprintf(stderr, "vorel-centre-probe: nothing to act on for %s\n", act.node.c_str());
        status = 1;
      }
      settle();
    }
    if (!captureTo(shot)) status = 1;
    if (screen.top()) printf("%s", describeScreen(screen).c_str());
    fflush(stdout);
    // Closed as a user would, so the centre lets go of its screen.
    screen.close();
    loop.runFor(std::chrono::milliseconds(50));
  }
  uninstallGtkScreens(screens);
  return status;
}
