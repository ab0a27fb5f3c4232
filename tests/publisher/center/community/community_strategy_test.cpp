// The strategy tab: articles first, the review board made only when the
// tab first stops on it, and pages that keep their rows.

#include <gtest/gtest.h>

#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "publisher/center/community/review_board.h"
#include "publisher/center/community/strategy_tab.h"
#include "publisher/center/article_list.h"
#include "publisher/ui/floating_button.h"
#include "tests/publisher/center/user_centre_fixture.h"

namespace vorel::publisher {
namespace {

class CommunityStrategy : public test::UserCentreFixture {};

TEST_F(CommunityStrategy, TheReviewBoardLoadsOnlyWhenTheTabStopsOnIt) {
  startStandIns({"--articles", "0"});
  StrategyTab::Pages pages;
  auto tab = StrategyTab::make(parts, &pages);
  GameOverlays overlays;  // what the button is drawn on
  ScreensOverGame screensOverGame{screens, overlays};
  FloatingButton floatingButton{overlays};
  auto screen = tab->presentScreen(screens, floatingButton, {375, 667});
  EXPECT_EQ(screen->pages().front().title, "攻略");
  EXPECT_EQ(tab->topView()->frame.width, 240);
  EXPECT_EQ(tab->topView()->frame.x, (375 - 240) / 2.0);
  EXPECT_EQ(tab->topView()->titles, (std::vector<std::string>{"攻略", "评论"}));
  ASSERT_TRUE(waitFor([&] { return standIns->requestsTo("Sdkdetail/gonglue").size() == 1; }));
  EXPECT_EQ(lastField("Sdkdetail/gonglue", "type"), "ios");
  // An empty first page says so over the list.
  ASSERT_TRUE(waitFor([&] { return !pages.articles->emptyView()->hidden; }));
  EXPECT_EQ(pages.articles->emptyView()->find("emptyL")->text, "此游戏暂无攻略，敬请期待哦~");
  EXPECT_FALSE(pages.articles->showRefreshHeader()) << "articles load once, then only extend";
  EXPECT_TRUE(standIns->requestsTo("Sdkcomments/get").empty());
  EXPECT_FALSE(tab->isPageLoaded(1));

  ASSERT_TRUE(tab->scrollView()->userShowPage(1));
  EXPECT_EQ(tab->topView()->selected, 1u);
  ASSERT_TRUE(waitFor([&] { return standIns->requestsTo("Sdkcomments/get").size() == 1; }));
  ASSERT_NE(tab->pageView(1), nullptr);
  EXPECT_NE(tab->pageView(1)->find("CommentBar"), nullptr) << "the board carries the comment bar";

  // Back to the articles and to the reviews: nothing is fetched again.
  ASSERT_TRUE(tab->topView()->userSelect(0));
  ASSERT_TRUE(tab->topView()->userSelect(1));
  RunLoop::main().runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(standIns->requestsTo("Sdkdetail/gonglue").size(), 1u);
  EXPECT_EQ(standIns->requestsTo("Sdkcomments/get").size(), 1u);

  // The rules picture opens the rules page on the tab's stack.
  ASSERT_TRUE(tab->pageView(1)->find("picView")->userTap());
  ASSERT_EQ(screen->pages().size(), 2u);
  EXPECT_EQ(screen->pages().back().title, "评论规则");
}

}  // namespace
}  // namespace vorel::publisher
