// The pay centre against a local publisher server: the amounts it shows and
// sends for each pay way, discount, subsidy and coupon; the balance, provider
// and web-page branches; the poll of the order state on a manual clock; and
// the result panel, whose outcome reaches the game once and only after the
// server confirmed a provider or page payment.

#include <atomic>
#include <string>
#include <vector>

#include "platform/device/audio_session.h"
#include "platform/foundation/notification_bus.h"
#include "publisher/core/api_paths.h"
#include "publisher/pay/pay_centre.h"
#include "tests/support/gate.h"
#include "tests/publisher/pay/pay_fixture.h"
#include "tests/publisher/publisher_test_server.h"

namespace vorel::publisher {
namespace {

using test::Form;

struct Outcome {
  std::string kind;  // "success" or "failure"
  std::string message, code, money;
  bool operator==(const Outcome& o) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.kind << "(" << o.message << "," << o.code << "," << o.money << ")";
}

// A pay-ways reply with the ways given as (style, name, subsidy).
std::string payWays(const std::string& ways, const std::string& discount = "0.9", bool subsidy = false,
                    bool coupon = true, const std::string& bDiscount = "0.8") {
  return R"({"code":1,"data":[)" + ways + R"(],"djq":"12.5","ttb":"300","starcoin":"8","discount":")" + discount +
         R"(","b_discount":")" + bDiscount + R"(","billion":)" + (subsidy ? "true" : "false") +
         R"(,"coupon":)" + (coupon ? "true" : "false") + "}";
}

std::string way(int style, const char* name, int subsidy = 0) {
  return R"({"z":)" + std::to_string(style) + R"(,"b":")" + name + R"(","c":)" + std::to_string(subsidy) + "}";
}

class PayCentreTest : public test::PayFixture {
 protected:
  void SetUp() override {
    test::PayFixture::SetUp();
    auto reply = [this](const char* path) {
      return [this, path](const Form&) {
        if (heldPath.load() == path) held.wait();
        std::lock_guard<std::mutex> lock(mutex);
        return replies[path];
      };
    };
    std::map<std::string, test::PublisherTestServer::Route> routes;
    for (const char* path :
         {apipath::kPayWays, apipath::kCouponsForPayment, apipath::kPayWithCoins,
          apipath::kPayWithVouchers, apipath::kPayWithStarCoins, apipath::kAlipayAppPay,
          apipath::kAlipayAppPayOther, apipath::kWechatWebPay, apipath::kWechatWebPayOther}) {
      routes[path] = reply(path);
    }
    routes[apipath::kPayResult] = [this](const Form&) {
      int n = ++pollsSeen;
      return std::string(confirmAt > 0 && n >= confirmAt ? R"({"z":1})" : R"({"z":0})");
    };
    server = std::make_unique<test::PublisherTestServer>(routes, settings);
  }
  void TearDown() override {
    held.open();  // a held reply goes, so the server can stop
    server.reset();
    test::PayFixture::TearDown();
  }
  void setReply(const char* path, std::string json) {
    std::lock_guard<std::mutex> lock(mutex);
    replies[path] = std::move(json);
  }

  // Opens the pay centre for 6.00 yuan and waits until its first pay way
  // is selected.
  std::shared_ptr<PayCentre> open(const std::string& ways, const std::string& money = "6.00") {
    setReply(apipath::kPayWays, ways);
    auto centre = PayCentre::open(
        payments, floatingButton, parts, opened.lock(), {"r1", money, "s1", "60钻石", "钻石", "OP000001", "G-1"},
        [this](const std::string& m, const std::string& amount) { outcomes.push_back({"success", m, "", amount}); },
        [this](const std::string& m, const std::string& c, const std::string& amount) {
          outcomes.push_back({"failure", m, c, amount});
        },
        clock);
    if (centre) {
      opened = centre;
      EXPECT_TRUE(waitFor([&] { return centre->payStyle != 0; }));
    }
    return centre;
  }
  std::string text(PayCentre& centre, const char* name) { return centre.node(name)->text; }
  bool tap(PayCentre& centre, const char* name) { return centre.node(name)->userTap(); }
  size_t requestsTo(const char* path) { return server->requestsTo(path).size(); }
  bool waitRequests(const char* path, size_t n) { return waitFor([&] { return requestsTo(path) >= n; }); }

