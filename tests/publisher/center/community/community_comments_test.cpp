// The review board and its threads against the local stand-in of the
// publisher API: loading by heat or by time, posting a review and a reply
// and seeing them listed, likes, refused lists; and how a row shows its
// comment.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "publisher/center/community/review_row.h"
#include "publisher/center/community/review_thread.h"
#include "publisher/center/community/review_board.h"
#include "platform/ui/recording_screen_presenter.h"
#include "tests/publisher/center/user_centre_fixture.h"
#include "tests/support/http_test_server.h"

namespace vorel::publisher {
namespace {

using namespace std::chrono_literals;

// Each test points the parts at a server first, by startStandIns or by kApiHostOption, and only
// then calls openBoard, since the board asks for its list as it opens. The fixture holds the board
// and the screen itself, so a test can still read the board when the screen has gone.
class CommunityComments : public test::UserCentreFixture {
 protected:
  // The board in a screen of its own, as the strategy tab shows it.
  std::shared_ptr<ReviewBoard> openBoard() {
    screen = std::make_shared<UiScreen>("StrategyTab");
    board = ReviewBoard::make(parts);
    // Set before the view loads, so the count takes in the first load too.
    board->onReload = [this] { ++reloads; };
    screen->push("攻略", board->loadView(screen.get(), {375, 600}));
    screens.show(screen);
    return board;
  }
  // The count runs on through a test and is not reset, so n is a total: 1 for the first load, 2
  // after a post, 3 after a change of order.
  bool waitReloads(int n) { return waitFor([&] { return reloads >= n; }); }
  // Searches all toasts recorded so far, not just the newest; waiting a second time for the same
  // text would succeed at once.
  bool waitToast(const std::string& text) {
    return waitFor([&] {
      for (const std::string& toast : recording->toasts) {
        if (toast == text) return true;
      }
      return false;
    });
  }
  // An ASSERT that fails here leaves only this helper; the calling test is marked failed but runs
  // on.
  void post(CommentBar& bar, const std::string& text) {
    bar.userType(text);
    ASSERT_TRUE(bar.sendButton()->userTap());
  }
  std::shared_ptr<UiScreen> screen;
  std::shared_ptr<ReviewBoard> board;
  int reloads = 0;
};

TEST_F(CommunityComments, PostAReviewAndAReplyAndSeeThemListed) {
  startStandIns();
  openBoard();
  ASSERT_TRUE(waitReloads(1));
  EXPECT_EQ(lastField("Sdkcomments/get", "px"), "1") << "the board first loads by heat";
  EXPECT_EQ(lastField("Sdkcomments/get", "pagecode"), "1");
  EXPECT_EQ(lastField("Sdkcomments/get", "username"), "player1");
  EXPECT_EQ(lastField("Sdkcomments/get", "cpsId"), "3");
  // No reviews to begin with, so the one row found later can only be the review posted below.
  EXPECT_TRUE(board->tableView()->rows.empty());

  // A review with an emoji: sent as the characters, the bar emptied.
  CommentBar& bar = board->inputView();
  bar.userType("好玩");
  bar.userTapEmoji(0);
  ASSERT_TRUE(bar.sendButton()->userTap());
  EXPECT_EQ(bar.plainText(), "");
  EXPECT_FALSE(bar.isFirstResponder());
  ASSERT_TRUE(waitToast("发表成功"));
  // The toast and the new list are waited for separately, because the rows checked below are there
  // only once the list has been loaded again.
  ASSERT_TRUE(waitReloads(2));
  EXPECT_EQ(lastField("Sdkcomments/commit", "content"), "好玩\xF0\x9F\x98\xA0");
  EXPECT_EQ(lastField("Sdkcomments/commit", "pid"), "") << "a review has no parent";
  ASSERT_EQ(board->tableView()->rows.size(), 1u);
  EXPECT_EQ(board->tableView()->rows[0].detail, "好玩\xF0\x9F\x98\xA0");
  EXPECT_EQ(board->models()[0]->authorName, "player1");

  // The server refuses an empty review; its message shows, nothing is listed.
  ASSERT_TRUE(bar.sendButton()->userTap());
  // The first send emptied the bar, so this tap posts an empty text: the bar does not hold it
  // back, and the refusal is the server's.
  ASSERT_TRUE(waitToast("评论内容不能为空"));
  EXPECT_EQ(board->tableView()->rows.size(), 1u);

  // Sorting by time asks for page 1 again with px 0; the menu shows it.
  UiDropDown* menu = screen->findAs<UiDropDown>("menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->text, "按热度");
  EXPECT_EQ(menu->options, board->menuTitles);
  ASSERT_TRUE(menu->userTap());
  // Option 0 is the order by time. The same 0 is then seen in the menu's choice, the px field and
  // the board's flag, so reordering menuTitles would break their agreement.
  ASSERT_TRUE(menu->userChoose(0));
  EXPECT_EQ(menu->text, "按时间");
  ASSERT_TRUE(waitReloads(3));
  EXPECT_EQ(lastField("Sdkcomments/get", "px"), "0");
  EXPECT_EQ(lastField("Sdkcomments/get", "pagecode"), "1");
  EXPECT_EQ(board->flag, 0);

  // The thread of the review: a reply posted there is listed there.
  ASSERT_TRUE(board->tableView()->userSelectRow(0));
  ASSERT_EQ(screen->pages().size(), 2u);
  EXPECT_EQ(screen->pages().back().title, "评论");
  // Looked up after the row is selected, when the thread is the top page; this is the list that
  // must grow by the reply.
  UiList* replies = screen->findAs<UiList>("tableView");
  ASSERT_NE(replies, nullptr);
  ASSERT_NE(screen->find("ReviewThreadHead"), nullptr);
  EXPECT_EQ(screen->find("ReviewThreadHead")->find("showL")->text, "好玩\xF0\x9F\x98\xA0");
  ASSERT_TRUE(waitFor([&] { return standIns->requestsTo("Sdkcomments/listscomments").size() == 1; }));
  std::string reviewId = std::to_string(board->models()[0]->id);
  EXPECT_EQ(lastField("Sdkcomments/listscomments", "comments_id"), reviewId);
  // The thread has a bar of its own, found by name; board->inputView() would post a review instead
  // of a reply.
  auto* replyBar = screen->find("CommentBar");
  ASSERT_NE(replyBar, nullptr);
  auto* field = dynamic_cast<UiTextField*>(replyBar->find("textView"));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->userEditText("同感"));
  ASSERT_TRUE(field->userSubmit());
  ASSERT_TRUE(waitFor([&] { return replies->rows.size() == 1; }));
  // The pid is what tells the two kinds of post apart: empty for a review, the review's id for a
  // reply.
  EXPECT_EQ(lastField("Sdkcomments/commit", "pid"), reviewId);
  EXPECT_EQ(replies->rows[0].detail, "同感");
  screen->back();
  EXPECT_EQ(screen->pages().size(), 1u);
}

TEST_F(CommunityComments, ALikeCountsOnceAndShowsInTheThreadHead) {
  startStandIns();
  openBoard();
  ASSERT_TRUE(waitReloads(1));
  post(board->inputView(), "第一条");
  ASSERT_TRUE(waitFor([&] { return board->tableView()->rows.size() == 1; }));
  ReviewRow* row = board->cellAt(0);
  ASSERT_NE(row, nullptr);
  UiNode* good = row->view()->find("likeButton");
  EXPECT_TRUE(good->enabled);
  EXPECT_EQ(row->view()->find("numberL")->text, "0");
  EXPECT_EQ(row->goodIconName(), "pv_tab_ping_good0.png");

  ASSERT_TRUE(good->userTap());
  // The button going disabled is the sign that the like has been taken; the number, icon and model
  // are read only after it.
  ASSERT_TRUE(waitFor([&] { return !good->enabled; }));
  EXPECT_EQ(row->view()->find("numberL")->text, "1");
  EXPECT_EQ(row->goodIconName(), "pv_tab_ping_good1.png");
  EXPECT_EQ(board->models()[0]->likedByAccount, 1);
  EXPECT_EQ(lastField("Sdkcomments/good", "comments_id"), std::to_string(board->models()[0]->id));
  // The bytes are a heart in UTF-8, so the row's recorded title must carry the heart, a space and
  // the new count.
  EXPECT_NE(board->tableView()->rows[0].title.find("\xE2\x99\xA5 1"), std::string::npos);
  EXPECT_FALSE(good->userTap()) << "a like is never taken back";

  // The thread's head is the same comment: 1 like, the button disabled.
  board->openThread(0);
  UiNode* head = screen->find("ReviewThreadHead");
  ASSERT_NE(head, nullptr);
  // Read straight after openThread with no wait, so the count has to come from the comment the
  // board already holds, not from the thread's request.
  EXPECT_EQ(head->find("likeCount")->text, "1");
  EXPECT_FALSE(head->find("likeButton")->enabled);
}

TEST_F(CommunityComments, ARowDrawsItsCardWithTheAvatarAndBadgesThatArriveLater) {
  startStandIns({"--comments-gold", "2"});
  openBoard();
  ASSERT_TRUE(waitReloads(1));
  post(board->inputView(), "画面很棒");
  ASSERT_TRUE(waitFor([&] { return board->tableView()->rows.size() == 1; }));
  UiList* list = board->tableView();
  UiNode* card = list->rowView(0);
  ASSERT_NE(card, nullptr) << "the row is drawn from its card";
  // The same node, not a copy: what is checked on the card below holds for what the list draws.
  EXPECT_EQ(card, board->cellAt(0)->view());
  EXPECT_EQ(card->find("nameL")->text, "player1");
  EXPECT_EQ(card->find("timeL")->text, "刚刚");
  EXPECT_EQ(card->find("showL")->text, "画面很棒");
  EXPECT_EQ(card->find("numberL")->text, "0");
  EXPECT_EQ(card->frame.x, ReviewRow::kCardInset);
  // With the inset of 16 seen in the tree below, 375 - 2 * 16 = 343, the width the CommunityRows
  // tests give their rows.
  EXPECT_EQ(card->frame.width, 375 - 2 * ReviewRow::kCardInset);
  EXPECT_GT(list->rowHeightAt(0), card->find("timeL")->frame.bottom()) << "the row holds its time line";
  // The ribbon of a level 2 reward, turned across the corner.
  EXPECT_FALSE(card->find("goldView")->hidden);
  EXPECT_EQ(card->find("goldL")->text, "奖励20金币");
  EXPECT_EQ(card->find("goldL")->rotation, -45);
  EXPECT_EQ(card->find("goldPicView")->rotation, -45);
  // The avatar and both badges come from their addresses after the row
  // showed: the row is told and shows them.
  for (const char* name : {"iconView", "vipPic", "payPic"}) {
    auto* image = card->findAs<UiImage>(name);
    ASSERT_NE(image, nullptr) << name;
    EXPECT_FALSE(image->hidden) << name;
    EXPECT_NE(image->url.find("/pictures/"), std::string::npos) << name << " " << image->url;
    // Each picture has its own wait, so they may arrive in any order.
    ASSERT_TRUE(waitFor([&] { return image->state == UiImage::State::Loaded; })) << name;
  }
  EXPECT_NE(card->findAs<UiImage>("iconView")->placeholderPath.find("pv_noPic.png"), std::string::npos);
  EXPECT_NE(card->findAs<UiImage>("goodIcon")->path.find("pv_tab_ping_good0.png"), std::string::npos);
  // The recorded tree lists the card under its row.
  std::string tree = describeScreen(*screen);
  // Matches the indentation exactly, as that is what shows the card nested under its row; the text
  // stops after x, leaving the rest of the frame open.
  EXPECT_NE(tree.find("      row 0\n        view ReviewRow (16,"), std::string::npos) << tree;
  EXPECT_NE(tree.find("label goldL (12,18 80x20) turned -45 \"奖励20金币\""), std::string::npos) << tree;
}

TEST_F(CommunityComments, ARefusedListShowsItsMessageAndStopsSpinning) {
  startStandIns({"--comments-refuse"});
  openBoard();
  ASSERT_TRUE(waitToast("评论暂不可用"));
  ASSERT_TRUE(board->tableView()->userPullDown());
  EXPECT_TRUE(board->isHeaderRefreshing());
  ASSERT_TRUE(waitFor([&] { return standIns->requestsTo("Sdkcomments/get").size() == 2; }));
  ASSERT_TRUE(waitFor([&] { return !board->isHeaderRefreshing(); })) << "the pulled header ends";
  EXPECT_TRUE(board->tableView()->rows.empty());
}

TEST_F(CommunityComments, APostThatNeverArrivesGivesItsTextBack) {
  // Answers 502 to whatever is asked, so the board's list fails as well as the post.
  vorel::test::HttpTestServer server([](const vorel::test::HttpTestRequest&) {
    vorel::test::HttpTestReply reply;
    reply.status = 502;
    return reply;
  });
  settings.set(kApiHostOption, "127.0.0.1:" + std::to_string(server.port()));
  openBoard();
  post(board->inputView(), "别丢了我");
  ASSERT_TRUE(waitToast("服务器错误"));
  EXPECT_EQ(board->inputView().plainText(), "别丢了我");
  // Giving the text back must not reopen the editing that the send ended.
  EXPECT_FALSE(board->inputView().isFirstResponder());
}

TEST_F(CommunityComments, RepliesAfterTheScreenIsGoneChangeNothing) {
  startStandIns();
  openBoard();
  ASSERT_TRUE(waitReloads(1));
  post(board->inputView(), "第一条");
  ASSERT_TRUE(waitFor([&] { return board->tableView()->rows.size() == 1; }));
  // A thread, a post, a like and a reload all in flight as the screen goes.
  board->openThread(0);
  board->cellAt(0)->view()->find("likeButton")->userTap();
  post(board->inputView(), "第二条");
  board->tableView()->userPullDown();
  screen->close();
  // With the fixture's own reference dropped below, the weak pointer expires once nobody else
  // holds the screen.
  std::weak_ptr<UiScreen> gone = screen;
  screen.reset();
  // The host lets a closed screen go on its next turn.
  ASSERT_TRUE(waitFor([&] { return gone.expired(); }));
  EXPECT_FALSE(board->viewAlive());
  // Taken after the screen has gone, so the toast of the first post is already in the count.
  size_t toasts = recording->toasts.size();
  // Two commits are the two reviews. The three gets are the first load, the reload after the first
  // post and the pull; >= leaves room for one more after the second post.
  ASSERT_TRUE(waitFor([&] {
    return standIns->requestsTo("Sdkcomments/good").size() == 1 &&
           standIns->requestsTo("Sdkcomments/listscomments").size() == 1 &&
           standIns->requestsTo("Sdkcomments/commit").size() == 2 && standIns->requestsTo("Sdkcomments/get").size() >= 3;
  }));
  // The requests have arrived, but their replies may still be on the way; running the loop gives
  // them time to do harm before the toasts are counted.
  RunLoop::main().runFor(200ms);
  EXPECT_EQ(recording->toasts.size(), toasts) << "nothing shows for a screen that is gone";
  ASSERT_FALSE(board->models().empty());
  EXPECT_GE(board->models()[0]->likeCount, 1) << "the like still counts in the comment";
}

TEST(CommunityRows, ARowShowsItsRewardBadgesAndLikes) {
  vorel::test::TempDir home;
  Screens screens;  // what shows the screens, alerts and toasts
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  PublisherParts parts{screens, AppFolders::atRoot(home.path()), settings};
  // The level alone decides the ribbon: level 0 with 5 coins has none, level 3 without coins shows
  // 0. Numbers may come as strings, and a value of the wrong type counts as absent.
  struct Case {
    const char* json;
    bool ribbon;
    const char* goldText;
    const char* goldColor;
    const char* rewardPicture;
    bool vip, pay;
    // The pay badge stands at 69 when there is no vip badge and moves 55 right, to 124, when there
    // is one, even if the pay badge itself is hidden.
    double payX;
  } cases[] = {
      {R"({"level":0,"goldcoin":5})", false, "", "", "", false, false, 69},
      {R"({"level":1,"goldcoin":5,"vippic":"http://x/v.png"})", true, "奖励5金币", "#6137E7",
       "pv_tab_ping_gold1.png", true, false, 124},
      {R"({"level":"2","goldcoin":"20","paypic":{"pic":"http://x/p.png"}})", true, "奖励20金币", "#e6a04d",
       "pv_tab_ping_gold2.png", false, true, 69},
      {R"({"level":3,"vippic":"v","paypic":{"pic":"p"}})", true, "奖励0金币", "#e6a04d", "pv_tab_ping_gold3.png",
       true, true, 124},
      {R"({"paypic":{}})", false, "", "", "", false, false, 69},
      {R"({"paypic":"not a dictionary","good":"x"})", false, "", "", "", false, false, 69},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    doc.Parse(c.json);
    auto model = std::make_shared<ReviewModel>(ReviewModel::fromJson(&doc));
    auto cell = ReviewRow::make(parts, ReviewRow::Kind::Review, 343);
    cell->setModel(model);
    UiNode* root = cell->view();
    EXPECT_EQ(!root->find("goldView")->hidden, c.ribbon) << c.json;
    // Without a ribbon the text, colour and picture are not compared; the empty strings in those
    // cases are only fillers.
    if (c.ribbon) {
      EXPECT_EQ(root->find("goldL")->text, c.goldText) << c.json;
      EXPECT_EQ(root->find("goldL")->textColor, colorFromHexString(c.goldColor)) << c.json;
      EXPECT_EQ(cell->goldPicName(), c.rewardPicture) << c.json;
    }
    EXPECT_EQ(!root->find("vipPic")->hidden, c.vip) << c.json;
    EXPECT_EQ(!root->find("payPic")->hidden, c.pay) << c.json;
    EXPECT_EQ(root->find("payPic")->frame.x, c.payX) << c.json;
    // No case has a usable like count, and "good":"x" must read as 0 too.
    EXPECT_EQ(root->find("numberL")->text, "0") << c.json;
  }
  // A reply row has no like button and no ribbon.
  auto reply = ReviewRow::make(parts, ReviewRow::Kind::Reply, 343);
  // The nodes are missing altogether, not hidden, so code that serves both kinds of row has to
  // expect null from find.
  EXPECT_EQ(reply->view()->find("likeButton"), nullptr);
  EXPECT_EQ(reply->view()->find("goldView"), nullptr);
}

TEST(CommunityRows, TheThreadHeadIsTheTextHeightPlusItsFrame) {
  Screens screens;
  // Fixed line heights keep the expected numbers free of the machine's fonts.
  screens.setTextMeasurer(test::fixedLineMeasure);
  ReviewModel empty;
  EXPECT_EQ(empty.headHeight(screens, 375), 147.5);
  ReviewModel twoLines;
  twoLines.content = "first\nsecond";
  // Two lines of 20 above the fixed 147.5 make 187.5.
  EXPECT_EQ(twoLines.headHeight(screens, 375), 40 + 147.5);
  // Kept once computed.
  twoLines.content = "1\n2\n3\n4";
  // Four lines would come to 80 + 147.5 = 227.5, but the first result stays: content has to be
  // final before headHeight is first called.
  EXPECT_EQ(twoLines.headHeight(screens, 375), 40 + 147.5);
}

}  // namespace
}  // namespace vorel::publisher
