// The welfare tab and its pages: the pager that makes a page when it first
// stops on it, the welfare page's VIP table and welfare text, gift packs
// (receive, copy), server openings with their dynamic header and the
// activities, against a local server and the publisher stand-in.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/ui/ui_web_view.h"
#include "publisher/center/article_list.h"
#include "publisher/center/welfare/gift_packs.h"
#include "publisher/center/welfare/server_openings.h"
#include "publisher/center/welfare/welfare_tab.h"
#include "publisher/center/welfare/welfare_page.h"
#include "publisher/core/sdk_bundle.h"
#include "publisher/ui/floating_button.h"
#include "tests/publisher/center/user_centre_fixture.h"
#include "tests/support/http_test_server.h"

namespace vorel::publisher {
namespace {

// The pages talk to a server over HTTP and change only once a reply has been handled, so the tests
// act, wait with waitFor on something visible, and then check. The members below are what
// openTab() needs to put the whole tab on a screen; tests of a single page build that page
// themselves and leave tab and screen empty.
class WelfarePages : public test::UserCentreFixture {
 protected:
  void TearDown() override {
    test::UserCentreFixture::TearDown();
  }
  std::shared_ptr<UiScreen> openTab() {
    // The tab and its screen are kept in the fixture, so a test can go on to tap titles, read the
    // pager's state or press back after this returns.
    tab = WelfareTab::make(parts, {}, &pages);
    return screen = tab->presentScreen(screens, floatingButton, {375, 667});
  }
  bool waitToast(const std::string& text) {
    // Looks through every toast recorded so far, not just the newest, so a text that was already
    // shown earlier in the same test matches at once.
    return waitFor([&] {
      for (const std::string& toast : recording->toasts) {
        if (toast == text) return true;
      }
      return false;
    });
  }
  // Counts requests by path. Tests wait for an exact count to know a request has gone out, and
  // compare the count again later to show that no further one followed.
  size_t sent(const std::string& path) { return standIns->requestsTo(path).size(); }

