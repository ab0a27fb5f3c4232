// The pay centre in a real GTK window (xvfb-run) against the local
// stand-ins: its screenshots compared with reference images and probed
// where the pay ways, the pay button and the result panel show.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/stand_ins_process.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

class PayWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // WebKit's sandbox cannot start as root in a container; this process's
    // children only.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  }
  void SetUp() override {
    if (!test::canRunWindows()) GTEST_SKIP() << "xvfb-run is not installed";
  }
  test::ProcessRun probe(const test::StandInsProcess& standIns, std::vector<std::string> args) {
    args.insert(args.begin(), {VOREL_PAY_PROBE_PATH, "--publisher", standIns.publisherHost(), "--settle-ms", "300"});
    test::ProcessRun run = test::runProcessInWindow(args, dir.file("home"), 300);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run;
  }
  std::string shot(const std::string& name) { return dir.file(name + ".png"); }
  test::TempDir dir;
};

using test::colorNear;

constexpr int kBar = 44;  // the navigation bar above the page

TEST_F(PayWindowTest, PayWaysPricesAndThePayButton) {
  test::StandInsProcess standIns({"--pay-ways", "5,6,1,4,10", "--pay-discount", "0.9"});
  ASSERT_TRUE(standIns.running());
  auto run = probe(standIns, {"--screenshot", shot("pay_centre")});
  EXPECT_NE(run.out.find("\"5.4元\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("（9.0折）"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("list tableView (0,126 375x250) rows=5"), std::string::npos) << run.out;
  test::expectMatchesReference(shot("pay_centre"), "pay_centre_ways", 32, 0.03);
  test::Picture picture = test::readPicture(shot("pay_centre"));
  ASSERT_FALSE(picture.empty());
  // The pay button's purple, the page's grey below the list.
  EXPECT_TRUE(colorNear(picture.at(30, kBar + 610), 0x6137E7FF)) << std::hex << picture.at(30, kBar + 610);
  EXPECT_TRUE(colorNear(picture.at(187, kBar + 520), 0xFAFAFAFF)) << std::hex << picture.at(187, kBar + 520);
}

// Each pay way's row shows its icon before its name, and the title its
// picture: the SDK's pictures, counted by their colours where they stand.
TEST_F(PayWindowTest, PayWayRowsShowTheirIconsAndTheTitleItsPicture) {
  test::StandInsProcess standIns({"--pay-ways", "5,6,1,4,10"});
  ASSERT_TRUE(standIns.running());
  probe(standIns, {"--screenshot", shot("pay_icons")});
  test::Picture picture = test::readPicture(shot("pay_icons"));
  ASSERT_FALSE(picture.empty());
  struct Row {
    const char* way;
    uint32_t color;  // the icon's main colour
  };
  const Row rows[] = {{"Alipay", 0x1677FFFF}, {"WeChat", 0x09BB62FF}, {"platform coin", 0xF2B13BFF},
                      {"voucher", 0xFF8A3DFF}, {"star coin", 0xF2B13BFF}};
  constexpr int kListTop = kBar + 126, kRow = 50;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const int top = kListTop + static_cast<int>(i) * kRow;
    test::Ink icon = test::inkIn(picture, 0, top, 70, kRow,
                                 [&](uint32_t c) { return colorNear(c, rows[i].color, 24); });
    EXPECT_GT(icon.count, 120) << rows[i].way << " row: no icon before its name";
  }
  // The title picture (the SDK's purple) stands left of "充值中心" in the bar.
  test::Ink title = test::inkIn(picture, 60, 0, 255, kBar, [](uint32_t c) { return colorNear(c, 0x6137E7FF, 24); });
  EXPECT_GT(title.count, 100) << "no title picture";
  EXPECT_LT(title.right, 375 / 2) << "the title picture stands before the title";
}

// The platform-coin top-up marks the chosen amount with a purple border,
// the others grey; a click on another amount moves the mark.
TEST_F(PayWindowTest, TheTopUpMarksTheChosenAmount) {
  test::StandInsProcess standIns;
  ASSERT_TRUE(standIns.running());
  struct Case {
    std::vector<std::string> clicks;
    int chosen;  // the amount button (0 to 5, three a row) that is marked
  };
  const Case cases[] = {{{}, 0}, {{"price4"}, 4}};
  for (const Case& c : cases) {
    std::vector<std::string> args{"--top-up", "1"};
    for (const std::string& click : c.clicks) args.insert(args.end(), {"--click", click});
    const std::string name = "top_up_" + std::to_string(c.chosen);
    args.insert(args.end(), {"--screenshot", shot(name)});
    probe(standIns, args);
    test::Picture picture = test::readPicture(shot(name));
    ASSERT_FALSE(picture.empty());
    // The buttons: 3 a row in the amount panel at (15, 80), 10 apart.
    const double width = (375 - 30 - 40) / 3.0;
    for (int i = 0; i < 6; ++i) {
      const int left = 15 + 10 + static_cast<int>((i % 3) * (width + 10));
      const int top = kBar + 80 + 10 + (i / 3) * 45;
      // The border runs along the button's left edge, at mid height.
      test::Ink purple = test::inkIn(picture, left, top + 8, 3, 19,
                                     [](uint32_t color) { return colorNear(color, 0x6137E7FF, 24); });
      if (i == c.chosen) {
        EXPECT_GE(purple.count, 15) << "amount " << i << " chosen and not marked";
      } else {
        EXPECT_EQ(purple.count, 0) << "amount " << i << " marked and not chosen";
      }
    }
  }
}

// The coupon picker lies over the pay centre in its window, under its own
// title, the pay centre showing dimmed around its panel; it dissolves in
// and out frame by frame. Its rows' use buttons are blue for a coupon that
// can be used, grey for one that cannot; the blue one takes its coupon.
TEST_F(PayWindowTest, TheCouponPickerDissolvesOverThePayCentreWithItsUseButtons) {
  test::StandInsProcess standIns({"--pay-ways", "5,1"});
  ASSERT_TRUE(standIns.running());
  auto run = probe(standIns, {"--film", dir.file("film"), "--click", "couponBtn", "--click", "btn", "--screenshot",
                              shot("coupon_chosen")});
  // Each change's frames as the window painted them, the settled look last.
  auto film = [&](int change) {
    std::vector<test::Picture> frames;
    int count = 0;
    char title[128] = "";
    const std::string line = "film " + std::to_string(change) + ": ";
    const size_t at = run.out.find(line);
    if (at == std::string::npos ||
        std::sscanf(run.out.c_str() + at + line.size(), "%d frames, title %127[^\n]", &count, title) < 1) {
      ADD_FAILURE() << "no film of change " << change << "\n" << run.out;
      return std::make_pair(frames, std::string());
    }
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "film-%d-%03d.png", change, i);
      frames.push_back(test::readPicture(dir.file(name)));
    }
    return std::make_pair(frames, std::string(title));
  };
  // Where the pay button shows: purple alone, the surround's 40% black over
  // it while the picker shows (below the picker's panel).
  constexpr int kX = 187, kY = kBar + 625;
  constexpr uint32_t kPurple = 0x6137E7FF, kDimmedPurple = 0x3A218BFF;
  auto blueAt = [&](const test::Picture& frame) { return static_cast<int>((frame.at(kX, kY) >> 8) & 0xFF); };
  auto blended = [&](const std::vector<test::Picture>& frames) {
    int count = 0;
    for (const test::Picture& frame : frames) count += blueAt(frame) > 0x8B + 16 && blueAt(frame) < 0xE7 - 16;
    return count;
  };
  auto [opening, openTitle] = film(0);
  ASSERT_GE(opening.size(), 2u) << run.out;
  EXPECT_EQ(openTitle, "选择抵扣券");
  const test::Picture& open = opening.back();
  EXPECT_TRUE(colorNear(open.at(kX, kY), kDimmedPurple, 16)) << std::hex << open.at(kX, kY);
  EXPECT_GE(blended(opening), 1) << "no frame between the pay centre and the picker as it opened";
  // The use buttons of the two rows: the usable coupon's blue, the other's grey.
  constexpr int kButtonX = 275, kFirstButtonY = 139, kRowStep = 100;
  test::Ink usable = test::inkIn(open, kButtonX, kFirstButtonY, 70, 34,
                                 [](uint32_t c) { return colorNear(c, 0x3092F6FF, 16); });
  test::Ink unusable = test::inkIn(open, kButtonX, kFirstButtonY + kRowStep, 70, 34,
                                   [](uint32_t c) { return colorNear(c, 0xAAAAAAFF, 16); });
  EXPECT_GT(usable.count, 1000) << "the usable coupon's button is not blue";
  EXPECT_GT(unusable.count, 1000) << "the unusable coupon's button is not grey";
  // The blue button took its coupon and the picker dissolved out.
  auto [closing, closeTitle] = film(1);
  ASSERT_GE(closing.size(), 2u) << run.out;
  EXPECT_NE(closeTitle, "选择抵扣券");
  EXPECT_TRUE(colorNear(closing.back().at(kX, kY), kPurple, 16)) << std::hex << closing.back().at(kX, kY);
  EXPECT_GE(blended(closing), 1) << "no frame between the picker and the pay centre as it closed";
  EXPECT_NE(run.out.find("\"满6减1\""), std::string::npos) << run.out;
}

