/*
 * Ties the commands a game script sends to the channel SDK, the operator backend and the screens.
 * registerCommands installs the closures, which hand the command's text on to the static
 * functions; those that need fields read the text as JSON. Payment is the path with a wait in it:
 * pay checks the login and the price, the backend answers with an order id, and payWith then
 * builds the SDK's records from the same JSON. The functions share no state of their own, so
 * whatever must outlast a call is held by the closures.
 */
#include "shell/command_bridge.h"

#include <cstdlib>

#include "platform/channel/pay_amount.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/notification_bus.h"
#include "platform/ui/screen_host.h"
#include "runtime/host/runtime_facade.h"
#include "shell/debug_log.h"
#include "shell/backend_client.h"
#include "shell/user_record.h"

namespace vorel {

namespace {

// The value as JSON with fragments allowed; anything but an object reads
// as an object without members.
rapidjson::Document parseValue(const std::string& value) {
  rapidjson::Document document;
  std::string why;
  // A failed parse is only logged. The step after it puts an empty object in place, so callers can
  // look up members without checking the document first.
  if (!parseJson(value, &document, &why)) SHELL_LOG("game value not read as JSON: %s", why.c_str());
  if (!document.IsObject()) document.SetObject();
  return document;
}

std::string text(const rapidjson::Value& dictionary, const char* key) { return jsonText(jsonMember(&dictionary, key)); }

double floating(const rapidjson::Value& dictionary, const char* key) { return jsonNumber(jsonMember(&dictionary, key)); }

bool boolean(const rapidjson::Value& dictionary, const char* key) { return jsonBool(jsonMember(&dictionary, key)); }

// The player is told why the payment did not start, and the application
// hears of a failed recharge as of any other (on the channel SDK's bus).
void refusePayment(const char* why, const std::string& value, Screens& screens, NotificationBus& bus) {
  SHELL_LOG("充值失败：%s %s", why, value.c_str());
  UiAlert alert;
  alert.message = why;
  alert.buttons.push_back({"我知道了", UiAlertButton::Style::Cancel});
  screens.alert(std::move(alert));
  // Both ids go out empty because the refusal comes before any order exists, so a listener cannot
  // match this failure to an order.
  bus.post(channel::kChannelSdkRechargeNotification, nullptr,
           {{"error", int64_t{-400}}, {"orderId", std::string()}, {"cpOrderId", std::string()}});
}

}  // namespace

void CommandBridge::registerCommands(RuntimeFacade* native, ShellServices services, Screens& screens,
                                     std::function<void()> exitHandler) {
  services.backend->setNative(native);
  native->setExternalInterface("@channel", [native](const std::string&) {
    std::string value = "1";
    SHELL_LOG("%s", value.c_str());
    native->callExternalInterface("channelToJS", value);
  });
  native->setExternalInterface("@login", [services](const std::string&) { login(*services.channel); });
  native->setExternalInterface("@role", [services](const std::string& value) { role(value, *services.channel); });
  native->setExternalInterface("@pay",
                               [services, &screens](const std::string& value) { pay(value, services, screens); });
  native->setExternalInterface("@logout", [services](const std::string& value) { logout(value, *services.channel); });
  // The command keeps its own handler and passes a copy on each call, so "@exit" still works when
  // the game sends it again.
  native->setExternalInterface("@exit", [&screens, exitHandler = std::move(exitHandler)](const std::string& value) {
    exit(value, screens, exitHandler);
  });
  native->setExternalInterface("@renovate", [](const std::string& value) { renovate(value); });
}

void CommandBridge::login(channel::ChannelSdk& sdk) {
  int result = sdk.login();
  if (result != 0) SHELL_LOG("%d", result);
}

channel::GameRoleInfo CommandBridge::roleRecord(const std::string& value) {
  rapidjson::Document json = parseValue(value);
  channel::GameRoleInfo role;
  role.serverName = text(json, "serverName");
  role.gameRoleName = text(json, "userRoleName");
  role.serverId = text(json, "serverId");
  role.gameRoleID = text(json, "userRoleId");
  role.gameUserBalance = text(json, "userRoleBalance");
  role.vipLevel = text(json, "vipLevel");
  role.gameUserLevel = text(json, "userRoleLevel");
  role.partyName = text(json, "partyName");
  role.roleCreateTime = text(json, "roleCreateTime");
  role.partyId = text(json, "partyId");
  role.gameRoleGender = text(json, "gameRoleGender");
  role.gameRolePower = text(json, "gameRolePower");
  role.partyRoleId = text(json, "partyRoleId");
  role.partyRoleName = text(json, "partyRoleName");
  role.professionId = text(json, "professionId");
  role.profession = text(json, "profession");
  return role;
}

void CommandBridge::role(const std::string& value, channel::ChannelSdk& sdk) {
  // Parsed here for the creation flag alone; roleRecord parses the same text again for its fields.
  rapidjson::Document json = parseValue(value);
  sdk.updateRoleInfo(roleRecord(value), boolean(json, "isCreateRole"));
}

BackendParameters CommandBridge::orderParameters(const std::string& value, const UserRecord& user) {
  // The whole command text travels as "extras". A user without a username is sent as an empty
  // account, not left out, and the time is read during this call, so the parameters belong to one
  // request and should not be kept for a later one.
  return {{"extras", value},
          {"platform", "ios"},
          {"channel", "quick"},
          {"gameId", BackendClient::kGameId},
          {"account", user.username.value_or("")},
          {"time", BackendText::getNowTimeTimestamp()}};
}

std::optional<double> CommandBridge::payAmount(const rapidjson::Value& dictionary) {
  const rapidjson::Value* ram = jsonPresentMember(&dictionary, "ram");
  if (!ram) return std::nullopt;
  // The SDK checks the amount by the same rule when it takes the order.
  std::optional<int64_t> cents;
  // A number and a text each go through the cents check in their own form. Any other type, such as
  // true or an object, leaves the cents empty and is refused.
  if (ram->IsNumber()) {
    cents = channel::payAmountCents(jsonNumber(ram));
  } else if (ram->IsString()) {
    cents = channel::payAmountCents(jsonText(ram));
  }
  if (!cents) return std::nullopt;
  // The cents serve only as the test; the caller gets yuan. A "ram" of 0.01 is one cent, passes,
  // and comes back as 0.01.
  return jsonNumber(ram);
}

void CommandBridge::pay(const std::string& value, const ShellServices& services, Screens& screens) {
  // Held by a shared pointer because the order callback runs after this function has returned, and
  // because std::function needs a closure it can copy, which a rapidjson document does not allow.
  auto json = std::make_shared<rapidjson::Document>(parseValue(value));
  // No order is made that could not be paid: none for an account signed
  // out, none at an amount that is not a price.
  if (!services.channel->state().isLogined) {
    refusePayment(kSignInFirst, value, screens, services.channel->bus());
    return;
  }
  // Only the presence of an amount matters here. orderRecord reads "ram" again from the same
  // document, so the value checked is the value ordered.
  if (!payAmount(*json)) {
    refusePayment(kBadAmount, value, screens, services.channel->bus());
    return;
  }
  services.backend->pay(
      orderParameters(value, *services.user),
      [json, sdk = services.channel](const std::string& orderId) { payWith(orderId, *json, *sdk); },
      [](const std::string&) {});
}

channel::GameRoleInfo CommandBridge::payRoleRecord(const rapidjson::Value& dictionary) {
  channel::GameRoleInfo role;
  role.serverName = text(dictionary, "userServer");
  role.gameRoleName = text(dictionary, "actorname");
  role.serverId = text(dictionary, "server");
  role.gameRoleID = text(dictionary, "actorid");
  return role;
}

channel::OrderInfo CommandBridge::orderRecord(const std::string& orderId, const rapidjson::Value& dictionary) {
  channel::OrderInfo order;
  // Joins two fields with an underscore: "cpfid" 10 and "cprodid" 7 give "10_7". The underscore is
  // there even when a part is empty.
  order.goodsID = text(dictionary, "cpfid") + "_" + text(dictionary, "cprodid");
  order.productName = text(dictionary, "subject");
  order.cpOrderID = orderId;
  order.count = jsonInteger(jsonMember(&dictionary, "money"));
  // Not checked again at this point, so a caller other than pay has to run payAmount first.
  order.amount = floating(dictionary, "ram");
  order.extrasParams = orderId;
  return order;
}

void CommandBridge::payWith(const std::string& orderId, const rapidjson::Value& dictionary, channel::ChannelSdk& sdk) {
  int result = sdk.pay(orderRecord(orderId, dictionary), payRoleRecord(dictionary));
  if (result != 0) SHELL_LOG("%d", result);
}

void CommandBridge::logout(const std::string&, channel::ChannelSdk& sdk) { sdk.logout(); }

void CommandBridge::exit(const std::string&, Screens& screens, std::function<void()> exitHandler) {
  UiAlert alert;
  alert.title = kExitTitle;
  alert.message = kExitMessage;
  alert.owner = kEndingAlertOwner;
  alert.buttons.push_back({kExitButton, UiAlertButton::Style::Default});
  // The handler moves into the alert because the button is pressed after this function has
  // returned.
  alert.onPress = [exitHandler = std::move(exitHandler)](size_t, const std::string&) {
    if (exitHandler) {
      exitHandler();
    } else {
      SHELL_LOG("%s", "no exit handler: the application keeps running");
    }
  };
  screens.alert(std::move(alert));
}

}  // namespace vorel
