// The channel class the channel SDK drives: one login window at a time,
// login and logout reported through the SDK's state holder, payments
// reported as recharge results, and its small answers (money text,
// real-name information, channel code, role report text).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/channel/channel_sdk.h"
#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/ui/game_overlays.h"
#include "platform/ui/screen_host.h"
#include "platform/ui/screens_over_game.h"
#include "platform/foundation/run_loop.h"
#include "publisher/core/api_paths.h"
#include "publisher/core/session_store.h"
#include "publisher/sdk/channel_adapter.h"
#include "publisher/sdk/sdk_start_up.h"
#include "tests/publisher/publisher_test_server.h"
#include "tests/publisher/sdk/recording_screen_opener.h"
#include "tests/support/test_support.h"

namespace vorel::publisher {
namespace {

using channel::ChannelSdk;

class ChannelAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home.file("bundle"));
    adapter().setChannelSdk(&channelSdk);
    sdk.setScreenOpener(opener);
    token = bus.addObserver("", [this](const Notification& note) {
      if (note.name.rfind("ChannelSdk", 0) == 0) heard.push_back(note);
    });
  }
  void TearDown() override {
    bus.removeObserver(token);
    screens.reset();
    adapter().setChannelSdk(nullptr);
  }
  ChannelAdapter& adapter() { return channelAdapter; }

  vorel::test::TempDir home;
  // The application's bus, which the channel SDK and the publisher share.
  NotificationBus bus;
  ChannelSdk channelSdk{bus};
  Screens screens;  // what shows the screens, alerts and toasts
  GameOverlays overlays;  // what the button is drawn on
  ScreensOverGame screensOverGame{screens, overlays};
  FloatingButton floatingButton{overlays};
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  PublisherParts parts{screens, AppFolders::atRoot(home.path(), home.file("bundle")), settings, &bus};
  SdkFacade sdk{floatingButton, parts};
  ChannelAdapter channelAdapter{sdk};
  std::shared_ptr<test::RecordingScreenOpener> opener = std::make_shared<test::RecordingScreenOpener>();
  std::vector<Notification> heard;
  int token = 0;
};

TEST_F(ChannelAdapterTest, OneLoginWindowAtATimeAndItsLoginReported) {
  EXPECT_EQ(adapter().login(), 0);
  EXPECT_EQ(adapter().login(), 0);
  EXPECT_EQ(opener->loginWindows, 1);
  EXPECT_TRUE(adapter().loginState().loginWindowOpen);

  // A refused attempt leaves the window open: still one window.
  opener->loginFailure("账号或密码错误", "-3");
  EXPECT_EQ(adapter().login(), 0);
  EXPECT_EQ(opener->loginWindows, 1);

  opener->loginSuccess({"1700000000", "player1", "sig-1", "2"});
  EXPECT_FALSE(adapter().loginState().loginWindowOpen);
  EXPECT_EQ(adapter().userId(), "player1");
  EXPECT_EQ(adapter().userNick(), "player1");
  EXPECT_EQ(adapter().sessionId(), "sig-1");
  EXPECT_TRUE(channelSdk.state().isLogined);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, channel::kChannelSdkLoginNotification);
  EXPECT_EQ(heard[0].integer("error"), 0);
  auto info = adapter().realNameInfo();
  EXPECT_TRUE(info.realName);
  EXPECT_EQ(info.age, 10);
}

