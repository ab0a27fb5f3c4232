// The user centre's web page screen (back, the box link) and the paging
// contract of its list screens against a local server.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/recording_screen_presenter.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "publisher/center/paged_list_screen.h"
#include "publisher/ui/web_page_screen.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/publisher_parts.h"
#include "publisher/core/session_store.h"
#include "publisher/ui/floating_button.h"
#include "runtime/core/util/options.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

using namespace std::chrono_literals;

class UserCentrePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording = std::make_shared<RecordingScreenPresenter>();
    screens.setPresenter(recording);
  }
  void TearDown() override {
    screens.reset();
    settings.remove(kApiHostOption);
    RunLoop::main().runFor(10ms);
  }
  vorel::test::TempDir home;
  Screens screens;  // what shows the screens, alerts and toasts
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  PublisherParts parts{screens, AppFolders::atRoot(home.path()), settings};
  // The box page's address and whether the floating button stays hidden.
  SessionStore& session = parts.session;
  std::shared_ptr<RecordingScreenPresenter> recording;
  // Shown again when a page presented on its own closes.
  GameOverlays overlays;  // what the button is drawn on
  ScreensOverGame screensOverGame{screens, overlays};
  FloatingButton floatingButton{overlays};
};

TEST_F(UserCentrePagesTest, TheBoxLinkNeverLoadsAndOpensTheBoxPageInstead) {
  session.gameBoxUrl = "https://box.example.test/wap";
  auto page = std::make_shared<WebPageScreen>(parts);
  page->name = "活动";
  page->url = "https://sdk.example.test/activity";
  auto screen = page->presentScreen(floatingButton);
  UiWebView* web = page->webView();
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->currentUrl(), "https://sdk.example.test/activity");
  struct Case {
    const char* link;
    bool loads;
  } cases[] = {
      {"melbix://rw", false},
      {"https://sdk.example.test/go?to=melbix://rw&x=1", false},
      {"https://sdk.example.test/next", true},
      {"melbix://other", false},
      {"file:///etc/passwd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(web->decide(c.link) == UiWebView::Policy::Allow, c.loads) << c.link;
  EXPECT_EQ(recording->openedUrls,
            (std::vector<std::string>{"https://box.example.test/wap", "https://box.example.test/wap"}));
  // With no box page known the link opens nothing and is still refused.
  session.gameBoxUrl.clear();
  EXPECT_EQ(web->decide("melbix://rw"), UiWebView::Policy::Cancel);
  EXPECT_EQ(recording->openedUrls.size(), 2u);
}

TEST_F(UserCentrePagesTest, BackWalksThePageHistoryThenClosesAndShowsTheFloatingButton) {
  auto page = std::make_shared<WebPageScreen>(parts);
  page->name = "客服";
  page->url = "https://sdk.example.test/service";
  auto screen = page->presentScreen(floatingButton);
  page->webView()->load("https://sdk.example.test/service/faq");
  screen->back();
  EXPECT_TRUE(screen->showing()) << "the first back goes back in the page";
  EXPECT_EQ(page->webView()->currentUrl(), "https://sdk.example.test/service");
  screen->back();
  EXPECT_FALSE(screen->showing());
  EXPECT_TRUE(overlays.floatingButton().visible);

  floatingButton.hide();
  session.floatingButtonHidden = true;
  auto hidden = std::make_shared<WebPageScreen>(parts);
  hidden->url = "https://sdk.example.test/service";
  auto second = hidden->presentScreen(floatingButton);
  second->back();
  EXPECT_FALSE(second->showing());
  EXPECT_FALSE(overlays.floatingButton().visible) << "the button stays hidden when asked";
}

TEST_F(UserCentrePagesTest, APagePushedOnAnotherScreenPopsBackToItsOpener) {
  auto opener = std::make_shared<UiScreen>("login");
  opener->push("登录", makeView("login", {}));
  screens.show(opener);
  auto page = std::make_shared<WebPageScreen>(parts);
  page->name = "用户协议";
  page->url = "https://sdk.example.test/agreement";
  page->pushOnto(*opener);
  EXPECT_TRUE(page->pushedOnOwner);
  EXPECT_EQ(opener->pages().size(), 2u);
  opener->back();
  EXPECT_EQ(opener->pages().size(), 1u);
  EXPECT_TRUE(opener->showing());
}

// A list screen of the user centre as the activities page sends it: a form
// POST with "pagecode"; rows at the top level of the reply.
class ActivityList : public PagedListScreen {
 public:
  using PagedListScreen::PagedListScreen;
  std::vector<int64_t> askedPages;

 protected:
  void sendPageRequest(int32_t pagecode, PageDone done) override {
    askedPages.push_back(pagecode);
    parts_.senders.form.postForm(
        "Sdkdetail/gameActivity", {{"pagecode", int64_t{pagecode}}, {"type", std::string("ios")}},
        [done](ReplyDocument reply) { done(reply); }, [done](const UrlError&) { done(nullptr); });
  }
  UiListRow rowFor(const ReplyValue& row) override { return {row.str(), "", ""}; }
};

TEST_F(UserCentrePagesTest, PagingContractAgainstALocalServer) {
  int totalPages = 3;
  bool failNext = false;
  vorel::test::HttpTestServer server([&](const vorel::test::HttpTestRequest& request) {
    vorel::test::HttpTestReply reply;
    if (failNext) {
      failNext = false;
      reply.status = 500;
      return reply;
    }
    size_t at = request.body.find("pagecode=");
    int page = at == std::string::npos ? 0 : std::stoi(request.body.substr(at + 9));
    reply.header("Content-Type", "application/json");
    reply.body = "{\"lists\":[\"p" + std::to_string(page) + "a\",\"p" + std::to_string(page) +
                 "b\"],\"now_page\":" + std::to_string(page) + ",\"total_page\":\"" + std::to_string(totalPages) +
                 "\"}";
    return reply;
  });
  settings.set(kApiHostOption, "127.0.0.1:" + std::to_string(server.port()));
  PublisherParts parts{screens, AppFolders::atRoot(home.path()), settings};
  auto list = std::make_shared<ActivityList>(parts);
  auto root = list->takeView();
  int reloads = 0;
  list->onReload = [&] { ++reloads; };
  auto waitReloads = [&](int n) { ASSERT_TRUE(RunLoop::main().runUntil([&] { return reloads >= n; }, 20s)); };

  // The first load is the screen's own header load.
  list->tableViewDidTriggerHeaderRefresh();
  waitReloads(1);
  EXPECT_EQ(list->page, 1);
  EXPECT_EQ(list->totalPage, 3);
  EXPECT_TRUE(list->showRefreshFooter());
  EXPECT_EQ(list->tableView()->rows.size(), 2u);
  EXPECT_EQ(list->tableView()->footerState(), UiList::Footer::Idle);

  // A failed footer load keeps the rows and the advanced page.
  failNext = true;
  EXPECT_TRUE(list->tableView()->userReachEnd());
  waitReloads(2);
  EXPECT_EQ(list->tableView()->rows.size(), 2u);
  EXPECT_EQ(list->page, 2);
  EXPECT_EQ(list->tableView()->footerState(), UiList::Footer::Idle);
  // The next asks for the page after it: the last, so no more.
  EXPECT_TRUE(list->tableView()->userReachEnd());
  waitReloads(3);
  EXPECT_EQ(list->askedPages, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(list->tableView()->rows.size(), 4u);
  EXPECT_EQ(list->tableView()->rows.back().title, "p3b");
  EXPECT_EQ(list->tableView()->footerState(), UiList::Footer::NoMoreData);
  EXPECT_EQ(list->tableView()->noMoreDataText, "已全部加载完毕");
  EXPECT_FALSE(list->tableView()->userReachEnd()) << "nothing more is asked for";

  // A header load replaces the rows and, with pages left, resets the footer.
  totalPages = 5;
  list->tableViewDidTriggerHeaderRefresh();
  waitReloads(4);
  EXPECT_EQ(list->tableView()->rows.size(), 2u);
  EXPECT_EQ(list->tableView()->rows.front().title, "p1a");
  EXPECT_EQ(list->tableView()->footerState(), UiList::Footer::Idle);

  // A single page (or none) shows its rows with the footer at its end.
  for (int pages : {1, 0}) {
    totalPages = pages;
    list->tableViewDidTriggerHeaderRefresh();
    waitReloads(reloads + 1);
    EXPECT_EQ(list->tableView()->footerState(), UiList::Footer::NoMoreData) << pages;
    EXPECT_FALSE(list->tableView()->userReachEnd()) << pages;
  }
}

}  // namespace
}  // namespace vorel::publisher
