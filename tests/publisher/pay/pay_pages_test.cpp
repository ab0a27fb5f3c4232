// The web pay page (its request, where it may navigate, the application's
// return) and the platform-coin top-up against a local publisher server.

#include <string>
#include <vector>

#include "platform/device/audio_session.h"
#include "platform/foundation/notification_bus.h"
#include "publisher/core/api_paths.h"
#include "publisher/pay/coin_top_up.h"
#include "publisher/pay/web_pay_page.h"
#include "tests/publisher/pay/pay_fixture.h"
#include "tests/publisher/publisher_test_server.h"

namespace vorel::publisher {
namespace {

using test::Form;

// Drives the web pay page and the coin top-up through their nodes and the application's
// notifications, while the presenter records toasts and opened addresses. The first test asks the
// page directly where it may navigate and counts how often its owner is told that it ended. The
// second sends button and typed amounts to the local server; the provider's return comes back
// through the bridge and the balance is asked again. Whatever depends on a server reply is waited
// for on the main loop.
class PayPagesTest : public test::PayFixture {};

TEST_F(PayPagesTest, TheWebPayPageSendsTheRefererAndNavigatesOnlyWhereAPaymentGoes) {
  auto owner = std::make_shared<UiScreen>("owner");
  // The root page stays under the pay page, so the stack goes from two pages to one when the pay
  // page pops.
  owner->push("owner", makeView("root", {}));
  screens.show(owner);
  int ended = 0;
  auto page = std::make_shared<WebPayPage>(screens, settings, parts.bus);
  // The Chinese text and the space must be percent-encoded, while %41 is already encoded and must
  // stay as it is, not become %2541.
  page->url = "https://pay.example.test/h5?name=微信 支付&x=%41";
  page->sendsReferer = true;
  page->title = "微信支付";
  page->onPaid = [&](WebPayPage&) { ++ended; };
  page->pushOnto(*owner);
  UiWebView* web = page->webView();
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->requestedUrl(), "https://pay.example.test/h5?name=%E5%BE%AE%E4%BF%A1%20%E6%94%AF%E4%BB%98&x=%41");
  EXPECT_EQ(web->requestedHeaders(), (UiHeaders{{"Referer", payPageReferer(settings)}}));
  EXPECT_EQ(payPageReferer(settings).substr(payPageReferer(settings).size() - 3), "://");
  struct Case {
    const char* link;
    bool loads;
    bool handedToSystem;
  } cases[] = {
      {"https://pay.example.test/next", true, false},
      {"http://pay.example.test/plain", true, false},
      {"weixin://wap/pay?prepayid=1", false, true},
      {"alipays://platformapi/startapp?x=1", false, true},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"intent://pay#Intent;end", false, false},
      {"tavrobox://fanliURL", false, false},
  };
  for (const Case& c : cases) {
    // Taken before decide(), which opens a pay app's link through the system as a side effect:
    // such a link adds one opened address and is still not loaded in the page.
    size_t opened = recording->openedUrls.size();
    EXPECT_EQ(web->decide(c.link) == UiWebView::Policy::Allow, c.loads) << c.link;
    EXPECT_EQ(recording->openedUrls.size(), opened + (c.handedToSystem ? 1 : 0)) << c.link;
  }
  // Each return to the application and the back button end the page; the
  // owner decides (here it does not pop).
  parts.bus.post(device::kApplicationDidBecomeActiveNotification);
  parts.bus.post(device::kApplicationDidBecomeActiveNotification);
  EXPECT_EQ(ended, 2);
  // Back is routed to the page's callback instead of popping it, so the stack still holds two
  // pages afterwards.
  owner->back();
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(owner->pages().size(), 2u);
  page->pop();
  EXPECT_EQ(owner->pages().size(), 1u);
  // The test still holds the page here, so the silence comes from the pop and not from the page
  // being destroyed.
  parts.bus.post(device::kApplicationDidBecomeActiveNotification);
  EXPECT_EQ(ended, 3) << "a popped page hears no more";

  // Not a WeChat web payment: the address loads as it is, without Referer.
  auto plain = std::make_shared<WebPayPage>(screens, settings, parts.bus);
  // The space stays unencoded in the requested address, unlike in the page above that sends a
  // Referer.
  plain->url = "https://pay.example.test/a b";
  plain->pushOnto(*owner);
  EXPECT_EQ(plain->webView()->requestedUrl(), "https://pay.example.test/a b");
  EXPECT_TRUE(plain->webView()->requestedHeaders().empty());
}

