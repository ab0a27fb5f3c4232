// vorel-user-centre-probe: the user centre's welfare and community screens
// in real windows against a publisher API (the local stand-in), driven
// through a fixed road and captured.
//
//   vorel-user-centre-probe --api HOST:PORT --page welfare|servers|thread|emoji|board --screenshot FILE
//                           [--settle-ms N]
//
// welfare: the welfare tab once its first page has loaded. servers: its
// server openings page once loaded. thread: a
// review posted on the board, its thread opened and a reply posted there.
// emoji: the board's comment bar with the emoji keyboard open and two
// emoji typed. board: two reviews on the board, the first liked by a
// pointer tap on its like button. Each is captured once its motions have
// ended. The screen's tree is printed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/gtk/gtk_screens.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/ui_motion.h"
#include "platform/ui/ui_node.h"
#include "publisher/center/community/review_thread.h"
#include "publisher/center/community/review_board.h"
#include "publisher/center/community/strategy_tab.h"
#include "publisher/center/welfare/server_openings.h"
#include "publisher/center/welfare/welfare_tab.h"
#include "publisher/center/welfare/welfare_page.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/floating_button.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"

namespace vorel::publisher {
namespace {

// Each tab's window: its page a phone's 375 x 667 under the navigation bar.
constexpr UiSize kWindow{375, 667 + UiScreen::kNavigationBarHeight};

// No picture of the node, or of a list's rows under it, is on its way.
bool picturesArrived(const UiNode& node) {
  if (node.kind() == UiKind::Image && static_cast<const UiImage&>(node).state == UiImage::State::Loading) return false;
  if (node.kind() == UiKind::List) {
    for (const UiListRow& row : static_cast<const UiList&>(node).rows) {
      if (row.view && !picturesArrived(*row.view)) return false;
    }
  }
  for (auto& child : node.children()) {
    if (!picturesArrived(*child)) return false;
  }
  return true;
}

bool waitFor(const std::function<bool()>& condition, const char* what) {
  if (RunLoop::main().runUntil(condition, std::chrono::seconds(30))) return true;
  fprintf(stderr, "vorel-user-centre-probe: no %s after 30 s\n", what);
  return false;
}

std::shared_ptr<UiScreen> welfare(FloatingButton& button, PublisherParts& parts) {
  WelfareTab::Pages pages;
  auto tab = WelfareTab::make(parts, {}, &pages);
  auto screen = tab->presentScreen(parts.screens, button, kWindow);
  waitFor([&] { return pages.welfare->dataSource().size() > 1; }, "welfare page");
  return screen;
}

// The welfare tab on its server openings, which load when the page first
// shows: after the screen showed.
std::shared_ptr<UiScreen> servers(FloatingButton& button, PublisherParts& parts) {
  WelfareTab::Pages pages;
  auto tab = WelfareTab::make(parts, {}, &pages);
  auto screen = tab->presentScreen(parts.screens, button, kWindow);
  waitFor([&] { return pages.welfare->dataSource().size() > 1; }, "welfare page");
  tab->topView()->userSelect(3);
  waitFor([&] {
    UiList* list = pages.servers->tableView();
    // Every page: the first does not fill the list, which asks for the
    // next ones by itself.
    return list && !list->rows.empty() && !list->headerRefreshing() &&
           list->footerState() == UiList::Footer::NoMoreData;
  }, "server openings");
  return screen;
}

// The strategy tab on its review board.
std::shared_ptr<UiScreen> board(FloatingButton& button, PublisherParts& parts, StrategyTab::Pages& pages) {
  auto tab = StrategyTab::make(parts, &pages);
  auto screen = tab->presentScreen(parts.screens, button, kWindow);
  tab->topView()->userSelect(1);
  waitFor([&] { return !pages.reviews->tableView()->headerRefreshing() && pages.reviews->rootView(); }, "board");
  return screen;
}

std::shared_ptr<UiScreen> thread(FloatingButton& button, PublisherParts& parts) {
  StrategyTab::Pages pages;
  auto screen = board(button, parts, pages);
  CommentBar& bar = pages.reviews->inputView();
  bar.userType("这游戏真好玩");
  bar.userTapEmoji(10);
  bar.sendButton()->userTap();
  waitFor([&] { return !pages.reviews->models().empty(); }, "posted review");
  pages.reviews->openThread(0);
  auto* field = screen->findAs<UiTextField>("textView");
  if (field && field->userEditText("同感，画面很棒")) field->userSubmit();
  waitFor([&] { auto* list = screen->findAs<UiList>("tableView"); return list && !list->rows.empty(); }, "reply");
  return screen;
}

// The board with two reviews, their avatars and badges arrived, the first
// liked by a tap of the pointer on its like button.
std::shared_ptr<UiScreen> boardRows(FloatingButton& button, PublisherParts& parts) {
  StrategyTab::Pages pages;
  auto screen = board(button, parts, pages);
  CommentBar& bar = pages.reviews->inputView();
  for (const char* text : {"这游戏真好玩", "画面很棒，操作流畅，推荐给朋友们一起来玩"}) {
    bar.userType(text);
    bar.sendButton()->userTap();
  }
  waitFor([&] { return pages.reviews->models().size() == 2; }, "two reviews");
  waitFor([&] {
    UiNode* card = pages.reviews->tableView()->rowView(0);
    auto* avatar = card ? card->findAs<UiImage>("iconView") : nullptr;
    return avatar && avatar->state != UiImage::State::Loading;
  }, "avatar");
  // Drawn first, then tapped where the player sees the button: once the
  // rows have stopped moving (a loaded machine slows the motions down, and
  // a tap while they move lands where the button was), every picture of
  // the cards has come (a card draws again when its badges arrive), and
  // the button has its place in the window (rows made again after the
  // second post have none until the window lays them out).
  waitFor([] { return UiMotions::movesUnderWay() == 0; }, "end of the motions before the tap");
  waitFor([&] { return !screen->top() || !screen->top()->root || picturesArrived(*screen->top()->root); },
          "the cards' pictures before the tap");
  if (!waitFor([&] { return tapGtkNamed(*screen, "likeButton"); }, "like button laid out to tap")) {
    fprintf(stderr, "vorel-user-centre-probe: no like button to tap\n");
  }
  waitFor([&] { return pages.reviews->models()[0]->likedByAccount == 1; }, "like");
  return screen;
}

std::shared_ptr<UiScreen> emoji(FloatingButton& button, PublisherParts& parts) {
  StrategyTab::Pages pages;
  auto screen = board(button, parts, pages);
  CommentBar& bar = pages.reviews->inputView();
  bar.emojiButton()->userTap();
  bar.userTapEmoji(0);
  bar.userTapEmoji(36);
  screen->update();
  return screen;
}

}  // namespace
}  // namespace vorel::publisher