// The player logs out in the user centre: the session ends as with the
// game's logout (no automatic sign-in with the kept password, the floating
// button gone), the SDK acts for no account (no pay centre), and the login
// window comes back so that the player can sign in again, maybe as
// another account, whose login is reported as any other.
TEST_F(ChannelAdapterTest, ALogoutInTheUserCentreEndsTheSessionAndOpensTheLoginWindowAgain) {
  adapter().login();
  opener->loginSuccess({"1700000000", "player1", "sig-1", "1"});
  parts.session.setLoginStyle(1);
  floatingButton.show();
  // A copy: the window opened again takes the opener's callbacks.
  auto loggedOut = opener->loginFailure;
  loggedOut("注销", "-9");
  EXPECT_FALSE(channelSdk.state().isLogined);
  EXPECT_EQ(adapter().userId(), "");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].name, channel::kChannelSdkLogoutNotification);
  auto info = adapter().realNameInfo();
  EXPECT_FALSE(info.realName);
  EXPECT_EQ(info.age, -1);
  EXPECT_EQ(parts.session.loginStyle(), 2u) << "the next window would sign the account in by itself";
  EXPECT_FALSE(floatingButton.visible());
  EXPECT_EQ(opener->loginWindows, 2);
  EXPECT_TRUE(adapter().loginState().loginWindowOpen);
  adapter().login();
  EXPECT_EQ(opener->loginWindows, 2) << "one login window at a time";

  // Nothing is paid for the account logged out, even with the window
  // closed.
  opener->loginFailure("取消登录", "-11");
  channel::ChannelProduct product{6, "60 gold", "60 gold", "OP000001"};
  channel::ChannelRole role{"r9", "Hero", "12", "s1", "One"};
  adapter().buyOrder("ch-1", product, role);
  EXPECT_TRUE(opener->payRequests.empty());
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[2].name, channel::kChannelSdkRechargeNotification);
  EXPECT_NE(heard[2].integer("error"), 0);

  // Another account signs in: its login is reported, and it may pay.
  adapter().login();
  opener->loginSuccess({"1700000100", "player2", "sig-2", "1"});
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[3].name, channel::kChannelSdkLoginNotification);
  EXPECT_EQ(adapter().userId(), "player2");
  adapter().buyOrder("ch-2", product, role);
  EXPECT_EQ(opener->payRequests.size(), 1u);
}

TEST_F(ChannelAdapterTest, ALoginRefusedBeforeAnyWindowCanBeTriedAgain) {
  sdk.startUp().setUpdateUrl("https://update.vorel-game.example/sdk");
  adapter().login();
  adapter().login();
  EXPECT_EQ(screens.shownScreens().size(), 2u) << "each login shows the update panel";
  EXPECT_FALSE(adapter().loginState().loginWindowOpen);
  sdk.startUp().reset();
  adapter().login();
  EXPECT_EQ(opener->loginWindows, 1);
}

TEST_F(ChannelAdapterTest, ALoginWindowThePlayerClosedOpensAgainOnTheNextLogin) {
  adapter().login();
  opener->loginFailure("取消登录", "-11");
  EXPECT_FALSE(adapter().loginState().loginWindowOpen);
  EXPECT_FALSE(channelSdk.state().isLogined);
  adapter().login();
  EXPECT_EQ(opener->loginWindows, 2);
}

TEST_F(ChannelAdapterTest, PaymentsBecomeRechargeResults) {
  channel::ChannelProduct product{6, "60 gold", "60 gold", "OP000001"};
  channel::ChannelRole role{"r9", "Hero", "12", "s1", "One"};
  EXPECT_EQ(adapter().buyOrder("ch-1", product, role), 0);
  ASSERT_EQ(opener->payRequests.size(), 1u);
  EXPECT_EQ(opener->payRequests[0].money, "6.00");
  EXPECT_EQ(opener->payRequests[0].roleId, "r9");
  EXPECT_EQ(opener->payRequests[0].serverId, "s1");
  EXPECT_EQ(opener->payRequests[0].attach, "ch-1");
  EXPECT_EQ(opener->payRequests[0].gameOrderId, "OP000001");
  EXPECT_EQ(channelSdk.state().orderId, "ch-1");
  opener->paySuccess("支付成功", "6.00");
  adapter().buyOrder("ch-2", product, role);
  opener->payFailure("支付失败", "0", "6.00");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].name, channel::kChannelSdkRechargeNotification);
  EXPECT_EQ(heard[0].integer("error"), 0);
  EXPECT_EQ(heard[0].string("orderId"), "ch-1");
  EXPECT_EQ(heard[0].string("cpOrderId"), "OP000001");
  EXPECT_EQ(heard[1].integer("error"), -400);
  EXPECT_EQ(heard[1].string("orderId"), "ch-2");
}