TEST_F(PayPagesTest, TopUpAmountsPayWaysAndTheBalance) {
  // Guards the balance, which the server's handler reads while the test body changes it between
  // payments.
  std::mutex mutex;
  std::string balance = "300";
  std::string wxReply = R"({"z":1,"c":"https://pay.example.test/coins","b":"请支付"})";
  test::PublisherTestServer server({
      {apipath::kBuyCoinsWithAlipay, [](const Form& f) { return R"({"z":1,"c":"coin-order-)" + f.at("b") + "\"}"; }},
      {apipath::kBuyCoinsWithWechat, [&](const Form&) { return wxReply; }},
      {apipath::kCoinBalance,
       [&](const Form&) {
         std::lock_guard<std::mutex> lock(mutex);
         return R"({"z":1,"b":")" + balance + "\"}";
       }},
  }, settings);
  // Without this the provider's result would not reach the bridge, and the waits for a refreshed
  // balance below would depend on it in vain.
  provider.setUrlOpener(returnToBridge());
  std::vector<std::string> refreshed;
  auto page = std::make_shared<CoinTopUp>(payments, parts);
  // The page shows this amount until the server's first answer replaces it with 300.
  page->pageValues = {{"money", "250"}};
  page->onBalanceChanged = [&](const std::string& b) { refreshed.push_back(b); };
  // With no owner to push onto, the page still gets a screen, which the test closes at the end.
  page->pushOnto(nullptr);
  ASSERT_NE(page->screen(), nullptr);
  EXPECT_EQ(page->node("coinBalance")->text, "250");
  // The balance is asked as soon as the screen opens.
  ASSERT_TRUE(waitFor([&] { return refreshed.size() == 1; }));
  EXPECT_EQ(page->node("coinBalance")->text, "300");
  EXPECT_EQ(server.requestsTo(apipath::kCoinBalance).at(0), (Form{{"z", "app1"}, {"b", "player1"}}));

  struct Case {
    int button;         // -1: typed
    const char* typed;
    // Typed text is cut to its leading number and sent with a decimal, so 12 goes as 12.0 and
    // 1.2.3 as 1.2; a button's amount goes whole.
    const char* sent;   // "" : refused
  } cases[] = {{4, "", "500"}, {-1, "12", "12.0"}, {-1, "1.2.3", "1.2"}, {-1, "abc", ""}, {-1, "", ""}, {0, "", "10"}};
  size_t orders = 0;
  for (const Case& c : cases) {
    if (c.button >= 0) {
      // Typing first gives the button something to clear and drops the earlier choice to -1.
      page->node("priceF")->userEditText("99");
      EXPECT_EQ(page->priceIndex, -1) << "typing takes over from the buttons";
      page->node("price" + std::to_string(c.button))->userTap();
      EXPECT_EQ(page->node("priceF")->text, "") << "a button clears the typed amount";
    } else {
      page->node("priceF")->userEditText(c.typed);
    }
    page->node("payBtn")->userTap();
    if (!*c.sent) {
      EXPECT_EQ(recording->toasts.back(), "请输入有效金额") << c.typed;
      continue;
    }
    // Counts accepted orders only. The balance asked on opening is already in the refreshed list,
    // so after order n it holds n + 1 entries.
    ++orders;
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(apipath::kBuyCoinsWithAlipay).size() == orders; })) << c.sent;
    EXPECT_EQ(server.requestsTo(apipath::kBuyCoinsWithAlipay).back()["b"], c.sent);
    // The provider's app says paid: the balance is asked again.
    ASSERT_TRUE(waitFor([&] { return refreshed.size() == orders + 1; })) << c.sent;
  }
  // Two of the six cases, abc and the empty text, are refused and must have sent no order.
  EXPECT_EQ(server.requestsTo(apipath::kBuyCoinsWithAlipay).size(), 4u);
  EXPECT_EQ(recording->toasts.back(), "充值成功");

  // WeChat: the pay page, then the balance whatever the page said.
  {
    std::lock_guard<std::mutex> lock(mutex);
    balance = "400";
  }
  page->node("wxView")->userTap();
  EXPECT_FALSE(page->alipayChosen);
  page->node("payBtn")->userTap();
  ASSERT_TRUE(waitFor([&] { return page->webPayPage() != nullptr; }));
  EXPECT_EQ(page->screen()->top()->title, "微信支付");
  // Taken before the notification, because the return itself sets off the next balance request.
  size_t before = refreshed.size();
  parts.bus.post(device::kApplicationDidBecomeActiveNotification);
  // The pay page is gone as soon as the notification has been posted, so this needs no wait,
  // unlike the balance, which comes from the server.
  EXPECT_EQ(page->screen()->top()->title, "平台币充值");
  ASSERT_TRUE(waitFor([&] { return refreshed.size() == before + 1; }));
  EXPECT_EQ(refreshed.back(), "400");
  EXPECT_EQ(page->node("coinBalance")->text, "400");
  EXPECT_EQ(server.requestsTo(apipath::kBuyCoinsWithWechat).at(0)["z"], "wx");
  page->screen()->close();
}

}  // namespace
}  // namespace vorel::publisher