  std::mutex mutex;
  std::map<std::string, std::string> replies;
  std::atomic<int> pollsSeen{0};
  std::atomic<int> confirmAt{0};
  // Replies to heldPath wait until the gate opens.
  std::atomic<const char*> heldPath{nullptr};
  vorel::test::Gate held;
  std::unique_ptr<test::PublisherTestServer> server;
  ManualTimerSource clock;
  std::vector<Outcome> outcomes;
  // The pay centre opened last: the next one replaces it, as the
  // application's opener does.
  std::weak_ptr<PayCentre> opened;
};

// One payment at a time: a new entry closes the centre opened before
// without a word, and the button stays away while the new one shows; a
// refused amount leaves the one that shows.
TEST_F(PayCentreTest, ANewEntryReplacesTheCentreOpenedBefore) {
  auto first = open(payWays(way(5, "支付宝")));
  ASSERT_NE(first, nullptr);
  auto second = open(payWays(way(5, "支付宝")));
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->screen()->showing());
  EXPECT_TRUE(second->screen()->showing());
  EXPECT_FALSE(floatingButton.visible());
  EXPECT_EQ(open(payWays(way(5, "支付宝")), "abc"), nullptr);
  EXPECT_TRUE(second->screen()->showing());
  EXPECT_EQ(screens.shownScreens().size(), 1u);
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(outcomes.empty()) << "nothing is reported for the centre replaced";
}

TEST_F(PayCentreTest, EntryRefusesAmountsThatAreNoNumber) {
  for (const char* bad : {"6,00", "", "abc", "1.2.3", "-6"}) {
    EXPECT_EQ(open(payWays(way(5, "支付宝")), bad), nullptr) << bad;
  }
  // No screen shows: the toasts go over the game.
  const auto& toasts = overlays.toasts();
  ASSERT_EQ(toasts.size(), 5u);
  for (const GameToast& t : toasts) EXPECT_EQ(t.text, "金额格式异常");
  EXPECT_TRUE(screens.shownScreens().empty());
  EXPECT_EQ(requestsTo(apipath::kPayWays), 0u);
  auto centre = open(payWays(way(5, "支付宝")), "6.00");
  ASSERT_NE(centre, nullptr);
  EXPECT_NE(screens.find("PayCentre"), nullptr);
  Form asked = server->requestsTo(apipath::kPayWays).at(0);
  EXPECT_EQ(asked, (Form{{"zz", "player1"}, {"z", "app1"}, {"b", "12"}, {"bb", "ch3"}}));
}

TEST_F(PayCentreTest, AmountsShownAndSentPerPayWay) {
  struct Case {
    int style;
    const char* discount;
    const char* listPrice;
    const char* toPay;
    const char* discountText;
    const char* path;
    const char* sentMoney;
    const char* sentRealMoney;
  } cases[] = {
      {5, "0.9", "6.00元", "5.4元", "（9.0折）", apipath::kAlipayAppPay, "6.00", "5.4"},
      {31, "0.9", "6.00元", "5.4元", "（9.0折）", apipath::kAlipayAppPayOther, "6.00", "5.4"},
      {1, "0.9", "60平台币", "54平台币", "（9.0折）", apipath::kPayWithCoins, "60", "54"},
      {4, "0.95", "6.00元", "6元", "（9.5折）", apipath::kPayWithVouchers, "6.00", "6"},
      {10, "0.95", "6.00元", "6元", "（9.5折）", apipath::kPayWithStarCoins, "6.00", "6"},
      {6, "1", "6.00元", "6元", "（10.0折）", apipath::kWechatWebPay, "6.00", "6"},
  };
  for (const Case& c : cases) {
    auto centre = open(payWays(way(c.style, "way"), c.discount));
    ASSERT_NE(centre, nullptr) << c.style;
    EXPECT_EQ(text(*centre, "moneyL"), c.listPrice) << c.style;
    EXPECT_TRUE(centre->node("moneyL")->strikethrough) << "the list price is struck through";
    EXPECT_EQ(text(*centre, "realMoneyL"), c.toPay) << c.style;
    EXPECT_EQ(text(*centre, "discountL"), c.discountText) << c.style;
    // Refused, so the screen stays for the next case's check.
    setReply(c.path, R"({"z":0,"code":0,"c":"no","b":"no","msg":"no"})");
    size_t before = requestsTo(c.path);
    ASSERT_TRUE(tap(*centre, "payBtn"));
    EXPECT_FALSE(centre->node("payBtn")->enabled) << "disabled while paying";
    EXPECT_TRUE(centre->hudShowing()) << "waiting for the order";
    ASSERT_TRUE(waitRequests(c.path, before + 1)) << c.style;
    Form sent = server->requestsTo(c.path).back();
    EXPECT_EQ(sent["p"], c.sentMoney) << c.style;
    EXPECT_EQ(sent["b"], c.sentRealMoney) << c.style;
    EXPECT_EQ(sent["sb"], "0");
    EXPECT_EQ(sent.count("cid"), 0u) << "no coupon chosen";
    ASSERT_TRUE(waitFor([&] { return centre->node("payBtn")->enabled; })) << c.style;
    EXPECT_FALSE(centre->hudShowing()) << c.style;
    centre->popAction();
  }
  // A pay way the client does not know does nothing.
  auto centre = open(payWays(way(7, "其他")));
  size_t before = server->requests().size();
  EXPECT_TRUE(tap(*centre, "payBtn"));
  EXPECT_TRUE(centre->node("payBtn")->enabled);
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(server->requests().size(), before);
}