// An order of an earlier run the account never heard of is asked about
// when the account signs in again; its outcome is the recharge result the
// game hears, once.
TEST_F(ChannelAdapterTest, AnOrderOfAnEarlierRunBecomesARechargeResultAtTheNextSignIn) {
  std::atomic<int> asked{0};
  test::PublisherTestServer server({{apipath::kPayResult,
                                     [&asked](const test::Form& form) {
                                       ++asked;
                                       return std::string(form.at("x") == "A-1" ? R"({"z":1})" : R"({"z":0})");
                                     }}},
                                   settings);
  // What the record of an earlier run holds, as this run reads it.
  parts.payOrders.sent({"A-1", "player1", "6.00", "ch-7", "OP000007"}, nullptr);
  parts.session.setUserName("player1");
  adapter().login();
  RunLoop::main().runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(asked, 0) << "asked before the account signed in";
  opener->loginSuccess({"1700000000", "player1", "sig-1", "2"});
  auto recharges = [&] {
    std::vector<Notification> found;
    for (const Notification& note : heard) {
      if (note.name == channel::kChannelSdkRechargeNotification) found.push_back(note);
    }
    return found;
  };
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recharges().empty(); }, std::chrono::seconds(20)));
  ASSERT_EQ(recharges().size(), 1u);
  EXPECT_EQ(recharges()[0].integer("error"), 0);
  EXPECT_EQ(recharges()[0].string("orderId"), "ch-7");
  EXPECT_EQ(recharges()[0].string("cpOrderId"), "OP000007") << "the game cannot tell which of its orders it is";
  EXPECT_TRUE(parts.payOrders.stored().empty());
}

TEST_F(ChannelAdapterTest, ChannelCodeFromTheConfigurationFile) {
  EXPECT_EQ(adapter().channelCode(), "977") << "no file";
  vorel::test::writeFile(home.file("bundle/ChannelConfig.plist"),
                         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                         "<key>channel_type</key><string>711</string></dict></plist>");
  EXPECT_EQ(adapter().channelCode(), "711");
  vorel::test::writeFile(home.file("bundle/ChannelConfig.plist"), "\x01\x02 not a property list");
  EXPECT_EQ(adapter().channelCode(), "977") << "an unreadable file is an empty configuration";
  channelSdk.state().config = {{"channel_type", "39"}};
  EXPECT_EQ(adapter().channelCode(), "39") << "the configuration given at init comes first";
}

TEST(ChannelAdapterValues, SmallAnswers) {
  struct Money {
    double amount;
    const char* text;
  } money[] = {{6, "6.00"}, {0.1, "0.10"}, {12.345, "12.35"}, {0, "0.00"}};
  for (const Money& m : money) EXPECT_EQ(ChannelAdapter::moneyText(m.amount), m.text);

  struct Role {
    int status;
    const char* text;
  } roles[] = {{0, "服务连接失败"}, {1, "提交成功"}, {2, "信息不全"}, {7, "7"}, {-1, "-1"}};
  for (const Role& r : roles) EXPECT_EQ(ChannelAdapter::roleReportText(r.status), r.text);

  struct RealName {
    const char* rz;
    bool realName;
    int age;
  } realNames[] = {{"0", false, -1}, {"1", true, 20}, {"2", true, 10}, {"3", true, 20}, {"", false, -1}};
  for (const RealName& r : realNames) {
    auto info = ChannelAdapter::realNameInfo(r.rz);
    EXPECT_EQ(info.realName, r.realName) << r.rz;
    EXPECT_EQ(info.age, r.age) << r.rz;
    EXPECT_TRUE(info.realResumeGame);
  }

  Screens screens;  // what shows the screens, alerts and toasts
  GameOverlays overlays;  // what the button is drawn on
  ScreensOverGame screensOverGame{screens, overlays};
  FloatingButton floatingButton{overlays};
  vorel::test::TempDir home;
  // The application's settings the publisher reads; they outlive the parts.
  RuntimeOptions settings;
  PublisherParts parts{screens, AppFolders::atRoot(home.path()), settings};
  SdkFacade sdk{floatingButton, parts};
  ChannelAdapter adapter(sdk);
  adapter.updateUserId("u1");
  adapter.updateUserId("");
  EXPECT_EQ(adapter.userId(), "u1");
  adapter.updateUserNick("Nick");
  adapter.updateUserNick("");
  EXPECT_EQ(adapter.userNick(), "Nick");
}

}  // namespace
}  // namespace vorel::publisher