TEST_F(PayWindowTest, TheResultPanelShowsTheConfirmedPaymentOverADimmedPage) {
  test::StandInsProcess standIns({"--pay-ways", "5,1", "--pay-discount", "0.9"});
  ASSERT_TRUE(standIns.running());
  auto run = probe(standIns, {"--tap", "payBtn", "--wait-panel", "支付成功", "--screenshot", shot("pay_panel")});
  EXPECT_NE(run.out.find("\"支付成功\""), std::string::npos) << run.out;
  test::expectMatchesReference(shot("pay_panel"), "pay_centre_panel", 32, 0.03);
  test::Picture picture = test::readPicture(shot("pay_panel"));
  ASSERT_FALSE(picture.empty());
  // Outside the panel the page is dimmed; inside it is white; its
  // back-to-game button grey.
  EXPECT_TRUE(colorNear(picture.at(187, kBar + 520), 0xC8C8C8FF, 16)) << std::hex << picture.at(187, kBar + 520);
  EXPECT_TRUE(colorNear(picture.at(60, kBar + 262), 0xFFFFFFFF)) << std::hex << picture.at(60, kBar + 262);
  EXPECT_TRUE(colorNear(picture.at(70, kBar + 356), 0xAAAAAAFF)) << std::hex << picture.at(70, kBar + 356);
  // The server was asked for this order before the panel said so.
  auto polls = standIns.requestsTo("Pay/getUserSuccess");
  auto orders = standIns.requestsTo("AlipayappBillion/apppay");
  ASSERT_EQ(orders.size(), 1u);
  ASSERT_FALSE(polls.empty());
  EXPECT_EQ(polls[0].field("x"), orders[0].field("x"));
}

