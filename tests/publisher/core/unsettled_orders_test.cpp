// The record of pay orders sent and not yet told to the game: it survives
// the program (a new record on the same folders reads it), each order is
// told once, and at the next sign-in the account's own orders are asked of
// a local publisher server.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/ui_timer.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/unsettled_orders.h"
#include "tests/publisher/pay/pay_fixture.h"
#include "tests/publisher/publisher_test_server.h"

namespace vorel::publisher {
namespace {

using test::Form;

class UnsettledOrdersTest : public test::PayFixture {
 protected:
  void SetUp() override {
    test::PayFixture::SetUp();
    server = std::make_unique<test::PublisherTestServer>(
        std::map<std::string, test::PublisherTestServer::Route>{
            {apipath::kPayResult,
             [this](const Form& form) {
               ++asked;
               return std::string(form.at("x") == paidOrder ? R"({"z":1})" : R"({"z":0})");
             }}},
        settings);
  }
  void TearDown() override {
    server.reset();
    test::PayFixture::TearDown();
  }
  std::vector<std::string> numbers(const UnsettledOrders& orders) {
    std::vector<std::string> out;
    for (const UnsettledOrder& order : orders.stored()) out.push_back(order.number + "/" + order.user);
    return out;
  }

  std::unique_ptr<test::PublisherTestServer> server;
  std::string paidOrder = "A-1";
  std::atomic<int> asked{0};
  ManualTimerSource clock;
};

TEST_F(UnsettledOrdersTest, AnOrderIsToldOnceAndItsRecordGoes) {
  std::vector<std::string> heard;
  UnsettledOrders& orders = parts.payOrders;
  orders.sent({"A-1", "player1", "6.00", "ch-1", "OP1"},
              [&](bool paid, const std::string& message, const std::string& code) {
                heard.push_back((paid ? "paid " : "failed " + code + " ") + message);
              });
  EXPECT_EQ(numbers(UnsettledOrders(parts.folders)), (std::vector<std::string>{"A-1/player1"}))
      << "on disk before the request leaves";
  EXPECT_TRUE(orders.settle("A-1", false, "余额不足", "3"));
  EXPECT_FALSE(orders.settle("A-1", true, "支付成功"));
  EXPECT_EQ(heard, (std::vector<std::string>{"failed 3 余额不足"}));
  EXPECT_TRUE(UnsettledOrders(parts.folders).stored().empty());
}

// The program ended with orders out: at the next sign-in the account's own
// are asked about, the paid one reported paid at once, the other failed
// once the asks ran out; another account's order stays for its sign-in.
TEST_F(UnsettledOrdersTest, OrdersOfAnEarlierRunAreAskedAboutAtTheAccountsSignIn) {
  {
    UnsettledOrders earlier(parts.folders);
    earlier.sent({"A-1", "player1", "6.00", "ch-1", "OP1"}, nullptr);
    earlier.sent({"A-2", "player1", "3.00", "ch-2", "OP2"}, nullptr);
    earlier.sent({"B-1", "player2", "1.00", "ch-9", "OP9"}, nullptr);
  }
  UnsettledOrders orders(parts.folders);
  std::vector<std::string> recovered;
  orders.onRecovered = [&](const UnsettledOrder& order, bool paid) {
    recovered.push_back(order.channelOrderId + "/" + order.gameOrderId + "/" + order.money +
                        (paid ? " paid" : " failed"));
  };
  orders.resume(parts, clock);
  clock.advance(std::chrono::milliseconds(0));
  ASSERT_TRUE(waitFor([&] { return !recovered.empty(); }));
  EXPECT_EQ(recovered, (std::vector<std::string>{"ch-1/OP1/6.00 paid"}));
  EXPECT_TRUE(orders.asking("A-2"));
  clock.advance(UnsettledOrders::kQueryInterval * (UnsettledOrders::kQueries - 1));
  ASSERT_TRUE(waitFor([&] { return asked >= 1 + UnsettledOrders::kQueries; }));
  RunLoop::main().runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(recovered.size(), 1u);
  clock.advance(UnsettledOrders::kQueryInterval);
  EXPECT_EQ(recovered, (std::vector<std::string>{"ch-1/OP1/6.00 paid", "ch-2/OP2/3.00 failed"}));
  EXPECT_FALSE(orders.asking("A-2"));
  for (const Form& form : server->requestsTo(apipath::kPayResult)) EXPECT_EQ(form.at("z"), "player1");
  EXPECT_EQ(numbers(UnsettledOrders(parts.folders)), (std::vector<std::string>{"B-1/player2"}));
}

// A record file of the earlier version, which kept no game order id: its
// orders are read and asked about, the game's id empty; the file written
// after holds every field.
TEST_F(UnsettledOrdersTest, RecordsWithoutTheGamesOrderIdAreStillRead) {
  std::filesystem::create_directories(parts.folders.library());
  const std::string path = parts.folders.library() + "/" + UnsettledOrders::kFileName;
  std::ofstream(path) << R"([{"number":"A-1","user":"player1","money":"6.00","channelOrderId":"ch-1"}])";
  UnsettledOrders orders(parts.folders);
  ASSERT_EQ(numbers(orders), (std::vector<std::string>{"A-1/player1"}));
  std::vector<std::string> recovered;
  orders.onRecovered = [&](const UnsettledOrder& order, bool paid) {
    recovered.push_back(order.channelOrderId + "/" + order.gameOrderId + "/" + order.money +
                        (paid ? " paid" : " failed"));
  };
  orders.sent({"A-3", "player2", "1.00", "ch-3", "OP3"}, nullptr);
  orders.resume(parts, clock);
  clock.advance(std::chrono::milliseconds(0));
  ASSERT_TRUE(waitFor([&] { return !recovered.empty(); }));
  EXPECT_EQ(recovered, (std::vector<std::string>{"ch-1//6.00 paid"}));
  const std::vector<UnsettledOrder> left = UnsettledOrders(parts.folders).stored();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].number + " " + left[0].channelOrderId + " " + left[0].gameOrderId, "A-3 ch-3 OP3");
}

TEST_F(UnsettledOrdersTest, ARecordFileThatDoesNotReadIsKeptAsideAndCountsAsEmpty) {
  std::filesystem::create_directories(parts.folders.library());
  const std::string path = parts.folders.library() + "/" + UnsettledOrders::kFileName;
  for (const char* text : {"not json", "{\"number\":\"A-1\"}", "[{\"number\":"}) {
    std::ofstream(path) << text;
    UnsettledOrders orders(parts.folders);
    EXPECT_TRUE(orders.stored().empty()) << text;
    std::ifstream aside(path + ".unread");
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, text);
    orders.sent({"A-1", "player1", "6.00", "ch-1", "OP1"}, nullptr);
    EXPECT_EQ(numbers(UnsettledOrders(parts.folders)), (std::vector<std::string>{"A-1/player1"})) << text;
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace vorel::publisher