TEST_F(PayCentreTest, SubsidyAndCouponStates) {
  setReply(apipath::kCouponsForPayment,
           R"({"code":1,"data":[{"cid":12,"coupon_name":"满6减1","pay_money":6,"coupon_money":1,"av":"1","gid":0},)"
           R"({"cid":13,"coupon_name":"大额","pay_money":100,"coupon_money":50,"av":"0","gid":"12"},)"
           R"({"cid":14,"coupon_name":"超额","pay_money":1,"coupon_money":10,"av":"1","gid":"12"}]})");
  // The subsidy is offered and turned on for the first way, which allows
  // it; it does not combine with coupons.
  auto centre = open(payWays(way(4, "代金券", 1) + "," + way(5, "支付宝", 0), "0.95", true, false));
  ASSERT_TRUE(waitFor([&] { return centre->subsidySelected; }));
  EXPECT_EQ(centre->finalDiscount, 0.8);
  EXPECT_EQ(text(*centre, "couponBtn"), "不可使用");
  EXPECT_EQ(text(*centre, "subsidyDiscountText"), "优惠20%");
  EXPECT_EQ(text(*centre, "realMoneyL"), "5元");  // 6.00 × 0.8 = 4.8, a whole yuan up
  EXPECT_FALSE(centre->node("subsidyView")->hidden);
  // The coupon button refuses while the subsidy is on.
  tap(*centre, "couponBtn");
  EXPECT_EQ(recording->toasts.back(), "百亿补贴不支持抵扣券");
  EXPECT_EQ(centre->couponPicker(), nullptr);
  // Off again: coupons are back.
  tap(*centre, "subsidyButton");
  EXPECT_FALSE(centre->subsidySelected);
  EXPECT_EQ(text(*centre, "couponBtn"), "选择抵扣券");
  // A coupon: the picker lists the server's coupons; an unavailable one
  // cannot be chosen.
  tap(*centre, "couponBtn");
  auto picker = centre->couponPicker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(waitFor([&] { return picker->dataSource.size() == 3; }));
  Form asked = server->requestsTo(apipath::kCouponsForPayment).at(0);
  EXPECT_EQ(asked["mm"], "6.00");
  EXPECT_EQ(picker->dataSource[0].cid, "12");
  EXPECT_EQ(picker->dataSource[0].kindText(), "通用券");
  EXPECT_EQ(picker->dataSource[1].kindText(), "专用券");
  EXPECT_FALSE(picker->tableView()->userSelectRow(5));
  picker->tableView()->userSelectRow(1);
  EXPECT_FALSE(centre->order.couponId.has_value()) << "an unavailable coupon is not chosen";
  picker->tableView()->userSelectRow(0);
  EXPECT_EQ(centre->order.couponId.value_or(""), "12");
  EXPECT_EQ(screens.find("CouponPicker"), nullptr) << "the picker closed";
  EXPECT_EQ(text(*centre, "couponBtn"), "满6减1");
  EXPECT_EQ(centre->order.couponMoney, "5");
  // Unrounded until a pay way is selected again (5 × 0.95).
  EXPECT_EQ(text(*centre, "realMoneyL"), "4.75元");
  centre->selectRow(0);
  EXPECT_EQ(text(*centre, "realMoneyL"), "5元");
  // Subsidy on again: the coupon is dropped and the amount restored.
  tap(*centre, "subsidyButton");
  EXPECT_TRUE(centre->subsidySelected);
  EXPECT_FALSE(centre->order.couponId.has_value());
  EXPECT_EQ(centre->order.couponMoney, "6.00");
  EXPECT_EQ(text(*centre, "couponBtn"), "不可使用");
  // A way without subsidy support turns it off and frees the coupon button.
  centre->selectRow(1);
  EXPECT_FALSE(centre->subsidySelected);
  EXPECT_EQ(recording->toasts.back(), "该支付不支持百亿补贴");
  EXPECT_EQ(text(*centre, "couponBtn"), "选择抵扣券");
  tap(*centre, "subsidyButton");
  EXPECT_EQ(recording->toasts.back(), "当前支付不支持百亿补贴");
  // A coupon worth more than the order: nothing to pay, never below 0.
  tap(*centre, "couponBtn");
  picker = centre->couponPicker();
  ASSERT_TRUE(waitFor([&] { return picker->dataSource.size() == 3; }));
  picker->chooseRow(2);
  EXPECT_EQ(centre->order.couponMoney, "0");
  EXPECT_EQ(centre->order.payMoney, "0");
  EXPECT_EQ(text(*centre, "realMoneyL"), "0元");
  // The chosen coupon travels with the order.
  setReply(apipath::kAlipayAppPay, R"({"z":0,"b":"no"})");
  tap(*centre, "payBtn");
  ASSERT_TRUE(waitRequests(apipath::kAlipayAppPay, 1));
  Form sent = server->requestsTo(apipath::kAlipayAppPay).at(0);
  EXPECT_EQ(sent["cid"], "14");
  EXPECT_EQ(sent["b"], "0");
  EXPECT_EQ(sent["xx"], "0.95");
}