int main(int argc, char** argv) {
  using namespace vorel;
  using namespace vorel::publisher;
  std::string api, page, screenshot;
  int settleMs = 600;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--api") api = argv[i + 1];
    else if (arg == "--page") page = argv[i + 1];
    else if (arg == "--screenshot") screenshot = argv[i + 1];
    else if (arg == "--settle-ms") settleMs = std::max(0, atoi(argv[i + 1]));
  }
  if (api.empty() || page.empty()) {
    fprintf(stderr, "usage: vorel-user-centre-probe --api HOST:PORT --page welfare|servers|thread|emoji|board [--screenshot FILE]\n");
    return 2;
  }
  // The host of the screens, alerts and toasts, as the application makes it.
  Screens screens;
  std::string error;
  bool windows = installGtkScreens(screens, &error);
  if (!windows) fprintf(stderr, "vorel-user-centre-probe: %s; running headless\n", error.c_str());
  // The settings the publisher reads, as the application's.
  RuntimeOptions settings;
  settings.set(kApiHostOption, api);
  // What the pages' requests go through and the session store, as the
  // application makes them.
  PublisherParts parts{screens, AppFolders::fromEnvironment(), settings};
  SessionStore& session = parts.session;
  session.setUserName("player1");
  session.setAppID("11");
  session.setGameID("7");
  session.setChannelId("3");

  std::shared_ptr<UiScreen> screen;
  // What the button is drawn on; the screens show over it too.
  GameOverlays overlays;
  ScreensOverGame screensOverGame(screens, overlays);
  // Shown again should a tab's screen close; it outlives the screen.
  FloatingButton button(overlays);
  if (page == "welfare") screen = welfare(button, parts);
  else if (page == "servers") screen = servers(button, parts);
  else if (page == "thread") screen = thread(button, parts);
  else if (page == "emoji") screen = emoji(button, parts);
  else if (page == "board") screen = boardRows(button, parts);
  else {
    fprintf(stderr, "vorel-user-centre-probe: no page %s\n", page.c_str());
    return 2;
  }
  // Captured as the player sees it: what the screens drew by themselves,
  // once whatever moves (the emoji keyboard rising from the bottom edge)
  // has arrived and every picture asked for (the cards' badges) has come;
  // a loaded machine slows both down.
  waitFor([] { return UiMotions::movesUnderWay() == 0; }, "end of the motions");
  waitFor([&] { return !screen->top() || !screen->top()->root || picturesArrived(*screen->top()->root); },
          "pictures");
  RunLoop::main().runFor(std::chrono::milliseconds(settleMs));
  int status = 0;
  if (!screenshot.empty()) {
    RgbaImage image;
    if (!windows || !captureGtkScreen(*screen, &image)) {
      fprintf(stderr, "vorel-user-centre-probe: no window to capture\n");
      status = 1;
    } else if (!writePng(screenshot, image, &error)) {
      fprintf(stderr, "vorel-user-centre-probe: %s\n", error.c_str());
      status = 1;
    }
  }
  printf("%s", describeScreen(*screen).c_str());
  fflush(stdout);
  if (windows) uninstallGtkScreens(screens);
  screens.reset();
  return status;
}
