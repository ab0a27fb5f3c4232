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
                                               dir.file("home"), 120);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
  std::string shot(const std::string& name) { return dir.file(name + ".png"); }
  vorel::test::TempDir dir;
  vorel::test::StandInsProcess standIns;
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
}

TEST_F(WelfareWindow, TheServerPageDrawsTheOpeningsThatArriveAfterItShowed) {
  auto run = probe("servers");
  EXPECT_NE(run.out.find("list tableView (0,0 375x589) rows=10"), std::string::npos) << run.out;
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
  EXPECT_NE(run.out.find("view PVPingTwoHead"), std::string::npos) << run.out;
  ASSERT_EQ(standIns.requestsTo("Sdkcomments/commit").size(), 2u);
  // The thread asked again after the reply went, and lists it.
  EXPECT_EQ(standIns.requestsTo("Sdkcomments/listscomments").size(), 2u);
  EXPECT_EQ(standIns.requestsTo("Sdkcomments/commit")[1].field("content"), "同感，画面很棒");
  EXPECT_EQ(standIns.requestsTo("Sdkcomments/commit")[1].field("pid"),
            standIns.requestsTo("Sdkcomments/listscomments").front().field("comments_id"));
  vorel::test::expectMatchesReference(shot("thread"), "user_centre_thread", 32, 0.02);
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
