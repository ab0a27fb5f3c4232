// The channel SDK stand-in: it starts only with a well-formed product key
// and code, and its simulated service decides what the application hears
// of a channel's init, login and payment.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/channel/channel_sdk.h"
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

}  // namespace
}  // namespace vorel::channel