// A WeChat payment confirmed: the result panel lies on its cover over the
// pay centre, whose pay button is enabled again under it. Clicks that land
// on the cover are the cover's: the pay ways and the pay button under it
// do nothing, so no second order is made for the game's order, and the
// panel stays up over the dimmed page.
TEST_F(PayWindowTest, ClicksOnTheResultPanelsCoverReachNothingUnderIt) {
  test::StandInsProcess standIns({"--pay-ways", "6,5,1", "--pay-discount", "0.9"});
  ASSERT_TRUE(standIns.running());
  auto run = probe(standIns, {"--click", "payBtn", "--back", "1", "--wait-panel", "支付成功", "--click", "tableView",
                              "--click", "payBtn", "--click", "coverView", "--wait-panel", "支付成功", "--screenshot",
                              shot("covered")});
  size_t orders = 0;
  for (const char* path : {"AlipayappBillion/apppay", "AlipayappotherBillion/apppay", "Wxh5Billion/h5pay",
                           "Wxh5otherBillion/h5pay", "TtbpayBillion/ttbnew", "TtbpayBillion/djqpay",
                           "TtbpayBillion/starcoinpay"}) {
    orders += standIns.requestsTo(path).size();
  }
  EXPECT_EQ(orders, 1u) << "a click under the cover paid again: " << run.out;
  EXPECT_EQ(run.out.find("web-view webView"), std::string::npos) << "a second pay page opened: " << run.out;
  test::Picture picture = test::readPicture(shot("covered"));
  ASSERT_FALSE(picture.empty());
  // Still dimmed outside the panel, the panel white.
  EXPECT_TRUE(colorNear(picture.at(187, kBar + 520), 0xC8C8C8FF, 16)) << std::hex << picture.at(187, kBar + 520);
  EXPECT_TRUE(colorNear(picture.at(60, kBar + 262), 0xFFFFFFFF)) << std::hex << picture.at(60, kBar + 262);
}

