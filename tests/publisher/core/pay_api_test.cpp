// The pay API against a local publisher server: the keys each pay way
// sends, and how each reply (or none) reaches the callbacks.

#include <string>
#include <vector>

#include "publisher/core/api_paths.h"
#include "publisher/core/pay_api.h"
#include "tests/publisher/pay/pay_fixture.h"
#include "tests/publisher/publisher_test_server.h"

namespace vorel::publisher {
namespace {

using namespace PayApi;
using test::Form;

// Turns typed parameters into plain text through paramText, so that what a builder returns can be
// compared with a literal Form.
Form asForm(const RequestParameters& p) {
  Form out;
  for (const auto& [k, v] : p) out[k] = paramText(v);
  return out;
}

// The amounts agree with each other: 6.00 at a discount of 0.90 is 5.4. Each call returns a new
// order, so a test can change its copy without touching the others.
PayOrder sampleOrder() {
  PayOrder o;
  o.money = "6.00";
  o.realMoney = "5.4";
  o.cid = "12";
  o.sb = "0";
  o.orderNumber = "17000000000001234";
  o.discount = "0.90";
  o.roleId = "r1";
  o.serverId = "s1";
  o.productName = "60钻石";
  o.productDesc = "钻石";
  o.cpExtend = "OP000001";
  return o;
}

// The session and settings used below are inherited from PayFixture.
class PayApiTest : public test::PayFixture {};

TEST_F(PayApiTest, KeysPerPayWay) {
  // The two layouts reuse the same letters for different values: here "c" is the device's IDFA-1
  // and "x" the role r1, while in the provider layout "c" is player1 and "x" the order number. A
  // key cannot be moved from one to the other by its letter.
  const Form balance = {{"p", "6.00"}, {"b", "5.4"},  {"cid", "12"},    {"xx", "0.90"}, {"sb", "0"},
                        {"c", "IDFA-1"}, {"d", "app1"}, {"e", "ch3"},   {"f", "player1"}, {"x", "r1"},
                        {"h", "s1"},   {"j", "12"},   {"k", "60钻石"}, {"l", "钻石"},   {"y", "OP000001"},
                        {"tr", "sub1"}, {"order", "17000000000001234"}, {"os", "ios"}};
  // This layout has no "order" key, since the order number travels under "x".
  const Form provider = {{"p", "6.00"},  {"b", "5.4"},    {"cid", "12"}, {"xx", "0.90"},   {"sb", "0"},
                         {"c", "player1"}, {"d", "r1"},    {"e", "s1"},   {"f", "12"},      {"x", "17000000000001234"},
                         {"h", "IDFA-1"}, {"j", "app1"},  {"k", "ch3"},  {"l", "60钻石"}, {"y", "钻石"},
                         {"n", "OP000001"}, {"tr", "sub1"}, {"os", "ios"}};
  struct Case {
    const char* kind;
    // Chooses both the expected layout and the builder that is called.
    bool balancePay;
  } cases[] = {{kKindCoin, true}, {kKindVoucher, true}, {kKindStarCoin, true}, {kKindAlipay, false}, {kKindWx, false}};
  for (const Case& c : cases) {
    Form expected = c.balancePay ? balance : provider;
    // Within a layout only "z" changes from one pay way to the next, so it is added for each case.
    expected["z"] = c.kind;
    Form sent = asForm(c.balancePay ? balancePayParameters(parts.session, c.kind, sampleOrder())
                                    : providerOrderParameters(parts.session, c.kind, sampleOrder()));
    // Whole maps are compared, so an unexpected extra key fails as surely as a missing one.
    EXPECT_EQ(sent, expected) << c.kind;
  }
  // The balance payments send the client order number under its own key
  // ("x" stays the role); without a coupon the key is left out.
  PayOrder noCoupon = sampleOrder();
  noCoupon.cid.reset();
  Form sent = asForm(balancePayParameters(parts.session, kKindCoin, noCoupon));
  // count() looks without inserting; operator[] would add the missing key with an empty value.
  EXPECT_EQ(sent.count("cid"), 0u);
  EXPECT_EQ(sent["x"], "r1");
  // Buying coins has a third layout, in which "b" is the amount asked for and no order number is
  // sent.
  EXPECT_EQ(asForm(buyCoinParameters(parts.session, kKindWx, "500")),
            (Form{{"z", "wx"}, {"b", "500"}, {"c", "player1"}, {"os", "ios"}, {"h", "IDFA-1"}, {"j", "12"},
                  {"k", "ch3"}}));
}

// Drives each pay call through one table. The calls take different callbacks, so each is wrapped
// in a Start that turns whichever callback runs into a line beginning "ok" or "failed", which is
// then compared with the expected text.
TEST_F(PayApiTest, RepliesReachTheCallbacks) {
  // One reply per call; the case sets it before the call.
  std::string reply;
  // Holds reply by reference, so each request is answered with the text of the current case. The
  // string is declared before the server and so outlives it.
  auto route = [&reply](const Form&) { return reply; };
  // The paths share one handler, so the answers alone cannot show that a call used the right path;
  // the request checks at the end do that.
  test::PublisherTestServer server({{apipath::kPayWithCoins, route},
                                    {apipath::kPayWithVouchers, route},
                                    {apipath::kPayWithStarCoins, route},
                                    {apipath::kAlipayAppPay, route},
                                    {apipath::kAlipayAppPayOther, route},
                                    {apipath::kWechatWebPay, route},
                                    {apipath::kWechatWebPayOther, route},
                                    {apipath::kBuyCoinsWithAlipay, route},
                                    {apipath::kBuyCoinsWithWechat, route}}, settings);
  using Start = std::function<void(std::function<void(const std::string&)>)>;
  // Generic over the pay function, as the three balance payments differ only in which one is
  // called. Their failure callback passes a code beside the message, and both go into the outcome.
  auto balance = [this](auto call) -> Start {
    return [this, call](std::function<void(const std::string&)> done) {
      call(
          parts, sampleOrder(),
          [done](const auto& model) { done("ok " + model.message.str() + " " + model.orderID.str()); },
          [done](const std::string& m, const std::string& c) { done("failed " + m + " " + c); });
    };
  };
  // The path is a parameter because the same order call serves two addresses.
  auto alipay = [this](std::string path) -> Start {
    return [this, path](std::function<void(const std::string&)> done) {
      orderAlipayAppPay(
          parts, sampleOrder(), path, [done](const AlipayInfo& info) { done("ok " + info.signedOrder.str()); },
          [done](const std::string& m) { done("failed " + m); });
    };
  };
  auto wx = [this](std::string path) -> Start {
    return [this, path](std::function<void(const std::string&)> done) {
      // The bar keeps address and message apart, so an empty message still shows as a trailing
      // "|".
      orderWechatWebPay(
          parts, sampleOrder(), path,
          [done](const NotifyServer& n) { done("ok " + n.url.str() + "|" + n.message.str()); },
          [done](const std::string& m) { done("failed " + m); });
    };
  };
  Start buyAlipay = [this](std::function<void(const std::string&)> done) {
    buyCoinsByAlipay(
        parts, "10", [done](const AlipayInfo& info) { done("ok " + info.signedOrder.str()); },
        [done](const std::string& m) { done("failed " + m); });
  };
  Start buyWx = [this](std::function<void(const std::string&)> done) {
    buyCoinsByWeChat(
        parts, "10", [done](const NotifyServer& n) { done("ok " + n.url.str() + "|" + n.message.str()); },
        [done](const std::string& m) { done("failed " + m); });
  };
  struct Case {
    const char* name;
    Start start;
    std::string reply;  // "" : no reply
    std::string expected;
  };
  // A status may come as a number or as text: "z":"1" counts as paid just like 1. A missing reply
  // and an undecodable one end alike, with the server error message, and with code 501 for balance
  // payments. Status 11 on an order reaches the failure callback as the text "11" in place of the
  // reply's message, but when buying coins by Alipay it is an ordinary refusal and keeps its
  // message.
  const std::vector<Case> cases = {
      {"coin paid", balance(payWithCoins), R"({"z":1,"c":"支付成功","b":"PT1"})", "ok 支付成功 PT1"},
      {"coin refused", balance(payWithCoins), R"({"z":3,"c":"余额不足"})", "failed 余额不足 3"},
      {"coin unanswered", balance(payWithCoins), "", "failed 服务器错误 501"},
      {"coin undecodable", balance(payWithCoins), "not json", "failed 服务器错误 501"},
      {"voucher paid", balance(payWithVouchers), R"({"z":"1","c":"ok","b":"DJ1"})", "ok ok DJ1"},
      {"star coin refused", balance(payWithStarCoins), R"({"z":0,"c":"no"})", "failed no 0"},
      {"alipay order", alipay(apipath::kAlipayAppPay), R"({"z":1,"c":"signed-order"})", "ok signed-order"},
      {"alipay other path", alipay(apipath::kAlipayAppPayOther), R"({"z":1,"c":"o2"})", "ok o2"},
      {"alipay free", alipay(apipath::kAlipayAppPay), R"({"z":11,"b":"免单"})", "failed 11"},
      {"alipay refused", alipay(apipath::kAlipayAppPay), R"({"z":0,"b":"下单失败"})", "failed 下单失败"},
      {"alipay unanswered", alipay(apipath::kAlipayAppPay), "", "failed 服务器错误"},
      {"wx order", wx(apipath::kWechatWebPay), R"({"code":1,"data":"https://pay.test/p?a=1"})",
       "ok https://pay.test/p?a=1|"},
      {"wx other path", wx(apipath::kWechatWebPayOther), R"({"code":"1","data":"https://pay.test/q"})",
       "ok https://pay.test/q|"},
      {"wx free", wx(apipath::kWechatWebPay), R"({"code":11,"msg":"x"})", "failed 11"},
      {"wx refused", wx(apipath::kWechatWebPay), R"({"code":0,"msg":"关闭"})", "failed 关闭"},
      {"wx undecodable", wx(apipath::kWechatWebPay), "{", "failed 服务器错误"},
      {"coins by alipay", buyAlipay, R"({"z":1,"c":"coin-order"})", "ok coin-order"},
      {"coins by alipay status 11 is a refusal", buyAlipay, R"({"z":11,"b":"不可购买"})", "failed 不可购买"},
      {"coins by wx", buyWx, R"({"z":1,"c":"https://pay.test/c","b":"请支付"})", "ok https://pay.test/c|请支付"},
      {"coins by wx unanswered", buyWx, "", "failed 服务器错误"},
  };
  for (const Case& c : cases) {
    // Must be set before start, since the handler reads it when the request arrives.
    reply = c.reply;
    std::vector<std::string> outcomes;
    c.start([&](const std::string& outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); })) << c.name;
    // Runs the loop a little longer after the first outcome, so that a second callback for the
    // same call would be recorded and fail the count below.
    RunLoop::main().runFor(std::chrono::milliseconds(5));
    ASSERT_EQ(outcomes.size(), 1u) << c.name;
    EXPECT_EQ(outcomes[0], c.expected) << c.name;
  }
  // Each call went to its own path with its own kind.
  std::vector<test::Form> coin = server.requestsTo(apipath::kPayWithCoins);
  // The four coin cases are paid, refused, unanswered and undecodable. Requests left without a
  // usable reply are recorded too, and none is sent twice.
  ASSERT_EQ(coin.size(), 4u);
  EXPECT_EQ(coin[0]["z"], "ptb");
  // at() throws when the path got no request, where indexing an empty vector would be undefined.
  EXPECT_EQ(server.requestsTo(apipath::kAlipayAppPayOther).at(0)["z"], "zfb");
  // WeChat orders use the provider layout, so "x" holds the order number.
  EXPECT_EQ(server.requestsTo(apipath::kWechatWebPayOther).at(0)["x"], "17000000000001234");
  EXPECT_EQ(server.requestsTo(apipath::kBuyCoinsWithWechat).at(0)["b"], "10");
}

}  // namespace
}  // namespace vorel::publisher