TEST_F(PayCentreTest, BalancePaymentsReportTheServersAnswer) {
  auto centre = open(payWays(way(1, "平台币")));
  setReply(apipath::kPayWithCoins, R"({"z":3,"c":"余额不足"})");
  tap(*centre, "payBtn");
  ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
  EXPECT_EQ(outcomes, (std::vector<Outcome>{{"failure", "余额不足", "3", "6.00"}}));
  EXPECT_EQ(recording->toasts.back(), "余额不足");
  EXPECT_TRUE(centre->node("payBtn")->enabled);
  EXPECT_TRUE(centre->screen()->showing());
  setReply(apipath::kPayWithCoins, R"({"z":1,"c":"支付成功","b":"PT9"})");
  tap(*centre, "payBtn");
  ASSERT_TRUE(waitFor([&] { return outcomes.size() == 2; }));
  EXPECT_EQ(outcomes[1], (Outcome{"success", "支付成功", "", "6.00"}));
  EXPECT_FALSE(centre->screen()->showing());
  EXPECT_EQ(requestsTo(apipath::kPayResult), 0u) << "a balance payment needs no poll";
  Form sent = server->requestsTo(apipath::kPayWithCoins).back();
  EXPECT_EQ(sent.count("x") ? sent["x"] : "", "r1") << "the role, not an order number";
}

