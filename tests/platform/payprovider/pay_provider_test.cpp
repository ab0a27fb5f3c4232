// The payment provider stand-in: its return URL carries the configured
// result for the order, comes back through the application's URL road at a
// later turn, and reads back as the same dictionary.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/payprovider/pay_provider.h"

namespace vorel::payprovider {
namespace {

class PayProviderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    provider.reset();
    RunLoop::main().runFor(std::chrono::milliseconds(5));
  }
  PayProvider provider;
};

TEST_F(PayProviderTest, ReturnsTheConfiguredResultThroughTheUrlRoad) {
  std::vector<std::string> opened;
  provider.setUrlOpener([&](const std::string& url) { opened.push_back(url); });
  struct Case {
    ProviderBehaviour behaviour;
    bool returns;
  } cases[] = {
      {{"9000", "", true}, true},
      {{"6001", "用户取消 & 返回", true}, true},
      {{"4000", "系统繁忙", true}, true},
      {{"9000", "", false}, false},
  };
  for (const Case& c : cases) {
    opened.clear();
    provider.setBehaviour(c.behaviour);
    provider.payOrder("app_id=1&biz={\"a\":\"b c\"}", "MelbixAliPayScheme12", nullptr);
    EXPECT_TRUE(opened.empty()) << "never inside the call that paid";
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !opened.empty(); }, std::chrono::milliseconds(c.returns ? 20000 : 50)) ==
                c.returns);
    if (!c.returns) continue;
    ASSERT_EQ(opened.size(), 1u);
    ResultDic read;
    EXPECT_TRUE(provider.processOrderWithPaymentResult(opened[0], [&](const ResultDic& r) { read = r; }));
    EXPECT_EQ(read, (ResultDic{{"resultStatus", c.behaviour.resultStatus},
                               {"memo", c.behaviour.memo},
                               {"result", "app_id=1&biz={\"a\":\"b c\"}"}}));
  }
  EXPECT_EQ(provider.ordersStarted(), 4);
}

TEST_F(PayProviderTest, ReadsOnlyItsOwnResultUrls) {
  struct Case {
    const char* url;
    bool read;
  } cases[] = {
      {"S1://safepay/?resultStatus=9000", true}, {"S1://SafePay?memo=%E4%B8%AD", true},
      {"S1://safepay", true},                    {"S1://pay/?resultStatus=9000", false},
      {"safepay", false},                        {"", false},
      {"S1://safepayx/?resultStatus=9000", false},
  };
  for (const Case& c : cases) {
    int called = 0;
    EXPECT_EQ(provider.processOrderWithPaymentResult(c.url, [&](const ResultDic&) { ++called; }), c.read) << c.url;
    EXPECT_EQ(called, c.read ? 1 : 0) << c.url;
  }
  ResultDic read;
  provider.processOrderWithPaymentResult("S1://safepay/?memo=%E4%B8%AD%ZZ&other=1&resultStatus=6001#frag",
                                         [&](const ResultDic& r) { read = r; });
  EXPECT_EQ(read, (ResultDic{{"memo", "中%ZZ"}, {"resultStatus", "6001"}}));
  // Without an application to return to, a return is dropped.
  provider.payOrder("o", "S1", nullptr);
  RunLoop::main().runFor(std::chrono::milliseconds(5));
  EXPECT_EQ(provider.ordersStarted(), 1);
}

}  // namespace
}  // namespace vorel::payprovider
