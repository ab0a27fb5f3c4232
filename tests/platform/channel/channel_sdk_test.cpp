// The channel SDK stand-in: it starts only with a well-formed product key
// and code, and its simulated service decides what the application hears
// of a channel's init, login and payment. And the one rule for an amount
// to pay: plain decimal yuan of at least one whole cent, as text or as the
// number a game sent.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/channel/channel_sdk.h"
#include "platform/channel/pay_amount.h"
#include "platform/foundation/notification_bus.h"

namespace vorel::channel {
namespace {

// A channel side that answers at once with the outcome it is given.
class InstantChannel : public ChannelSide {
 public:
  int initWithDictionary(const std::map<std::string, std::string>&) override {
    ++inits;
    sdk->state().postInit(1);
    return 0;
  }
  int login() override {
    sdk->state().loginStateChange({"u1", "Nick", "session-1", LoginRecord::kLoggedIn});
    return 0;
  }
  int logout() override {
    sdk->state().loginStateChange({{}, {}, {}, LoginRecord::kLoggedOut});
    return 0;
  }
  void updateRoleInfo(const ChannelRole& role, bool) override { roles.push_back(role); }
  int buyOrder(const std::string& orderId, const ChannelProduct& product, const ChannelRole&) override {
    sdk->state().postRecharge(orderId, product.cpOrderId, payState);
    return 0;
  }
  int openURL(const std::string&) override { return 0; }
  int supportedOrientations() override { return kOrientationMaskPortrait; }
  std::string channelCode() override { return "977"; }

  ChannelSdk* sdk = nullptr;  // the SDK that drives this side
  int inits = 0;
  int payState = 1;
  std::vector<ChannelRole> roles;
};

class ChannelSdkStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    side.sdk = &sdk;
    sdk.setChannel(&side);
    token = bus.addObserver("", [this](const Notification& note) {
      if (note.name.rfind("ChannelSdk", 0) == 0) heard.push_back(note);
    });
  }
  void TearDown() override {
    bus.removeObserver(token);
    sdk.setChannel(nullptr);
  }
  NotificationBus bus;
  ChannelSdk sdk{bus};
  InstantChannel side;
  std::vector<Notification> heard;
  int token = 0;
};

TEST_F(ChannelSdkStandIn, StartsOnlyWithAWellFormedKeyAndCode) {
  const std::string key = "51627384";
  const std::string code = "10293847561029384756102938475610";
  EXPECT_NE(sdk.init("5162738", code), 0);
  EXPECT_NE(sdk.init(key, code + "0"), 0);
  EXPECT_NE(sdk.init("5162738x", code), 0);
  EXPECT_NE(sdk.login(), 0) << "not started";
  EXPECT_EQ(side.inits, 0);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(sdk.init(key, code), 0);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, kChannelSdkInitNotification);
  EXPECT_EQ(heard[0].integer("error"), 0);
}

TEST_F(ChannelSdkStandIn, TheSimulatedServiceDecides) {
  struct Case {
    Outcome outcome;
    int64_t error;
  } cases[] = {{Outcome::Succeed, 0}, {Outcome::Fail, 1}, {Outcome::Cancel, -1}};
  for (const Case& c : cases) {
    ChannelBehaviour behaviour;
    behaviour.init = c.outcome;
    behaviour.loginCheck = c.outcome;
    sdk.setBehaviour(behaviour);
    heard.clear();
    ASSERT_EQ(sdk.init("51627384", "10293847561029384756102938475610"), 0);
    ASSERT_EQ(sdk.login(), 0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].integer("error"), c.error);
    EXPECT_EQ(heard[1].name, kChannelSdkLoginNotification);
    EXPECT_EQ(heard[1].integer("error"), c.error);
    // Only a login the service accepted counts, and only it carries a token.
    EXPECT_EQ(sdk.state().isLogined, c.error == 0);
    EXPECT_EQ(heard[1].string("user_token").has_value(), c.error == 0);
  }
}

TEST_F(ChannelSdkStandIn, PaymentsAndRolesReachTheChannel) {
  ASSERT_EQ(sdk.init("51627384", "10293847561029384756102938475610"), 0);
  GameRoleInfo role;
  role.gameRoleID = "r9";
  role.gameRoleName = "Hero";
  role.gameUserLevel = "12";
  role.serverId = "s1";
  role.serverName = "One";
  sdk.updateRoleInfo(role, true);
  ASSERT_EQ(side.roles.size(), 1u);
  EXPECT_EQ(side.roles[0].roleLevel, "12");
  EXPECT_EQ(side.roles[0].serverName, "One");

  OrderInfo order;
  order.cpOrderID = "OP1";
  order.amount = 6;
  heard.clear();
  EXPECT_EQ(sdk.pay(order, role), 0);
  side.payState = 3;
  EXPECT_EQ(sdk.pay(order, role), 0);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].integer("error"), 0);
  EXPECT_EQ(heard[0].string("orderId"), "ch-1");
  EXPECT_EQ(heard[0].string("cpOrderId"), "OP1");
  EXPECT_EQ(heard[1].integer("error"), -400);
  EXPECT_EQ(heard[1].string("orderId"), "ch-2");

  ChannelBehaviour refusing;
  refusing.order = Outcome::Fail;
  sdk.setBehaviour(refusing);
  EXPECT_NE(sdk.pay(order, role), 0) << "the SDK's own order failed: the channel is not asked";
  EXPECT_EQ(heard.size(), 2u);
}

TEST(PayAmount, PlainDecimalYuanOfAtLeastOneCent) {
  struct Case {
    const char* text;
    int64_t cents;  // -1: no price
  } cases[] = {
      {"6.00", 600},       {"6", 600},          {" 0.01 ", 1},       {"648.5", 64850},    {"0.019", 1},
      {"6.", 600},         {".5", 50},          {"9999999999999.99", 999999999999999},
      {"0.00", -1},        {"0", -1},           {"0.009", -1},       {"", -1},            {" ", -1},
      {".", -1},           {"-1.00", -1},       {"+1", -1},          {"1e3", -1},         {"0x10", -1},
      {"nan", -1},         {"inf", -1},         {"1.2.3", -1},       {"6abc", -1},        {"6 0", -1},
      {"１", -1},          {"10000000000000", -1},
  };
  for (const Case& c : cases) {
    std::optional<int64_t> cents = payAmountCents(std::string_view(c.text));
    if (c.cents < 0) {
      EXPECT_FALSE(cents) << '"' << c.text << "\" read as " << *cents;
    } else {
      EXPECT_EQ(cents, std::optional<int64_t>(c.cents)) << '"' << c.text << '"';
    }
  }
}

// A number comes to the same answer as its text: what the game sends as a
// number and what the SDK is handed as text are one price or none.
TEST(PayAmount, ANumberIsReadAsItsShortestDecimalText) {
  struct Case {
    double amount;
    const char* text;
  } cases[] = {{6, "6"}, {0.01, "0.01"}, {648.5, "648.5"}, {0.005, "0.005"}, {0, "0"}, {-1, "-1"}, {1e-7, "0.0000001"}};
  for (const Case& c : cases) {
    EXPECT_EQ(payAmountCents(c.amount), payAmountCents(std::string_view(c.text))) << c.text;
  }
  EXPECT_FALSE(payAmountCents(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(payAmountCents(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(payAmountCents(1e20));
}

}  // namespace
}  // namespace vorel::channel