  // Shown again when the tab's screen closes; it outlives the tab.
  GameOverlays overlays;  // what the button is drawn on
  // Both this and the button are built on overlays, so they must be declared after it. Members are
  // destroyed in reverse order, which releases screen and tab before the button and the overlays
  // go.
  ScreensOverGame screensOverGame{screens, overlays};
  FloatingButton floatingButton{overlays};
  std::shared_ptr<StripPager> tab;
  WelfareTab::Pages pages;
  std::shared_ptr<UiScreen> screen;
};

// A welfare reply with n VIP rows and a welfare text of so many lines.
std::string welfareReply(int vipRows, int textLines) {
  // Row i becomes VIP(i+1) with (i+1)*100, so two rows give VIP1 with 100 and VIP2 with 200. The
  // comma goes before every row but the first, which keeps the array valid for zero rows too.
  std::string rows;
  for (int i = 0; i < vipRows; ++i) {
    rows += std::string(i ? "," : "") + "{\"item1\":\"VIP" + std::to_string(i + 1) + "\",\"item2\":\"" +
            std::to_string((i + 1) * 100) + "\"}";
  }
  std::string text;
  // The doubled backslash puts a JSON escape in the body, which turns into a real line break only
  // when the reply is parsed; a raw line break inside a JSON string would be invalid. The blanks
  // and breaks added around the text below are there for the trimming check.
  for (int i = 0; i < textLines; ++i) text += std::string(i ? "\\n" : "") + "line" + std::to_string(i + 1);
  return "{\"a\":1,\"b\":\"ok\",\"c\":{\"fanli\":\"返利说明\",\"vipList\":[" + rows + "],\"box_content\":\"\\n  " + text +
         "  \\n\"}}";
}

TEST_F(WelfarePages, TheVipTableAndTheWelfareTextFollowTheReply) {
  // With the fixed measurer each line of text counts as 20 high, so the expected heights don't
  // depend on real fonts: 3 lines give 60, 9 lines give 180.
  screens.setTextMeasurer(test::fixedLineMeasure);
  // The handler reads body while the test rewrites it between cases, so both take this lock. The
  // lock and the body are declared before the server and so outlive it.
  std::mutex mutex;
  std::string body;
  vorel::test::HttpTestServer server([&](const vorel::test::HttpTestRequest&) {
    vorel::test::HttpTestReply reply;
    reply.header("Content-Type", "application/json");
    std::lock_guard<std::mutex> lock(mutex);
    reply.body = body;
    return reply;
  });
  settings.set(kApiHostOption, "127.0.0.1:" + std::to_string(server.port()));
  // The table is 44 high per row, header included: 2 VIP rows give 3*44 = 132, 10 give 11*44 =
  // 484. The button and the 16 below the table appear from 3 VIP rows on. Text gets its button
  // above 3 lines and starts collapsed at 60, whereas a long table starts expanded.
  struct Case {
    int vipRows, textLines;
    double tableHeight;
    bool vipButton;
    double tableBottom;
    double textHeight;
    bool textButton;
  } cases[] = {
      {0, 1, 44, false, 0, 20, false},
      {2, 3, 132, false, 0, 60, false},
      {3, 4, 176, true, 16, 60, true},
      {10, 9, 484, true, 16, 60, true},
  };
  for (const Case& c : cases) {
    {
      // The inner block gives the lock back before the page asks for its data. Were it held during
      // the wait below, the handler could not read body and no reply would come.
      std::lock_guard<std::mutex> lock(mutex);
      body = welfareReply(c.vipRows, c.textLines);
    }
    auto page = WelfarePage::make(parts);
    auto view = page->loadView(nullptr, {375, 560});
    // This text comes from the reply, so seeing it means the reply has been applied, and the
    // checks that follow can read the page without waiting again.
    ASSERT_TRUE(waitFor([&] { return view->find("rebateText")->text == "返利说明"; }));
    // The data source holds the header as its first entry, so its size is one more than the number
    // of VIP rows, and the first VIP sits at index 1.
    EXPECT_EQ(page->dataSource().size(), static_cast<size_t>(c.vipRows) + 1);
    EXPECT_EQ(page->dataSource().front().item1, "等级");
    EXPECT_EQ(page->dataSource().front().item2, "充值");
    // Each row of the table in two columns, the header in its own colours.
    auto* table = view->findAs<UiList>("tableView");
    ASSERT_EQ(table->rows.size(), page->dataSource().size());
    ASSERT_NE(table->rowView(0), nullptr);
    EXPECT_EQ(table->rowView(0)->find("item1L")->text, "等级");
    EXPECT_EQ(table->rowView(0)->find("item2L")->background, colorFromHexString("#E2EAFD"));
    if (c.vipRows > 0) {
      EXPECT_EQ(table->rowView(1)->find("item1L")->text, "VIP1");
      EXPECT_EQ(table->rowView(1)->find("item2L")->text, "100");
      EXPECT_EQ(table->rowView(1)->find("item2L")->background, colorFromHexString("#F2F3F1"));
      EXPECT_EQ(table->rowHeightAt(1), 44);
    }
    EXPECT_EQ(page->tableHeight(), c.tableHeight) << c.vipRows;
    EXPECT_EQ(view->find("tableView")->frame.height, c.tableHeight) << c.vipRows;
    EXPECT_EQ(!view->find("vipButton")->hidden, c.vipButton) << c.vipRows;
    EXPECT_EQ(page->vipTableExpanded(), c.vipButton) << "a long table starts expanded";
    EXPECT_EQ(page->tableViewBottom(), c.tableBottom) << c.vipRows;
    EXPECT_EQ(page->welfareTextHeight(), c.textHeight) << c.textLines;
    EXPECT_EQ(!view->find("welfareButton")->hidden, c.textButton) << c.textLines;
    EXPECT_EQ(view->find("rebateText")->text, "返利说明");
    EXPECT_EQ(view->find("welfareText")->text.substr(0, 5), "line1") << "the text is trimmed";
    if (c.vipButton) {
      // The first tap collapses the table to four rows, the header and three VIPs, 4*44 = 176; the
      // second restores it. With 10 VIP rows the height goes 484, 176, 484, while with 3 it stays
      // 176 throughout, as the table is no taller than its collapsed size.
      ASSERT_TRUE(view->find("vipButton")->userTap());
      EXPECT_EQ(page->tableHeight(), 176);
      ASSERT_TRUE(view->find("vipButton")->userTap());
      EXPECT_EQ(page->tableHeight(), c.tableHeight);
    }
    if (c.textButton) {
      EXPECT_EQ(view->find("welfareText")->maxLines, 3) << "collapsed to three lines";
      EXPECT_EQ(view->find("welfareText")->text, "line1\nline2\nline3\u2026");
      // Expanding lifts the line limit, where 0 means no limit, and brings back the full text in
      // place of the one cut with an ellipsis. For 9 lines the height goes from 60 to 180 and
      // back.
      ASSERT_TRUE(view->find("welfareButton")->userTap());
      EXPECT_EQ(page->welfareTextHeight(), c.textLines * 20.0);
      EXPECT_EQ(view->find("welfareText")->maxLines, 0);
      // Compares the last five characters, which fits "line" plus one digit; a case with ten lines
      // or more would need a longer tail.
      EXPECT_EQ(view->find("welfareText")->text.substr(view->find("welfareText")->text.size() - 5), "line" + std::to_string(c.textLines));
      ASSERT_TRUE(view->find("welfareButton")->userTap());
      EXPECT_EQ(page->welfareTextHeight(), 60);
    }
  }
  // A refused reply shows its message and leaves the page as it was.
  {
    std::lock_guard<std::mutex> lock(mutex);
    body = R"({"a":0,"b":"活动已结束"})";
  }
  // Here the page gets a host screen that is shown, unlike the cases above, which load it with no
  // host and look for no toast.
  auto host = std::make_shared<UiScreen>("host");
  auto page = WelfarePage::make(parts);
  UiNode* view = host->push("福利", page->loadView(host.get(), {375, 560})).root.get();
  screens.show(host);
  ASSERT_TRUE(waitToast("活动已结束"));
  // The one entry left is the header row, so the refused reply added no VIP rows.
  EXPECT_EQ(page->dataSource().size(), 1u);
  EXPECT_TRUE(view->find("vipButton")->hidden);
}

// A tapped title scrolls the pages: the chosen one comes in from its side
// as the player watches, and is made once it has arrived.
TEST_F(WelfarePages, ATappedTitleSlidesItsPageInAndMakesItOnArrival) {
  startStandIns();
  openTab();
  ASSERT_TRUE(waitFor([&] { return sent("Sdkdetail/fuli") == 1; }));
  // Taken by reference, so each later read of frame.x gives the holder's position at that moment
  // of the slide.
  UiNode& holder = *tab->scrollView()->children()[2];
  ASSERT_TRUE(tab->topView()->userSelect(2));
  EXPECT_EQ(tab->topView()->selected, 2u);
  EXPECT_EQ(holder.frame.x, 375) << "it starts beside the pages, on the right";
  EXPECT_FALSE(tab->isPageLoaded(2)) << "made when it has arrived";
  std::set<int> seen;
  ASSERT_TRUE(waitFor([&] {
    // The position is recorded before the loaded check on each poll. A page that jumped could give
    // only two values, 375 and 0, so a third proves it was seen on the way.
    seen.insert(static_cast<int>(holder.frame.x));
    return tab->isPageLoaded(2);
  }));
  EXPECT_EQ(holder.frame.x, 0);
  EXPECT_GE(seen.size(), 3u) << "the page jumped";
  ASSERT_TRUE(waitFor([&] { return sent("Sdkdetail1/card") == 1; }));
  // Back to the first: it comes in from the left.
  ASSERT_TRUE(tab->topView()->userSelect(0));
  EXPECT_EQ(tab->scrollView()->children()[0]->frame.x, -375);
  ASSERT_TRUE(waitFor([&] { return tab->scrollView()->children()[0]->frame.x == 0; }));
}

// Follows the pager through a swipe, taps and back, using the request counts to show which pages
// were made: each page asks for its data when it is made and not again on a later visit.
TEST_F(WelfarePages, APageIsMadeWhenThePagerFirstStopsOnIt) {
  startStandIns();
  openTab();
  ASSERT_TRUE(waitFor([&] { return sent("Sdkdetail/fuli") == 1; }));
  EXPECT_EQ(lastField("Sdkdetail/fuli", "username"), "player1");
  EXPECT_EQ(lastField("Sdkdetail/fuli", "gid"), "7");
  EXPECT_EQ(lastField("Sdkdetail/fuli", "cpsId"), "3");
  EXPECT_EQ(lastField("Sdkdetail/fuli", "appid"), "11");
  EXPECT_TRUE(tab->isPageLoaded(0));
  for (size_t page : {1, 2, 3}) EXPECT_FALSE(tab->isPageLoaded(page)) << page;
  EXPECT_EQ(tab->topView()->titles, (std::vector<std::string>{"福利", "活动", "礼包", "开服"}));

  // A swipe that stops on page 2 selects "礼包" and makes the gift page.
  ASSERT_TRUE(tab->scrollView()->userShowPage(2));
  // After a swipe the page is already in place, so it is made at once and needs no wait, unlike a
  // tapped title, whose page is made on arrival.
  EXPECT_EQ(tab->topView()->selected, 2u);
  EXPECT_EQ(tab->selectedIndex(), 2u);
  EXPECT_TRUE(tab->isPageLoaded(2));
  EXPECT_FALSE(tab->isPageLoaded(1));
  ASSERT_TRUE(waitFor([&] { return sent("Sdkdetail1/card") == 1; }));
  // Page 1 was passed over on the way from 0 to 2, so it was not made and asked for nothing.
  EXPECT_EQ(sent("Sdkdetail/gameActivity"), 0u);
  // The selected title again does nothing.
  ASSERT_TRUE(tab->topView()->userSelect(2));
  ASSERT_TRUE(tab->topView()->userSelect(3));
  EXPECT_EQ(tab->scrollView()->current, 3u);
  ASSERT_TRUE(waitFor([&] { return sent("Server/lists2") == 1; }));
  ASSERT_TRUE(tab->topView()->userSelect(0));
  EXPECT_TRUE(tab->isPageLoaded(0));
  // That no request follows can't be waited for as a condition, so the loop runs for a short while
  // to let a stray one show up before the counts are compared.
  RunLoop::main().runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(sent("Sdkdetail/fuli"), 1u) << "a page keeps its data";
  EXPECT_EQ(sent("Sdkdetail1/card"), 1u);

  // Back leaves the user centre and brings the floating button back.
  screen->back();
  EXPECT_FALSE(screen->showing());
  EXPECT_TRUE(overlays.floatingButton().visible);
}

TEST_F(WelfarePages, GiftPacksAreReceivedThenCopied) {
  startStandIns();
  // Set before the list loads, so that the first list request already carries 42 as xiaohao_id;
  // the receive request is checked for the same value.
  parts.session.subAccountId = 42;
  auto gifts = GiftPackList::make(parts);
  auto screenOfGifts = std::make_shared<UiScreen>("gifts");
  screenOfGifts->push("礼包", gifts->loadView(screenOfGifts.get(), {375, 560}));
  screens.show(screenOfGifts);
  ASSERT_TRUE(waitFor([&] { return gifts->rowCount() == 3; }));
  // Each gift row is 120 high, so three rows make 360.
  EXPECT_EQ(gifts->tableHeight(), 360);
  EXPECT_EQ(lastField("Sdkdetail1/card", "lx"), "0");
  EXPECT_EQ(lastField("Sdkdetail1/card", "xiaohao_id"), "42");
  GiftPackRow* first = gifts->cellAt(0);
  EXPECT_EQ(first->view()->find("btn")->text, "领取");
  EXPECT_EQ(first->view()->find("timeL")->text, "有效期至：2027-01-01");

  ASSERT_TRUE(first->view()->find("btn")->userTap());
  ASSERT_TRUE(waitToast("领取成功"));
  EXPECT_EQ(lastField("Card1/receive", "cardid"), "01");
  EXPECT_EQ(lastField("Card1/receive", "xiaohao_id"), "42");
  // A successful receive loads the list again, hence the second request. The row is looked up
  // afresh, with a null check, rather than through first, because the reload may have replaced it.
  ASSERT_TRUE(waitFor([&] { return sent("Sdkdetail1/card") == 2 && gifts->cellAt(0) && gifts->cellAt(0)->received(); }));
  GiftPackRow* received = gifts->cellAt(0);
  EXPECT_EQ(received->view()->find("btn")->text, "复制");
  EXPECT_EQ(received->view()->find("showL")->text, "礼包码：CODE-01");

  // The same button now copies instead of receiving. Only the code itself reaches the clipboard,
  // without the label that showL puts before it.
  ASSERT_TRUE(received->view()->find("btn")->userTap());
  EXPECT_EQ(recording->clipboard, "CODE-01");
  ASSERT_TRUE(waitToast("复制成功"));

  // The other tab asks with its number; the same tab again asks nothing.
  gifts->view()->find("giftTab#1")->userTap();
  ASSERT_TRUE(waitFor([&] { return sent("Sdkdetail1/card") == 3; }));
  EXPECT_EQ(lastField("Sdkdetail1/card", "lx"), "1");
  gifts->view()->find("giftTab#1")->userTap();
  RunLoop::main().runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(sent("Sdkdetail1/card"), 3u);
  parts.session.subAccountId.reset();
}

TEST_F(WelfarePages, AReceiveRefusedKeepsTheRowAndAListThatIsNoListKeepsTheRows) {
  // Counted in the server's handler and read by the test, so it is atomic.
  std::atomic<int> lists{0};
  vorel::test::HttpTestServer server([&](const vorel::test::HttpTestRequest& request) {
    vorel::test::HttpTestReply reply;
    reply.header("Content-Type", "application/json");
    if (request.target.find("Sdkdetail1/card") != std::string::npos) {
      // The first list request gets an array with one gift and any later one gets an object, which
      // is valid JSON but no list. Every other path, the receive among them, answers 500.
      reply.body = ++lists == 1 ? R"([{"id":5,"name":"礼包","status":"0","end_time":"明天"}])" : R"({"oops":1})";
    } else {
      reply.status = 500;
    }
    return reply;
  });
  settings.set(kApiHostOption, "127.0.0.1:" + std::to_string(server.port()));
  auto gifts = GiftPackList::make(parts);
  auto host = std::make_shared<UiScreen>("host");
  host->push("礼包", gifts->loadView(host.get(), {375, 560}));
  screens.show(host);
  ASSERT_TRUE(waitFor([&] { return gifts->rowCount() == 1; }));
  ASSERT_TRUE(gifts->cellAt(0)->view()->find("btn")->userTap());
  ASSERT_TRUE(waitToast("服务器错误"));
  EXPECT_EQ(gifts->cellAt(0)->view()->find("btn")->text, "领取");
  gifts->loadData();
  // The count rises when the request reaches the server, before the page has seen the reply, so
  // the loop runs on a little to let the bad reply be handled before the row is checked.
  ASSERT_TRUE(waitFor([&] { return lists == 2; }));
  RunLoop::main().runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(gifts->rowCount(), 1u);
  EXPECT_EQ(gifts->tableHeight(), 120);
}

TEST_F(WelfarePages, ServerOpeningsShowTheDynamicHeaderAndPageToTheEnd) {
  for (bool dynamic : {true, false}) {
    // Twelve servers at ten to a page make two pages: the first load shows 10 rows, and reaching
    // the end adds the other 2.
    std::vector<std::string> arguments{"--servers", "12"};
    if (dynamic) arguments.push_back("--servers-auto");
    startStandIns(arguments);
    auto servers = ServerOpenings::make(parts);
    int reloads = 0;
    // Hooked up before loadView so that the first reload is counted; the waits below rely on
    // exactly one reload per page.
    servers->onReload = [&] { ++reloads; };
    auto view = servers->loadView(nullptr, {375, 560});
    ASSERT_TRUE(waitFor([&] { return reloads == 1; }));
    EXPECT_EQ(lastField("Server/lists2", "gid"), "7");
    EXPECT_EQ(lastField("Server/lists2", "username"), "") << "only the game and the page are sent";
    EXPECT_EQ(!servers->headView()->hidden, dynamic);
    // The table starts below the 80-high header when that is shown, and moves up to the top when
    // it is hidden.
    EXPECT_EQ(servers->tableView()->frame.y, dynamic ? 80 : 0);
    ASSERT_EQ(servers->tableView()->rows.size(), 10u);
    EXPECT_EQ(servers->tableView()->rows[0].title, "1区");
    EXPECT_NE(servers->tableView()->rows[0].detail.find("已开服"), std::string::npos);
    EXPECT_NE(servers->tableView()->rows[1].detail.find("未开服"), std::string::npos);
    EXPECT_FALSE(servers->showRefreshHeader()) << "no pull-down";
    EXPECT_FALSE(servers->tableView()->userPullDown());
    ASSERT_TRUE(servers->tableView()->userReachEnd());
    ASSERT_TRUE(waitFor([&] { return reloads == 2; }));
    EXPECT_EQ(servers->tableView()->rows.size(), 12u);
    // With all 12 rows loaded the footer changes to its end state, so the list tells the player
    // that nothing more will come.
    EXPECT_EQ(servers->tableView()->footerState(), UiList::Footer::NoMoreData);
    EXPECT_EQ(servers->tableView()->noMoreDataText, "已全部加载完毕");
  }
}

TEST_F(WelfarePages, ActivitiesShowTheEmptyViewOrOpenTheirPages) {
  // No activities brings up the empty view; three hide it and fill the table. The checks on
  // requests, empty view and refresh header hold for both, so the empty case leaves the loop only
  // after them.
  for (int count : {0, 3}) {
    startStandIns({"--activities", std::to_string(count)});
    auto activities = ArticleList::make(parts, ArticleList::kActivities);
    auto host = std::make_shared<UiScreen>("host");
    host->push("活动", activities->loadView(host.get(), {375, 560}));
    int reloads = 0;
    activities->onReload = [&] { ++reloads; };
    ASSERT_TRUE(waitFor([&] { return reloads == 1; }));
    EXPECT_EQ(lastField("Sdkdetail/gameActivity", "type"), "ios");
    EXPECT_EQ(lastField("Sdkdetail/gameActivity", "pagecode"), "1");
    EXPECT_EQ(!activities->emptyView()->hidden, count == 0);
    EXPECT_EQ(activities->emptyView()->find("emptyL")->text, "此游戏暂无活动，敬请期待哦~");
    // Its picture is the bundle's, shown as the node's picture.
    EXPECT_EQ(activities->emptyView()->findAs<UiImage>("noPic")->shownPath(), sdkbundle::imageFile(parts.folders.bundle(), "pv_tab_noPic.png"));
    EXPECT_TRUE(activities->showRefreshHeader());
    if (count == 0) continue;
    EXPECT_EQ(activities->tableView()->rows[1].title, "活动2");
    EXPECT_EQ(activities->tableView()->rows[1].detail, "发布时间：2026-12-02");
    // The row's card shows the activity's picture from the stand-in.
    UiNode* card = activities->tableView()->rowView(1);
    ASSERT_NE(card, nullptr);
    auto* picture = card->findAs<UiImage>("picView");
    // The picture is fetched on its own after the row is built, so its state has to be waited for
    // even though the list has already reloaded.
    ASSERT_TRUE(waitFor([&] { return picture->state == UiImage::State::Loaded; }));
    EXPECT_NE(picture->url.find("/pictures/activity-2.png"), std::string::npos) << picture->url;
    EXPECT_EQ(card->find("tagL")->text, "火热");
    EXPECT_EQ(card->find("tagL")->background, colorFromHexString("#FF5A5A"));
    // Row 1 is the second activity, as rows count from 0. Selecting it pushes a web page on the
    // host above the list, which makes two pages, and the web view is found by searching the host.
    ASSERT_TRUE(activities->tableView()->userSelectRow(1));
    ASSERT_EQ(host->pages().size(), 2u);
    auto* web = host->findAs<UiWebView>("webView");
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->currentUrl(), "http://127.0.0.1:1/activity/2");
  }
}

}  // namespace
}  // namespace vorel::publisher
