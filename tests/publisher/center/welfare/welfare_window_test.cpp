// The welfare tab, a comment thread and the emoji keyboard in real GTK
// windows against the publisher stand-in: vorel-user-centre-probe under a
// display of its own (xvfb-run), its screenshots compared with reference
// images and probed where the screens show their state.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/stand_ins_process.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

class WelfareWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // WebKit's sandbox cannot start as root in a container; this process's
    // children only.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  }
  void SetUp() override {
    if (!vorel::test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
    ASSERT_TRUE(standIns.running());
  }
  vorel::test::ProcessRun probe(const std::string& page, const std::string& settleMs = "600") {
    auto run = vorel::test::runProcessInWindow({VOREL_USER_CENTRE_PROBE_PATH, "--api", standIns.publisherHost(), "--page",
                                                page, "--settle-ms", settleMs, "--screenshot", shot(page)},
                                               dir.file("home"), 300);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
  std::string shot(const std::string& name) { return dir.file(name + ".png"); }
  vorel::test::TempDir dir;
  // Reviews carry a level 1 reward, so their ribbons show.
  vorel::test::StandInsProcess standIns{{"--comments-gold", "1"}};
};

// Colours compare loosely: fonts and themes shift edges, not fills.
bool near(uint32_t rgba, uint32_t expected, int tolerance = 12) {
  for (int shift = 8; shift < 32; shift += 8) {
    int a = (rgba >> shift) & 0xFF, b = (expected >> shift) & 0xFF;
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

constexpr int kBar = 44;  // the screen's navigation bar above the page

TEST_F(WelfareWindow, TheWelfareTabShowsItsFirstPageWithTheVipTable) {
  auto run = probe("welfare");
  EXPECT_NE(run.out.find("tab-strip topView (32,21 311x36) [福利] 活动 礼包 开服"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("list tableView (0,0 343x176) rows=4"), std::string::npos) << run.out;
  EXPECT_EQ(standIns.requestsTo("Sdkdetail1/card").size(), 0u) << "the gift page waits for the pager";
  vorel::test::expectMatchesReference(shot("welfare"), "user_centre_welfare", 32, 0.02);
  vorel::test::Picture picture = vorel::test::readPicture(shot("welfare"));
  // The chosen title filled in the strip's colour, the others white.
  EXPECT_TRUE(near(picture.at(45, kBar + 21 + 8), 0x6137E7FF)) << std::hex << picture.at(45, kBar + 21 + 8);
  EXPECT_TRUE(near(picture.at(200, kBar + 21 + 8), 0xFFFFFFFF)) << std::hex << picture.at(200, kBar + 21 + 8);
  // The strip's corners are round (radius 18): the chosen title's colour
  // stops short of the strip's corner.
  EXPECT_FALSE(near(picture.at(33, kBar + 22), 0x6137E7FF, 40)) << std::hex << picture.at(33, kBar + 22);
  // The VIP table in two columns: the header's blue with a white line
  // between its columns, the rows' grey under it.
  int header = -1;
  for (int y = kBar + 100; y < picture.height && header < 0; ++y) {
    if (near(picture.at(100, y), 0xE2EAFDFF)) header = y;
  }
  ASSERT_GE(header, 0) << "no header row";
  const int middle = 16 + 343 / 2;
  int line = 0;
  for (int x = middle - 2; x <= middle + 2; ++x) line += near(picture.at(x, header + 20), 0xFFFFFFFF);
  EXPECT_GE(line, 1) << "no line between the columns";
  EXPECT_TRUE(near(picture.at(middle + 30, header + 5), 0xE2EAFDFF)) << std::hex << picture.at(middle + 30, header + 5);
  EXPECT_TRUE(near(picture.at(100, header + 44 + 5), 0xF2F3F1FF)) << std::hex << picture.at(100, header + 49);
  EXPECT_TRUE(near(picture.at(middle + 30, header + 44 + 5), 0xF2F3F1FF));
}

TEST_F(WelfareWindow, TheServerPageDrawsTheOpeningsThatArriveAfterItShowed) {
  auto run = probe("servers");
  // Both pages of openings: the first does not fill the list.
  EXPECT_NE(run.out.find("list tableView (0,0 375x589) rows=12 \"已全部加载完毕\""), std::string::npos) << run.out;
  // The rows' dark text under the strip, not an empty white page.
  vorel::test::Picture picture = vorel::test::readPicture(shot("servers"));
  ASSERT_FALSE(picture.empty());
  int dark = 0;
  for (int y = 130; y < 560 && y < picture.height; ++y)
    for (int x = 0; x < 200 && x < picture.width; ++x) dark += near(picture.at(x, y), 0x000000FF, 90);
  EXPECT_GT(dark, 500);
}

TEST_F(WelfareWindow, AThreadListsTheReplyPostedInIt) {
  // Long enough for the post's toast to have faded.
  auto run = probe("thread", "3000");
  // The reply listed under the review.
  EXPECT_NE(run.out.find("rows=1 \"已全部加载完毕\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("view ReviewThreadHead"), std::string::npos) << run.out;
  ASSERT_EQ(standIns.requestsTo("Sdkcomments/commit").size(), 2u);
  // The thread asked again after the reply went, and lists it.
  EXPECT_EQ(standIns.requestsTo("Sdkcomments/listscomments").size(), 2u);
  EXPECT_EQ(standIns.requestsTo("Sdkcomments/commit")[1].field("content"), "同感，画面很棒");
  EXPECT_EQ(standIns.requestsTo("Sdkcomments/commit")[1].field("pid"),
            standIns.requestsTo("Sdkcomments/listscomments").front().field("comments_id"));
  vorel::test::expectMatchesReference(shot("thread"), "user_centre_thread", 32, 0.02);
}

TEST_F(WelfareWindow, TheBoardDrawsReviewCardsAndTakesALikeTappedOnIt) {
  auto run = probe("board", "1500");
  // The pointer's tap on the first card's like button reached the server
  // once and shows in that card only.
  ASSERT_EQ(standIns.requestsTo("Sdkcomments/good").size(), 1u);
  // The review cards (other lists of the tab draw rows of their own).
  const size_t first = run.out.find("view ReviewRow ");
  const size_t second = run.out.find("view ReviewRow ", first == std::string::npos ? first : first + 1);
  ASSERT_NE(first, std::string::npos) << run.out;
  ASSERT_NE(second, std::string::npos) << run.out;
  const std::string liked = run.out.substr(first, second - first), other = run.out.substr(second);
  EXPECT_NE(liked.find("button likeButton (247,88 80x24) disabled"), std::string::npos) << liked;
  EXPECT_NE(liked.find("label numberL (275,90 52x20) \"1\""), std::string::npos) << liked;
  EXPECT_NE(other.find("label numberL (275,90 52x20) \"0\""), std::string::npos) << other;
  EXPECT_NE(liked.find("label goldL (12,18 80x20) turned -45 \"奖励10金币\""), std::string::npos) << liked;
  vorel::test::Picture picture = vorel::test::readPicture(shot("board"));
  ASSERT_FALSE(picture.empty());
  // In the first card, as the window shows it: the avatar that came from
  // its address (not the grey placeholder), the VIP and paying badges, the
  // red heart of the like, the ribbon's light band across the corner.
  struct Probe {
    int x, y;
    uint32_t color;
    const char* what;
  } probes[] = {{52, 248, 0xA1D2E7FF, "avatar"},   {100, 260, 0xF2B13BFF, "VIP badge"},
                {163, 258, 0x347BF0FF, "pay badge"}, {278, 312, 0xF04B4BFF, "liked heart"},
                {340, 240, 0xEDE8FCFF, "ribbon"}};
  for (const Probe& p : probes) {
    EXPECT_TRUE(near(picture.at(p.x, p.y), p.color, 24)) << p.what << " " << std::hex << picture.at(p.x, p.y);
  }
  EXPECT_FALSE(near(picture.at(278, 440), 0xF04B4BFF, 60)) << "the other card is not liked";
  // The header picture from the SDK bundle, not an empty box.
  EXPECT_TRUE(near(picture.at(150, 150), 0x6137E7FF, 60)) << std::hex << picture.at(150, 150);
}

TEST_F(WelfareWindow, TheEmojiKeyboardOpensUnderTheBar) {
  auto run = probe("emoji");
  size_t keyboard = run.out.find("view stickerKeyboard (0,");
  ASSERT_NE(keyboard, std::string::npos) << run.out;
  std::string line = run.out.substr(keyboard, run.out.find('\n', keyboard) - keyboard);
  EXPECT_EQ(line.find("hidden"), std::string::npos) << line;
  EXPECT_NE(run.out.find("text-field textView"), std::string::npos) << run.out;
  vorel::test::expectMatchesReference(shot("emoji"), "user_centre_emoji", 32, 0.02);
  vorel::test::Picture picture = vorel::test::readPicture(shot("emoji"));
  // The keyboard's grey between its keys, at the bottom of the window, and
  // the send key in the strip's colour at its bottom right.
  const int bottom = picture.height - 1;
  EXPECT_TRUE(near(picture.at(3, bottom - 3), 0xF5F5F5FF)) << std::hex << picture.at(3, bottom - 3);
  EXPECT_TRUE(near(picture.at(322, bottom - 16), 0x6137E7FF)) << std::hex << picture.at(322, bottom - 16);
}

}  // namespace
}  // namespace vorel::publisher