TEST_F(PayCentreTest, ThePollAsksThirtyOneTimesTwoSecondsApart) {
  auto centre = open(payWays(way(6, "微信")));
  setReply(apipath::kWechatWebPay, R"({"code":1,"data":"https://pay.example.test/h5?o=1"})");
  tap(*centre, "payBtn");
  ASSERT_TRUE(waitFor([&] { return centre->webPayPage() != nullptr; }));
  EXPECT_EQ(centre->screen()->pages().size(), 2u);
  EXPECT_EQ(centre->screen()->top()->title, "微信支付");
  // The player comes back from the payment app: the page ends and the
  // panel waits for the server.
  parts.bus.post(device::kApplicationDidBecomeActiveNotification);
  EXPECT_EQ(centre->screen()->pages().size(), 1u);
  EXPECT_TRUE(centre->noticeView().showing());
  EXPECT_EQ(centre->noticeView().statusLabel()->text, "支付中...");
  EXPECT_EQ(centre->noticeView().payStatus, "支付失败");
  // Coming back again later changes nothing: the page is gone.
  parts.bus.post(device::kApplicationDidBecomeActiveNotification);
  EXPECT_TRUE(centre->polling());
  EXPECT_EQ(centre->pollRequestsSent(), 0);
  clock.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(centre->pollRequestsSent(), 1) << "the first at once";
  clock.advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(centre->pollRequestsSent(), 1);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(centre->pollRequestsSent(), 2);
  clock.advance(std::chrono::seconds(58));
  EXPECT_EQ(centre->pollRequestsSent(), 31);
  EXPECT_TRUE(centre->polling()) << "the 32nd tick ends it";
  clock.advance(std::chrono::seconds(2));
  EXPECT_FALSE(centre->polling());
  EXPECT_EQ(centre->noticeView().statusLabel()->text, "支付失败") << "no longer paying once the poll gave up";
  clock.advance(std::chrono::seconds(60));
  EXPECT_EQ(centre->pollRequestsSent(), 31);
  ASSERT_TRUE(waitRequests(apipath::kPayResult, 31));
  for (const Form& f : server->requestsTo(apipath::kPayResult)) {
    EXPECT_EQ(f, (Form{{"z", "player1"}, {"x", centre->orderNumber}}));
  }
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(requestsTo(apipath::kPayResult), 31u);
  // Never confirmed: back to the game reports the failure, once.
  EXPECT_TRUE(outcomes.empty());
  centre->noticeView().panel()->find("doCancel")->userTap();
  EXPECT_EQ(outcomes, (std::vector<Outcome>{{"failure", "支付失败", "1", "6.00"}}));
  EXPECT_FALSE(centre->screen()->showing());
  centre->noticeView().doCancel();
  centre->noticeView().doGo();
  EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(PayCentreTest, OnlyTheServersConfirmationIsASuccess) {
  // The provider's app says paid (9000): the panel waits; the third poll
  // confirms.
  confirmAt = 3;
  provider.setUrlOpener(returnToBridge());
  auto centre = open(payWays(way(5, "支付宝")));
  setReply(apipath::kAlipayAppPay, R"({"z":1,"c":"signed-order-1"})");
  tap(*centre, "payBtn");
  ASSERT_TRUE(waitFor([&] { return centre->polling(); }));
  EXPECT_EQ(centre->noticeView().statusLabel()->text, "支付中...");
  EXPECT_TRUE(centre->noticeView().payError.has_value());
  for (int i = 0; i < 3; ++i) {
    clock.advance(i ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([&] { return pollsSeen >= i + 1; }));
  }
  ASSERT_TRUE(waitFor([&] { return !centre->polling(); }));
  EXPECT_EQ(centre->noticeView().statusLabel()->text, "支付成功");
  EXPECT_FALSE(centre->noticeView().payError.has_value());
  EXPECT_TRUE(outcomes.empty()) << "told when the player leaves the panel";
  // Apply: reported once, then the rebate page opens.
  centre->noticeView().panel()->find("doGo")->userTap();
  EXPECT_EQ(outcomes, (std::vector<Outcome>{{"success", "支付成功", "", "6.00"}}));
  ASSERT_FALSE(recording->openedUrls.empty());
  EXPECT_NE(recording->openedUrls.back().find("?ag=ch3"), std::string::npos) << recording->openedUrls.back();
  // The same return URL again changes nothing.
  payments.handlePaymentResultUrl(payprovider::PayProvider::resultUrl(
      payments.returnScheme(), {{"resultStatus", "9000"}, {"result", "signed-order-1"}}));
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(PayCentreTest, ProviderAndOrderOutcomes) {
  provider.setUrlOpener(returnToBridge());
  struct Case {
    const char* name;
    const char* orderReply;
    const char* providerStatus;
    const char* panel;  // "" : no panel
    Outcome outcome;
  } cases[] = {
      {"cancelled in the provider's app", R"({"z":1,"c":"o-6001"})", "6001", "取消充值",
       {"failure", "取消充值", "1", "6.00"}},
      {"failed in the provider's app", R"({"z":1,"c":"o-4000"})", "4000", "充值失败",
       {"failure", "充值失败", "1", "6.00"}},
      {"needs no payment", R"({"z":11,"b":"免单"})", "9000", "支付成功", {"success", "支付成功", "", "6.00"}},
      {"order refused", R"({"z":0,"b":"下单失败"})", "9000", "", {"failure", "无法通知服务器", "3", "6.00"}},
  };
  for (const Case& c : cases) {
    outcomes.clear();
    provider.setBehaviour({c.providerStatus, "memo", true});
    auto centre = open(payWays(way(5, "支付宝")));
    setReply(apipath::kAlipayAppPay, c.orderReply);
    tap(*centre, "payBtn");
    if (*c.panel) {
      ASSERT_TRUE(waitFor([&] { return centre->noticeView().showing(); })) << c.name;
      EXPECT_EQ(centre->noticeView().statusLabel()->text, c.panel) << c.name;
      EXPECT_FALSE(centre->polling()) << c.name;
      EXPECT_TRUE(outcomes.empty()) << c.name;
      centre->noticeView().panel()->find("doCancel")->userTap();
    } else {
      ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); })) << c.name;
      EXPECT_EQ(recording->toasts.back(), "下单失败");
      EXPECT_TRUE(centre->node("payBtn")->enabled);
      centre->popAction();
    }
    ASSERT_EQ(outcomes.size(), 1u) << c.name;
    EXPECT_EQ(outcomes[0], c.outcome) << c.name;
  }
}

