// The bridge to the payment provider: the provider's results as the SDK's
// own, taken once and only for the order pending, through the return URL.

#include <optional>
#include <string>
#include <vector>

#include "tests/publisher/pay/pay_fixture.h"

namespace vorel::publisher {
namespace {

using payprovider::PayProvider;
using payprovider::ProviderBehaviour;

struct Heard {
  unsigned payWay;
  std::string message;
  std::optional<PaymentError> error;
};

class PayBridgeTest : public test::PayFixture {
 protected:
  // Starts an order; the provider's return comes back through the URL road
  // as the application's would.
  void startOrder(const std::string& order) {
    PaymentProviderBridge& plug = payments;
    AlipayInfo info;
    info.signedOrder = ReplyValue::text(order);
    plug.setAlipayInfo(info);
    plug.setPayWay(0);
    plug.doPay([this](unsigned way, const std::string& message, const std::optional<PaymentError>& error) {
      heard.push_back({way, message, error});
    });
  }
  void returnThroughUrls() {
    provider.setUrlOpener([this](const std::string& url) {
      urls.push_back(url);
      payments.handlePaymentResultUrl(url);
    });
  }
  std::vector<Heard> heard;
  std::vector<std::string> urls;
};

TEST_F(PayBridgeTest, ProviderResultsMapToMessagesAndErrors) {
  returnThroughUrls();
  struct Case {
    const char* status;
    const char* memo;
    const char* message;
    bool hasError;
    const char* domain;
    int64_t code;
  } cases[] = {
      {"9000", "", "充值成功", false, "", 0},
      {"6001", "用户中途取消", "取消充值", true, "支付失败,用户取消支付", 6001},
      {"4000", "订单支付失败", "充值失败", true, "支付失败", 4000},
      {"", "", "充值失败", true, "支付失败", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    provider.setBehaviour(ProviderBehaviour{c.status, c.memo, true});
    startOrder("order-" + std::to_string(++n));
    ASSERT_TRUE(waitFor([&] { return heard.size() == size_t(n); })) << c.status;
    const Heard& h = heard.back();
    EXPECT_EQ(h.payWay, 0u);
    EXPECT_EQ(h.message, c.message) << c.status;
    ASSERT_EQ(h.error.has_value(), c.hasError) << c.status;
    if (c.hasError) {
      EXPECT_EQ(h.error->domain, c.domain);
      EXPECT_EQ(h.error->code, c.code);
      EXPECT_EQ(h.error->errorInfo, c.memo);
    }
  }
  EXPECT_EQ(urls.front().rfind("MelbixAliPayScheme12://safepay/?", 0), 0u) << urls.front();
  EXPECT_EQ(payments.returnScheme(), "MelbixAliPayScheme12");
}

TEST_F(PayBridgeTest, AResultIsTakenOnceAndOnlyForThePendingOrder) {
  returnThroughUrls();
  startOrder("order-A");
  ASSERT_TRUE(waitFor([&] { return heard.size() == 1; }));
  EXPECT_FALSE(payments.pending());
  // The same return URL again, and a forged one: nothing more is heard.
  payments.handlePaymentResultUrl(urls.at(0));
  // A result for another order while one is pending is not taken either.
  provider.setBehaviour(ProviderBehaviour{"9000", "", false});
  startOrder("order-B");
  EXPECT_TRUE(payments.pending());
  payments.handlePaymentResultUrl(PayProvider::resultUrl(
      payments.returnScheme(), {{"resultStatus", "9000"}, {"memo", ""}, {"result", "order-A"}}));
  payments.handlePaymentResultUrl(
      PayProvider::resultUrl(payments.returnScheme(), {{"resultStatus", "9000"}, {"memo", ""}}));
  payments.handlePaymentResultUrl("MelbixAliPayScheme12://elsewhere/?resultStatus=9000&result=order-B");
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_TRUE(payments.pending());
  // Its own result is taken.
  payments.handlePaymentResultUrl(PayProvider::resultUrl(
      payments.returnScheme(), {{"resultStatus", "6001"}, {"memo", "m&=%"}, {"result", "order-B"}}));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].message, "取消充值");
  EXPECT_EQ(heard[1].error->errorInfo, "m&=%");
}

TEST_F(PayBridgeTest, OtherPayWaysKeepTheCallbackButStartNothing) {
  PaymentProviderBridge& plug = payments;
  plug.setPayWay(1);
  int called = 0;
  plug.doPay([&](unsigned, const std::string&, const std::optional<PaymentError>&) { ++called; });
  EXPECT_EQ(provider.ordersStarted(), 0);
  EXPECT_FALSE(plug.pending());
  EXPECT_EQ(called, 0);
}

}  // namespace
}  // namespace vorel::publisher