// WeChat pay goes through a web page: its loading ring shows while the
// page loads and goes once it has; the page stays in the window.
TEST_F(PayWindowTest, TheWebPayPageDropsItsLoadingRingOnceLoaded) {
  test::StandInsProcess standIns({"--pay-ways", "6"});
  ASSERT_TRUE(standIns.running());
  auto run = probe(standIns, {"--tap", "payBtn", "--wait-web", "1", "--screenshot", shot("web_pay")});
  EXPECT_NE(run.out.find("web-view webView"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/h5pay?order="), std::string::npos) << run.out;
  test::Picture picture = test::readPicture(shot("web_pay"));
  ASSERT_FALSE(picture.empty());
  // The ring's grey dots stood in a box of 100 in the middle of the page,
  // 80 above its centre.
  int ring = 0;
  for (int y = kBar + 667 / 2 - 80; y < kBar + 667 / 2 + 20; ++y)
    for (int x = 375 / 2 - 50; x < 375 / 2 + 50; ++x) ring += colorNear(picture.at(x, y), 0x808080FF, 24);
  EXPECT_EQ(ring, 0) << "the loading ring still shows over the loaded page";
}

// What the game heard of its orders, one line each, as the probe says it.
std::vector<std::string> heardByGame(const std::string& out) {
  std::vector<std::string> lines;
  const std::string mark = "game heard: ";
  for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    lines.push_back(out.substr(at + mark.size(), out.find('\n', at) - at - mark.size()));
  }
  return lines;
}

// The record of unsettled pay orders under a home folder ("" for none).
std::string unsettledRecord(const std::string& home) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (entry.path().filename() == "pay_orders_unsettled.json") return test::readFile(entry.path().string());
  }
  return "";
}

// The picture shows the result panel (white at its left) over the dimmed
// page (its pay button grey).
void expectPanelOverTheDimmedPage(const std::string& file) {
  test::Picture picture = test::readPicture(file);
  ASSERT_FALSE(picture.empty()) << file;
  EXPECT_TRUE(colorNear(picture.at(60, kBar + 262), 0xFFFFFFFF)) << std::hex << picture.at(60, kBar + 262);
  EXPECT_TRUE(colorNear(picture.at(187, kBar + 520), 0xC8C8C8FF, 16)) << std::hex << picture.at(187, kBar + 520);
}