// The provider's app that never comes back: the wait is bounded, and then
// the order is no failure until the server says so: the player sees it
// being checked, the server is asked about that order, and the game hears
// it paid once the server confirms it; a late answer of the app is
// nobody's, and nothing is paid twice.
TEST_F(PayCentreTest, AnOrderWhoseProviderNeverAnswersIsCheckedWithTheServer) {
  provider.setUrlOpener(returnToBridge());
  provider.setBehaviour({"9000", "memo", false});
  confirmAt = 2;
  auto centre = open(payWays(way(5, "支付宝")));
  ASSERT_NE(centre, nullptr);
  EXPECT_FALSE(centre->hudShowing());

  setReply(apipath::kAlipayAppPay, R"({"z":1,"c":"signed-order-1"})");
  ASSERT_TRUE(tap(*centre, "payBtn"));
  ASSERT_TRUE(waitFor([&] { return centre->waitingForProvider(); }));
  EXPECT_TRUE(centre->hudShowing());
  EXPECT_FALSE(centre->node("payBtn")->enabled);
  clock.advance(PayCentre::kProviderWait - std::chrono::milliseconds(1));
  EXPECT_TRUE(centre->waitingForProvider());
  EXPECT_FALSE(centre->noticeView().showing());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(centre->waitingForProvider());
  EXPECT_FALSE(centre->hudShowing());
  ASSERT_TRUE(centre->noticeView().showing());
  EXPECT_EQ(centre->noticeView().statusLabel()->text, "支付确认中...");
  EXPECT_TRUE(centre->polling());
  EXPECT_TRUE(outcomes.empty()) << "told before the server was asked";

  // The app's answer arrives late: nothing changes.
  payments.handlePaymentResultUrl(payprovider::PayProvider::resultUrl(
      payments.returnScheme(), {{"resultStatus", "6001"}, {"result", "signed-order-1"}}));
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(centre->noticeView().statusLabel()->text, "支付确认中...");

  // The server confirms the order at its second ask.
  clock.advance(std::chrono::milliseconds(0));
  ASSERT_TRUE(waitRequests(apipath::kPayResult, 1));
  clock.advance(PayCentre::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return centre->noticeView().statusLabel()->text == "支付成功"; }));
  for (const Form& f : server->requestsTo(apipath::kPayResult)) EXPECT_EQ(f.at("x"), centre->orderNumber);
  EXPECT_TRUE(outcomes.empty());
  centre->noticeView().panel()->find("doCancel")->userTap();
  EXPECT_EQ(outcomes, (std::vector<Outcome>{{"success", "支付成功", "", "6.00"}}));
  EXPECT_EQ(requestsTo(apipath::kAlipayAppPay), 1u);
}

