// The records the game's host commands become: the role of "@role", the
// backend order request and the channel SDK's role and order records of
// "@pay", and the "@exit" alert, whose only button ends the application
// through the exit handler.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include "platform/channel/channel_sdk.h"
#include "platform/foundation/notification_bus.h"
#include "platform/foundation/paths.h"
#include "platform/ui/screen_host.h"
#include "shell/command_bridge.h"
#include "shell/backend_client.h"
#include "shell/user_record.h"
#include "tests/support/test_support.h"

namespace vorel {
namespace {

// Text that does not parse, or parses to something other than an object, becomes an empty object.
// RapidJSON allows member lookups only on objects, so "not json" can still be handed to the record
// builders and simply has no keys.
rapidjson::Document parse(const std::string& text) {
  rapidjson::Document json;
  json.Parse(text.c_str());
  if (!json.IsObject()) json.SetObject();
  return json;
}

TEST(CommandBridgeRecords, RoleFieldsComeFromTheirKeysAsText) {
  // Numbers and strings both end up as text: the number 3 under serverId becomes "3", and the
  // string "12" under userRoleLevel stays "12". Several keys also change name on the way, such as
  // userRoleBalance, which fills gameUserBalance.
  channel::GameRoleInfo role = CommandBridge::roleRecord(
      "{\"serverName\":\"One\",\"userRoleName\":\"Hero\",\"serverId\":3,\"userRoleId\":\"r9\","
      "\"userRoleBalance\":\"100\",\"vipLevel\":2,\"userRoleLevel\":\"12\",\"partyName\":\"Guild\","
      "\"roleCreateTime\":42,\"partyId\":\"p1\",\"gameRoleGender\":\"f\",\"gameRolePower\":9000,"
      "\"partyRoleId\":\"pr\",\"partyRoleName\":\"Chief\",\"professionId\":\"5\",\"profession\":\"Mage\"}");
  EXPECT_EQ(role.serverName, "One");
  EXPECT_EQ(role.gameRoleName, "Hero");
  EXPECT_EQ(role.serverId, "3");
  EXPECT_EQ(role.gameRoleID, "r9");
  EXPECT_EQ(role.gameUserBalance, "100");
  EXPECT_EQ(role.vipLevel, "2");
  EXPECT_EQ(role.gameUserLevel, "12");
  EXPECT_EQ(role.partyName, "Guild");
  EXPECT_EQ(role.roleCreateTime, "42");
  EXPECT_EQ(role.partyId, "p1");
  EXPECT_EQ(role.gameRoleGender, "f");
  EXPECT_EQ(role.gameRolePower, "9000");
  EXPECT_EQ(role.partyRoleId, "pr");
  EXPECT_EQ(role.partyRoleName, "Chief");
  EXPECT_EQ(role.professionId, "5");
  EXPECT_EQ(role.profession, "Mage");
}

TEST(CommandBridgeRecords, AValueThatIsNoObjectGivesEmptyFields) {
  // The inputs cover no text at all, plain words, an array, a bare string, an object cut off after
  // its key, and JSON null. Each has to give a record with empty strings, not a half-filled one.
  for (const char* value : {"", "not json", "[1,2]", "\"text\"", "{\"serverName\":", "null"}) {
    channel::GameRoleInfo role = CommandBridge::roleRecord(value);
    EXPECT_EQ(role.serverName, "") << value;
    EXPECT_EQ(role.gameRoleID, "") << value;
    EXPECT_EQ(role.roleCreateTime, "") << value;
  }
}

TEST(CommandBridgeRecords, DeeplyNestedValuesGiveEmptyFields) {
  for (size_t depth : test::kHostileJsonDepths) {
    for (bool objects : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (objects ? " objects" : " arrays"));
      // The outer object is well formed and names its server before the nested value, yet
      // serverName must come back empty. Too much depth therefore rejects the whole value, and
      // nothing read before it is kept.
      channel::GameRoleInfo role =
          CommandBridge::roleRecord("{\"serverName\":\"One\",\"x\":" + test::nestedJson(depth, objects) + "}");
      EXPECT_EQ(role.serverName, "");
    }
  }
}

TEST(CommandBridgeRecords, PayRecordsFromTheGamesObjectAndTheBackendsOrder) {
  // The goods id is cpfid, an underscore and cprodid, so 7 and "gold60" give "7_gold60", and with
  // both keys absent only "_" remains. The count comes from money and keeps leading digits, so
  // "12abc" gives 12. The amount comes from ram, as a number or as text.
  struct Case {
    const char* json;
    const char* goodsId;
    int64_t count;
    double amount;
  } cases[] = {
      {"{\"cpfid\":7,\"cprodid\":\"gold60\",\"money\":6,\"ram\":6}", "7_gold60", 6, 6.0},
      {"{\"cpfid\":\"7\",\"cprodid\":\"gold60\",\"money\":\"6\",\"ram\":\"6.00\"}", "7_gold60", 6, 6.0},
      {"{\"money\":\"12abc\",\"ram\":\"0.1\"}", "_", 12, 0.1},
      {"{}", "_", 0, 0},
  };
  for (const Case& c : cases) {
    rapidjson::Document json = parse(c.json);
    channel::OrderInfo order = CommandBridge::orderRecord("OP000042", json);
    EXPECT_EQ(order.goodsID, c.goodsId) << c.json;
    EXPECT_EQ(order.count, c.count) << c.json;
    EXPECT_DOUBLE_EQ(order.amount, c.amount) << c.json;
    EXPECT_EQ(order.cpOrderID, "OP000042");
    EXPECT_EQ(order.extrasParams, "OP000042");
  }
  rapidjson::Document json =
      parse("{\"subject\":\"60 gold\",\"userServer\":\"One\",\"actorname\":\"Hero\",\"server\":3,\"actorid\":\"r9\"}");
  EXPECT_EQ(CommandBridge::orderRecord("x", json).productName, "60 gold");
  // The pay object names the role with other keys than "@role" does: userServer, actorname, server
  // and actorid. They fill the same record type.
  channel::GameRoleInfo role = CommandBridge::payRoleRecord(json);
  EXPECT_EQ(role.serverName, "One");
  EXPECT_EQ(role.gameRoleName, "Hero");
  EXPECT_EQ(role.serverId, "3");
  EXPECT_EQ(role.gameRoleID, "r9");
}

TEST(CommandBridgeRecords, TheOrderRequestCarriesTheValueAsSent) {
  test::TempDir home;
  // Loaded from an empty temporary folder, so the record holds no account from an earlier login.
  UserRecord user = UserRecord::load(AppFolders::atRoot(home.path()));
  // The space after the colon, the trailing space and the non-ASCII subject are there on purpose:
  // parsing the value and writing it out again would lose the spaces, and the extras comparison
  // would fail.
  const std::string value = "{\"money\": 6, \"subject\":\"金币\"} ";
  BackendParameters request = CommandBridge::orderParameters(value, user);
  // The size is checked before the lookups below, so a key that a lookup might add cannot hide a
  // missing one.
  EXPECT_EQ(request.size(), 6u);
  EXPECT_EQ(request["extras"], value);
  EXPECT_EQ(request["platform"], "ios");
  EXPECT_EQ(request["channel"], "quick");
  EXPECT_EQ(request["gameId"], "13");
  EXPECT_EQ(request["account"], "") << "no backend login yet";
  EXPECT_FALSE(request["time"].empty());
  // Only decimal digits may appear, with no sign, point or blank.
  EXPECT_EQ(request["time"].find_first_not_of("0123456789"), std::string::npos);
}

TEST(CommandBridgeRecords, OnlyAFiniteAmountOfAtLeastOneCentIsAPrice) {
  struct Case {
    const char* json;
    double amount;  // 0: no price
  } cases[] = {
      {"{\"ram\":6}", 6},          {"{\"ram\":\"6.00\"}", 6},   {"{\"ram\":\" 0.01 \"}", 0.01},
      {"{\"ram\":648.5}", 648.5},  {"{\"ram\":\"abc\"}", 0},    {"{\"ram\":\"0\"}", 0},
      {"{\"ram\":0}", 0},          {"{\"ram\":\"-1\"}", 0},     {"{\"ram\":-1}", 0},
      {"{\"ram\":\"NaN\"}", 0},    {"{\"ram\":\"1e999\"}", 0},  {"{\"ram\":\"inf\"}", 0},
      {"{\"ram\":\"0x10\"}", 0},   {"{\"ram\":\"6abc\"}", 0},   {"{\"ram\":\"0.001\"}", 0},
      {"{\"ram\":\"\"}", 0},       {"{\"ram\":true}", 0},       {"{\"ram\":null}", 0},
      {"{\"ram\":[6]}", 0},        {"{}", 0},                  {"{\"ram\":\"1.2.3\"}", 0},
  };
  // A price is read more strictly than the order's count: blanks around " 0.01 " are accepted, but
  // "6abc", "0x10" and "1.2.3" give no price at all. "0.001" is a number but lies under one cent.
  for (const Case& c : cases) {
    std::optional<double> amount = CommandBridge::payAmount(parse(c.json));
    if (c.amount == 0) {
      // The streamed *amount is evaluated only when the expectation fails, which is when the
      // optional does hold a value.
      EXPECT_FALSE(amount) << c.json << " read as " << *amount;
    } else {
      ASSERT_TRUE(amount) << c.json;
      EXPECT_DOUBLE_EQ(*amount, c.amount) << c.json;
    }
  }
  // An exponent beyond a double does not even parse as JSON.
  EXPECT_FALSE(CommandBridge::payAmount(parse("{\"ram\":1e999}")));
}

// A payment refused before any order: the player is told why, the
// application hears of a failed recharge, and no order is asked of the
// backend (there is none to ask in this test: it would crash).
TEST(CommandBridgePay, APaymentWithoutAnAccountOrAPriceIsRefusedBeforeAnyOrder) {
  struct Case {
    bool signedIn;
    const char* value;
    const char* told;
  } cases[] = {
      {false, "{\"ram\":\"6.00\"}", "请先登录"},
      {true, "{\"ram\":\"abc\"}", "金额格式异常"},
      {true, "{\"ram\":\"0\"}", "金额格式异常"},
      {true, "not json", "金额格式异常"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Screens screens;
    NotificationBus bus;
    channel::ChannelSdk sdk(bus);
    // The login state is set directly, so each case decides by itself whether the account check or
    // the price check refuses the payment.
    sdk.state().isLogined = c.signedIn;
    ShellServices services;
    services.channel = &sdk;
    std::vector<int64_t> errors;
    // A notification without an error code would be recorded as 0 and fail the comparison with
    // -400 below.
    int token = bus.addObserver(
        channel::kChannelSdkRechargeNotification,
        [&](const Notification& note) { errors.push_back(note.integer("error").value_or(0)); });
    // The alert and the notification are checked right after this call, so a refusal has to be
    // complete when pay returns.
    CommandBridge::pay(c.value, services, screens);
    bus.removeObserver(token);
    const UiAlert* alert = screens.currentAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message, c.told);
    ASSERT_EQ(alert->buttons.size(), 1u);
    // Comparing the whole vector also proves that the failure is announced once and not twice.
    EXPECT_EQ(errors, std::vector<int64_t>{-400});
    screens.pressAlertButton(0);
  }
}

TEST(CommandBridgeExit, TheAlertsOnlyButtonEndsTheApplication) {
  Screens screens;
  int ended = 0;
  // The handler only counts, so the test can tell showing the alert from pressing its button, and
  // would notice a handler that runs twice.
  CommandBridge::exit("anything", screens, [&] { ++ended; });
  const UiAlert* alert = screens.currentAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title, "有新版本了");
  EXPECT_EQ(alert->message, "请退出后重新启动游戏");
  ASSERT_EQ(alert->buttons.size(), 1u);
  EXPECT_EQ(alert->buttons[0].title, "退出");
  EXPECT_EQ(ended, 0) << "showing the alert ends nothing";
  screens.pressAlertButton(0);
  EXPECT_EQ(ended, 1);
  // Pressing the button also takes the alert off the screen.
  EXPECT_EQ(screens.currentAlert(), nullptr);
}

}  // namespace
}  // namespace vorel