// The order numbers the stand-in server marked paid.
std::vector<std::string> paidOrders(const test::StandInsProcess& standIns) {
  std::vector<std::string> orders;
  for (const test::StandInRequest& paid : standIns.requestsTo("_paid")) orders.push_back(paid.field("order"));
  return orders;
}

// The player closes the pay centre from its result panel, the payment
// confirmed or still being confirmed, by Escape, the window's close or the
// navigation bar's back: the game hears of the paid order once.
TEST_F(PayWindowTest, APaidOrderReachesTheGameWhateverClosesThePayCentre) {
  struct Case {
    const char* panel;    // what the panel reads when the player closes it
    const char* confirm;  // the server confirms the order at this ask
    const char* close;
  } cases[] = {
      {"支付成功", "1", "--escape"},   {"支付成功", "1", "--close"}, {"支付成功", "1", "--back-button"},
      {"支付中...", "3", "--escape"}, {"支付中...", "3", "--close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.panel) + " " + c.close);
    test::StandInsProcess standIns({"--pay-ways", "5", "--pay-confirm-after", c.confirm});
    ASSERT_TRUE(standIns.running());
    auto run = probe(standIns, {"--tap", "payBtn", "--wait-panel", c.panel, "--shot", shot("panel"), c.close, "1",
                                "--wait-game", "1", "--screenshot", shot("closed")});
    EXPECT_NE(run.out.find(std::string("\"") + c.panel + "\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the pay centre is closed"), std::string::npos) << run.out;
    EXPECT_EQ(heardByGame(run.out), (std::vector<std::string>{"paid 6.00 支付成功"})) << run.out;
    auto orders = standIns.requestsTo("AlipayappBillion/apppay");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(paidOrders(standIns), (std::vector<std::string>{orders[0].field("x")}));
  }
}

// A voucher payment whose request is still out when the player closes the
// window: the server takes it, and the game hears of it.
TEST_F(PayWindowTest, AVoucherPaymentOutWhenTheWindowClosesReachesTheGame) {
  test::StandInsProcess standIns({"--pay-ways", "4", "--pay-balance-delay", "3"});
  ASSERT_TRUE(standIns.running());
  auto run = probe(standIns, {"--tap", "payBtn", "--wait-request", "TtbpayBillion/djqpay", "--close", "1",
                              "--wait-game", "1", "--screenshot", shot("closed")});
  EXPECT_NE(run.out.find("the pay centre is closed"), std::string::npos) << run.out;
  EXPECT_EQ(heardByGame(run.out), (std::vector<std::string>{"paid 6.00 支付成功"})) << run.out;
  auto payments = standIns.requestsTo("TtbpayBillion/djqpay");
  ASSERT_EQ(payments.size(), 1u);
  EXPECT_EQ(paidOrders(standIns), (std::vector<std::string>{payments[0].field("order")}));
}

// The server answers a voucher payment only after the client's time
// limit, and takes the money: the player sees the payment being checked,
// then paid; the game is told it was paid, never that it failed, and no
// second payment is made.
TEST_F(PayWindowTest, ASlowServerIsAskedForTheOrderBeforeTheGameIsTold) {
  test::StandInsProcess standIns({"--pay-ways", "4", "--pay-balance-delay", "12"});
  ASSERT_TRUE(standIns.running());
  auto run = probe(standIns, {"--tap", "payBtn", "--wait-panel", "支付确认中...", "--shot", shot("checking"),
                              "--wait-panel", "支付成功", "--click", "doCancel", "--wait-game", "1", "--screenshot",
                              shot("closed")});
  EXPECT_NE(run.out.find("\"支付确认中...\""), std::string::npos) << run.out;
  expectPanelOverTheDimmedPage(shot("checking"));
  EXPECT_EQ(heardByGame(run.out), (std::vector<std::string>{"paid 6.00 支付成功"})) << run.out;
  auto payments = standIns.requestsTo("TtbpayBillion/djqpay");
  ASSERT_EQ(payments.size(), 1u) << "paid twice";
  EXPECT_EQ(paidOrders(standIns), (std::vector<std::string>{payments[0].field("order")}));
  for (const test::StandInRequest& asked : standIns.requestsTo("Pay/getUserSuccess")) {
    EXPECT_EQ(asked.field("x"), payments[0].field("order"));
  }
}

// The provider's app never comes back (the pay centre's wait shortened to
// a second); the server took the payment all the same. The player sees the
// payment being checked, then paid; the game hears it paid, never that it
// failed, and the order was asked about by its number.
TEST_F(PayWindowTest, AnOrderWhoseProviderNeverAnswersIsCheckedBeforeTheGameIsTold) {
  test::StandInsProcess standIns({"--pay-ways", "5", "--pay-confirm-after", "2"});
  ASSERT_TRUE(standIns.running());
  auto run = probe(standIns, {"--provider-returns", "0", "--provider-wait-ms", "1000", "--tap", "payBtn",
                              "--wait-panel", "支付确认中...", "--shot", shot("checking"), "--wait-panel", "支付成功",
                              "--click", "doCancel", "--wait-game", "1", "--screenshot", shot("closed")});
  EXPECT_NE(run.out.find("\"支付确认中...\""), std::string::npos) << run.out;
  expectPanelOverTheDimmedPage(shot("checking"));
  EXPECT_EQ(heardByGame(run.out), (std::vector<std::string>{"paid 6.00 支付成功"})) << run.out;
  auto orders = standIns.requestsTo("AlipayappBillion/apppay");
  ASSERT_EQ(orders.size(), 1u) << "paid twice";
  EXPECT_EQ(paidOrders(standIns), (std::vector<std::string>{orders[0].field("x")}));
  auto asked = standIns.requestsTo("Pay/getUserSuccess");
  ASSERT_FALSE(asked.empty());
  for (const test::StandInRequest& ask : asked) EXPECT_EQ(ask.field("x"), orders[0].field("x"));
}

// The program is killed while the payment is being confirmed; the server
// marks the order paid afterwards. At the next start the account's order is
// asked about and the game hears of it, once: a third start hears nothing.
TEST_F(PayWindowTest, AnOrderBeingConfirmedWhenTheProgramIsKilledIsToldAtTheNextStart) {
  test::StandInsProcess standIns({"--pay-ways", "5", "--pay-confirm-after", "3"});
  ASSERT_TRUE(standIns.running());
  std::vector<std::string> killed{VOREL_PAY_PROBE_PATH, "--publisher", standIns.publisherHost(), "--settle-ms", "300",
                                  "--user", "player7", "--tap", "payBtn", "--wait-panel", "支付中...",
                                  "--wait-request", "Pay/getUserSuccess", "--kill", "1", "--screenshot",
                                  shot("killed")};
  test::ProcessRun first = test::runProcessInWindow(killed, dir.file("home"), 300);
  EXPECT_NE(first.exitCode, 0) << first.out;
  EXPECT_TRUE(heardByGame(first.out).empty()) << first.out;
  EXPECT_TRUE(paidOrders(standIns).empty()) << "paid before the program was killed";
  auto orders = standIns.requestsTo("AlipayappBillion/apppay");
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_NE(unsettledRecord(dir.file("home")).find(orders[0].field("x")), std::string::npos)
      << "the order was not kept on disk";

  auto second = probe(standIns, {"--user", "player7", "--resume", "1", "--wait-game", "1", "--screenshot",
                                 shot("restarted")});
  EXPECT_EQ(heardByGame(second.out), (std::vector<std::string>{"recovered ch-1 OP000001 6.00 paid"})) << second.out;
  EXPECT_EQ(paidOrders(standIns), (std::vector<std::string>{orders[0].field("x")}));

  // Told once: the record the next start would ask about is gone.
  EXPECT_EQ(unsettledRecord(dir.file("home")), "[]");
}

}  // namespace
}  // namespace vorel