// Whatever closes the pay centre while an order is under way, the game
// hears that order's outcome once: one the panel shows confirmed at once,
// one still waiting for the server when the server says it is paid.
TEST_F(PayCentreTest, AnOrderUnderWayIsReportedOnceWhateverClosesTheCentre) {
  provider.setUrlOpener(returnToBridge());
  struct Case {
    const char* name;
    bool confirmedFirst;  // the panel reads 支付成功 before the close
    std::function<void(UiScreen&)> close;
  } cases[] = {
      {"Escape or the back button on the confirmed panel", true, [](UiScreen& s) { s.back(); }},
      {"the window's close on the confirmed panel", true, [](UiScreen& s) { s.close(); }},
      {"Escape or the back button while the server is asked", false, [](UiScreen& s) { s.back(); }},
      {"the window's close while the server is asked", false, [](UiScreen& s) { s.close(); }},
  };
  for (const Case& c : cases) {
    outcomes.clear();
    pollsSeen = 0;
    confirmAt = c.confirmedFirst ? 1 : 3;
    auto centre = open(payWays(way(5, "支付宝")));
    setReply(apipath::kAlipayAppPay, R"({"z":1,"c":"signed-order"})");
    tap(*centre, "payBtn");
    ASSERT_TRUE(waitFor([&] { return centre->polling(); })) << c.name;
    clock.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([&] { return pollsSeen >= 1; })) << c.name;
    if (c.confirmedFirst) ASSERT_TRUE(waitFor([&] { return !centre->polling(); })) << c.name;
    EXPECT_EQ(centre->noticeView().statusLabel()->text, c.confirmedFirst ? "支付成功" : "支付中...") << c.name;
    c.close(*centre->screen());
    EXPECT_FALSE(centre->screen()->showing()) << c.name;
    EXPECT_FALSE(centre->polling()) << c.name;
    // The server is asked after the screen until it confirms.
    for (int i = 0; i < 3 && outcomes.empty(); ++i) {
      clock.advance(i ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(0));
      waitFor([&] { return !outcomes.empty() || pollsSeen >= i + 2; });
    }
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); })) << c.name;
    EXPECT_EQ(outcomes, (std::vector<Outcome>{{"success", "支付成功", "", "6.00"}})) << c.name;
    // Nothing more is asked or heard.
    const int asked = pollsSeen;
    clock.advance(std::chrono::seconds(10));
    RunLoop::main().runFor(std::chrono::milliseconds(20));
    EXPECT_EQ(pollsSeen, asked) << c.name;
    EXPECT_EQ(outcomes.size(), 1u) << c.name;
    EXPECT_TRUE(parts.payOrders.stored().empty()) << c.name;
  }
}

