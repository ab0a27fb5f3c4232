// The user centre in a real GTK window (vorel-centre-probe under a display
// of its own) against the publisher stand-in: the tab bar with the Mine tab,
// another tab chosen, and a list pushed from the Mine tab, captured and
// compared with reference images and probed where the models say.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/stand_ins_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

class UserCentreWindowTest : public ::testing::Test {
 protected:
  UserCentreWindowTest() = default;
  explicit UserCentreWindowTest(std::vector<std::string> standInArguments) : standIns(standInArguments) {}
  static void SetUpTestSuite() {
    // WebKit's sandbox cannot start as root in a container; this process's
    // children only.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  }
  void SetUp() override {
    if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
    ASSERT_TRUE(standIns.running());
  }
  test::ProcessRun probe(std::vector<std::string> acts, const std::string& name) {
    std::vector<std::string> args{VOREL_CENTRE_PROBE_PATH, "--api-host", standIns.publisherHost(), "--screenshot",
                                  shot(name)};
    args.insert(args.end(), acts.begin(), acts.end());
    test::ProcessRun run = test::runProcessInWindow(args, dir.file("home"), 300);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
  std::string shot(const std::string& name) { return dir.file(name + ".png"); }
  test::TempDir dir;
  test::StandInsProcess standIns;
};

// How many pixels of a box are within the tolerance of a colour.
int centrePixelsNear(const test::Picture& picture, int x, int y, int width, int height, uint32_t color,
                     int tolerance = 16) {
  int count = 0;
  for (int cy = std::max(0, y); cy < y + height && cy < picture.height; ++cy)
    for (int cx = std::max(0, x); cx < x + width && cx < picture.width; ++cx)
      count += test::colorNear(picture.at(cx, cy), color, tolerance);
  return count;
}

// A card's soft shadow across its left edge at row y of the window: the
// page's colour well away from the card, darker and darker nearer to it,
// and the card's own white right at its edge (no border line there).
void expectSoftShadowLeftOf(const test::Picture& picture, int edgeX, int y, uint32_t page) {
  auto grey = [&](int x) { return static_cast<int>(picture.at(x, y) >> 24); };
  EXPECT_TRUE(test::colorNear(picture.at(edgeX - 12, y), page, 2)) << std::hex << picture.at(edgeX - 12, y);
  EXPECT_LE(grey(edgeX - 1) + 6, grey(edgeX - 12)) << "a shadow next to the card";
  EXPECT_LT(grey(edgeX - 1), grey(edgeX - 4)) << "the shadow fades away from the card";
  EXPECT_LE(grey(edgeX - 4), grey(edgeX - 12));
  EXPECT_TRUE(test::colorNear(picture.at(edgeX, y), 0xFFFFFFFF, 3)) << std::hex << picture.at(edgeX, y);
}

TEST_F(UserCentreWindowTest, TabBarWithTheMineTab) {
  auto run = probe({}, "mine");
  EXPECT_NE(run.out.find("\"账号：player1\""), std::string::npos) << run.out;
  test::expectMatchesReference(shot("mine"), "user_centre_mine", 32, 0.02);
  test::Picture picture = test::readPicture(shot("mine"));
  ASSERT_FALSE(picture.empty());
  // The purple header over the card, and the card itself white.
  EXPECT_TRUE(test::colorNear(picture.at(picture.width / 2, 20), 0x6036E7FF)) << std::hex << picture.at(picture.width / 2, 20);
  // The avatar is the picture at the home reply's address (the stand-in's
  // light figure on a blue disc), not the placeholder's grey one.
  EXPECT_TRUE(test::colorNear(picture.at(60, 88), 0xA1D2E7FF, 16)) << std::hex << picture.at(60, 88);
  EXPECT_TRUE(test::colorNear(picture.at(60, 69), 0x2E9CCAFF, 16)) << std::hex << picture.at(60, 69);
  // The VIP and pay-level badges beside each other under the nickname.
  EXPECT_TRUE(test::colorNear(picture.at(125, 97), 0xF2B13BFF, 16)) << std::hex << picture.at(125, 97);
  EXPECT_TRUE(test::colorNear(picture.at(185, 97), 0x347BF0FF, 16)) << std::hex << picture.at(185, 97);
  // The phone and real-name rows are titleless buttons laid over their
  // labels to take taps: the card's white shows through them, between the
  // row's title and its value (no themed button drawn; the rows above and
  // below are titled buttons whose shadow may touch the edge).
  struct Row {
    const char* name;
    int top;  // the button's top in the window
  } rows[] = {{"bindPhoneButton", 351}, {"realNameButton", 411}};
  for (const Row& row : rows) {
    EXPECT_EQ(centrePixelsNear(picture, 160, row.top + 2, 55, 26, 0xFFFFFFFF, 6), 55 * 26) << row.name;
  }
  // The cards on the page's grey wear soft shadows: the coupon card, the
  // account rows and the settings, each 15 from the left (the shortcuts
  // cover the left edge of theirs).
  for (int y : {245, 420, 515}) {
    SCOPED_TRACE(y);
    expectSoftShadowLeftOf(picture, 15, y, 0xF5F5F5FF);
  }
  EXPECT_NE(run.out.find("view couponView (15,225 345x40) shadow 3 (0,0)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("view userView (15,50 345x100) shadow 3 (0,2)"), std::string::npos) << run.out;
  // The welfare and strategy pages wait until their tab shows.
  EXPECT_TRUE(standIns.requestsTo("Sdkdetail/fuli").empty());
  EXPECT_TRUE(standIns.requestsTo("Sdkdetail/gonglue").empty());
}

// The Mine tab's "关闭" reads white on the header's purple: the button's
// box (8,10 60x30) is the header's colour around its white title.
TEST_F(UserCentreWindowTest, TheCloseButtonReadsWhiteOnTheHeader) {
  probe({}, "mine");
  test::Picture picture = test::readPicture(shot("mine"));
  ASSERT_FALSE(picture.empty());
  ASSERT_EQ(picture.height, 667) << "no navigation bar over the Mine tab";
  const int box = 60 * 30;
  const int purple = centrePixelsNear(picture, 8, 10, 60, 30, 0x6036E7FF, 24);
  const int white = centrePixelsNear(picture, 8, 10, 60, 30, 0xFFFFFFFF, 40);
  EXPECT_GT(purple, box * 6 / 10) << "the button is not on the header's purple";
  EXPECT_GT(white, 40) << "no white title";
  EXPECT_GT(purple + white, box * 8 / 10) << "other colours in the button (a themed grey)";
}

// The add-sub-account dialog opens with its field's hint showing ("名称不能
// 超过8个字符" in grey), not hidden behind the field's focus.
TEST_F(UserCentreWindowTest, TheAddSubAccountFieldShowsItsHintWhenTheDialogOpens) {
  probe({"--tap", "subNameBtn", "--tap", "addBtn", "--capture-alert", shot("add_dialog")}, "sub_accounts");
  test::Picture dialog = test::readPicture(shot("add_dialog"));
  ASSERT_FALSE(dialog.empty());
  // The hint's grey glyphs in the field, between the title above and the
  // buttons below (the field's border and the title's edges are a few).
  auto hintGrey = [](uint32_t c) {
    const int r = (c >> 24) & 0xFF, g = (c >> 16) & 0xFF, b = (c >> 8) & 0xFF;
    return r >= 0x60 && r <= 0xB8 && std::abs(r - g) < 12 && std::abs(r - b) < 12;
  };
  const int top = dialog.height / 4, bottom = dialog.height * 55 / 100;
  test::Ink hint = test::inkIn(dialog, 0, top, dialog.width, bottom - top, hintGrey);
  EXPECT_GT(hint.count, 300) << "no hint in the field";
  EXPECT_GT(hint.right - hint.left, 100) << "the hint's ten characters";
}

TEST_F(UserCentreWindowTest, ChoosingATabShowsItsPage) {
  auto run = probe({"--tab", "3"}, "strategy");
  // The strategy tab's own strip of pages, and the bar with its title chosen.
  EXPECT_NE(run.out.find("[攻略] 评论"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("tab-strip tabBar (0,574 375x49) 我的 福利 任务 [攻略] 客服"), std::string::npos) << run.out;
  EXPECT_EQ(standIns.requestsTo("Sdkdetail/gonglue").size(), 1u);
  EXPECT_TRUE(standIns.requestsTo("Sdkdetail/fuli").empty()) << "the welfare tab never showed";
  test::expectMatchesReference(shot("strategy"), "user_centre_strategy_tab", 32, 0.02);
  test::Picture picture = test::readPicture(shot("strategy"));
  ASSERT_FALSE(picture.empty());
  EXPECT_TRUE(test::colorNear(picture.at(picture.width - 10, 60), 0xFFFFFFFF)) << "no purple header on another tab";
  // The navigation bar over the tab, inside the window: the page under
  // it, its title drawn dark in the middle of the bar.
  EXPECT_EQ(picture.height, 667);
  int dark = 0;
  for (int y = 8; y < 36; ++y)
    for (int x = 160; x < 215; ++x) dark += (picture.at(x, y) >> 24) < 0x60;
  EXPECT_GT(dark, 20) << "the title \"攻略\" in the navigation bar";
}

constexpr int kNavBar = 44;  // the navigation bar over a pushed page, inside the window

TEST_F(UserCentreWindowTest, BookingsListPushedFromTheMineTab) {
  auto run = probe({"--tap", "btn13", "--wait-end"}, "bookings");
  EXPECT_NE(run.out.find("list tableView (0,40 375x583) rows=6"), std::string::npos) << "every page loaded: "
                                                                                   << run.out;
  test::expectMatchesReference(shot("bookings"), "user_centre_bookings", 32, 0.02);
  test::Picture picture = test::readPicture(shot("bookings"));
  ASSERT_EQ(picture.height, 667);
  const int row = kNavBar + 40;  // the first row's top
  // The game's icon from its address (the stand-in's first game: a
  // gradient, mauve half way down its left edge), not the placeholder.
  EXPECT_TRUE(test::colorNear(picture.at(20, row + 45), 0x8B7C8AFF, 24)) << std::hex << picture.at(20, row + 45);
  EXPECT_EQ(centrePixelsNear(picture, 15, row + 15, 60, 60, 0xEDE8FCFF, 6), 0) << "the placeholder shows";
  // The discount at the right end of the name's line, the first welfare
  // tag under the line of details, each on its colour.
  EXPECT_GT(centrePixelsNear(picture, 300, row + 16, 60, 18, 0xFF7E21FF), 300);
  EXPECT_GT(centrePixelsNear(picture, 87, row + 63, 40, 18, 0xEDE8FCFF), 300);
  // The second game has no discount: only white at the end of its line.
  EXPECT_EQ(centrePixelsNear(picture, 300, row + 90 + 16, 60, 18, 0xFF7E21FF), 0);
  // The discount's top-right and bottom-left corners are round (radius 7):
  // the row's white in their very corner; the other two are square, filled
  // up to their corner. Its ends are found along its middle line.
  EXPECT_NE(run.out.find("corners 7 top-right,bottom-left \"  0.1折  \""), std::string::npos) << run.out;
  const int discountTop = row + 16, discountBottom = row + 16 + 18 - 1, middle = discountTop + 9;
  int discountRight = 374;
  while (discountRight > 250 && !test::colorNear(picture.at(discountRight, middle), 0xFF7E21FF, 40)) --discountRight;
  // The left end along a line above the text, clear of the round corner.
  int discountLeft = discountRight - 8;
  while (discountLeft > 250 && test::colorNear(picture.at(discountLeft - 1, discountTop + 1), 0xFF7E21FF, 40)) {
    --discountLeft;
  }
  ASSERT_GE(discountRight, 355) << "the discount at the end of the name's line";
  ASSERT_LT(discountLeft, discountRight - 20) << "the discount's width";
  struct Corner {
    const char* name;
    int x, y;
    bool round;
  } corners[] = {{"top-left", discountLeft, discountTop, false},
                 {"top-right", discountRight, discountTop, true},
                 {"bottom-right", discountRight, discountBottom, false},
                 {"bottom-left", discountLeft, discountBottom, true}};
  for (const Corner& corner : corners) {
    const uint32_t seen = picture.at(corner.x, corner.y);
    EXPECT_EQ(test::colorNear(seen, 0xFFFFFFFF, 24), corner.round) << corner.name << std::hex << " " << seen;
    EXPECT_EQ(test::colorNear(seen, 0xFF7E21FF, 40), !corner.round) << corner.name << std::hex << " " << seen;
  }
}

// A paged list whose rows do not fill it asks for the next page by
// itself, as when scrolled to its end, until the last; its end then says
// there is no more. Voucher bills: rows 45 high from 85 down the page;
// bookings: 90 high from 40 down; two rows a page, three pages.
TEST_F(UserCentreWindowTest, ListsThatDoNotFillLoadEveryPageAndSayWhenThereIsNoMore) {
  struct Case {
    const char* name;
    const char* button;
    const char* path;
    int top, rowHeight, left;
  } const cases[] = {{"bills", "voucherBillsButton", "Sdkhome/getdjqlog", 85, 45, 16},
                     {"bookings", "btn13", "Sdkhome/bookinglist", 40, 90, 0}};
  auto ink = [](uint32_t c) { return ((c >> 24) & 0xFF) < 0xC0 || ((c >> 8) & 0xFF) < 0xC0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t asked = standIns.requestsTo(c.path).size();
    probe({"--tap", c.button, "--wait-end"}, c.name);
    auto sent = standIns.requestsTo(c.path);
    ASSERT_EQ(sent.size(), asked + 3);
    for (int page = 1; page <= 3; ++page) EXPECT_EQ(sent[asked + page - 1].field("pagecode"), std::to_string(page));
    test::Picture picture = test::readPicture(shot(c.name));
    ASSERT_FALSE(picture.empty());
    const int rows = kNavBar + c.top;  // the first row's top in the window
    // The third page's rows are drawn, and under them the end's words.
    EXPECT_GT(test::inkIn(picture, c.left + 10, rows + 4 * c.rowHeight, 300, 2 * c.rowHeight, ink).count, 100);
    test::Ink end = test::inkIn(picture, 0, rows + 6 * c.rowHeight, 375, 44, ink);
    EXPECT_GT(end.count, 60) << "no \"已全部加载完毕\" under the rows";
    EXPECT_GT(end.left, 100) << "the end's words stand in the middle";
  }
}

// A sub-account's expand button opens its row from 66 to 96 points with
// the role, level and server in it.
TEST_F(UserCentreWindowTest, ASubAccountRowOpensWithItsRoleLevelAndServer) {
  auto run = probe({"--tap", "subNameBtn", "--capture", shot("subaccounts_closed"), "--tap-row", "1", "btn"},
                   "subaccounts");
  EXPECT_NE(run.out.find("view SubAccountRow (0,0 375x96)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("label roleL (0,0 265x20) \"角色名：法师\""), std::string::npos) << run.out;
  test::expectMatchesReference(shot("subaccounts"), "user_centre_subaccounts", 32, 0.02);
  test::Picture closed = test::readPicture(shot("subaccounts_closed"));
  test::Picture open = test::readPicture(shot("subaccounts"));
  ASSERT_EQ(open.height, 667);
  ASSERT_EQ(closed.height, 667);
  const int second = kNavBar + 74 + 66 + 5;  // the second row's card
  const uint32_t purple = 0x6137E7FF;
  // The card's purple bottom edge: 56 points down closed, 86 open.
  EXPECT_GT(centrePixelsNear(closed, 100, second + 55, 150, 1, purple, 40), 100);
  EXPECT_GT(centrePixelsNear(open, 100, second + 85, 150, 1, purple, 40), 100);
  EXPECT_EQ(centrePixelsNear(open, 100, second + 55, 150, 1, purple, 40), 0);
  // The role's line is drawn in the opened card, not in the closed one.
  auto dark = [](uint32_t c) { return ((c >> 24) & 0xFF) < 0xA0 && ((c >> 8) & 0xFF) < 0xA0; };
  EXPECT_GT(test::inkIn(open, 30, second + 36, 120, 20, dark).count, 40);
  EXPECT_EQ(test::inkIn(closed, 30, second + 36, 120, 20, dark).count, 0);
}

// The coupon centre's two bar buttons show their whole titles side by side;
// back on the Mine tab from a pushed page the window is the tab's again,
// with no dark strip left where the pushed page's bar was.
TEST_F(UserCentreWindowTest, BarButtonsStayApartAndPoppingBackLeavesNoStrip) {
  probe({"--tap", "couponBtn", "--capture", shot("coupons"), "--back", "--tap", "voucherBillsButton", "--back"}, "mine");
  test::Picture coupons = test::readPicture(shot("coupons"));
  ASSERT_EQ(coupons.width, 375);
  const int bar = 44, top = bar + 8;
  auto dark = [](uint32_t c) { return ((c >> 24) & 0xFF) < 0x70 && ((c >> 16) & 0xFF) < 0x70; };
  // "选小号领取" at x 195 and "我的抵扣券" at x 285, both 80 wide.
  for (int x : {195, 285}) {
    SCOPED_TRACE(x);
    test::Ink ink = test::inkIn(coupons, x, top, 80, 25, dark);
    ASSERT_GT(ink.count, 40);
    EXPECT_GE(ink.right - ink.left, 60) << "the title is cut";
    EXPECT_GE(ink.lastGlyphHeight, 8) << "the title ends in an ellipsis";
  }
  // Between them only the page's white.
  for (int y = top; y < top + 25; ++y)
    for (int x = 276; x < 284; ++x) EXPECT_TRUE(test::colorNear(coupons.at(x, y), 0xFFFFFFFF, 8)) << x << "," << y;

  test::Picture mine = test::readPicture(shot("mine"));
  ASSERT_EQ(mine.height, 667);
  int darkRows = 0;
  for (int y = 0; y < mine.height; ++y) {
    int darkPixels = 0;
    for (int x = 0; x < mine.width; ++x) darkPixels += (mine.at(x, y) >> 8 & 0xFFFFFF) < 0x202020;
    darkRows += darkPixels > mine.width * 9 / 10;
  }
  EXPECT_EQ(darkRows, 0);
}

// While the real-name panel lies on its cover over the Mine tab, a click
// on what the cover hides (the bills button) or on the cover itself is the
// cover's: no bills screen comes, and the panel stays up.
TEST_F(UserCentreWindowTest, ClicksOnTheRealNamePanelsCoverReachNothingUnderIt) {
  auto run = probe({"--tap", "realNameButton", "--click", "voucherBillsButton", "--click", "coverView"}, "covered");
  const std::string firstLine = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(firstLine.find("<back"), std::string::npos) << "a click under the cover opened a screen: " << run.out;
  EXPECT_NE(run.out.find("coverView"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("RealNamePanel"), std::string::npos) << run.out;
  test::Picture picture = test::readPicture(shot("covered"));
  ASSERT_EQ(picture.width, 375);
  // The tab's purple header, dimmed.
  EXPECT_TRUE(test::colorNear(picture.at(20, 20), 0x4D2BB9FF, 24)) << std::hex << picture.at(20, 20);
}

// An article whose page the web view cannot load (the stand-in points it
// at a port nothing serves): the failure is logged as 加载失败, and the
// first back leaves the page for the list.
TEST_F(UserCentreWindowTest, APageThatFailsToLoadSaysSoAndOneBackLeavesIt) {
  auto run = probe({"--tab", "3", "--click", "bgView", "--wait-web", "--back"}, "back_from_failed");
  EXPECT_NE(run.err.find("加载失败"), std::string::npos) << run.err;
  // The strategy tab is the top page again.
  const std::string firstLine = run.out.substr(0, run.out.find('\n'));
  EXPECT_NE(firstLine.find("\"攻略\""), std::string::npos) << "back left the failed page in place: " << run.out;
}

// The welfare tab's activities and the strategy tab's articles are cards
// with the post's picture from its address; the tabs' strips are round.
TEST_F(UserCentreWindowTest, ActivityAndArticleRowsShowTheirPictures) {
  probe({"--tab", "1", "--strip", "1", "--capture", shot("activities"), "--tab", "3"}, "articles");
  test::Picture activities = test::readPicture(shot("activities"));
  test::Picture articles = test::readPicture(shot("articles"));
  ASSERT_EQ(activities.height, 667);
  ASSERT_EQ(articles.height, 667);
  test::expectMatchesReference(shot("activities"), "user_centre_activities", 32, 0.02);
  test::expectMatchesReference(shot("articles"), "user_centre_strategy_tab", 32, 0.02);
  // Under the strip, the first card's picture: the stand-in's first
  // activity is green at its left edge, top to bottom; its tag red.
  const int cards = kNavBar + 21 + 36 + 21;
  EXPECT_GT(centrePixelsNear(activities, 40, cards + 20, 10, 120, 0x38A692FF, 24), 1000);
  EXPECT_GT(centrePixelsNear(activities, 20, cards + 150, 50, 30, 0xFF5A5AFF), 200);
  // The first article's picture: its dark hills across the bottom half.
  EXPECT_GT(centrePixelsNear(articles, 100, cards + 120, 200, 40, 0x257DA2FF, 24), 2000);
  // The article cards wear soft shadows on the list's white (beside the
  // line of the date, under the picture).
  expectSoftShadowLeftOf(articles, 15, 340, 0xFFFFFFFF);
  expectSoftShadowLeftOf(articles, 15, 583, 0xFFFFFFFF);
  // The strips' corners are round: outside the corner the page's grey,
  // not the strip's white or border.
  for (const test::Picture* picture : {&activities, &articles}) {
    int left = picture == &activities ? 32 : (375 - 240) / 2;
    uint32_t corner = picture->at(left + 1, kNavBar + 21 + 1);
    EXPECT_TRUE(test::colorNear(corner, 0xF9F9F9FF, 4)) << std::hex << corner;
  }
}

// The voucher bills' filter is a drop-down menu: opened, its three
// sources under it; a choice sends its position and becomes the title.
TEST_F(UserCentreWindowTest, TheBillsFilterOpensAsADropDownMenu) {
  auto run = probe({"--tap", "voucherBillsButton", "--wait-end", "--tap", "menu", "--capture", shot("bills_open"), "--choose",
                    "menu", "2", "--wait-end"},
                   "bills");
  EXPECT_NE(run.out.find("drop-down menu"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"渠道代充\" [后台代充|金币兑换|渠道代充]"), std::string::npos) << run.out;
  auto sent = standIns.requestsTo("Sdkhome/getdjqlog");
  // Every page of the whole list, then every page of the chosen source.
  ASSERT_EQ(sent.size(), 6u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].field("screen"), i < 3 ? "0" : "3") << i;
    EXPECT_EQ(sent[i].field("pagecode"), std::to_string(i % 3 + 1)) << i;
  }
  test::Picture open = test::readPicture(shot("bills_open"));
  test::Picture chosen = test::readPicture(shot("bills"));
  ASSERT_EQ(open.height, 667);
  test::expectMatchesReference(shot("bills_open"), "user_centre_bills_filter", 32, 0.02);
  // Open: the options' white box with dark titles over the list's right
  // end; after the choice the list's amounts show there again.
  auto dark = [](uint32_t c) { return ((c >> 24) & 0xFF) < 0x90 && ((c >> 8) & 0xFF) < 0x90; };
  const int options = kNavBar + 34 + 30;
  EXPECT_GT(test::inkIn(open, 270, options + 5, 80, 100, dark).count, 150);
  EXPECT_LT(test::inkIn(chosen, 270, options + 5, 80, 100, dark).count,
            test::inkIn(open, 270, options + 5, 80, 100, dark).count / 2);
}

// Coupon rows over their pictures: the coupon centre's purple stub, and
// in my coupons the usable ones purple, the used ones grey.
TEST_F(UserCentreWindowTest, CouponRowsShowTheirBackgrounds) {
  probe({"--tap", "couponBtn", "--capture", shot("coupon_centre"), "--tap", "navBtn", "--capture",
         shot("my_coupons"), "--strip", "1"},
        "used_coupons");
  test::Picture centre = test::readPicture(shot("coupon_centre"));
  test::Picture usable = test::readPicture(shot("my_coupons"));
  test::Picture used = test::readPicture(shot("used_coupons"));
  test::expectMatchesReference(shot("my_coupons"), "user_centre_my_coupons", 32, 0.02);
  const uint32_t purple = 0x6137E7FF, grey = 0xB8B8C4FF;
  // The stub under the amount: at the right of the coupon centre's first
  // row (its picture's right end), at the left of my coupons' rows.
  EXPECT_GT(centrePixelsNear(centre, 340, kNavBar + 100, 8, 80, purple), 400);
  EXPECT_EQ(centrePixelsNear(centre, 18, kNavBar + 100, 8, 80, purple), 0);
  EXPECT_GT(centrePixelsNear(usable, 18, kNavBar + 55, 8, 70, purple), 400);
  EXPECT_EQ(centrePixelsNear(usable, 18, kNavBar + 55, 8, 70, grey), 0);
  EXPECT_GT(centrePixelsNear(used, 18, kNavBar + 55, 8, 70, grey), 400);
  EXPECT_EQ(centrePixelsNear(used, 18, kNavBar + 55, 8, 70, purple), 0);
  EXPECT_EQ(standIns.requestsTo("Sdkhomexiao/mycoupon").back().field("status"), "2");
}

// Every title and name of the stand-in's replies 200 characters longer.
class UserCentreLongTextsTest : public UserCentreWindowTest {
 protected:
  UserCentreLongTextsTest() : UserCentreWindowTest({"--long-texts", "200"}) {}
};

TEST_F(UserCentreLongTextsTest, LongTitlesAndNamesKeepEveryScreenItsSize) {
  struct Case {
    const char* name;
  };
  const Case cases[] = {{"mine"}, {"welfare"}, {"strategy"}, {"bookings"}, {"messages"}, {"subaccounts"}};
  // One run through the screens, each captured as the player sees it.
  probe({"--capture", shot("mine"), "--tab", "1", "--capture", shot("welfare"), "--tab", "3", "--capture",
         shot("strategy"), "--tab", "0", "--tap", "btn13", "--capture", shot("bookings"), "--back", "--tap", "btn11",
         "--capture", shot("messages"), "--back", "--tap", "subNameBtn", "--capture", shot("subaccounts")},
        "last");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Picture picture = test::readPicture(shot(c.name));
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture.width, 375);
    EXPECT_EQ(picture.height, 667) << "the navigation bar takes its room inside the window";
  }
  // The welfare page's long rebate text and VIP table stay above the tab
  // bar: its strip is the bar's own white, with no orange of the table's
  // border in it, and its chosen title is drawn.
  test::Picture welfare = test::readPicture(shot("welfare"));
  ASSERT_EQ(welfare.height, 667);
  int orange = 0, light = 0;
  for (int y = welfare.height - 45; y < welfare.height; ++y) {
    for (int x = 0; x < welfare.width; ++x) {
      orange += test::colorNear(welfare.at(x, y), 0xF08726FF, 40);
      light += test::colorNear(welfare.at(x, y), 0xFFFFFFFF, 24) || test::colorNear(welfare.at(x, y), 0xF9F9F9FF, 24);
    }
  }
  EXPECT_EQ(orange, 0) << "the VIP table runs into the tab bar";
  EXPECT_GT(light, 375 * 45 * 8 / 10);
}

// The platform-coin top-up is reached from the Mine tab's header:
// its page shows over the centre with the balance the server holds.
TEST_F(UserCentreWindowTest, TheCoinBalanceLeadsToTheTopUp) {
  auto run = probe({"--tap", "coinTopUpButton"}, "top_up");
  EXPECT_NE(run.out.find("view CoinTopUp"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("button payBtn"), std::string::npos) << run.out;
  auto balances = standIns.requestsTo("Ttbpay/getTTB");
  ASSERT_EQ(balances.size(), 1u);
  EXPECT_EQ(balances[0].field("b"), "player1");
  test::Picture picture = test::readPicture(shot("top_up"));
  ASSERT_FALSE(picture.empty());
  // The purple pay button of the top-up, not the Mine tab's header.
  ASSERT_EQ(picture.height, 667);
  EXPECT_TRUE(test::colorNear(picture.at(picture.width / 2, kNavBar + 372), 0x6137E7FF))
      << std::hex << picture.at(picture.width / 2, kNavBar + 372);
  EXPECT_FALSE(test::colorNear(picture.at(picture.width / 2, kNavBar + 20), 0x6036E7FF));
  // The avatar (50 points at 15,15) is the player's picture from the home
  // reply, as on the Mine tab (the stand-in's light figure on a blue disc),
  // not the placeholder.
  const int top = kNavBar;
  EXPECT_TRUE(test::colorNear(picture.at(40, top + 33), 0xA1D2E7FF, 16)) << std::hex << picture.at(40, top + 33);
  EXPECT_TRUE(test::colorNear(picture.at(40, top + 19), 0x2E9CCAFF, 16)) << std::hex << picture.at(40, top + 19);
}

}  // namespace
}  // namespace vorel

namespace vorel {
namespace {

// A quick double click on 平台币充值 in the Mine tab's header: the second
// press lands on the tab as the top-up's page begins to slide over it, and
// is nobody's. One top-up page (one balance asked), and one back press
// leaves it: the Mine tab shows again under its purple header.
TEST_F(UserCentreWindowTest, ADoubleClickOnTheCoinTopUpOpensItOnce) {
  auto run = probe({"--double-click", "coinTopUpButton", "--capture", shot("top_up"), "--back"}, "after_back");
  EXPECT_EQ(standIns.requestsTo("Ttbpay/getTTB").size(), 1u) << run.out;
  const test::Picture topUp = test::readPicture(shot("top_up"));
  ASSERT_FALSE(topUp.empty());
  EXPECT_TRUE(test::colorNear(topUp.at(topUp.width / 2, kNavBar + 372), 0x6137E7FF))
      << "the top-up did not open: " << std::hex << topUp.at(topUp.width / 2, kNavBar + 372);
  const test::Picture back = test::readPicture(shot("after_back"));
  ASSERT_FALSE(back.empty());
  EXPECT_TRUE(test::colorNear(back.at(back.width / 2, 20), 0x6036E7FF))
      << "one back press left a top-up page: " << std::hex << back.at(back.width / 2, 20);
}

}  // namespace
}  // namespace vorel

namespace vorel {
namespace {

// 添加新小号 in 小号管理: the dialog opens with its hint showing, and what
// the player types goes into its field without a click there first. Enter
// takes 确认 (the new sub-account is asked for under the typed name);
// Escape takes 取消 (nothing is asked).
TEST_F(UserCentreWindowTest, TheAddSubAccountDialogTakesTypingEnterConfirmsEscapeCancels) {
  struct Case {
    const char* keys;
    size_t asked;
  };
  for (const Case& c : {Case{"n,e,w,1,Return", 1}, Case{"n,e,w,2,Escape", 0}}) {
    SCOPED_TRACE(c.keys);
    const size_t before = standIns.requestsTo("loginxiao/addxiaohao").size();
    auto run = probe({"--tap", "subNameBtn", "--tap", "addBtn", "--alert-keys", c.keys}, "sub_accounts");
    const auto asked = standIns.requestsTo("loginxiao/addxiaohao");
    ASSERT_EQ(asked.size() - before, c.asked) << run.out << run.err;
    if (c.asked) EXPECT_EQ(asked.back().field("x"), "new1") << "the typed name did not reach the field";
  }
}

}  // namespace
}  // namespace vorel