// An order the server never confirms, left while it is asked: the game
// hears it failed once the asks ran out, not before.
TEST_F(PayCentreTest, AnOrderNeverConfirmedAfterTheCentreClosedIsReportedFailedOnce) {
  auto centre = open(payWays(way(6, "微信")));
  setReply(apipath::kWechatWebPay, R"({"code":1,"data":"https://pay.example.test/h5"})");
  tap(*centre, "payBtn");
  ASSERT_TRUE(waitFor([&] { return centre->webPayPage() != nullptr; }));
  centre->screen()->back();  // the page's back: the page ends, the poll starts
  EXPECT_TRUE(centre->polling());
  centre->screen()->back();  // the pay centre's back
  EXPECT_FALSE(centre->screen()->showing());
  EXPECT_FALSE(centre->polling());
  EXPECT_EQ(centre->pollRequestsSent(), 0);
  clock.advance(UnsettledOrders::kQueryInterval * (UnsettledOrders::kQueries - 1));
  ASSERT_TRUE(waitRequests(apipath::kPayResult, UnsettledOrders::kQueries));
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(outcomes.empty()) << "told before the asks ran out";
  clock.advance(UnsettledOrders::kQueryInterval);
  EXPECT_EQ(outcomes, (std::vector<Outcome>{{"failure", UnsettledOrders::kUnconfirmed, "1", "6.00"}}));
  clock.advance(std::chrono::seconds(60));
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(requestsTo(apipath::kPayResult), static_cast<size_t>(UnsettledOrders::kQueries));
  EXPECT_EQ(outcomes.size(), 1u);
}

// A voucher payment whose request is out when the window closes: its
// reply, when it comes, is the game's outcome.
TEST_F(PayCentreTest, ABalancePaymentAnsweredAfterTheCentreClosedReachesTheGame) {
  heldPath = apipath::kPayWithVouchers;
  setReply(apipath::kPayWithVouchers, R"({"z":1,"c":"支付成功","b":"V1"})");
  auto centre = open(payWays(way(4, "代金券")));
  tap(*centre, "payBtn");
  // Nothing comes to the main loop while the reply is held: the server's
  // record is looked at between short turns of it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (requestsTo(apipath::kPayWithVouchers) == 0 && std::chrono::steady_clock::now() < deadline) {
    RunLoop::main().runFor(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(requestsTo(apipath::kPayWithVouchers), 1u);
  EXPECT_TRUE(centre->hudShowing()) << "the payment is still under way";
  centre->screen()->close();
  EXPECT_EQ(parts.payOrders.stored().size(), 1u);
  centre.reset();
  held.open();
  ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
  EXPECT_EQ(outcomes, (std::vector<Outcome>{{"success", "支付成功", "", "6.00"}}));
  EXPECT_TRUE(parts.payOrders.stored().empty());
  Form sent = server->requestsTo(apipath::kPayWithVouchers).back();
  EXPECT_FALSE(sent["order"].empty()) << "the order number goes with the payment";
}

// A balance payment whose reply is lost is no failure: the player sees it
// checked, the server is asked for the order, and its answer is the
// outcome.
TEST_F(PayCentreTest, ALostBalanceReplyIsCheckedWithTheServerBeforeTheGameIsTold) {
  confirmAt = 2;
  auto centre = open(payWays(way(4, "代金券")));
  setReply(apipath::kPayWithVouchers, "");  // no reply at all
  tap(*centre, "payBtn");
  ASSERT_TRUE(waitFor([&] { return centre->noticeView().showing(); }));
  EXPECT_EQ(centre->noticeView().statusLabel()->text, "支付确认中...");
  EXPECT_TRUE(outcomes.empty()) << "told it failed before the server said so";
  EXPECT_TRUE(centre->polling());
  for (int i = 0; i < 2; ++i) {
    clock.advance(i ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([&] { return pollsSeen >= i + 1; }));
  }
  ASSERT_TRUE(waitFor([&] { return !centre->polling(); }));
  EXPECT_EQ(centre->noticeView().statusLabel()->text, "支付成功");
  Form asked = server->requestsTo(apipath::kPayResult).back();
  EXPECT_EQ(asked["x"], server->requestsTo(apipath::kPayWithVouchers).back()["order"]);
  centre->noticeView().panel()->find("doCancel")->userTap();
  EXPECT_EQ(outcomes, (std::vector<Outcome>{{"success", "支付成功", "", "6.00"}}));
  EXPECT_EQ(requestsTo(apipath::kPayWithVouchers), 1u) << "paid once";
}

TEST_F(PayCentreTest, PayWaysFailuresShowTheirMessage) {
  struct Case {
    const char* reply;
    const char* toast;
  } cases[] = {
      {R"({"code":0,"msg":"游戏未开放充值"})", "游戏未开放充值"},
      {R"({"code":1,"data":{"z":1}})", "数据格式错误"},
      {"", "服务器错误"},
  };
  for (const Case& c : cases) {
    setReply(apipath::kPayWays, c.reply);
    auto centre = PayCentre::open(payments, floatingButton, parts, opened.lock(), {"r", "6", "s", "p", "d", "a", "g"},
                                  nullptr, nullptr, clock);
    opened = centre;
    ASSERT_TRUE(waitFor([&] { return !recording->toasts.empty() && recording->toasts.back() == c.toast; })) << c.toast;
    EXPECT_TRUE(centre->dataSource.empty());
    EXPECT_EQ(centre->payStyle, 0);
    centre->popAction();
  }
}

}  // namespace
}  // namespace vorel::publisher
